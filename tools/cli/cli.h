// Shared pieces of the tarnwick-cli subcommands.
#pragma once

#include <cstddef>
#include <string>

namespace cli {

/// Exit statuses: 0 success, 1 rejected input, 2 bad call or bad edit, 3 network failure,
/// 4 the gateway did not confirm a command, 5 standard output cannot be written.
constexpr int EXIT_REJECTED = 1;
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_NETWORK = 3;
constexpr int EXIT_UNCONFIRMED = 4;
constexpr int EXIT_OUTPUT = 5;

/// Reads at most `limit` bytes of a file ("-" or empty: standard input); false with a
/// message on failure. Reading stops there, so no input is too large to be turned away.
bool ReadInput(const std::string& path, std::size_t limit, std::string* bytes,
               std::string* error);

/// Reads one datagram's worth of input: at most INTAKE_READ_SIZE bytes, as the window reads
/// a datagram, so that the intake sees an over-long input as it sees an over-long datagram.
bool ReadDatagram(const std::string& path, std::string* bytes, std::string* error);

/// Writes the bytes to standard output and flushes it; false when that fails.
bool WriteOutput(const std::string& bytes);

/// Reads a decimal number in [min, max]; false when the text is anything else.
bool ParseNumber(const std::string& text, double min, double max, double* value);

}  // namespace cli
