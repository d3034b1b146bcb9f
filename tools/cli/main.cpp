// tarnwick-cli: the toolkit's message handling without a window, for scripts and tests.
#include "cli.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Subcommand {
    const char* name;
    const char* summary;
    int (*run)(const std::vector<std::string>& args);
};

const Subcommand subcommands[] = {
    {"decode", "show what the window makes of one announcement datagram", cli::RunDecode},
    {"command", "print (or --send) the CONF payload that Reconfigure would send",
     cli::RunCommand},
    {"listen", "print the announcements that arrive on port 8015", cli::RunListen},
    {"simulate", "run simulated gateways that announce and take CONF commands",
     cli::RunSimulate},
};

void PrintUsage(std::FILE* out) {
    std::fprintf(out, "usage: tarnwick-cli SUBCOMMAND [OPTIONS] [ARGS]\n\nsubcommands:\n");
    for (const Subcommand& s : subcommands) std::fprintf(out, "  %-10s %s\n", s.name, s.summary);
    std::fprintf(out, "\n'tarnwick-cli SUBCOMMAND --help' describes one subcommand.\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        PrintUsage(stderr);
        return cli::EXIT_USAGE;
    }
    const std::string name = argv[1];
    if (cli::IsHelp(name)) {
        PrintUsage(stdout);
        return 0;
    }
    for (const Subcommand& s : subcommands)
        if (name == s.name) return s.run(std::vector<std::string>(argv + 2, argv + argc));
    std::fprintf(stderr, "tarnwick-cli: unknown subcommand '%s'\n\n", name.c_str());
    PrintUsage(stderr);
    return cli::EXIT_USAGE;
}
