#include "cli.h"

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
    return std::fflush(stdout) == 0 && written && std::ferror(stdout) == 0;
}

}  // namespace cli
