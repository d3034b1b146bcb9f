// tarnwick-cli decode and command, run as processes on the fixtures.
#include "config/panel_model.h"
#include "fixture_files.h"
#include "shell_output.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Result = ShellOutput;

const std::string cli = std::string("'") + TARNWICK_CLI + "'";

// Runs the CLI through the shell; standard error goes to /dev/null unless asked for.
Result Cli(const std::string& args, bool withStderr = false) {
    return RunShell(cli + " " + args + (withStderr ? " 2>&1" : " 2>/dev/null"));
}

TEST(CliDecode, JsonReportShowsRowPanelAndRecord) {
    const Result r = Cli("decode --json " + Fixture("odd-types.json"));
    ASSERT_EQ(r.status, 0) << r.out;
    const auto report = nlohmann::json::parse(r.out);
    EXPECT_EQ(report["accepted"], true);
    EXPECT_EQ(report["key"], "7");
    EXPECT_EQ(report["columns"], nlohmann::json({"Caf\xC3\xA9", "true", "1.5"}));
    EXPECT_EQ(report["gateway"], nlohmann::json({"Caf\xC3\xA9", "true", "null", "null"}));
    ASSERT_EQ(report["interfaces"].size(), 2u);
    EXPECT_EQ(report["interfaces"][0],
              nlohmann::json({"wan", "true", "10.9.8.7", "null", "null", "null"}));
    EXPECT_EQ(report["interfaces"][1][0], "null");
    // The record as read, before any lookup: no members were added to it.
    EXPECT_EQ(report["record"]["gwkey"], 7);
    EXPECT_EQ(report["record"]["has_supervisor"], true);
    EXPECT_EQ(report["record"].size(), 5u);
    EXPECT_EQ(report["record"]["interfaces"][1], 42);
}

// The same texts by member name: null where the announcement has no such member (or an
// interface is no object), a text where it has one, even the text "null".
TEST(CliDecode, JsonReportNamesEachFieldAndGivesNullForAnAbsentOne) {
    const Result r = Cli("decode --json " + Fixture("odd-types.json"));
    ASSERT_EQ(r.status, 0) << r.out;
    const auto report = nlohmann::json::parse(r.out);
    EXPECT_EQ(report.at("fields"), nlohmann::json({{"gwname", "Caf\xC3\xA9"},
                                                   {"has_supervisor", "true"},
                                                   {"supervisor_ip", nullptr},
                                                   {"epgharvester_ip", nullptr}}));
    ASSERT_EQ(report.at("interface_fields").size(), 2u);
    EXPECT_EQ(report.at("interface_fields")[0],
              nlohmann::json({{"name", "wan"}, {"dhcp", "true"}, {"ipv4", "10.9.8.7"},
                              {"netmask", nullptr}, {"gateway", nullptr},
                              {"streamingif", nullptr}}));
    for (const char* key : {"name", "dhcp", "ipv4", "netmask", "gateway", "streamingif"})
        EXPECT_TRUE(report.at("interface_fields")[1].at(key).is_null()) << key;

    const Result text = RunShell("printf '%s' '{\"gwname\":\"null\",\"supervisor_ip\":null,"
                                 "\"interfaces\":[{\"netmask\":\"null\"}]}' | " + cli +
                                 " decode --json");
    ASSERT_EQ(text.status, 0) << text.out;
    const auto named = nlohmann::json::parse(text.out);
    EXPECT_EQ(named.at("fields")["gwname"], "null");
    EXPECT_TRUE(named.at("fields")["supervisor_ip"].is_null());
    EXPECT_EQ(named.at("interface_fields")[0]["netmask"], "null");
    EXPECT_TRUE(named.at("interface_fields")[0]["ipv4"].is_null());
}

TEST(CliDecode, RejectedDatagramsFailWithStatusOne) {
    const Result json = Cli("decode --json " + Fixture("malformed.json"));
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(nlohmann::json::parse(json.out), nlohmann::json({{"accepted", false}}));
    EXPECT_EQ(Cli("decode " + Fixture("malformed.json")).status, 1);
    // One byte over the datagram limit is a failed read, whatever it holds.
    const std::string over = "printf '{\"gwkey\":\"big\",\"pad\":\"%01480d\"}' 0 | '" +
                             std::string(TARNWICK_CLI) + "' decode --json";
    const Result big = RunShell(over);
    EXPECT_EQ(big.status, 1) << big.out;
}

TEST(CliDecode, HumanReadableFromStandardInput) {
    const Result r = Cli("decode < " + Fixture("latin1.json"));
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("key: GW-\xC3\xA9"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("GW Name: Caf\xC3\xA9"), std::string::npos) << r.out;
}

TEST(CliCommand, UntouchedPanelGivesTheWorkedExample) {
    const Result r = Cli("command " + Fixture("lab-gateway.json"));
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.out, ReadFile(Fixture("lab-gateway.conf")));
}

TEST(CliCommand, EditsReplaceTheEditableFields) {
    const Result r = Cli("command " + Fixture("lab-gateway.json") +
                         " 0.ipv4=192.168.10.77 1.gateway=10.0.0.1 1.netmask=");
    ASSERT_EQ(r.status, 0);
    std::string expected = ReadFile(Fixture("lab-gateway.conf"));
    auto replace = [&](const std::string& from, const std::string& to) {
        const std::size_t at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, from.size(), to);
    };
    replace("\"ipv4\" : \"192.168.10.2\"", "\"ipv4\" : \"192.168.10.77\"");
    replace("\"gateway\" : \"0.0.0.0\"", "\"gateway\" : \"10.0.0.1\"");
    replace("\"netmask\" : \"0.0.0.0\"", "\"netmask\" : \"\"");
    EXPECT_EQ(r.out, expected);
}

TEST(CliCommand, BadCallsAreUsageErrors) {
    const struct {
        const char* args;
        int status;
        const char* message;
    } cases[] = {
        {"0.name=x", 2, "unknown field 'name'"},
        {"0.dhcp=true", 2, "unknown field 'dhcp'"},
        {"2.ipv4=10.0.0.1", 2, "out of range"},
        {"x.ipv4=1", 2, "not an interface index"},
        {"ipv4=1", 2, "not of the form"},
        {"--bogus", 2, "Try 'tarnwick-cli command --help' for more information.\n"},
    };
    for (const auto& c : cases) {
        const Result r = Cli("command " + Fixture("lab-gateway.json") + " " + c.args, true);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << ": " << r.out;
    }
    EXPECT_EQ(Cli("command " + Fixture("malformed.json")).status, 1);
}

// The help and the message for a bad field name the editable fields as the field tables have them.
TEST(CliCommand, HelpAndBadFieldNameTheEditableFieldsOfTheTables) {
    const std::string editable = panel::EditableIfFieldKeys();
    const Result help = Cli("command --help");
    ASSERT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("fields: " + editable + ".\n"), std::string::npos) << help.out;
    const Result bad = Cli("command " + Fixture("lab-gateway.json") + " 0.name=x", true);
    EXPECT_NE(bad.out.find("(editable: " + editable + ")"), std::string::npos) << bad.out;
}

TEST(CliUsage, HelpSucceedsAndBadCallsFail) {
    for (const char* args : {"--help", "-h", "decode --help", "command -h", "listen --help",
                             "simulate -h", "announce --help", "listen --count 3 --help",
                             "list --help", "doctor --help"}) {
        const Result r = Cli(args);
        EXPECT_EQ(r.status, 0) << args;
        EXPECT_EQ(r.out.rfind("usage: tarnwick-cli", 0), 0u) << args << ": " << r.out;
    }
    // The first word is a subcommand or an option: an unknown one is an error even beside
    // --help, and --version takes nothing after it.
    for (const char* args : {"", "frobnicate", "decode --bogus", "frobnicate --help",
                             "frobnicate -h", "--version extra", "-V decode", "--version --help"}) {
        const Result r = Cli(args, true);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_NE(r.out.find("\nTry 'tarnwick-cli"), std::string::npos) << args << ": " << r.out;
    }
}

// Help is read in a terminal of 80 columns: no line is wider.
TEST(CliUsage, HelpFitsEightyColumns) {
    for (const char* args : {"--help", "decode --help", "command --help", "listen --help",
                             "simulate --help", "announce --help", "list --help",
                             "doctor --help", "log --help", "revert --help"}) {
        std::istringstream help(Cli(args).out);
        for (std::string line; std::getline(help, line);)
            EXPECT_LE(line.size(), 80u) << args << ": " << line;
    }
}

TEST(CliUsage, VersionNamesTheRelease) {
    for (const char* args : {"--version", "-V"}) {
        const Result r = Cli(args, true);
        EXPECT_EQ(r.status, 0) << args;
        EXPECT_EQ(r.out, "tarnwick-cli " TARNWICK_VERSION "\n") << args;
    }
}

// Every subcommand's options go through the one parser: the same checks, the same answer
// (the message, then one line that points to that subcommand's --help, as GNU tools do),
// status 2.
TEST(CliUsage, TheParserChecksEveryOption) {
    const struct {
        const char* args;
        const char* message;
    } cases[] = {
        {"--bogus", "tarnwick-cli: unknown option '--bogus'\nTry 'tarnwick-cli --help' for more information.\n"},
        {"frobnicate", "tarnwick-cli: unknown subcommand 'frobnicate'\nTry 'tarnwick-cli --help' for more information.\n"},
        {"decode a b", "tarnwick-cli decode: unexpected argument 'b'\nTry 'tarnwick-cli decode --help' for more information.\n"},
        {"decode --json=1", "tarnwick-cli decode: "},
        {"listen --count nan", "tarnwick-cli listen: --count: needs a number from 0 to 1000000000000000\nTry 'tarnwick-cli listen --help'"},
        {"listen --count -1", "needs a number from 0 to 1000000000000000"},
        {"listen --timeout 1e3", "needs a number from 0 to 1000000000\n"},
        {"listen --count", "tarnwick-cli listen: --count"},
        {"simulate --gateways 0", "tarnwick-cli simulate: --gateways: needs a number from 1 to 10000"},
        {"simulate --interval inf", "needs a number from 1 to 86400000\n"},
        {"simulate --to", "tarnwick-cli simulate: --to"},
        {"command --confirm x.json", "tarnwick-cli command: --confirm requires --send"},
        {"command --send --confirm=-1 x.json", "--confirm: needs a number from 0 to 1000000000\n"},
        {"command --send=0 x.json", "tarnwick-cli command: "},
        {"command x.json y.json", "tarnwick-cli command: edit 'y.json' is not of the form N.FIELD=VALUE\nTry 'tarnwick-cli command --help'"},
        {"command --send --confirm 5 x.json", "edit 'x.json' is not of the form N.FIELD=VALUE (the seconds of --confirm follow '=': --confirm=5)\n"},
        {"simulate --to 127.0.0.1:70000", "tarnwick-cli simulate: --to: no IPv4 address and port in '127.0.0.1:70000'"},
        {"list --for -1", "tarnwick-cli list: --for: needs a number from 0 to 1000000000\n"},
        {"list --json --csv", "tarnwick-cli list: --json excludes --csv"},
        {"list --quiet-after 0", "tarnwick-cli list: --quiet-after: needs a number from 0.001 to 1000000000\n"},
        {"list extra", "tarnwick-cli list: unexpected argument 'extra'"},
        {"announce --to 127.0.0.1:0 /dev/null", "tarnwick-cli announce: --to: no IPv4 address and port in '127.0.0.1:0'"},
        {"announce --to 127.0.0.1:80x /dev/null", "no IPv4 address and port"},
        {"announce a b", "tarnwick-cli announce: unexpected argument 'b'"},
        {"announce --interface", "tarnwick-cli announce: --interface"},
        {"command --interface lo x.json", "tarnwick-cli command: --interface requires --send"},
        {"doctor --listen x", "tarnwick-cli doctor: --listen: needs a number from 0 to 1000000\n"},
        {"doctor extra", "tarnwick-cli doctor: unexpected argument 'extra'"},
    };
    for (const auto& c : cases) {
        const Result r = Cli(c.args, true);
        EXPECT_EQ(r.status, 2) << c.args << ": " << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << ": " << r.out;
        EXPECT_EQ(r.out.rfind("tarnwick-cli", 0), 0u) << c.args << ": " << r.out;
        // Two lines: the message, and where to read more.
        const std::size_t end = r.out.find('\n');
        const std::string program = r.out.substr(0, r.out.find(':'));
        EXPECT_EQ(r.out.substr(end + 1), "Try '" + program + " --help' for more information.\n")
            << c.args;
    }
}

// However long the input, decode and command read one datagram's worth and stop: an
// endless input ends like an over-long datagram.
TEST(CliInput, AnInputOverOneDatagramIsRejectedWithoutReadingItAll) {
    const struct {
        std::string line;
        int status;
        std::string out;
    } cases[] = {
        {cli + " decode /dev/zero", 1, "rejected: malformed announcement (more than 1500 bytes)\n"},
        {cli + " decode < /dev/zero", 1, "rejected: malformed announcement (more than 1500 bytes)\n"},
        {"yes '[' | " + cli + " decode --json", 1, "{\"accepted\":false}\n"},
        {"head -c 1501 /dev/zero | " + cli + " decode", 1, "rejected: malformed announcement (more than 1500 bytes)\n"},
        {"head -c 1500 /dev/zero | " + cli + " decode", 1, "rejected: malformed announcement (1500 bytes)\n"},
        {"yes '{' | " + cli + " command 2>&1", 1, "tarnwick-cli command: the announcement is malformed\n"},
    };
    for (const auto& c : cases) {
        const Result r = RunShell(c.line);
        EXPECT_EQ(r.status, c.status) << c.line;
        EXPECT_EQ(r.out, c.out) << c.line;
    }
}

// Standard output that cannot be written is a status of its own, not a bad call.
TEST(CliOutput, AWriteErrorOnStandardOutputIsStatusFive) {
    const std::string lab = Fixture("lab-gateway.json");
    const struct {
        std::string args;
        std::string message;
    } cases[] = {
        {"command " + lab, "tarnwick-cli command: cannot write standard output\n"},
        {"command " + lab + " 0.ipv4=10.0.0.1", "tarnwick-cli command: cannot write standard output\n"},
        {"decode " + lab, "tarnwick-cli decode: cannot write standard output\n"},
        {"decode --json " + Fixture("malformed.json"), "tarnwick-cli decode: cannot write standard output\n"},
    };
    for (const auto& c : cases) {
        const Result r = RunShell(cli + " " + c.args + " 2>&1 >/dev/full");
        EXPECT_EQ(r.status, 5) << c.args;
        EXPECT_EQ(r.out, c.message) << c.args;
    }
}

// Help and version are output like any other: a standard output that cannot take them
// (full, or closed) is status 5, never a silent success.
TEST(CliOutput, HelpAndVersionThatCannotBeWrittenAreStatusFive) {
    for (const char* args : {"--help", "-h", "--version", "-V", "decode --help",
                             "command --help", "list --help", "simulate -h"})
        for (const char* redirect : {" >/dev/full", " >&-"}) {
            const Result r = RunShell(cli + " " + args + " 2>&1" + redirect);
            EXPECT_EQ(r.status, 5) << args << redirect;
            EXPECT_EQ(r.out, "tarnwick-cli: cannot write standard output\n") << args << redirect;
        }
}

// Announcement text from the network on a terminal: every control character (C0, DEL, C1,
// ESC) and every byte that is not UTF-8 is shown as an escape, a backslash is doubled, so
// no escape sequence reaches the terminal and the lines are exactly the report's lines.
TEST(CliDecode, PlainOutputShowsControlCharactersAsEscapes) {
    // A title change (OSC 0), a colour change through CSI as C1, a forged line, DEL, a
    // backslash, and Latin-1 C1 bytes in a second datagram that is no UTF-8.
    const std::string hostile =
        "{\"gwkey\":\"a\\n\\tb\\u001b]0;pwned\\u0007\",\"gwname\":\"\\u009b31mred\\\\q\\u007f\","
        "\"has_supervisor\":\"x\\r\\n127.0.0.1\\taccepted\\tforged\",\"uptime\":\"\\u0085\"}";
    const struct {
        std::string datagram;
        std::vector<std::string> expected;  ///< lines that must be there, as written
    } cases[] = {
        {hostile,
         {"key: a\\n\\tb\\e]0;pwned\\x07", "  GW Name: \\u009b31mred\\\\q\\x7f",
          "  Has supervisor: x\\r\\n127.0.0.1\\taccepted\\tforged", "  Uptime: \\u0085"}},
        {"{\"gwkey\":\"\x9b" "2J\",\"gwname\":\"\\u001b[31m\xe9\"}",
         {"key: \\u009b2J", "  GW Name: \\e[31m\xC3\xA9"}},
        // Bidi and zero-width characters, so that no name passes for another.
        {"{\"gwkey\":\"k\\u200b\",\"gwname\":\"GW-\\u202e1\\\\n\"}",
         {"key: k\\u200b", "  GW Name: GW-\\u202e1\\\\n"}},
    };
    for (const auto& c : cases) {
        char path[] = "/tmp/tarnwick-hostile-XXXXXX";
        const int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, c.datagram.data(), c.datagram.size()),
                  static_cast<ssize_t>(c.datagram.size()));
        close(fd);
        const Result plain = Cli(std::string("decode ") + path);
        const Result json = Cli(std::string("decode --json ") + path);
        std::remove(path);
        ASSERT_EQ(plain.status, 0) << plain.out;
        // The report of a gateway without interfaces: always these 13 lines, nothing more.
        EXPECT_EQ(std::count(plain.out.begin(), plain.out.end(), '\n'), 13) << plain.out;
        for (std::size_t i = 0; i < plain.out.size(); ++i) {
            const auto b = static_cast<unsigned char>(plain.out[i]);
            EXPECT_FALSE((b < 0x20 && b != '\n') || b == 0x7F) << "byte " << int(b) << " at " << i;
            if (b == 0xC2 && i + 1 < plain.out.size()) {
                EXPECT_GE(static_cast<unsigned char>(plain.out[i + 1]), 0xA0) << "C1 at " << i;
            }
        }
        for (const std::string& line : c.expected)
            EXPECT_NE(plain.out.find("\n" + line + "\n"), std::string::npos) << line << "\n" << plain.out;
        // --json keeps the texts as they are (JSON escapes what it must).
        ASSERT_EQ(json.status, 0);
        const auto report = nlohmann::json::parse(json.out);
        EXPECT_EQ(report["key"], report["record"]["gwkey"]);
    }
}

// An edit is parsed strictly and must be UTF-8 text; the first argument is always the FILE,
// even one whose name holds "=".
TEST(CliCommand, EditsAreParsedStrictlyAndMustBeUtf8) {
    const std::string lab = Fixture("lab-gateway.json");
    const struct {
        std::string args;
        std::string message;
    } refused[] = {
        {"' 0.ipv4=10.0.0.1'", "edit ' 0.ipv4=10.0.0.1': ' 0' is not an interface index"},
        {"'0 .ipv4=10.0.0.1'", "'0 ' is not an interface index"},
        {"+0.ipv4=1", "'+0' is not an interface index"},
        {"0x1.ipv4=1", "'0x1' is not an interface index"},
        {"99999999.ipv4=1", "'99999999' is not an interface index"},
        {"$'0.ipv4=\\xff\\xfe'", "edit '0.ipv4': the value '\\xff\\xfe' is not UTF-8 text"},
        {"$'0.gateway=10.0.0.1\\xc0\\x80'", "the value '10.0.0.1\\xc0\\x80' is not UTF-8 text"},
        {"0.ipv4", "edit '0.ipv4' is not of the form N.FIELD=VALUE"},
        {"0.ipv4=1 " + lab, "edit '" + lab + "' is not of the form N.FIELD=VALUE"},
    };
    for (const auto& c : refused) {
        // bash for the $'...' quoting of raw bytes.
        const Result r = RunShell("bash -c \"" + cli + " command " + lab + " " + c.args +
                                  " 2>&1 >/dev/null\"");
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.out.rfind("tarnwick-cli command: " , 0), 0u) << c.args << ": " << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << ": " << r.out;
    }
    // A UTF-8 value is taken as it is, and a FILE name with "=" in it is read as the FILE.
    char dir[] = "/tmp/tarnwick-eq-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string odd = std::string(dir) + "/0.ipv4=gw.json";
    ASSERT_EQ(RunShell("cp " + lab + " '" + odd + "'").status, 0);
    const Result r = Cli("command '" + odd + "' 0.ipv4=Caf\xC3\xA9");
    RunShell(std::string("rm -rf ") + dir);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("\"ipv4\" : \"Caf\xC3\xA9\""), std::string::npos) << r.out;
    const Result stdinFile = Cli("command - 0.ipv4=10.0.0.3 < " + lab);
    EXPECT_EQ(stdinFile.status, 0);
    EXPECT_NE(stdinFile.out.find("\"ipv4\" : \"10.0.0.3\""), std::string::npos) << stdinFile.out;
}

}  // namespace
