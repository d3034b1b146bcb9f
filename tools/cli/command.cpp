/*
 * Turns an announcement and a list of edits into the payload of a settings command, then writes
 * that payload to standard output or hands it to the sending round. The edits are parsed before
 * the input is read, so a mistyped edit is reported without waiting on standard input. The input
 * then takes the intake's path, ReadDatagram, IntakeText and Parse, and edits::Build makes the
 * payload from the parsed record. With --send the result moves into a Round, and what RunRound
 * returns becomes the exit status. Helpers report failure as false plus a message, and RunCommand
 * chooses the status.
 */
#include "cli.h"
#include "send_round.h"
#include "subcommand.h"

#include "config/command_edits.h"
#include "config/panel_model.h"
#include "json/utf8.h"
#include "net/announcement.h"

#include <cstdio>
#include <cstdlib>

namespace cli {

// The exit statuses in this text repeat the EXIT_ constants, and its list of editable fields
// repeats what ParseEdit accepts through panel::IfFieldEditable. Nothing ties them together, so a
// change on one side needs the same change here.
const char commandUsage[] =
    "usage: tarnwick-cli command [--send [--interface NAME]... [--confirm[=SECONDS]]\n"
    "                            [--json] [--no-log]] [FILE [N.FIELD=VALUE ...]]\n"
    "\n"
    "Builds the settings panel for the announcement in FILE (\"-\" or none: standard\n"
    "input), applies the edits and writes to standard output exactly the payload\n"
    "bytes that pressing Reconfigure would send. The first argument is always the\n"
    "FILE; every one after it is an edit: N is an interface index from 0 (digits\n"
    "only), VALUE is UTF-8 text, and FIELD is one of the\n"
    "editable fields: ipv4, netmask, gateway.\n"
    "\n"
    "  --send     broadcast the payload to 255.255.255.255:8016 as Reconfigure\n"
    "             does, instead of writing it, out of every interface that is up\n"
    "             and has an IPv4 broadcast address (plainly, by the routing table,\n"
    "             when none has); a payload too large for one datagram is not sent.\n"
    "             The command is first appended to the command log (see\n"
    "             'tarnwick-cli log')\n"
    "  --interface NAME\n"
    "             send out of this interface only (repeatable; each once); standard\n"
    "             error names the interfaces used\n"
    "  --confirm[=SECONDS]\n"
    "             after sending, listen on port 8015 (beside a window) for up to\n"
    "             SECONDS (default 10) until the gateway announces every edit as\n"
    "             sent; print one line per edit: N.FIELD, the value sent, the value\n"
    "             announced (by the last announcement of the gateway), \"as sent\" or\n"
    "             \"differs\", and the verdict on standard error (\"NAME (KEY) took\n"
    "             the new settings (HH:MM:SS)\", \"... still announces its old\n"
    "             settings: ...\", \"... announces other settings: ...\", \"... has not\n"
    "             announced since the command (N s)\"), which the log keeps as a\n"
    "             second line linked to the command\n"
    "  --json     with --confirm: the verdict as one JSON object on standard output\n"
    "  --no-log   send even when the command log cannot be written\n"
    "  -h, --help show this help\n"
    "\n"
    "The log is $XDG_STATE_HOME/tarnwick/commands.jsonl (~/.local/state/tarnwick/\n"
    "by default). Exit status: 0 written, sent or taken, 1 the announcement is\n"
    "rejected, 2 bad call or bad edit, 3 the send failed (on any interface; with\n"
    "--confirm after the wait for the ones that sent) or the payload is too large,\n"
    "4 not taken in time (no announcement of the gateway, or none showing every\n"
    "edit), 5 standard output cannot be written, 6 the command log cannot be\n"
    "written (nothing was sent).\n";

namespace {

using edits::Edit;

// "N.FIELD=VALUE" into an edit of an editable interface field; false with a message. N is
// decimal digits only (no blank, no sign), and VALUE must be UTF-8 text as the command is.
bool ParseEdit(const std::string& arg, Edit* edit, std::string* error) {
    const std::size_t eq = arg.find('=');
    const std::size_t dot = arg.find('.');
    // A dot after the '=' belongs to the value, as in "0=1.5", and so does not separate index from
    // field. A dot at 0 means an empty index, which the digit test below would let through and
    // std::stoi would answer with an exception.
    if (eq == std::string::npos || dot == std::string::npos || dot > eq || dot == 0) {
        *error = "edit '" + Visible(arg) + "' is not of the form N.FIELD=VALUE";
        return false;
    }
    const std::string index = arg.substr(0, dot);
    // Seven digits at most keep the index at 9999999 or below, so std::stoi cannot overflow an
    // int. Leading zeros count towards the seven. Whether the panel has such an interface is not
    // decided here.
    if (index.find_first_not_of("0123456789") != std::string::npos || index.size() > 7) {
        *error = "edit '" + Visible(arg) + "': '" + Visible(index) + "' is not an interface index";
        return false;
    }
    const std::string field = arg.substr(dot + 1, eq - dot - 1);
    const int k = panel::IfFieldIndex(field);
    // A field that exists but cannot be edited gets the same answer as an unknown one; the message
    // lists the keys that are accepted.
    if (k < 0 || !panel::IfFieldEditable(k)) {
        *error = "edit '" + Visible(arg) + "': unknown field '" + Visible(field) +
                 "' (editable: " + panel::EditableIfFieldKeys() + ")";
        return false;
    }
    const std::string value = arg.substr(eq + 1);
    // The part before the '=' needs no escaping in this message: by now it is digits, a dot and a
    // known field key. The value is still arbitrary bytes and goes through Visible.
    if (!json::IsValidUtf8(value)) {
        *error = "edit '" + arg.substr(0, eq) + "': the value '" + Visible(value) +
                 "' is not UTF-8 text";
        return false;
    }
    *edit = Edit{std::stoi(index), k, value};
    return true;
}

// The default status suits an unreadable input and edits that cannot be built; a failed write
// passes EXIT_OUTPUT instead.
int Fail(const std::string& message, int status = EXIT_USAGE) {
    std::fprintf(stderr, "tarnwick-cli command: %s\n", message.c_str());
    return status;
}


// A bad edit is a bad call; `--confirm 5 FILE` reads 5 as the FILE and FILE as an edit.
int BadEdit(const CommandOptions& options, const std::string& message) {
    std::string text = message;
    double seconds = 0;
    // The hint is added when --confirm is set, the first argument reads as a number and the second
    // holds no '='. For `--confirm 5 FILE` the arguments are "5" and "FILE", and the hint proposes
    // --confirm=5. The parsed number itself is not used.
    if (!options.confirm.empty() && options.args.size() > 1 &&
        options.args[1].find('=') == std::string::npos &&
        ParseNumber(options.args[0], 0, 1e9, &seconds))
        text += " (the seconds of --confirm follow '=': --confirm=" + options.args[0] + ")";
    PrintUsageError("command", text);
    return EXIT_USAGE;
}

}  // namespace

int RunCommand(const CommandOptions& options) {
    // The first argument is always the FILE ("-": standard input), whatever it holds.
    const std::string path = options.args.empty() ? std::string() : options.args[0];
    std::vector<std::string> editArgs;
    if (options.args.size() > 1) editArgs.assign(options.args.begin() + 1, options.args.end());
    std::vector<Edit> edits(editArgs.size());
    std::string error;
    // Stops at the first bad edit, so one message is printed however many edits are wrong.
    for (std::size_t i = 0; i < editArgs.size(); ++i)
        if (!ParseEdit(editArgs[i], &edits[i], &error)) return BadEdit(options, error);

    std::string bytes;
    if (!ReadDatagram(path, &bytes, &error)) return Fail(error);
    wxJSONValue record;
    // A malformed announcement ends with EXIT_REJECTED, while edits that do not fit a well-formed
    // one end with EXIT_USAGE below, so a script can tell bad input from a bad call.
    if (!announcement::Parse(announcement::IntakeText(bytes.data(), bytes.size()), &record)) {
        std::fprintf(stderr, "tarnwick-cli command: the announcement is malformed\n");
        return EXIT_REJECTED;
    }

    Round round;
    // Builds straight into the round, so the bytes written without --send and the bytes handed to
    // RunRound come from the same call.
    if (!edits::Build(record, edits, &round.built, &error)) return Fail(error);
    if (!options.send) {
        // No line feed is added: the output has to be the payload byte for byte.
        if (!WriteOutput(round.built.payload)) return Fail("cannot write standard output", EXIT_OUTPUT);
        return 0;
    }
    // The record may be moved from only now, after edits::Build has read it; nothing below uses
    // the local one again.
    round.record = std::move(record);
    round.beforeText = announcement::IntakeText(bytes.data(), bytes.size());
    round.interfaces = options.interfaces;
    round.confirm = options.confirm;
    round.json = options.json;
    round.noLog = options.noLog;
    return RunRound(round);
}

}  // namespace cli
