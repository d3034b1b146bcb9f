/*
 * Sends one built command and, when asked, waits for the gateway to confirm it. RunRound picks the
 * interfaces, opens the sockets, appends the command to the log, sends, and then lets Follow watch
 * the announcements until there is a verdict. That verdict is logged as a second entry that points
 * to the first by its id. The order matters: the listening socket is open and the entry written
 * before the datagram leaves, and whatever can refuse the command comes earlier still.
 */
#include "send_round.h"

#include "cli.h"
#include "confirm.h"
#include "udp.h"

#include "config/command_watch.h"
#include "net/announcement.h"
#include "net/command.h"
#include "net/interfaces.h"
#include "net/send_policy.h"
#include "registry/gateway_row.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>

namespace cli {
namespace {

// Closes what was opened on each way out of RunRound; -1 marks a socket not opened. It must not be
// copied, or both copies would close the same descriptors.
struct Sockets {
    int listen = -1;
    int send = -1;
    ~Sockets() {
        if (listen >= 0) close(listen);
        if (send >= 0) close(send);
    }
};

int Fail(const Round& r, const std::string& message, int status) {
    std::fprintf(stderr, "tarnwick-cli %s: %s\n", r.subcommand, message.c_str());
    return status;
}

commandlog::Entry CommandEntry(const Round& r, const sendpolicy::Choice& choice) {
    const registry::RowTexts texts = registry::RowTextsOf(r.record);
    commandlog::Entry e;
    e.timestamp = commandlog::TimestampNow();
    e.id = commandlog::NewId();
    e.action = r.action;
    e.outcome = "unknown";  // the verdict line tells
    e.hostName = commandlog::HostName();
    e.userName = commandlog::UserName();
    // A name is logged only if the command leaves by exactly one interface with a real index. With
    // two, the field stays empty, and a later revert of this entry has no preferred interface.
    if (choice.via.size() == 1 && choice.via[0].index != 0) e.interfaceName = choice.via[0].name;
    e.gwkey = texts.key;
    e.gwname = texts.columns[0];
    // built.fields and built.before run in parallel: the same index is the same field.
    for (std::size_t i = 0; i < r.built.fields.size(); ++i)
        e.changes.push_back(commandlog::Change{r.built.fields[i].name, r.built.before[i],
                                               r.built.fields[i].value});
    e.before = r.beforeText;
    e.origin = "cli";
    e.reverts = r.reverts;
    return e;
}

// The command's entry is not rewritten once the outcome is known. This one has an id of its own
// and names the command in `entry`, with host, user, interface and gateway copied from it.
commandlog::Entry VerdictEntry(const commandlog::Entry& command, const std::string& verdict,
                               bool success, const std::string& message) {
    commandlog::Entry e;
    e.timestamp = commandlog::TimestampNow();
    e.id = commandlog::NewId();
    e.action = "verdict";
    e.outcome = success ? "success" : "failure";
    e.hostName = command.hostName;
    e.userName = command.userName;
    e.interfaceName = command.interfaceName;
    e.gwkey = command.gwkey;
    e.gwname = command.gwname;
    e.origin = "cli";
    e.entry = command.id;
    e.verdict = verdict;
    e.message = message;
    return e;
}

// The preferred interface counts only when the caller named none and the system still knows it, as
// index 0 means there is no such interface. Otherwise the caller's names are used, which may be an
// empty list.
bool ChooseVia(const Round& r, sendpolicy::Choice* choice, std::string* error) {
    const bool preferred = r.interfaces.empty() && !r.preferredInterface.empty() &&
                           netif::IndexOf(r.preferredInterface) != 0;
    if (preferred) return sendpolicy::ForNames({r.preferredInterface}, true, choice, error);
    return sendpolicy::ForNames(r.interfaces, true, choice, error);
}

std::string VerdictJson(const commandlog::Entry& command, const watch::Status& s,
                        const watch::Command& c, double waited) {
    wxJSONValue v = wxJSONValue::Object();
    v["entry"] = command.id;
    v["gwkey"] = c.key;
    v["gwname"] = c.name;
    v["verdict"] = watch::VerdictWord(s.verdict);
    v["text"] = s.text;
    v["waited_s"] = waited;
    // Left out, not written as a negative number, when the status has no such time.
    if (s.afterSeconds >= 0) v["after_s"] = static_cast<std::int64_t>(s.afterSeconds);
    wxJSONValue fields = wxJSONValue::Array();
    for (std::size_t i = 0; i < c.fields.size(); ++i) {
        wxJSONValue& f = fields[i];
        f["field"] = c.fields[i].name;
        f["before"] = i < c.before.size() ? c.before[i] : std::string();
        f["sent"] = c.fields[i].value;
        // s.announced is read only for a gateway that was heard; otherwise the field is null,
        // which differs from an announced empty text.
        f["announced"] = s.heard ? wxJSONValue(s.announced[i]) : wxJSONValue();
    }
    v["fields"] = fields;
    return wxJSONWriter(wxJSONWRITER_NONE).Write(v) + "\n";
}

// One line per field for a gateway heard: N.FIELD, sent, announced, "as sent" or "differs".
std::string FieldLines(const watch::Status& s, const watch::Command& c) {
    std::string lines;
    if (!s.heard) return lines;
    for (std::size_t i = 0; i < c.fields.size(); ++i)
        lines += c.fields[i].name + "\t" + Visible(c.fields[i].value) + "\t" +
                 Visible(s.announced[i]) + "\t" +
                 (s.announced[i] == c.fields[i].value ? "as sent" : "differs") + "\n";
    return lines;
}

// Follows the command to its verdict, prints and logs it; the status of the verdict.
int Follow(const Round& r, int fd, const commandlog::Entry& entry, commandlog::Writer* log) {
    // The socket was opened before the send, so announcements with the old settings may be waiting
    // in it and would be judged as the answer.
    DropQueued(fd);
    double seconds = 0;
    // The options' check has already accepted this text with the same limits, so the result needs
    // no test.
    ParseNumber(r.confirm, 0, 1e9, &seconds);
    const registry::RowTexts texts = registry::RowTextsOf(r.record);
    watch::CommandWatch watcher;
    const std::uint64_t id = watcher.Add(
        watch::Command{texts.key, texts.columns[0], r.built.fields, r.built.before,
                       r.built.interfaceCount},
        watch::Now::Real());
    std::fprintf(stderr, "waiting up to %s s for %s to announce itself on port %d\n",
                 NumberText(seconds).c_str(), Visible(texts.key).c_str(), LISTEN_PORT);
    CatchStopSignals();
    const std::int64_t start = MonotonicMs();
    std::string sender;
    // Rounded up, so that 0.0005 s waits 1 ms instead of none.
    const watch::Status s =
        AwaitVerdict(fd, &watcher, id, static_cast<std::int64_t>(std::ceil(seconds * 1000)), &sender);
    const double waited = static_cast<double>(MonotonicMs() - start) / 1000;
    const bool took = s.verdict == watch::Verdict::Took;
    int status = took ? 0 : EXIT_UNCONFIRMED;
    std::string error;
    // A verdict that cannot be logged changes the status but not the output: it is still printed
    // below.
    if (log && !log->Append(VerdictEntry(entry, watch::VerdictWord(s.verdict), took, s.text), &error)) {
        std::fprintf(stderr, "tarnwick-cli %s: %s\n", r.subcommand, error.c_str());
        status = EXIT_LOG;
    }
    // Points to the watcher's own command, so it must not be used beyond the watcher's life.
    const watch::Command& c = *watcher.CommandOf(id);
    // The wait is given to a tenth of a second: 12.34 becomes 123.4, then 123, then 12.3. A failed
    // write returns at once and so outranks both the verdict and a log failure.
    if (!WriteOutput(r.json ? VerdictJson(entry, s, c, std::round(waited * 10) / 10) : FieldLines(s, c)))
        return Fail(r, "cannot write standard output", EXIT_OUTPUT);
    std::fprintf(stderr, "%s\n", Visible(s.text).c_str());
    EndByStopSignal();  // Ctrl-C ends the wait as it ends listen
    return status;
}

}  // namespace

// Revert reads and RunRound appends through this one function, so a command logged by one is found
// by the other.
std::string LogPath() {
    return commandlog::DefaultPath();
}

int RunRound(const Round& r) {
    const std::string oversize = command::OversizeReason(r.built.payload.size());
    if (!oversize.empty()) return Fail(r, oversize, EXIT_NETWORK);
    std::string error;
    sendpolicy::Choice choice;
    if (!ChooseVia(r, &choice, &error)) return Fail(r, error, EXIT_USAGE);
    Sockets sockets;
    // Bound before the send, so a gateway that answers at once finds the socket open and its
    // announcement is queued.
    if (!r.confirm.empty()) {
        sockets.listen = udp::BindAny(LISTEN_PORT, 0, &error);
        if (sockets.listen < 0) return Fail(r, error, EXIT_NETWORK);
    }
    sockets.send = udp::OpenBroadcast(&error);
    if (sockets.send < 0) return Fail(r, error, EXIT_NETWORK);

    // The entry is on disk before the datagram leaves: no command goes unrecorded.
    commandlog::Writer log;
    const commandlog::Entry entry = CommandEntry(r, choice);
    // With --no-log the writer is never opened, and the later IsOpen tests then skip the verdict
    // entry as well.
    if (!r.noLog && (!log.Open(LogPath(), &error) || !log.Append(entry, &error)))
        return Fail(r, error + "; nothing was sent (--no-log sends without the log)", EXIT_LOG);

    const sendpolicy::Outcome sent = sendpolicy::Send(sockets.send, sendpolicy::CommandDestination(),
                                                      r.built.payload, choice.via);
    if (sent.AnySent())
        std::fprintf(stderr, "sent %zu bytes to 255.255.255.255:%d%s\n", r.built.payload.size(),
                     CONFIG_PORT, sent.SentOn().c_str());
    if (!sent.AllSent()) std::fprintf(stderr, "tarnwick-cli %s: %s\n", r.subcommand, sent.failure.c_str());
    if (!sent.AnySent()) {
        // The entry already says that a command was made, so this failure is added to it. The
        // result of the append is ignored, because the call ends with the network status either
        // way.
        if (log.IsOpen()) log.Append(VerdictEntry(entry, "", false, sent.failure), &error);
        return EXIT_NETWORK;
    }
    // Without --confirm the round ends here, and a send that failed on only some interfaces still
    // counts as a network failure.
    if (sockets.listen < 0) return sent.AllSent() ? 0 : EXIT_NETWORK;
    // A partial send still waits for the gateways behind the interfaces that did send.
    const int status = Follow(r, sockets.listen, entry, log.IsOpen() ? &log : nullptr);
    // After a partial send, EXIT_NETWORK replaces the verdict's status, even a 0 from a gateway
    // that took the command. Only output and log failures keep their own status.
    return sent.AllSent() || status == EXIT_OUTPUT || status == EXIT_LOG ? status : EXIT_NETWORK;
}

}  // namespace cli
