// tarnwick-cli's answers to bash's completion (`tarnwick-cli complete -- WORD...`), taken
// from the parser's own options.
#include "fixture_files.h"
#include "shell_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

const std::string cli = std::string("'") + TARNWICK_CLI + "'";

// The candidates for the last of the words (each word quoted for the shell), sorted.
std::string Complete(const std::string& words) {
    const ShellOutput r = RunShell(cli + " complete -- " + words + " 2>&1");
    EXPECT_EQ(r.status, 0) << words << ": " << r.out;
    std::istringstream in(r.out);
    std::set<std::string> sorted;
    for (std::string line; std::getline(in, line);) sorted.insert(line);
    std::string out;
    for (const std::string& word : sorted) out += (out.empty() ? "" : " ") + word;
    return out;
}

TEST(CliComplete, OffersOnlyWhatCanFollow) {
    const std::string gw = "'" + Fixture("lab-gateway.json") + "'";
    const struct {
        std::string words, expected;
    } cases[] = {
        {"''", "--help --version -V -h announce command decode doctor list listen log revert simulate"},
        {"li", "list listen"},
        {"list --", "--csv --for --help --json --prom --quiet-after"},
        {"list --json --", "--for --help --quiet-after"},  // --csv and --prom cannot go with --json
        {"list --for ''", ""},               // a number
        {"list --quiet-after ''", ""},       // seconds
        {"list --for 3 ''", "--csv --help --json --prom --quiet-after -h"},
        {"simulate --ver", "--verbose"},
        {"command --c", "--confirm --confirm="},
        {"decode ''", "@files"},
        {"decode x.json ''", "--help --json -h"},  // FILE is given: no second file
        {"decode x.json --json ''", "--help -h"},
        {"announce --to ''", "@hosts"},
        {"announce --interface=l", "--interface=lo"},
        {"command ''", "@files"},
        // After command's FILE only edits follow: of each interface that FILE has.
        {"command " + gw + " ''",
         "0.gateway= 0.ipv4= 0.netmask= 1.gateway= 1.ipv4= 1.netmask="},
        {"command " + gw + " 1.n", "1.netmask="},
        {"command " + gw + " 0.ipv4=10.0.0.1 0.", "0.gateway= 0.netmask="},
        {"command missing.json 7.", "7.gateway= 7.ipv4= 7.netmask="},
        {"command --send --interface lo ''", "@files"},
        {"--version ''", ""},
        {"list --help ''", ""},
        {"frobnicate ''", ""},
        {"decode -- ''", "@files"},
        {"log --f", "--file"},
        {"log --file ''", "@files"},
        {"revert --last --d", "--dry-run"},
        {"revert --dry-run --c", ""},  // no wait without a send
        {"revert --interface=l", "--interface=lo"},
    };
    for (const auto& c : cases) EXPECT_EQ(Complete(c.words), c.expected) << c.words;
    EXPECT_NE(Complete("command --send --interface ''").find("lo"), std::string::npos);
}

// The options that completion offers are those that each subcommand's help describes.
TEST(CliComplete, OffersTheOptionsThatTheHelpDescribes) {
    const std::regex option(R"(^  (-[A-Za-z], )?(--[a-z-]+))");
    for (const char* sub : {"decode", "command", "listen", "simulate", "announce", "doctor",
                            "list", "log", "revert"}) {
        const ShellOutput help = RunShell(cli + " " + sub + " --help");
        std::set<std::string> described;
        std::istringstream in(help.out);
        std::smatch m;
        for (std::string line; std::getline(in, line);)
            if (std::regex_search(line, m, option)) {
                if (m[1].matched) described.insert(m[1].str().substr(0, 2));
                described.insert(m[2]);
            }
        std::set<std::string> offered;
        std::istringstream words(Complete(std::string(sub) + " -"));
        for (std::string word; words >> word;)
            if (word.back() != '=') offered.insert(word);
        EXPECT_EQ(offered, described) << sub << " --help:\n" << help.out;
    }
}

}  // namespace
