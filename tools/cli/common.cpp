/*
 * Holds the input, output and text helpers that the subcommands share. Reading is bounded by the
 * caller's limit, numbers and destinations are checked in full before a result is reported, and
 * output counts as written only after a flush. Functions that can fail return false and leave the
 * exit status to their caller.
 */
#include "cli.h"

#include "subcommand.h"
#include "udp.h"

#include "net/announcement.h"
#include "registry/visible_text.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace cli {

bool ParseNumber(const std::string& text, double min, double max, double* value) {
    // The character test keeps out what strtod would accept by itself: signs, leading blanks,
    // exponents, hexadecimal, "inf" and "nan".
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return false;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // Text that strtod did not use up is refused: "1.2.3" stops at the second dot, and a lone "."
    // converts nothing.
    if (*end != '\0' || !(v >= min && v <= max)) return false;
    *value = v;
    return true;
}

std::string NumberText(double value) {
    // The largest double has 309 digits before the point, so with sign, point and six decimals it
    // still fits.
    char text[400];
    std::snprintf(text, sizeof text, "%.6f", value);
    std::string s = text;
    // The six decimals protect the zeros of a whole number: "10.000000" becomes "10." and then
    // "10", while "2.500000" becomes "2.5".
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

bool Destination(const std::string& text, int defaultPort, sockaddr_in* to) {
    std::string host = text;
    double port = defaultPort;
    const std::size_t colon = text.rfind(':');
    if (colon != std::string::npos) {
        host = text.substr(0, colon);
        // ParseNumber lets fractions through, so 8016.5 is refused by comparing with its integer
        // part. An empty port, as in "host:", fails in ParseNumber.
        if (!ParseNumber(text.substr(colon + 1), 1, 65535, &port) ||
            port != static_cast<int>(port))
            return false;
    }
    return !host.empty() && udp::Resolve(host, static_cast<int>(port), to);
}

std::string Visible(std::string_view text) { return registry::VisibleText(text); }

std::string VisibleLines(std::string_view text) { return registry::VisibleText(text, true); }

bool ReadInput(const std::string& path, std::size_t limit, std::string* bytes,
               std::string* error) {
    const bool useStdin = path.empty() || path == "-";
    std::FILE* in = useStdin ? stdin : std::fopen(path.c_str(), "rb");
    if (!in) {
        *error = "cannot open '" + path + "': " + std::strerror(errno);
        return false;
    }
    bytes->resize(limit);
    std::size_t got = 0;
    // fread may return less than asked for, so reading goes on until the limit, the end of the
    // input or an error.
    while (got < limit) {
        const std::size_t n = std::fread(&(*bytes)[got], 1, limit - got, in);
        if (n == 0) break;
        got += n;
    }
    bytes->resize(got);
    // The error flag has to be read before fclose ends the stream.
    const bool failed = std::ferror(in) != 0;
    if (!useStdin) std::fclose(in);
    if (failed) *error = "cannot read '" + (useStdin ? std::string("standard input") : path) + "'";
    return !failed;
}

bool ReadDatagram(const std::string& path, std::string* bytes, std::string* error) {
    return ReadInput(path, INTAKE_READ_SIZE, bytes, error);
}

bool WriteOutput(const std::string& bytes) {
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
    // The flush comes first in the expression so that it also runs after a short write.
    return FlushOutput() && written;
}

bool FlushOutput() { return std::fflush(stdout) == 0 && std::ferror(stdout) == 0; }

void PrintUsageError(const char* subcommand, const std::string& message) {
    const std::string program = subcommand ? std::string("tarnwick-cli ") + subcommand
                                           : std::string("tarnwick-cli");
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", program.c_str(),
                 message.c_str(), program.c_str());
}

}  // namespace cli
