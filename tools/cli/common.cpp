#include "cli.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace cli {

bool IsHelp(const std::string& arg) { return arg == "-h" || arg == "--help"; }

bool ParseNumber(const std::string& text, double min, double max, double* value) {
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return false;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (*end != '\0' || !(v >= min && v <= max)) return false;
    *value = v;
    return true;
}

void PrintUsageError(const char* subcommand, const std::string& message, const char* usage) {
    std::fprintf(stderr, "tarnwick-cli %s: %s\n\n%s", subcommand, message.c_str(), usage);
}

bool OptionValue(const std::vector<std::string>& args, std::size_t* i, double min, double max,
                 double* value, const char* subcommand, const char* usage) {
    const std::string& option = args[*i];
    if (*i + 1 < args.size() && ParseNumber(args[*i + 1], min, max, value)) {
        ++*i;
        return true;
    }
    char range[64];
    std::snprintf(range, sizeof range, " needs a number from %g to %g", min, max);
    PrintUsageError(subcommand, option + range, usage);
    return false;
}

bool ReadInput(const std::string& path, std::string* bytes, std::string* error) {
    const bool useStdin = path.empty() || path == "-";
    std::FILE* in = useStdin ? stdin : std::fopen(path.c_str(), "rb");
    if (!in) {
        *error = "cannot open '" + path + "': " + std::strerror(errno);
        return false;
    }
    char buf[65536];
    std::size_t n;
    bytes->clear();
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) bytes->append(buf, n);
    const bool failed = std::ferror(in) != 0;
    if (!useStdin) std::fclose(in);
    if (failed) *error = "cannot read '" + (useStdin ? std::string("standard input") : path) + "'";
    return !failed;
}

}  // namespace cli
