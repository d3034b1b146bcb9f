/*
 * Listens for gateway announcements for a bounded time, then prints one table of the gateways
 * heard as text, CSV, JSON or Prometheus metrics. RunList binds the socket and ReceiveQueued hands
 * each datagram to Inventory::Heard, which updates the registry, a slot in m_rows and the timing
 * state, all under the same index. The slots stay blank until Inventory::Age fills them, so Age
 * has to run after the last datagram and before Text, Csv, Json or Prom. The table goes out only
 * once listening has ended, and a failed receive suppresses it.
 */
#include "cli.h"
#include "subcommand.h"
#include "udp.h"

#include "net/announcement.h"
#include "net/interfaces.h"
#include "registry/gateway_row.h"
#include "registry/gateways.h"
#include "registry/prometheus_text.h"
#include "registry/row_state.h"
#include "registry/row_state_text.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <vector>

namespace cli {

// The port and the default time are written out here as plain text, while the code binds
// LISTEN_PORT and takes its time from the options, so a change to either has to be repeated here.
const char listUsage[] =
    "usage: tarnwick-cli list [--for SECONDS] [--quiet-after SECONDS]\n"
    "                         [--json | --csv | --prom]\n"
    "\n"
    "Listens for gateway announcements on 0.0.0.0:8015 (with address reuse, beside\n"
    "a window) for SECONDS (default 5) and then prints one row per gateway heard,\n"
    "in the order the window's list would show them, each as its newest\n"
    "announcement shows it:\n"
    " KEY NAME SUPERVISOR UPTIME SENDER INTERFACE LAST-HEARD STATE AGE DUPLICATE-IPV4\n"
    "INTERFACE is the local network interface the newest announcement arrived on,\n"
    "LAST-HEARD its time (UTC, ISO 8601). STATE is 'quiet' for a gateway not heard\n"
    "for three times the median of its last five gaps between announcements (10 s\n"
    "assumed before its second one), 5 s at least, else 'live'; AGE the seconds\n"
    "since it was last heard; DUPLICATE-IPV4 the interface addresses it announces\n"
    "that another live gateway heard on the same local interface announces too\n"
    "(space-separated; \"\", null and 0.0.0.0 are no address), as the window marks\n"
    "them. Without --json or --csv the rows are tab-separated under a heading, with\n"
    "control characters shown as escapes as 'listen' shows them.\n"
    "\n"
    "  --for SECONDS  how long to listen (default 5)\n"
    "  --quiet-after SECONDS\n"
    "                 a gateway not heard for SECONDS is quiet, whatever its gaps\n"
    "  --csv          comma-separated values (RFC 4180): a header row, then one row\n"
    "                 per gateway, CRLF line ends, fields quoted where needed; a\n"
    "                 field that begins with =, +, -, @, a tab or a carriage return\n"
    "                 gets a leading apostrophe, so that a spreadsheet shows it\n"
    "                 rather than running it\n"
    "  --json         one JSON array of objects with the members key, name,\n"
    "                 supervisor, uptime, sender, interface, last_heard, state,\n"
    "                 age_s (a number) and duplicate_ipv4 (an array), in this order\n"
    "  --prom         the Prometheus text format, for node_exporter's textfile\n"
    "                 collector: the gauges tarnwick_gateways and, per gateway,\n"
    "                 tarnwick_gateway_last_heard_timestamp_seconds {gwkey, name,\n"
    "                 interface}, tarnwick_gateway_quiet {gwkey} and\n"
    "                 tarnwick_gateway_duplicate_ipv4 {gwkey, ipv4}; no time stamps\n"
    "  -h, --help     show this help\n"
    "\n"
    "Ctrl-C (or SIGTERM) ends the listening early: the rows heard so far are\n"
    "printed, and it then ends by that signal (a shell sees status 130 or 143).\n"
    "Exit status otherwise: 0 done (also when no gateway was heard), 2 bad call, 3\n"
    "the port cannot be bound or receiving fails, 5 standard output cannot be\n"
    "written.\n";

namespace {

// A name's position is its index in Row::fields. The names serve as the heading of the text and
// CSV tables and as the JSON members, where Json puts them between quotes unescaped, so they must
// hold no quote or backslash.
const char* const columnNames[] = {"key",        "name",  "supervisor", "uptime",
                                   "sender",     "interface", "last_heard", "state",
                                   "age_s",      "duplicate_ipv4"};
// Sizes Row::fields and bounds the loops over columnNames, so it has to equal the number of names
// above; a larger value would read past the end of that array.
constexpr int COLUMNS = 10;
// The last three columns the row states fill when the rows are printed.
constexpr int AGE_COLUMN = 8, DUPLICATES_COLUMN = 9;

// One gateway's cells as unescaped text; the escaping for an output format happens when that
// format is made. The duplicates are kept twice: joined with spaces in their column for the text
// and CSV tables, and as a list for JSON and Prometheus.
struct Row {
    std::string fields[COLUMNS];
    std::vector<std::string> duplicates;
};

// The gateways heard, in the order they were first heard, each with its newest row.
class Inventory {
public:
    explicit Inventory(std::int64_t quietAfterMs) : m_states(quietAfterMs) {}

    void Heard(const netif::Datagram& d) {
        // Text that does not parse as an announcement is dropped without a message and makes no
        // row.
        wxJSONValue record;
        if (!announcement::Parse(announcement::IntakeText(d.bytes.data(), d.bytes.size()), &record))
            return;
        registry::Arrival arrival;
        arrival.sender = d.sender;
        arrival.interfaceIndex = d.interfaceIndex;
        arrival.interfaceName = d.interfaceName;
        arrival.localAddress = d.localAddress;
        // Wall-clock time is kept for LAST-HEARD, while the age is worked out from the MonotonicMs
        // passed to m_states below; Age must therefore be given a time from that same clock.
        arrival.heardWall = std::chrono::system_clock::now();
        const registry::Update update = m_gateways.Heard(std::move(record), arrival);
        // A new gateway gets its blank row here, which keeps m_rows as long as the registry; a
        // repeated announcement adds none and reuses the index in update.row.
        if (update.added) m_rows.emplace_back();
        // The record is read back from the registry because the local one was moved into it above.
        m_states.Heard(static_cast<std::size_t>(update.row), MonotonicMs(), d.interfaceIndex,
                       m_gateways.At(update.row).record);
    }

    // Each row as its newest announcement shows it, with its state, age and duplicates as they
    // are at `now`.
    void Age(std::int64_t now) {
        // The states are brought up to `now` first, since Quiet and Duplicates are asked for in
        // the loop below.
        m_states.Age(now);
        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            Row& row = m_rows[i];
            const registry::Gateway& g = m_gateways.At(static_cast<int>(i));
            row.fields[0] = g.key;
            // The registry's columns land from index 1 on: name, supervisor and uptime at 1 to 3.
            // A fourth would be overwritten by the sender at index 4, so a longer registry list
            // means renumbering what follows.
            for (int c = 0; c < registry::LIST_COLUMN_COUNT; ++c) row.fields[1 + c] = g.columns[c];
            row.fields[4] = netif::HostText(g.arrival.sender);
            row.fields[5] = g.arrival.interfaceName;
            row.fields[6] = registry::UtcText(std::chrono::system_clock::to_time_t(g.arrival.heardWall));
            row.fields[7] = m_states.Quiet(i) ? "quiet" : "live";
            row.fields[AGE_COLUMN] = registry::AgeSecondsText(m_states.AgeMs(i, now));
            row.duplicates.clear();
            for (const registry::DuplicateAddress& d : m_states.Duplicates(i)) row.duplicates.push_back(d.address);
            row.fields[DUPLICATES_COLUMN].clear();
            for (const std::string& address : row.duplicates)
                row.fields[DUPLICATES_COLUMN] += (row.fields[DUPLICATES_COLUMN].empty() ? "" : " ") + address;
        }
    }

    // A header row and one row per gateway, each field put through `field`.
    template <typename Field>
    std::string Table(const char* separator, const char* lineEnd, Field field) const {
        std::string out;
        // The heading is written as it stands; only the cells below go through `field`. With no
        // gateway heard the table is this one line.
        for (int c = 0; c < COLUMNS; ++c) out += std::string(c ? separator : "") + columnNames[c];
        out += lineEnd;
        for (const Row& row : m_rows) {
            for (int c = 0; c < COLUMNS; ++c) out += (c ? separator : "") + field(row.fields[c]);
            out += lineEnd;
        }
        return out;
    }

    // Visible turns a tab or line break inside a cell into an escape, so it cannot be taken for a
    // separator or the end of a row.
    std::string Text() const { return Table("\t", "\n", Visible); }
    std::string Csv() const { return Table(",", "\r\n", CsvField); }

    // The members in the columns' order, which the JSON layer's objects do not keep.
    std::string Json() const {
        const wxJSONWriter writer(wxJSONWRITER_NONE);
        std::string out = "[";
        for (const Row& row : m_rows) {
            // Only the opening bracket is there before the first row, so a size above 1 means an
            // object came before and a comma is due. Without rows the result is "[]".
            out += out.size() > 1 ? ",{" : "{";
            for (int c = 0; c < COLUMNS; ++c) {
                out += (c ? ",\"" : "\"") + std::string(columnNames[c]) + "\":";
                if (c == AGE_COLUMN) {
                    // The age is written without quotes to make it a JSON number, so
                    // AgeSecondsText has to yield text that is valid as one.
                    out += row.fields[c];
                } else if (c == DUPLICATES_COLUMN) {
                    wxJSONValue addresses = wxJSONValue::Array();
                    for (const std::string& address : row.duplicates) addresses[addresses.Size()] = address;
                    writer.Write(addresses, out);
                } else {
                    writer.Write(wxJSONValue(row.fields[c]), out);
                }
            }
            out += "}";
        }
        return out + "]\n";
    }

    // The same rows, states and duplicates for Prometheus.
    std::string Prom() const {
        std::vector<prometheus::Gateway> gateways;
        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            const Row& row = m_rows[i];
            const auto heard = m_gateways.At(static_cast<int>(i)).arrival.heardWall;
            // The quiet flag is read back from the word that Age put in column 7, so the two
            // spellings must stay the same. The time of the last announcement goes in as
            // milliseconds since the epoch.
            gateways.push_back(
                {row.fields[0], row.fields[1], row.fields[5],
                 std::chrono::duration_cast<std::chrono::milliseconds>(heard.time_since_epoch()).count(),
                 row.fields[7] == "quiet", row.duplicates});
        }
        return prometheus::Inventory(gateways);
    }

private:
    // A cell that a spreadsheet would run as a formula is written with a leading apostrophe.
    static std::string CsvField(const std::string& cell) {
        // The apostrophe is added before the check for quoting, so it ends up inside the quotes:
        // =A1,B1 becomes "'=A1,B1". A plain negative number is marked as well, -5 becoming '-5.
        const bool formula = !cell.empty() && std::strchr("=+-@\t\r", cell[0]) != nullptr;
        const std::string text = formula ? "'" + cell : cell;
        if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
        std::string out = "\"";
        for (char c : text) {
            // A quote inside a quoted field is doubled, so a"b is written as "a""b".
            if (c == '"') out += '"';
            out += c;
        }
        return out + "\"";
    }

    registry::Gateways m_gateways;
    // Runs parallel to m_gateways: index i means the same gateway in both, and in m_states.
    std::vector<Row> m_rows;  // what is shown of gateway i besides its record
    registry::RowStates m_states;
};

// Receives the queued datagrams with the interface each arrived on; false when receiving
// fails (errno tells why).
bool ReceiveQueued(int fd, Inventory* inventory) {
    for (;;) {
        const netif::Datagram d = netif::ReadDatagram(fd);
        // An empty queue or an interrupted call is a normal end, which lets the caller look at the
        // stop request and the time left; any other errno is a failure.
        if (!d.received) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        inventory->Heard(d);
    }
}

}  // namespace

int RunList(const ListOptions& options) {
    CatchStopSignals();
    std::string error;
    const int fd = udp::BindAny(LISTEN_PORT, 0, &error);
    // The arriving interface fills a column and is passed on with every arrival, so listening does
    // not start without it. In this case fd is valid although `error` is set, hence the two
    // conditions below and the close.
    if (fd >= 0 && !netif::EnableArrivalInfo(fd))
        error = std::string("cannot ask for the arriving interface: ") + std::strerror(errno);
    if (fd < 0 || !error.empty()) {
        std::fprintf(stderr, "tarnwick-cli list: %s\n", error.c_str());
        if (fd >= 0) close(fd);
        return EXIT_NETWORK;
    }
    std::fprintf(stderr, "listening on 0.0.0.0:%d for %s s\n", LISTEN_PORT,
                 NumberText(static_cast<double>(options.forMs) / 1000).c_str());
    Inventory inventory(options.quietAfterMs);
    const std::int64_t deadline = MonotonicMs() + options.forMs;
    int failure = 0;
    // The time left is worked out anew after each wake-up, so datagrams do not extend the
    // listening: with 5000 ms asked for and one handled at 1200 ms, the next wait is at most 3800
    // ms.
    for (std::int64_t left = options.forMs; left > 0 && !StopRequested();
         left = deadline - MonotonicMs()) {
        if (!udp::WaitReadable(fd, static_cast<int>(left))) continue;
        if (!ReceiveQueued(fd, &inventory)) {
            // Saved at once, because close() below may change errno.
            failure = errno;
            break;
        }
    }
    close(fd);
    inventory.Age(MonotonicMs());
    // Nothing is written after a failed receive.
    const bool written =
        failure != 0 ||
        WriteOutput(options.json   ? inventory.Json()
                    : options.csv  ? inventory.Csv()
                    : options.prom ? inventory.Prom()
                                   : inventory.Text());
    // After a failed receive `written` is true though nothing was printed, so that the receive
    // error is not reported as an output error as well.
    return EndOfReceiving("list", written, failure, LISTEN_PORT);
}

}  // namespace cli
