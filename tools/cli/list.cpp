#include "cli.h"
#include "subcommand.h"
#include "udp.h"

#include "net/announcement.h"
#include "net/interfaces.h"
#include "registry/gateways.h"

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

const char listUsage[] =
    "usage: tarnwick-cli list [--for SECONDS] [--json | --csv]\n"
    "\n"
    "Listens for gateway announcements on 0.0.0.0:8015 (with address reuse, beside a\n"
    "window) for SECONDS (default 5) and then prints one row per gateway heard, in the\n"
    "order the window's list would show them, each as its newest announcement shows it:\n"
    "  KEY NAME SUPERVISOR UPTIME SENDER INTERFACE LAST-HEARD\n"
    "INTERFACE is the local network interface the newest announcement arrived on,\n"
    "LAST-HEARD its time (UTC, ISO 8601). Without --json or --csv the rows are\n"
    "tab-separated under a heading, with control characters shown as escapes as 'listen'\n"
    "shows them.\n"
    "\n"
    "  --for SECONDS  how long to listen (default 5)\n"
    "  --csv          comma-separated values (RFC 4180): a header row, then one row per\n"
    "                 gateway, CRLF line ends, fields quoted where needed\n"
    "  --json         one JSON array of objects with the members key, name, supervisor,\n"
    "                 uptime, sender, interface, last_heard\n"
    "  -h, --help     show this help\n"
    "\n"
    "Ctrl-C (or SIGTERM) ends the listening early: the rows heard so far are printed, and\n"
    "it then ends by that signal (a shell sees status 130 or 143). Exit status otherwise:\n"
    "0 done (also when no gateway was heard), 2 bad call, 3 the port cannot be bound or\n"
    "receiving fails, 5 standard output cannot be written.\n";

namespace {

const char* const columnNames[] = {"key",    "name",      "supervisor", "uptime",
                                   "sender", "interface", "last_heard"};
constexpr int COLUMNS = 7;

struct Row {
    std::string fields[COLUMNS];
};

std::string UtcText(std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

// The gateways heard, in the order they were first heard, each with its newest row.
class Inventory {
public:
    void Heard(const netif::Datagram& d) {
        wxJSONValue record;
        if (!announcement::Parse(announcement::IntakeText(d.bytes.data(), d.bytes.size()), &record))
            return;
        registry::Arrival arrival;
        arrival.sender = d.sender;
        arrival.interfaceIndex = d.interfaceIndex;
        arrival.interfaceName = d.interfaceName;
        arrival.localAddress = d.localAddress;
        arrival.heardWall = std::chrono::system_clock::now();
        m_gateways.Heard(std::move(record), arrival);
    }

    // A header row and one row per gateway, each field put through `field`.
    template <typename Field>
    std::string Table(const char* separator, const char* lineEnd, Field field) const {
        std::string out;
        for (int c = 0; c < COLUMNS; ++c) out += std::string(c ? separator : "") + columnNames[c];
        out += lineEnd;
        for (const Row& row : Rows()) {
            for (int c = 0; c < COLUMNS; ++c) out += (c ? separator : "") + field(row.fields[c]);
            out += lineEnd;
        }
        return out;
    }

    std::string Text() const { return Table("\t", "\n", Visible); }
    std::string Csv() const { return Table(",", "\r\n", CsvField); }

    std::string Json() const {
        wxJSONValue rows = wxJSONValue::Array();
        const std::vector<Row> heard = Rows();
        for (std::size_t i = 0; i < heard.size(); ++i)
            for (int c = 0; c < COLUMNS; ++c) rows[i][columnNames[c]] = heard[i].fields[c];
        return wxJSONWriter(wxJSONWRITER_NONE).Write(rows) + "\n";
    }

private:
    static std::string CsvField(const std::string& text) {
        if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
        std::string out = "\"";
        for (char c : text) {
            if (c == '"') out += '"';
            out += c;
        }
        return out + "\"";
    }

    // Each gateway as its newest announcement shows it.
    std::vector<Row> Rows() const {
        std::vector<Row> rows;
        for (const registry::Gateway& g : m_gateways) {
            Row& row = rows.emplace_back();
            row.fields[0] = g.key;
            for (int c = 0; c < registry::LIST_COLUMN_COUNT; ++c) row.fields[1 + c] = g.columns[c];
            row.fields[4] = netif::HostText(g.arrival.sender);
            row.fields[5] = g.arrival.interfaceName;
            row.fields[6] = UtcText(std::chrono::system_clock::to_time_t(g.arrival.heardWall));
        }
        return rows;
    }

    registry::Gateways m_gateways;
};

// Receives the queued datagrams with the interface each arrived on; false when receiving
// fails (errno tells why).
bool ReceiveQueued(int fd, Inventory* inventory) {
    for (;;) {
        const netif::Datagram d = netif::ReadDatagram(fd);
        if (!d.received) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        inventory->Heard(d);
    }
}

}  // namespace

int RunList(const ListOptions& options) {
    CatchStopSignals();
    std::string error;
    const int fd = udp::BindAny(LISTEN_PORT, 0, &error);
    if (fd >= 0 && !netif::EnableArrivalInfo(fd))
        error = std::string("cannot ask for the arriving interface: ") + std::strerror(errno);
    if (fd < 0 || !error.empty()) {
        std::fprintf(stderr, "tarnwick-cli list: %s\n", error.c_str());
        if (fd >= 0) close(fd);
        return EXIT_NETWORK;
    }
    std::fprintf(stderr, "listening on 0.0.0.0:%d for %s s\n", LISTEN_PORT,
                 NumberText(static_cast<double>(options.forMs) / 1000).c_str());
    Inventory inventory;
    const std::int64_t deadline = MonotonicMs() + options.forMs;
    int failure = 0;
    for (std::int64_t left = options.forMs; left > 0 && !StopRequested();
         left = deadline - MonotonicMs()) {
        if (!udp::WaitReadable(fd, static_cast<int>(left))) continue;
        if (!ReceiveQueued(fd, &inventory)) {
            failure = errno;
            break;
        }
    }
    close(fd);
    // Nothing is written after a failed receive.
    const bool written =
        failure != 0 ||
        WriteOutput(options.json ? inventory.Json() : options.csv ? inventory.Csv() : inventory.Text());
    return EndOfReceiving("list", written, failure, LISTEN_PORT);
}

}  // namespace cli
