/*
 * Prints the commands of a command log as a text table, CSV or JSON Lines. RunLog reads the whole
 * log into memory, picks the wanted commands as pointers into log.entries, and passes them with
 * the log to Table or JsonLines; the log must stay unchanged while those pointers are in use.
 * Verdicts are separate entries that name their command by its id, so both formats look them up in
 * the full log and not among the picked rows.
 */
#include "cli.h"
#include "send_round.h"
#include "subcommand.h"

#include "config/command_log.h"

#include <cstdio>
#include <iterator>

namespace cli {

const char logUsage[] =
    "usage: tarnwick-cli log [--json | --csv] [--gateway KEY] [--last N]\n"
    "                        [--file FILE]\n"
    "\n"
    "Prints the command log that 'command --send' and 'revert' append to: one row\n"
    "per command, oldest first, with its verdict:\n"
    "  TIME ID ACTION GATEWAY KEY INTERFACE CHANGES VERDICT\n"
    "TIME is UTC (RFC 3339), ID what 'revert ID' takes, CHANGES each field's\n"
    "\"N.FIELD BEFORE -> SENT\", VERDICT \"took\", \"old\", \"other\", \"silent\", \"unsent\"\n"
    "or empty (sent without --confirm). Without --json or --csv the rows are\n"
    "tab-separated under a heading, control characters shown as escapes. A torn\n"
    "last line (a writer that died mid-line) is skipped with a warning on standard\n"
    "error.\n"
    "\n"
    "  --json          the entries (commands and their verdicts) as JSON Lines, in\n"
    "                  the log's own format\n"
    "  --csv           a commissioning record (RFC 4180, CRLF): a header row, then\n"
    "                  one row per command; a cell that begins with =, +, -, @, tab\n"
    "                  or carriage return gets a leading apostrophe, so no\n"
    "                  spreadsheet runs it\n"
    "  --gateway KEY   only the commands to this gateway (its key's text form)\n"
    "  --last N        only the newest N commands\n"
    "  --file FILE     read FILE (a history saved by the window) instead of the log\n"
    "  -h, --help      show this help\n"
    "\n"
    "The log is $XDG_STATE_HOME/tarnwick/commands.jsonl (~/.local/state/tarnwick/\n"
    "by default). Exit status: 0 printed (also when the log is empty or missing), 2\n"
    "bad call, 5 standard output cannot be written, 6 the log cannot be read.\n";

namespace {

// The order has to match the list that Row returns: Table takes the heading from here and the
// cells from there, and nothing checks that the two agree.
const char* const columns[] = {"time", "id", "action", "gateway", "key",
                               "interface", "changes", "verdict"};

std::string ChangesText(const commandlog::Entry& e) {
    std::string text;
    for (const commandlog::Change& c : e.changes)
        text += (text.empty() ? "" : ", ") + c.field + " " + c.before + " \u2192 " + c.sent;
    return text;
}

std::vector<std::string> Row(const commandlog::Contents& log, const commandlog::Entry& e) {
    // A command with no verdict entry gets an empty cell. An entry with a verdict shows it as it
    // is; one without shows "unsent" if its outcome is "failure", and otherwise nothing.
    const commandlog::Entry* v = commandlog::VerdictOf(log, e.id);
    const std::string verdict = !v ? "" : !v->verdict.empty() ? v->verdict
                                      : v->outcome == "failure" ? "unsent" : "";
    return {e.timestamp, e.id, e.action, e.gwname, e.gwkey, e.interfaceName, ChangesText(e), verdict};
}

// The apostrophe goes in before the quoting is decided, so -1,5 becomes "'-1,5" with the quotes
// outermost. Two or more changes in one cell contain a comma and are therefore quoted.
std::string CsvCell(const std::string& text) {
    std::string cell = text;
    if (!cell.empty() && std::string("=+-@\t\r").find(cell[0]) != std::string::npos)
        cell.insert(0, 1, '\'');
    if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
    std::string out = "\"";
    for (char c : cell) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string Table(const commandlog::Contents& log, const std::vector<const commandlog::Entry*>& rows,
                  bool csv) {
    const char* separator = csv ? "," : "\t";
    const char* end = csv ? "\r\n" : "\n";
    std::string out;
    for (std::size_t c = 0; c < std::size(columns); ++c)
        out += std::string(c ? separator : "") + columns[c];
    out += end;
    for (const commandlog::Entry* e : rows) {
        const std::vector<std::string> cells = Row(log, *e);
        // CSV keeps control characters, relying on quotes around line breaks; the text table shows
        // them as escapes, so a tab in a cell does not shift the columns.
        for (std::size_t c = 0; c < cells.size(); ++c)
            out += (c ? separator : "") + (csv ? CsvCell(cells[c]) : Visible(cells[c]));
        out += end;
    }
    return out;
}

std::string JsonLines(const commandlog::Contents& log, const std::vector<const commandlog::Entry*>& rows) {
    std::string out;
    for (const commandlog::Entry* e : rows) {
        out += commandlog::ToLine(*e);
        // Writes every verdict entry of the command right after it, in log order, wherever they
        // stood in the log. The scan covers the full log for each row, so its cost grows with rows
        // times entries.
        for (const commandlog::Entry& v : log.entries)
            if (v.action == "verdict" && v.entry == e->id) out += commandlog::ToLine(v);
    }
    return out;
}

}  // namespace

int RunLog(const LogOptions& options) {
    const std::string path = options.file.empty() ? LogPath() : options.file;
    commandlog::Contents log;
    std::string error;
    if (!commandlog::Read(path, &log, &error)) {
        std::fprintf(stderr, "tarnwick-cli log: %s\n", error.c_str());
        return EXIT_LOG;
    }
    // Warnings do not stop the printing, and they go to standard error to keep the output itself
    // parseable.
    for (const std::string& warning : log.warnings)
        std::fprintf(stderr, "tarnwick-cli log: %s\n", Visible(warning).c_str());
    std::vector<const commandlog::Entry*> rows;
    // gatewayGiven is tested apart from the key, so an empty key can be asked for too.
    for (const commandlog::Entry& e : log.entries)
        if (e.IsCommand() && (!options.gatewayGiven || e.gwkey == options.gateway)) rows.push_back(&e);
    // Counts after the gateway filter, so both options together give the newest N of that gateway.
    // With 10 rows and N = 3 the first 7 go; 0 leaves none, and a negative value means no limit.
    // The size check keeps the iterator from going before the beginning.
    if (options.last >= 0 && rows.size() > static_cast<std::size_t>(options.last))
        rows.erase(rows.begin(), rows.end() - options.last);
    // JSON wins if both formats are set.
    const std::string out = options.json ? JsonLines(log, rows) : Table(log, rows, options.csv);
    if (!WriteOutput(out)) {
        std::fprintf(stderr, "tarnwick-cli log: cannot write standard output\n");
        return EXIT_OUTPUT;
    }
    return 0;
}

}  // namespace cli
