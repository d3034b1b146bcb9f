// The subcommands as the one command-line parser (CLI11) sees them.
#pragma once

#include <CLI/CLI.hpp>

#include <cmath>
#include <functional>
#include <string>

namespace cli {

/// Declares a subcommand's options and arguments on its parser and returns what runs it
/// once they are parsed (the returned function owns the parsed values).
using Define = std::function<int()> (*)(CLI::App* app);

struct Subcommand {
    const char* name;
    const char* summary;
    const char* usage;  ///< what `SUBCOMMAND --help` prints, and what a bad call shows
    Define define;
};

/// A check that an option's text is a decimal number from min to max (digits and a point,
/// no sign, exponent, "inf" or "nan").
CLI::Validator NumberIn(double min, double max);

/// A check that an option's text is HOST or HOST:PORT with an IPv4 address (see Destination).
CLI::Validator DestinationCheck();

/// Adds an option whose value is a number from min to max (as NumberIn checks it), stored in
/// *value: whole units cut off, or with a scale (seconds given, milliseconds kept) rounded up.
template <typename T>
CLI::Option* AddNumber(CLI::App* app, const std::string& name, T* value, double min, double max,
                       double scale = 1) {
    return app
        ->add_option_function<double>(
            name,
            [value, scale](const double& v) {
                *value = static_cast<T>(scale == 1 ? v : std::ceil(v * scale));
            })
        ->check(NumberIn(min, max));
}

/// Adds a switch that takes no value (`--name=0` is refused rather than read as "off").
CLI::Option* AddSwitch(CLI::App* app, const std::string& name, bool* value,
                       const std::string& description = "");

/// Prints "tarnwick-cli SUBCOMMAND: MESSAGE", a blank line and the usage to standard error.
void PrintUsageError(const char* subcommand, const std::string& message, const char* usage);

std::function<int()> DefineDecode(CLI::App* app);
std::function<int()> DefineCommand(CLI::App* app);
std::function<int()> DefineListen(CLI::App* app);
std::function<int()> DefineSimulate(CLI::App* app);
std::function<int()> DefineAnnounce(CLI::App* app);
std::function<int()> DefineDoctor(CLI::App* app);
std::function<int()> DefineList(CLI::App* app);
std::function<int()> DefineLog(CLI::App* app);
std::function<int()> DefineRevert(CLI::App* app);

extern const char decodeUsage[];
extern const char commandUsage[];
extern const char listenUsage[];
extern const char simulateUsage[];
extern const char announceUsage[];
extern const char doctorUsage[];
extern const char listUsage[];
extern const char logUsage[];
extern const char revertUsage[];

}  // namespace cli
