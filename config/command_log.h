// The command log: one JSON object per line for each command sent and for its verdict,
// with Elastic Common Schema member names so that log collectors map them as they are.
// The window's "Save…" writes its history in this format; tarnwick-cli appends to
// $XDG_STATE_HOME/tarnwick/commands.jsonl.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace commandlog {

/// One edited field: "0.ipv4", the value before the command, the value sent.
struct Change {
    std::string field;
    std::string before;
    std::string sent;
};

/// One line of the log: a command ("reconfigure" or "revert") or the verdict on one.
struct Entry {
    std::string timestamp;  ///< "@timestamp": RFC 3339, UTC, milliseconds
    std::string id;         ///< event.id
    std::string action;     ///< event.action: "reconfigure", "revert" or "verdict"
    std::string outcome;    ///< event.outcome: "success", "failure" or "unknown"
    std::string hostName;   ///< host.name
    std::string userName;   ///< user.name
    std::string interfaceName;  ///< observer.egress.interface.name; empty: by every broadcast interface
    std::string gwkey;      ///< tarnwick.gwkey, its text form
    std::string gwname;     ///< tarnwick.gwname
    std::vector<Change> changes;  ///< tarnwick.changes
    std::string before;     ///< tarnwick.before: the announcement's text as received
    std::string origin;     ///< tarnwick.origin: "cli" or "window"
    std::string entry;      ///< tarnwick.entry: on a verdict, the id of its command
    std::string verdict;    ///< tarnwick.verdict: "took", "old", "other", "silent"
    std::string reverts;    ///< tarnwick.reverts: on a revert, the id reverted
    std::string message;    ///< message: the verdict's words, or why a send failed

    bool IsCommand() const { return action == "reconfigure" || action == "revert"; }
};

/// The entry as one line of JSON, ending in "\n"; members left empty are left out.
std::string ToLine(const Entry& entry);

/// Reads one line (without its "\n"); false when it is no entry (not JSON, or no event.id).
bool FromLine(std::string_view line, Entry* entry);

/// A new event id: 16 random bytes in hex.
std::string NewId();
/// The time now in RFC 3339, UTC, with milliseconds: "2026-12-21T10:21:41.123Z".
std::string TimestampNow();
/// This host's name and the user's login name, for a new entry.
std::string HostName();
std::string UserName();

/// $XDG_STATE_HOME/tarnwick/commands.jsonl; ~/.local/state/tarnwick/commands.jsonl when
/// XDG_STATE_HOME is unset, empty or not absolute. Empty when neither gives a folder.
std::string DefaultPath();

/// What a read gives: the entries in file order and a warning per line skipped.
struct Contents {
    std::vector<Entry> entries;
    std::vector<std::string> warnings;  ///< "line 7 is torn (no line end): skipped", ...
};

/// Reads a log (or a history saved by the window). False with *error when it cannot be read;
/// a missing file is an empty log.
bool Read(const std::string& path, Contents* contents, std::string* error);

/// Appends entries to a log: the folder made 0700 and the file 0600 when they are new,
/// each entry in one write under an exclusive lock, then fsync'd. A torn last line (a
/// writer that died mid-line) gets its line end first, so no entry is joined to it.
class Writer {
public:
    Writer() = default;
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    ~Writer();

    /// Opens (creates) the log; false with *error saying why.
    bool Open(const std::string& path, std::string* error);
    /// Appends one entry durably; false with *error saying why.
    bool Append(const Entry& entry, std::string* error);
    bool IsOpen() const { return m_fd >= 0; }
    const std::string& Path() const { return m_path; }

private:
    int m_fd = -1;
    std::string m_path;
};

/// The command entry with this id, or the newest command (`id` empty); with `gwkey` only
/// commands to that gateway. nullptr when there is none.
const Entry* FindCommand(const Contents& log, const std::string& id, const std::string& gwkey);
/// The newest verdict linked to a command id; nullptr when none.
const Entry* VerdictOf(const Contents& log, const std::string& id);

}  // namespace commandlog
