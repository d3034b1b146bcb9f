/*
 * Keeps the commands sent as rows, follows each one's verdict, and turns rows into table cells,
 * log lines and revert questions. Add files a row under its watch id; Update later finds it by
 * that id, and both then tell the listener. SavedText writes the rows as log entries, and Save
 * puts such text on disk. NewCommand, AskToRevert and RevertCommand prepare the data for a command
 * or its revert and send nothing themselves.
 */
#include "config/command_history.h"

#include "config/panel_model.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace history {

namespace {

const char ARROW[] = " \xE2\x86\x92 ";  // " → "

// Whether a separator is needed is judged by the text so far, not by position. That suits
// ChangesText, whose parts are never empty because each holds ARROW.
std::string Joined(const std::vector<std::string>& parts, const char* separator) {
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : separator) + part;
    return text;
}

}  // namespace

// Takes the index before the push, so it is the new row's own, and reads watchId before the row is
// moved from. The listener runs last and finds the row in place; its true means added, Update's
// false means changed.
int History::Add(Row row) {
    const int index = Size();
    m_rowByWatchId[row.watchId] = index;
    m_rows.push_back(std::move(row));
    if (m_listener) m_listener(index, true);
    return index;
}

int History::Update(const watch::Status& status, const std::string& timestamp) {
    const auto found = m_rowByWatchId.find(status.id);
    if (found == m_rowByWatchId.end()) return -1;
    Row& row = m_rows[static_cast<std::size_t>(found->second)];
    row.status = status;
    // A later verdict for the same row replaces the timestamp but keeps the first id, so saving
    // again writes the verdict entry under the same id.
    if (status.verdict != watch::Verdict::Waiting) {
        row.verdictTimestamp = timestamp;
        if (row.verdictId.empty()) row.verdictId = commandlog::NewId();
    }
    if (m_listener) m_listener(found->second, false);
    return found->second;
}

// Rows are appended in order, so searching from the end finds the latest command for the key. An
// empty history starts at -1 and skips the loop.
int History::NewestFor(const std::string& gwkey) const {
    for (int row = Size() - 1; row >= 0; --row)
        if (At(row).command.gwkey == gwkey) return row;
    return -1;
}

std::string History::Cell(int index, int column) const {
    if (index < 0 || index >= Size()) return std::string();
    const Row& row = At(index);
    switch (column) {
    case TIME: return row.time;
    case GATEWAY: return panel::Visible(row.command.gwname);
    case KEY: return panel::Visible(row.command.gwkey);
    case INTERFACE: return row.sentOn.empty() ? "default route" : row.sentOn;
    case CHANGES: {
        // Both kinds of row use this text; a revert puts in front the time of the row whose
        // command id equals its reverts, or just "Revert: " when no row here has that id.
        const std::string changes = panel::Visible(ChangesText(row.command.changes));
        if (row.command.action != "revert") return changes;
        // The row it reverts, by the time it was sent.
        for (const Row& other : m_rows)
            if (other.command.id == row.command.reverts) return "Revert of " + other.time + ": " + changes;
        return "Revert: " + changes;
    }
    case VERDICT: return row.status.text.empty() ? "Waiting for an announcement" : panel::Visible(row.status.text);
    default: return std::string();
    }
}

// Each command's line is followed directly by its verdict's line; a row still waiting gives the
// command line alone.
std::string History::SavedText() const {
    std::string text;
    for (const Row& row : m_rows) {
        text += commandlog::ToLine(row.command);
        if (const std::optional<commandlog::Entry> verdict = VerdictEntry(row))
            text += commandlog::ToLine(*verdict);
    }
    return text;
}

// Two changes read like "0.ipv4 A → B; 1.ipv4 C → D", the old value before the arrow and the sent
// one after it.
std::string ChangesText(const std::vector<commandlog::Change>& changes) {
    std::vector<std::string> parts;
    for (const commandlog::Change& change : changes)
        parts.push_back(change.field + " " + change.before + ARROW + change.sent);
    return Joined(parts, "; ");
}

// Shows the row's sentText until the watch has supplied a text of its own.
std::string StatusText(const Row& row) {
    return row.status.text.empty() ? row.sentText : row.status.text;
}

// Built afresh from the row on each call, with the stored timestamp and id, so repeated calls give
// the same entry until Update changes the row. Its entry field holds the command's id, which ties
// the two log lines together. Any verdict other than Took, once no longer Waiting, is logged as a
// failure.
std::optional<commandlog::Entry> VerdictEntry(const Row& row) {
    if (row.status.verdict == watch::Verdict::Waiting) return std::nullopt;
    commandlog::Entry verdict;
    verdict.timestamp = row.verdictTimestamp;
    verdict.id = row.verdictId;
    verdict.action = "verdict";
    verdict.outcome = row.status.verdict == watch::Verdict::Took ? "success" : "failure";
    verdict.hostName = row.command.hostName;
    verdict.userName = row.command.userName;
    verdict.interfaceName = row.command.interfaceName;
    verdict.gwkey = row.command.gwkey;
    verdict.gwname = row.command.gwname;
    verdict.origin = row.command.origin;
    verdict.entry = row.command.id;
    verdict.verdict = watch::VerdictWord(row.status.verdict);
    verdict.message = row.status.text;
    return verdict;
}

commandlog::Entry NewCommand(const std::string& action, const watch::Command& command,
                             const std::string& beforeText, const std::string& interfaceName) {
    commandlog::Entry entry;
    entry.timestamp = commandlog::TimestampNow();
    entry.id = commandlog::NewId();
    entry.action = action;
    entry.outcome = "unknown";  // its verdict follows on a line of its own
    entry.hostName = commandlog::HostName();
    entry.userName = commandlog::UserName();
    entry.interfaceName = interfaceName;
    entry.gwkey = command.key;
    entry.gwname = command.name;
    // Fields and before are paired by index; a field beyond the end of before gets an empty old
    // value.
    for (std::size_t i = 0; i < command.fields.size(); ++i)
        entry.changes.push_back({command.fields[i].name,
                                 i < command.before.size() ? command.before[i] : std::string(),
                                 command.fields[i].value});
    entry.before = beforeText;
    entry.origin = "window";
    return entry;
}

// A mismatch changes the opening text and the button but does not prevent the revert. The closing
// list comes from plan.changes in both cases, so the user sees each value that would be replaced
// and its replacement.
Question AskToRevert(const Row& row, const revert::Plan& plan, const std::string& interface) {
    Question question;
    question.title = "Send previous settings";
    question.mismatch = !plan.mismatches.empty();
    question.send = question.mismatch ? "Send anyway" : "Send";
    // Texts from the network show their control characters as escapes: one line each.
    const std::string name = panel::Visible(row.command.gwname), key = panel::Visible(row.command.gwkey);
    const std::string who = name + " (" + key + ")";
    // A reference, so what is appended below goes straight into the returned question.
    std::string& text = question.message;
    if (question.mismatch) {
        text = who + " now announces other settings than the command of " + row.time + " sent:\n";
        for (const revert::Mismatch& m : plan.mismatches)
            text += m.field + (m.field == "interfaces" ? ": " : " ") + panel::Visible(m.how) + "\n";
        text += "Sending sets the fields below back all the same.\n\n";
    } else {
        text = "Send " + who + " its settings from before the command of " + row.time + "?\n\n";
    }
    text += "Gateway: " + name + "\nKey: " + key + "\nInterface: " + interface;
    for (const commandlog::Change& change : plan.changes)
        text += "\n" + change.field + ": " + panel::Visible(change.before) + ARROW + panel::Visible(change.sent);
    return question;
}

watch::Command RevertCommand(const Row& row, const revert::Plan& plan) {
    watch::Command command;
    command.key = row.command.gwkey;
    command.name = row.command.gwname;
    // The fields and their old values come from the same build, which adds one of each per edit;
    // NewCommand relies on that shared order.
    command.fields = plan.built.fields;
    command.before = plan.built.before;
    command.interfaceCount = plan.built.interfaceCount;
    return command;
}

bool Save(const std::string& path, const std::string& text, std::string* error) {
    // The mode applies only when the file is created; an existing file keeps its permissions and
    // is emptied first.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    std::size_t done = 0;
    // write may take only part of the text: if 6 of 10 bytes go out, the next call starts at
    // offset 6 with 4 left. An interrupted call is simply repeated.
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    // Saved before close, which may overwrite errno. A failed close also makes the save fail,
    // since some file systems report a write error only then.
    const int writeErrno = errno;
    const bool closed = close(fd) == 0;
    if (done == text.size() && closed) return true;
    *error = "cannot write " + path + ": " + std::strerror(done == text.size() ? errno : writeErrno);
    return false;
}

}  // namespace history
