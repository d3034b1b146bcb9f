// Shared pieces of the tarnwick-cli subcommands.
#pragma once

#include "json/json.h"

#include <string>
#include <vector>

namespace cli {

/// Exit statuses: 0 success, 1 rejected input, 2 bad call or bad edit.
constexpr int EXIT_REJECTED = 1;
constexpr int EXIT_USAGE = 2;

/// Reads a whole file ("-" or empty: standard input) as bytes; false with a message on failure.
bool ReadInput(const std::string& path, std::string* bytes, std::string* error);

/// What the list row and the panel show of an accepted announcement, as a JSON object:
/// {"accepted", "key", "columns", "gateway", "interfaces", "record"}.
wxJSONValue DecodeReport(const wxJSONValue& record);

/// The same in lines for a person to read.
std::string DecodeText(const wxJSONValue& record);

/// True when the argument asks for help.
bool IsHelp(const std::string& arg);

int RunDecode(const std::vector<std::string>& args);
int RunCommand(const std::vector<std::string>& args);

}  // namespace cli
