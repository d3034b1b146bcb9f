// Shared pieces of the tarnwick-cli subcommands.
#pragma once

#include <string>
#include <vector>

namespace cli {

/// Exit statuses: 0 success, 1 rejected input, 2 bad call or bad edit, 3 network failure.
constexpr int EXIT_REJECTED = 1;
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_NETWORK = 3;

/// Reads a whole file ("-" or empty: standard input) as bytes; false with a message on failure.
bool ReadInput(const std::string& path, std::string* bytes, std::string* error);

/// True when the argument asks for help.
bool IsHelp(const std::string& arg);

/// Prints "tarnwick-cli SUBCOMMAND: MESSAGE", a blank line and the usage to standard error.
void PrintUsageError(const char* subcommand, const std::string& message, const char* usage);

/// Reads a decimal number in [min, max]; false when the text is anything else.
bool ParseNumber(const std::string& text, double min, double max, double* value);

/// Takes the value of option args[*i] from args[*i + 1] as a number in [min, max];
/// on failure prints the reason and the usage to standard error and returns false.
bool OptionValue(const std::vector<std::string>& args, std::size_t* i, double min, double max,
                 double* value, const char* subcommand, const char* usage);

int RunDecode(const std::vector<std::string>& args);
int RunCommand(const std::vector<std::string>& args);
int RunListen(const std::vector<std::string>& args);
int RunSimulate(const std::vector<std::string>& args);

}  // namespace cli
