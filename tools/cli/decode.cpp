/*
 * Shows how one announcement would be understood, as text or as JSON. The input goes through the
 * same ReadDatagram, IntakeText and Parse steps as the command subcommand uses, and the decode
 * functions render the parsed record. The whole output is gathered in one string and written once,
 * so a failed write is found before the status of the announcement is returned.
 */
#include "cli.h"
#include "subcommand.h"

#include "config/decode_report.h"
#include "net/announcement.h"

#include <cstdio>

namespace cli {

const char decodeUsage[] =
    "usage: tarnwick-cli decode [--json] [FILE]\n"
    "\n"
    "Reads FILE (or standard input) as one announcement datagram, handles it as the\n"
    "window's intake does (1500-byte limit, text up to the first NUL, UTF-8 or ISO\n"
    "8859-1, tolerant parse) and prints what the list row and the settings panel\n"
    "would show. It reads at most 1501 bytes: a longer input is rejected as an\n"
    "over-long datagram is. Control characters in the texts (and a backslash) are\n"
    "shown as escapes (\\t, \\n, \\e, \\x7f, \\u009b, \\\\); --json escapes them as JSON\n"
    "does.\n"
    "\n"
    "  --json     one JSON object: {\"accepted\", \"key\", \"columns\", \"gateway\",\n"
    "             \"fields\", \"interfaces\", \"interface_fields\", \"record\"}; \"fields\"\n"
    "             and each of \"interface_fields\" name the panel's texts by member\n"
    "             (null where the announcement has none); a rejected datagram\n"
    "             prints {\"accepted\":false}\n"
    "  -h, --help show this help\n"
    "\n"
    "Exit status: 0 accepted, 1 rejected, 2 bad call, 5 standard output cannot be\n"
    "written.\n";

int RunDecode(const DecodeOptions& options) {
    std::string bytes, error;
    if (!ReadDatagram(options.path, &bytes, &error)) {
        std::fprintf(stderr, "tarnwick-cli decode: %s\n", error.c_str());
        return EXIT_USAGE;
    }
    wxJSONValue record;
    // A rejected announcement is still a result to print, so the flag is kept and the function
    // goes on.
    const bool accepted =
        announcement::Parse(announcement::IntakeText(bytes.data(), bytes.size()), &record);
    std::string out;
    if (options.json) {
        // The report starts as an empty object so that a rejection can be written with "accepted"
        // as its single member.
        wxJSONValue report = wxJSONValue::Object();
        if (accepted) report = decode::Report(record);
        else report["accepted"] = false;
        out = wxJSONWriter(wxJSONWRITER_NONE).Write(report) + "\n";
    } else if (accepted) {
        // Visible is handed over as the function that escapes the announcement's texts for the
        // terminal.
        out = decode::Text(record, Visible);
    } else {
        // Reading stopped at INTAKE_READ_SIZE, so the true length of an over-long input is unknown
        // and only the limit can be named.
        const std::string size = bytes.size() > DATAGRAM_MAX
                                     ? "more than " + std::to_string(DATAGRAM_MAX)
                                     : std::to_string(bytes.size());
        out = "rejected: malformed announcement (" + size + " bytes)\n";
    }
    if (!WriteOutput(out)) {
        std::fprintf(stderr, "tarnwick-cli decode: cannot write standard output\n");
        return EXIT_OUTPUT;
    }
    return accepted ? 0 : EXIT_REJECTED;
}

}  // namespace cli
