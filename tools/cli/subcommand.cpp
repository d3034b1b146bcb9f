#include "subcommand.h"

#include "cli.h"

#include <cstdio>

namespace cli {

CLI::Validator NumberIn(double min, double max) {
    char range[64];
    std::snprintf(range, sizeof range, "needs a number from %g to %g", min, max);
    const std::string message = range;
    return CLI::Validator(
        [min, max, message](std::string& text) {
            double value = 0;
            return ParseNumber(text, min, max, &value) ? std::string() : message;
        },
        "NUMBER");
}

CLI::Option* AddSwitch(CLI::App* app, const std::string& name, bool* value,
                       const std::string& description) {
    return app->add_flag(name, *value, description)->disable_flag_override();
}

void PrintUsageError(const char* subcommand, const std::string& message, const char* usage) {
    std::fprintf(stderr, "tarnwick-cli %s: %s\n\n%s", subcommand, message.c_str(), usage);
}

}  // namespace cli
