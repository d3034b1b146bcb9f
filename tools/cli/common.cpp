#include "cli.h"

#include "subcommand.h"
#include "udp.h"

#include "json/utf8.h"
#include "net/announcement.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace cli {

bool ParseNumber(const std::string& text, double min, double max, double* value) {
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return false;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (*end != '\0' || !(v >= min && v <= max)) return false;
    *value = v;
    return true;
}

std::string NumberText(double value) {
    char text[400];
    std::snprintf(text, sizeof text, "%.6f", value);
    std::string s = text;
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
        if (!ParseNumber(text.substr(colon + 1), 1, 65535, &port) ||
            port != static_cast<int>(port))
            return false;
    }
    return !host.empty() && udp::Resolve(host, static_cast<int>(port), to);
}

namespace {

std::string Escaped(std::string_view text, bool keepLineFeeds) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    const char* end = text.data() + text.size();
    for (const char* p = text.data(); p < end;) {
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c < 0x7F) {
            if (c == '\\') out += '\\';
            out += *p++;
            continue;
        }
        if (c == '\n' && keepLineFeeds) {
            out += *p++;
            continue;
        }
        const int len = c < 0x80 ? 1 : json::Utf8Length(p, end);
        if (len > 1) {
            const auto second = static_cast<unsigned char>(p[1]);
            if (c == 0xC2 && second < 0xA0) {  // U+0080 to U+009F, the C1 controls
                out += "\\u00";
                out += hex[second >> 4];
                out += hex[second & 15];
            } else {
                out.append(p, static_cast<std::size_t>(len));
            }
            p += len;
            continue;
        }
        switch (c) {
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case 0x1B: out += "\\e"; break;
            default:
                out += "\\x";
                out += hex[c >> 4];
                out += hex[c & 15];
        }
        ++p;
    }
    return out;
}

}  // namespace

std::string Visible(std::string_view text) { return Escaped(text, false); }

std::string VisibleLines(std::string_view text) { return Escaped(text, true); }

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
    while (got < limit) {
        const std::size_t n = std::fread(&(*bytes)[got], 1, limit - got, in);
        if (n == 0) break;
        got += n;
    }
    bytes->resize(got);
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
