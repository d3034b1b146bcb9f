// tarnwick-cli: the toolkit's message handling without a window, for scripts and tests.
#include "cli.h"
#include "subcommand.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

const cli::Subcommand subcommands[] = {
    {"decode", "show what the window makes of one announcement datagram", cli::decodeUsage,
     cli::DefineDecode},
    {"command", "print (or --send) the CONF payload that Reconfigure would send",
     cli::commandUsage, cli::DefineCommand},
    {"listen", "print the announcements that arrive on port 8015", cli::listenUsage,
     cli::DefineListen},
    {"simulate", "run simulated gateways that announce and take CONF commands",
     cli::simulateUsage, cli::DefineSimulate},
    {"announce", "send one file as one announcement datagram", cli::announceUsage,
     cli::DefineAnnounce},
    {"doctor", "check this host for what keeps gateways out of the list", cli::doctorUsage,
     cli::DefineDoctor},
    {"list", "listen a while and print one row per gateway heard (--csv, --json)",
     cli::listUsage, cli::DefineList},
    {"log", "print the command log (--json, --csv)", cli::logUsage, cli::DefineLog},
    {"revert", "send the settings from before a logged command back (--dry-run)",
     cli::revertUsage, cli::DefineRevert},
};

bool IsSubcommand(const std::string& name) {
    for (const cli::Subcommand& s : subcommands)
        if (name == s.name) return true;
    return false;
}

// Help and version go to standard output like any result: a failed write is status 5.
int Print(const std::string& text) {
    if (cli::WriteOutput(text)) return 0;
    std::fprintf(stderr, "tarnwick-cli: cannot write standard output\n");
    return cli::EXIT_OUTPUT;
}

std::string UsageText() {
    std::string text = "usage: tarnwick-cli SUBCOMMAND [OPTIONS] [ARGS]\n"
                       "       tarnwick-cli --version\n\nsubcommands:\n";
    for (const cli::Subcommand& s : subcommands) {
        char line[160];
        std::snprintf(line, sizeof line, "  %-10s %s\n", s.name, s.summary);
        text += line;
    }
    return text + "\n'tarnwick-cli SUBCOMMAND --help' describes one subcommand.\n";
}

void PrintUsage(std::FILE* out) { std::fputs(UsageText().c_str(), out); }

// The subcommand that the parser reached, or nullptr.
const cli::Subcommand* Chosen(const CLI::App& app, const CLI::App** parser = nullptr) {
    for (const CLI::App* sub : app.get_subcommands())
        for (const cli::Subcommand& s : subcommands)
            if (sub->get_name() == s.name) {
                if (parser) *parser = sub;
                return &s;
            }
    return nullptr;
}

// The parser's message, or for an argument that fits nowhere one that names it.
std::string Message(const CLI::App& parser, const CLI::ParseError& e, bool top) {
    const std::vector<std::string> rest = parser.remaining();
    if (rest.empty()) return e.what();
    const std::string& first = rest[0];
    if (!first.empty() && first[0] == '-' && first != "-") return "unknown option '" + first + "'";
    return (top ? "unknown subcommand '" : "unexpected argument '") + first + "'";
}

int ParseError(const CLI::App& app, const CLI::ParseError& e) {
    const CLI::App* parser = nullptr;
    if (const cli::Subcommand* s = Chosen(app, &parser)) {
        cli::PrintUsageError(s->name, Message(*parser, e, false), s->usage);
        return cli::EXIT_USAGE;
    }
    std::fprintf(stderr, "tarnwick-cli: %s\n\n", Message(app, e, true).c_str());
    PrintUsage(stderr);
    return cli::EXIT_USAGE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        PrintUsage(stderr);
        return cli::EXIT_USAGE;
    }
    // What comes first is an option or a subcommand: "frobnicate --help" is no call for
    // help, and "--version" takes nothing after it.
    const std::string first = argv[1];
    if (first[0] != '-' && !IsSubcommand(first)) {
        std::fprintf(stderr, "tarnwick-cli: unknown subcommand '%s'\n\n", cli::Visible(first).c_str());
        PrintUsage(stderr);
        return cli::EXIT_USAGE;
    }
    if ((first == "--version" || first == "-V") && argc > 2) {
        std::fprintf(stderr, "tarnwick-cli: %s takes no arguments: '%s'\n\n", first.c_str(),
                     cli::Visible(argv[2]).c_str());
        PrintUsage(stderr);
        return cli::EXIT_USAGE;
    }
    CLI::App app("", "tarnwick-cli");
    app.set_help_flag("-h,--help");
    app.set_version_flag("-V,--version", "tarnwick-cli " TARNWICK_VERSION);
    app.require_subcommand(1);
    std::function<int()> run;
    for (const cli::Subcommand& s : subcommands) {
        CLI::App* sub = app.add_subcommand(s.name, s.summary);
        std::function<int()> runSub = s.define(sub);
        sub->callback([&run, runSub] { run = runSub; });
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        if (const cli::Subcommand* s = Chosen(app)) return Print(s->usage);
        return Print(UsageText());
    } catch (const CLI::CallForVersion& e) {
        return Print(std::string(e.what()) + "\n");
    } catch (const CLI::ParseError& e) {
        return ParseError(app, e);
    }
    return run();
}
