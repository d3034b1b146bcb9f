#include "cli.h"

#include "config/decode_report.h"
#include "net/announcement.h"

#include <cstdio>

namespace cli {
namespace {

const char decodeUsage[] =
    "usage: tarnwick-cli decode [--json] [FILE]\n"
    "\n"
    "Reads FILE (or standard input) whole as one announcement datagram, handles it as the\n"
    "window's intake does (1500-byte limit, text up to the first NUL, UTF-8 or ISO 8859-1,\n"
    "tolerant parse) and prints what the list row and the settings panel would show.\n"
    "\n"
    "  --json     one JSON object: {\"accepted\", \"key\", \"columns\", \"gateway\",\n"
    "             \"interfaces\", \"record\"}; a rejected datagram prints {\"accepted\":false}\n"
    "  -h, --help show this help\n"
    "\n"
    "Exit status: 0 accepted, 1 rejected, 2 bad call.\n";

}  // namespace

int RunDecode(const std::vector<std::string>& args) {
    bool json = false;
    std::string path;
    for (const std::string& arg : args) {
        if (IsHelp(arg)) {
            std::fputs(decodeUsage, stdout);
            return 0;
        }
        if (arg == "--json") {
            json = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            PrintUsageError("decode", "unknown option '" + arg + "'", decodeUsage);
            return EXIT_USAGE;
        } else if (!path.empty()) {
            PrintUsageError("decode", "one FILE at most", decodeUsage);
            return EXIT_USAGE;
        } else {
            path = arg;
        }
    }
    std::string bytes, error;
    if (!ReadInput(path, &bytes, &error)) {
        std::fprintf(stderr, "tarnwick-cli decode: %s\n", error.c_str());
        return EXIT_USAGE;
    }
    wxJSONValue record;
    const bool accepted =
        announcement::Parse(announcement::IntakeText(bytes.data(), bytes.size()), &record);
    if (json) {
        wxJSONValue report = wxJSONValue::Object();
        if (accepted) report = decode::Report(record);
        else report["accepted"] = false;
        std::fputs((wxJSONWriter(wxJSONWRITER_NONE).Write(report) + "\n").c_str(), stdout);
    } else if (accepted) {
        std::fputs(decode::Text(record).c_str(), stdout);
    } else {
        std::printf("rejected: malformed announcement (%zu bytes)\n", bytes.size());
    }
    return accepted ? 0 : EXIT_REJECTED;
}

}  // namespace cli
