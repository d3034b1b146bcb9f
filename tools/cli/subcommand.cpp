/*
 * Builds the option validators and switches handed to the CLI11 parser, so that a bad value is
 * refused during parsing, before a subcommand runs.
 */
#include "subcommand.h"

#include "cli.h"

#include "net/announcement.h"

#include <cstdio>

namespace cli {

CLI::Validator NumberIn(double min, double max) {
    const std::string message = "needs a number from " + NumberText(min) + " to " + NumberText(max);
    // CLI11 takes an empty string as acceptance and any other as the error message. The parsed
    // number is dropped; the option's text stays unchanged.
    return CLI::Validator(
        [min, max, message](std::string& text) {
            double value = 0;
            return ParseNumber(text, min, max, &value) ? std::string() : message;
        },
        "NUMBER");
}

CLI::Validator DestinationCheck() {
    return CLI::Validator(
        [](std::string& text) {
            sockaddr_in to{};
            return Destination(text, LISTEN_PORT, &to)
                       ? std::string()
                       : "no IPv4 address and port in '" + Visible(text) + "'";
        },
        "HOST[:PORT]");
}

CLI::Option* AddSwitch(CLI::App* app, const std::string& name, bool* value,
                       const std::string& description) {
    // Without the override, a switch takes no value: --json=false is refused.
    return app->add_flag(name, *value, description)->disable_flag_override();
}

void PrintUsageError(const char* subcommand, const std::string& message, const char* usage) {
    std::fprintf(stderr, "tarnwick-cli %s: %s\n\n%s", subcommand, message.c_str(), usage);
}

}  // namespace cli
