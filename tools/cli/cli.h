// Shared pieces of the tarnwick-cli subcommands.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace cli {

/// Exit statuses: 0 success, 1 rejected input, 2 bad call or bad edit, 3 network failure,
/// 4 the gateway did not confirm a command, 5 standard output cannot be written, 6 the
/// command log cannot be written or a revert is refused.
constexpr int EXIT_REJECTED = 1;
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_NETWORK = 3;
constexpr int EXIT_UNCONFIRMED = 4;
constexpr int EXIT_OUTPUT = 5;
constexpr int EXIT_LOG = 6;

/// Reads at most `limit` bytes of a file ("-" or empty: standard input); false with a
/// message on failure. Reading stops there, so no input is too large to be turned away.
bool ReadInput(const std::string& path, std::size_t limit, std::string* bytes,
               std::string* error);

/// Reads one datagram's worth of input: at most INTAKE_READ_SIZE bytes, as the window reads
/// a datagram, so that the intake sees an over-long input as it sees an over-long datagram.
bool ReadDatagram(const std::string& path, std::string* bytes, std::string* error);

/// Writes the bytes to standard output and flushes it; false when that fails.
bool WriteOutput(const std::string& bytes);

/// Flushes standard output; false when it, or any earlier write to it, failed.
bool FlushOutput();

/// Reads a decimal number in [min, max]; false when the text is anything else.
bool ParseNumber(const std::string& text, double min, double max, double* value);

/// A number as the manual writes numbers: decimal, without exponent ("1000000000000000").
std::string NumberText(double value);

/// "HOST" or "HOST:PORT" (PORT 1 to 65535, `defaultPort` when absent) into an IPv4 address;
/// false when either part is unusable.
bool Destination(const std::string& text, int defaultPort, sockaddr_in* to);

/// Text from the network made safe for a terminal and kept on one line: every control
/// character, byte that is not UTF-8, bidi control and zero-width character becomes a
/// visible escape and a backslash is doubled (registry::VisibleText, as the window shows it).
std::string Visible(std::string_view text);
/// The same, but keeping line feeds: for text shown as a block of lines.
std::string VisibleLines(std::string_view text);

}  // namespace cli
