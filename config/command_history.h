// The window's command history: one row per command sent since start-up (reverts among
// them), each with its newest verdict; the texts of its table, the JSON Lines that "Save…"
// writes, and the question that "Send previous settings" asks. No window: the history
// window shows it, the frame fills it.
#pragma once

#include "config/command_log.h"
#include "config/command_watch.h"
#include "config/revert.h"

#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace history {

/// One column of the history's table: its heading and its width in pixels.
struct ColumnSpec {
    const char* heading;
    int width;
};

/// The table's columns, left to right.
inline constexpr ColumnSpec columns[] = {
    {"Time", 70}, {"Gateway", 150}, {"Key", 110}, {"Interface", 80}, {"Changes", 240}, {"Verdict", 470},
};
constexpr int COLUMN_COUNT = static_cast<int>(std::size(columns));
enum Column { TIME, GATEWAY, KEY, INTERFACE, CHANGES, VERDICT };

/// One command sent, and what became of it.
struct Row {
    commandlog::Entry command;   ///< as sent, in the log's entry format
    std::uint64_t watchId = 0;   ///< its id in the confirmation watch
    std::string time;            ///< "HH:MM:SS", the local time of the send
    std::string sentOn;          ///< "eth1", "eth1, wlan0"; empty for the plain send
    std::string sentText;        ///< "Sent to GW-1 on eth1": what is said until a verdict
    watch::Status status;        ///< its newest status
    std::string verdictTimestamp;  ///< when that status came (RFC 3339); empty while waiting
    std::string verdictId;       ///< the event id of its verdict line, made with the first verdict
};

/// The commands of this run, oldest first.
class History {
public:
    /// Called after a row was appended (added) or its verdict changed.
    using Listener = std::function<void(int row, bool added)>;

    /// Appends a row; its index.
    int Add(Row row);
    /// Takes a new status of a followed command, received at `timestamp`; the row it
    /// changed, -1 when no row follows that command.
    int Update(const watch::Status& status, const std::string& timestamp);

    int Size() const { return static_cast<int>(m_rows.size()); }
    /// Row `row`, 0 <= row < Size().
    const Row& At(int row) const { return m_rows[static_cast<std::size_t>(row)]; }
    /// The newest row of a gateway key; -1 when it was sent nothing.
    int NewestFor(const std::string& gwkey) const;
    /// The table's text of a cell.
    std::string Cell(int row, int column) const;
    /// Every row as JSON Lines in the log's entry format: each command, then its verdict.
    std::string SavedText() const;

    /// One listener at a time (the open history window); an empty one stops the calls.
    void SetListener(Listener listener) { m_listener = std::move(listener); }

private:
    std::vector<Row> m_rows;
    std::unordered_map<std::uint64_t, int> m_rowByWatchId;
    Listener m_listener;
};

/// "0.ipv4 192.168.1.2 → 10.0.0.9", several joined by "; ".
std::string ChangesText(const std::vector<commandlog::Change>& changes);
/// What the status line says of a row: its verdict's words, or where it went until then.
std::string StatusText(const Row& row);
/// The verdict line of a row, in the log's entry format; nothing while it waits.
std::optional<commandlog::Entry> VerdictEntry(const Row& row);

/// A new command entry of this window, stamped now: action "reconfigure" or "revert".
commandlog::Entry NewCommand(const std::string& action, const watch::Command& command,
                             const std::string& beforeText, const std::string& interfaceName);

/// What "Send previous settings" asks before it sends.
struct Question {
    std::string title;    ///< "Send previous settings"
    std::string message;  ///< gateway, key, interface and each field old → new
    std::string send;     ///< "Send"; "Send anyway" when the gateway announces otherwise
    bool mismatch = false;  ///< the gateway no longer announces what the row sent
};
/// The question for reverting `row` by `plan`, sent out of `interface` (a name, or a text
/// such as "every interface that can broadcast").
Question AskToRevert(const Row& row, const revert::Plan& plan, const std::string& interface);

/// The watch's command for a revert by `plan` to the row's gateway.
watch::Command RevertCommand(const Row& row, const revert::Plan& plan);

/// Writes the text to a new or emptied file (mode 0600: it names host and user); false with
/// *error saying why.
bool Save(const std::string& path, const std::string& text, std::string* error);

}  // namespace history
