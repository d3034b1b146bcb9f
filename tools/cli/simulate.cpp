/*
 * Simulates gateways in one thread over two UDP sockets, one that sends announcements and one that
 * receives commands. RunSimulate catches the stop signals, opens both sockets and hands them to a
 * Simulation, whose loop sends whatever is due and then sleeps until the next due time, the
 * deadline or a command. Commands change the same gateway objects the announcements are built
 * from, so an applied change shows in the next one sent. RunSimulate keeps ownership of the
 * sockets and closes them once the loop has ended.
 */
#include "cli.h"
#include "subcommand.h"
#include "udp.h"

#include "net/announcement.h"
#include "net/simulator.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace cli {

const char simulateUsage[] =
    "usage: tarnwick-cli simulate [--gateways N] [--interval MS] [--to HOST[:PORT]]\n"
    "                             [--count K] [--timeout SECONDS] [--verbose]\n"
    "\n"
    "Runs simulated gateways: each announces itself to HOST (port 8015 unless PORT\n"
    "is given) every MS milliseconds, with a rising uptime. It listens on\n"
    "0.0.0.0:8016 (with address reuse) for CONF commands, prints each one it\n"
    "receives, and applies one that names one of its gateways: the interfaces take\n"
    "the sent ipv4, netmask and gateway, so that the next announcement shows them.\n"
    "Anything else is printed and ignored. It prints \"simulating ...\" once it\n"
    "listens.\n"
    "\n"
    "  --gateways N       how many gateways (default 3, at most 10000)\n"
    "  --interval MS      time between two announcements of one gateway (default\n"
    "                     1000)\n"
    "  --to HOST[:PORT]   where announcements go (default 127.0.0.1:8015); a\n"
    "                     broadcast address is allowed\n"
    "  --count K          end after K announcements of each gateway\n"
    "  --timeout SECONDS  end after this long\n"
    "  --verbose          print every announcement sent, too\n"
    "  -h, --help         show this help\n"
    "\n"
    "A received command is printed with its control characters other than line feed\n"
    "(and a backslash) shown as escapes (\\t, \\e, \\x7f, \\u009b, \\\\).\n"
    "\n"
    "Ctrl-C (or SIGTERM) ends it after its output is written; it then ends by that\n"
    "signal (a shell sees status 130 or 143). Exit status otherwise: 0 done, 2 bad\n"
    "call, 3 a socket cannot be set up or receiving fails, 5 standard output cannot\n"
    "be written.\n";

namespace {

// Larger than the biggest IPv4 UDP payload (65507 bytes), so recvfrom cannot cut a datagram short.
constexpr std::size_t COMMAND_BUFFER = 65536;

// Received bytes made safe for a terminal, as lines.
std::string Printable(const char* data, std::size_t size) {
    std::string text = VisibleLines(std::string_view(data, size));
    // The verdict printed next must start on its own line; testing empty() first keeps back() off
    // an empty string.
    if (text.empty() || text.back() != '\n') text += '\n';
    return text;
}

class Simulation {
public:
    Simulation(const SimulateOptions& options, int announceFd, int commandFd, const sockaddr_in& to)
        : m_options(options), m_announceFd(announceFd), m_commandFd(commandFd), m_to(to),
          m_gateways(simulator::MakeGateways(options.gateways)) {}

    /// Runs until done; the errno of a failed receive, or 0.
    int Run() {
        for (const simulator::Gateway& gw : m_gateways)
            std::printf("  %s \"%s\", %zu interfaces\n", gw.key.c_str(), gw.name.c_str(),
                        gw.interfaces.size());
        // One origin for the send schedule, the deadline and the announced uptime.
        m_start = MonotonicMs();
        // -1 stands for no deadline. A timeout of 0 puts the deadline at the start, so the loop
        // ends before anything is sent.
        const std::int64_t deadline = m_options.timeoutMs < 0 ? -1 : m_start + m_options.timeoutMs;
        const std::size_t n = m_gateways.size();
        m_due.resize(n);
        m_sentBy.assign(n, 0);
        // Spread the gateways evenly over one interval.
        for (std::size_t g = 0; g < n; ++g)
            m_due[g] = m_start + static_cast<std::int64_t>(g) * m_options.intervalMs /
                                     static_cast<std::int64_t>(n);
        // A failed standard output ends the run too; EndOfReceiving then turns it into the exit
        // status.
        while (!StopRequested() && !Done() && !std::ferror(stdout)) {
            const std::int64_t now = MonotonicMs();
            if (deadline >= 0 && now >= deadline) break;
            // AnnounceDue returns at most now + intervalMs, so the difference cast to int below
            // always fits. A timeout or a signal makes WaitReadable return false, and the loop
            // goes round to test its end conditions again.
            std::int64_t wake = AnnounceDue(now);
            if (deadline >= 0 && deadline < wake) wake = deadline;
            if (wake > now && udp::WaitReadable(m_commandFd, static_cast<int>(wake - now)) &&
                !ReceiveCommands())
                return errno;
        }
        return 0;
    }

private:
    // The count is each gateway's own: one that was late still gets all of its announcements,
    // and one that was early none beyond them.
    bool Finished(std::size_t g) const {
        return m_options.count >= 0 && m_sentBy[g] >= m_options.count;
    }
    bool Done() const {
        for (std::size_t g = 0; g < m_gateways.size(); ++g)
            if (!Finished(g)) return false;
        return true;
    }

    // Sends every announcement that is due; returns when the next one is.
    std::int64_t AnnounceDue(std::int64_t now) {
        // The upper bound on the sleep, lowered below to the earliest due time.
        std::int64_t next = now + m_options.intervalMs;
        for (std::size_t g = 0; g < m_gateways.size(); ++g) {
            if (Finished(g)) continue;
            if (m_due[g] <= now) {
                Announce(m_gateways[g], now);
                ++m_sentBy[g];
                // Stepping from the due time, not from now, keeps the rhythm: with an interval of
                // 1000, one due at 1000 but sent at 1200 is next due at 2000.
                m_due[g] += m_options.intervalMs;
                // More than an interval behind, the missed slots are dropped instead of sent in a
                // burst: due at 1000 and sent at 2500, the next is due at 3500.
                if (m_due[g] <= now) m_due[g] = now + m_options.intervalMs;
            }
            if (m_due[g] < next) next = m_due[g];
        }
        return next;
    }

    // A failed send is only reported. AnnounceDue counts it all the same, so a run with a count
    // still ends when the network is down.
    void Announce(const simulator::Gateway& gateway, std::int64_t now) {
        // Uptime in whole seconds since the start: 2500 ms gives 2.
        const std::string payload = simulator::AnnouncementPayload(gateway, (now - m_start) / 1000);
        std::string error;
        if (!udp::SendTo(m_announceFd, m_to, payload, &error))
            std::fprintf(stderr, "tarnwick-cli simulate: %s\n", error.c_str());
        else if (m_options.verbose)
            std::printf("announced %s\n", payload.c_str());
    }

    // Handles every queued command; false when receiving fails (errno tells why).
    bool ReceiveCommands() {
        // Static to keep 64 KiB off the stack. Each receive overwrites it, so the view given to
        // Report holds only until the next one.
        static char buffer[COMMAND_BUFFER];
        sockaddr_in from{};
        socklen_t fromSize = sizeof from;
        ssize_t n;
        // MSG_DONTWAIT drains the queue without blocking. An empty datagram returns 0 and is still
        // reported, hence >= 0.
        while ((n = recvfrom(m_commandFd, buffer, sizeof buffer, MSG_DONTWAIT,
                             reinterpret_cast<sockaddr*>(&from), &fromSize)) >= 0) {
            Report(std::string_view(buffer, static_cast<std::size_t>(n)), udp::HostText(from));
            // recvfrom overwrites the size with the length of the address it stored, so it is
            // reset before the next call.
            fromSize = sizeof from;
        }
        // An empty queue is the normal end, and an interruption counts as one. On false, errno is
        // still recvfrom's, which Run returns.
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    }

    void Report(std::string_view datagram, const std::string& from) {
        // Changes the matching gateway in place, before anything is printed.
        const simulator::Result result = simulator::Apply(datagram, &m_gateways);
        std::printf("command from %s, %zu bytes:\n%s", from.c_str(), datagram.size(),
                    Printable(datagram.data(), datagram.size()).c_str());
        if (result.outcome != simulator::Outcome::Applied) {
            // An empty key leaves the suffix out. The key comes from the sender, so it is escaped
            // when printed.
            const std::string key = result.key.empty() ? "" : " (gwkey " + result.key + ")";
            std::printf("ignored: %s%s\n", simulator::OutcomeText(result.outcome),
                        Visible(key).c_str());
            return;
        }
        // The key and the values come from the command: shown escaped, one line.
        std::string changes;
        // Joins the changes with "; ", each one escaped.
        for (const std::string& change : result.changes)
            changes += (changes.empty() ? "" : "; ") + Visible(change);
        std::printf("applied to %s: %s\n", Visible(result.key).c_str(),
                    changes.empty() ? "no change" : changes.c_str());
    }

    SimulateOptions m_options;
    // Both descriptors are borrowed: this class never closes them.
    int m_announceFd;
    int m_commandFd;
    sockaddr_in m_to;
    std::vector<simulator::Gateway> m_gateways;
    // When each gateway announces next, in MonotonicMs time, indexed like m_gateways.
    std::vector<std::int64_t> m_due;
    std::int64_t m_start = 0;
    std::vector<long long> m_sentBy;  // announcements of each gateway so far
};

}  // namespace

int RunSimulate(const SimulateOptions& options) {
    sockaddr_in to{};
    Destination(options.to, LISTEN_PORT, &to);  // checked by the parser
    // Done before the sockets are opened, so a Ctrl-C during setup is held back and seen by the
    // loop's first check.
    CatchStopSignals();
    std::string error;
    const int commandFd = udp::BindAny(CONFIG_PORT, 0, &error);
    // Opened only when the bind succeeded, so the error text stays that of the first failure and
    // the one test below covers both sockets.
    const int announceFd = commandFd < 0 ? -1 : udp::OpenBroadcast(&error);
    if (announceFd < 0) {
        std::fprintf(stderr, "tarnwick-cli simulate: %s\n", error.c_str());
        if (commandFd >= 0) close(commandFd);
        return EXIT_NETWORK;
    }
    // Line buffering lets a reader on a pipe see each line at once; it must be set before the
    // first output.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("simulating %d gateways, announcing to %s:%d every %d ms; listening on "
                "0.0.0.0:%d\n",
                options.gateways, udp::HostText(to).c_str(), ntohs(to.sin_port),
                options.intervalMs, CONFIG_PORT);
    // The errno is kept in a variable because the closes below may change the global one.
    const int failure = Simulation(options, announceFd, commandFd, to).Run();
    close(announceFd);
    close(commandFd);
    // FlushOutput runs as an argument, so the output is written before EndOfReceiving may end the
    // process by a signal.
    return EndOfReceiving("simulate", FlushOutput(), failure, CONFIG_PORT);
}

}  // namespace cli
