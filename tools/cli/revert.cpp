/*
 * Undoes one logged command. It finds the command's entry in the log, gets the gateway's present
 * settings, has revert::Build turn the two into edits and a payload, and passes these to RunRound,
 * which sends and logs them. The settings come from an announcement heard on the port or, failing
 * that, are rebuilt from the entry itself. Nothing is sent before RunRound, so the refusals and
 * --dry-run all return ahead of it.
 */
#include "cli.h"
#include "send_round.h"
#include "subcommand.h"
#include "udp.h"

#include "config/command_log.h"
#include "config/revert.h"
#include "net/announcement.h"
#include "registry/gateway_row.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

namespace cli {

// Written by hand and printed as it stands, while the options are declared in DefineRevert; a
// change to one has to be made in the other.
const char revertUsage[] =
    "usage: tarnwick-cli revert (ID | --last) [--gateway KEY] [--dry-run]\n"
    "                           [--confirm[=SECONDS]] [--force] [--file FILE]\n"
    "                           [--interface NAME]... [--json] [--no-log]\n"
    "\n"
    "Sends the command that sets the fields that command ID of the log changed (or,\n"
    "with --last, the newest command sent) back to their values from before it,\n"
    "built as 'tarnwick-cli command' builds it from the gateway's newest\n"
    "announcement: it listens up to 5 s on port 8015 for one (else it takes the\n"
    "settings the entry sent). It leaves by the interface the entry's command left\n"
    "by, where that still exists, else by every interface that can broadcast. It\n"
    "refuses, naming each field, when the gateway no longer announces what the\n"
    "entry sent or another number of interfaces (someone changed it since). The\n"
    "revert is logged as a command of its own (\"reverts\": ID).\n"
    "\n"
    "  --last              the newest command sent (with --gateway: to that\n"
    "                      gateway)\n"
    "  --gateway KEY       only commands to this gateway\n"
    "  --dry-run           print exactly the bytes 'tarnwick-cli command' prints\n"
    "                      for that announcement and edits; send and log nothing\n"
    "  --confirm[=SECONDS] follow the revert to its verdict, as 'command --confirm'\n"
    "                      does\n"
    "  --force             send even when the gateway announces other settings\n"
    "  --file FILE         take the entry from FILE (a history saved by the window)\n"
    "  --interface NAME    send out of this interface (repeatable; each once)\n"
    "  --json              with --confirm: the verdict as one JSON object\n"
    "  --no-log            send even when the command log cannot be written\n"
    "  -h, --help          show this help\n"
    "\n"
    "Exit status: 0 sent (or printed, or taken), 2 bad call or no such command, 3\n"
    "the send failed, 4 not taken in time, 5 standard output cannot be written, 6\n"
    "refused (the gateway announces other settings), the log cannot be read or\n"
    "written.\n";

namespace {

// The usage text also names these 5 s and has to follow a change. The notice on standard error is
// computed from this value.
constexpr std::int64_t NEWEST_WAIT_MS = 5000;

// Returns the status it is given, so a caller can report and return in one line. With status 0 it
// serves as a warning, and the caller ignores the result and goes on.
int Fail(const std::string& message, int status) {
    std::fprintf(stderr, "tarnwick-cli revert: %s\n", message.c_str());
    return status;
}

// The first accepted announcement of `key` within the wait, and its text as received.
bool NewestAnnouncement(const std::string& key, wxJSONValue* record, std::string* text) {
    std::string error;
    // A port that cannot be bound gives false just as silence does, so the revert goes on with the
    // settings from the entry.
    const int fd = udp::BindAny(LISTEN_PORT, 0, &error);
    if (fd < 0) {
        std::fprintf(stderr, "tarnwick-cli revert: %s\n", error.c_str());
        return false;
    }
    static char buffer[INTAKE_READ_SIZE];
    const std::int64_t deadline = MonotonicMs() + NEWEST_WAIT_MS;
    bool found = false;
    // The time left is taken from a fixed deadline, so announcements of other gateways do not
    // lengthen the wait: after 2 s of them, 3000 ms remain.
    for (std::int64_t left = NEWEST_WAIT_MS; !found && left > 0 && !StopRequested();
         left = deadline - MonotonicMs()) {
        if (!udp::WaitReadable(fd, static_cast<int>(left))) continue;
        // MSG_DONTWAIT, because a datagram reported as readable can still be gone at the read; a
        // blocking call could then wait past the deadline.
        const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0) continue;
        *text = announcement::IntakeText(buffer, static_cast<std::size_t>(n));
        // Other gateways' datagrams overwrite *text and may overwrite *record too, so both count
        // only when the result is true.
        found = announcement::Parse(*text, record) && registry::RowTextsOf(*record).key == key;
    }
    close(fd);
    return found;
}

// The entry's announcement as its command left it: each change applied.
bool AsSent(const commandlog::Entry& entry, wxJSONValue* record) {
    // Starts from the announcement logged before the command and lays the sent values over it,
    // which leaves the fields that the command did not touch.
    if (!announcement::Parse(entry.before, record)) return false;
    for (const commandlog::Change& change : entry.changes) {
        edits::Edit edit;
        if (!edits::ParseFieldName(change.field, &edit)) continue;
        wxJSONValue& itf = (*record)["interfaces"][edit.interfaceIndex];
        // A change is applied only where the announcement has an object for that interface; others
        // are skipped.
        if (itf.IsObject()) itf[ifFieldKeys[edit.field]] = change.sent;
    }
    return true;
}

}  // namespace

int RunRevert(const RevertOptions& options) {
    if (options.id.empty() && !options.last) {
        PrintUsageError("revert", "an ID or --last is required");
        return EXIT_USAGE;
    }
    // Has to precede the wait, whose loop ends early when StopRequested turns true.
    CatchStopSignals();
    const std::string path = options.file.empty() ? LogPath() : options.file;
    commandlog::Contents log;
    std::string error;
    if (!commandlog::Read(path, &log, &error)) return Fail(error, EXIT_LOG);
    for (const std::string& warning : log.warnings) Fail(Visible(warning), 0);
    // --last itself is not passed on: the parser refuses it beside an ID, so the id is empty then,
    // and that asks for the newest command.
    const commandlog::Entry* entry = commandlog::FindCommand(log, options.id, options.gateway);
    if (!entry)
        return Fail(options.last ? "no command sent in " + path
                                 : "no command " + Visible(options.id) + " in " + path,
                    EXIT_USAGE);

    const std::string who = Visible(entry->gwname + " (" + entry->gwkey + ")");
    std::fprintf(stderr, "listening up to %d s for the newest announcement of %s\n",
                 static_cast<int>(NEWEST_WAIT_MS / 1000), who.c_str());
    wxJSONValue newest;
    std::string newestText;
    if (!NewestAnnouncement(entry->gwkey, &newest, &newestText)) {
        // Ctrl-C during the wait ends the program here instead of being taken for silence, which
        // would go on to send.
        if (StopRequested()) EndByStopSignal();
        if (!AsSent(*entry, &newest)) return Fail("entry " + entry->id + " holds no announcement", EXIT_LOG);
        newestText = entry->before;
        std::fprintf(stderr, "no announcement of %s: taking the settings entry %s sent\n",
                     who.c_str(), entry->id.c_str());
    }
    revert::Plan plan;
    if (!revert::Build(*entry, newest, &plan, &error)) return Fail(Visible(error), EXIT_LOG);
    // This comes before the --dry-run branch, so a dry run is refused for changed settings as well
    // unless --force is given.
    if (!plan.mismatches.empty()) {
        const std::string text = who + " no longer announces what entry " + entry->id +
                                 " sent: " + Visible(plan.MismatchText());
        if (!options.force) return Fail(text + "; nothing was sent (--force sends anyway)", EXIT_LOG);
        Fail(text + "; sending anyway (--force)", 0);
    }
    if (plan.edits.empty()) return Fail("entry " + entry->id + " changed nothing", EXIT_LOG);
    if (options.dryRun) {
        // Writes the payload alone, with no line break added, so that the output can be compared
        // byte for byte.
        if (!WriteOutput(plan.built.payload)) return Fail("cannot write standard output", EXIT_OUTPUT);
        return 0;
    }
    Round round;
    round.subcommand = "revert";
    round.action = "revert";
    round.reverts = entry->id;
    // Moved, so `newest` must not be read after this; the plan has already been built from it.
    round.record = std::move(newest);
    round.beforeText = newestText;
    round.built = plan.built;
    round.interfaces = options.interfaces;
    // Used only when no --interface was given and the interface still exists; ChooseVia decides
    // that.
    round.preferredInterface = entry->interfaceName;
    round.confirm = options.confirm;
    round.json = options.json;
    round.noLog = options.noLog;
    return RunRound(round);
}

}  // namespace cli
