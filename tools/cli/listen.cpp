#include "batch_pipeline.h"
#include "cli.h"
#include "line_output.h"
#include "subcommand.h"
#include "udp.h"

#include "config/decode_report.h"
#include "net/announcement.h"
#include "registry/gateway_row.h"

#include <sys/socket.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace cli {

const char listenUsage[] =
    "usage: tarnwick-cli listen [--json] [--count N] [--timeout SECONDS]\n"
    "\n"
    "Listens for gateway announcements on 0.0.0.0:8015 (with address reuse, so the\n"
    "window can run at the same time) and prints one line per datagram, handled as\n"
    "the window's intake handles it. A line has tab-separated fields:\n"
    "  SENDER accepted KEY NAME SUPERVISOR UPTIME\n"
    "  SENDER malformed BYTES\n"
    "\n"
    "  --json             one object per line, as 'decode --json' prints it, plus\n"
    "                     \"from\"\n"
    "  --count N          end after N datagrams\n"
    "  --timeout SECONDS  end after this long\n"
    "  -h, --help         show this help\n"
    "\n"
    "Control characters in KEY and the columns (and a backslash) are shown as\n"
    "escapes (\\t, \\n, \\e, \\x7f, \\u009b, \\\\), so one datagram is always one line.\n"
    "\n"
    "Ctrl-C (or SIGTERM) ends it after the lines received so far are written; it\n"
    "then ends by that signal (a shell sees status 130 or 143). Exit status\n"
    "otherwise: 0 done, 2 bad call, 3 the port cannot be bound or receiving fails,\n"
    "5 standard output cannot be written.\n";

namespace {

constexpr int BATCH = 64;
constexpr int RECEIVE_BUFFER = 16 << 20;
// The longest a line waits to be written, so that a reader behind a pipe sees each line
// soon after its datagram however steady the traffic; and how much is held for a reader
// that is behind before the socket is left to queue.
constexpr int HOLD_MS = 50;
constexpr std::size_t MAX_HELD = 8 << 20;
constexpr int MAX_WORKERS = 4;
// Room made at the start for a batch's text, and the written texts kept ready for the
// batches: a full batch of the usual announcements fits, so that a full queue met at the
// start is drained without first growing every text.
constexpr std::size_t LINE_ROOM = 1280;
constexpr std::size_t TEXT_ROOM = BATCH * LINE_ROOM;
constexpr std::size_t STOCKED_TEXTS = 8;

// An announcement of the usual shape, formatted by each worker before its first datagram so
// that the memory and code its lines need are there when the first datagrams come.
constexpr char sampleAnnouncement[] =
    "{\"gwkey\":\"GW-000000\",\"sitekey\":\"SITE-0\",\"gwname\":\"Gateway\",\"has_supervisor\":false,"
    "\"supervisor_ip\":\"10.0.0.5\",\"epgharvester_ip\":\"10.0.0.6\",\"uptime\":3600,"
    "\"interfaces\":[{\"name\":\"eth0\",\"dhcp\":false,\"ipv4\":\"10.0.1.2\",\"netmask\":\"255.255.255.0\","
    "\"gateway\":\"10.0.1.1\",\"streamingif\":true},{\"name\":\"eth1\",\"dhcp\":true,\"ipv4\":\"0.0.0.0\","
    "\"netmask\":\"0.0.0.0\",\"gateway\":\"0.0.0.0\",\"streamingif\":false}]}";
constexpr int SAMPLE_LINES = 4;

// Appends the line for one datagram of `size` bytes (at most INTAKE_READ_SIZE) from `from`.
void AppendLine(const char* data, std::size_t size, const std::string& from, bool json,
                std::string* out) {
    std::string converted;
    const std::string_view text = announcement::IntakeView(data, size, &converted);
    if (json) return decode::AppendListenLine(text, from, *out);
    wxJSONValue record;
    if (!announcement::Parse(text, &record)) {
        *out += from + "\tmalformed\t" + std::to_string(size) + "\n";
    } else {
        const registry::RowTexts row = registry::RowTextsOf(record);
        *out += from + "\taccepted\t" + Visible(row.key);
        for (const std::string& column : row.columns) *out += "\t" + Visible(column);
        *out += "\n";
    }
}

// Worker threads receive datagrams in batches and turn them into lines; this thread writes
// them. A line is written at the latest HOLD_MS after it was formatted (at once to a
// terminal), however steady the traffic; writes never block, so that a stop signal ends it
// even when its reader has stalled.
class Listener {
public:
    Listener(int fd, const ListenOptions& options)
        : m_fd(fd), m_left(options.count), m_timeoutMs(options.timeoutMs),
          m_terminal(isatty(STDOUT_FILENO) == 1),
          m_output(STDOUT_FILENO, m_terminal ? 0 : HOLD_MS),
          m_pipeline(WorkerCount(), BATCH, INTAKE_READ_SIZE, fd, TEXT_ROOM,
                     [this](Batch& b) { return Receive(b); },
                     [json = options.json](Batch& b) { FormatBatch(b, json); },
                     [this](std::string& text) { m_output.Add(text); },
                     [json = options.json] { FormatSample(json); }) {
        m_output.Stock(STOCKED_TEXTS, TEXT_ROOM);
    }

    /// Receives until done; the errno of a failed receive, or 0.
    int Run() {
        const std::int64_t deadline = m_timeoutMs < 0 ? -1 : MonotonicMs() + m_timeoutMs;
        while (!StopRequested() && !m_output.Failed()) {
            m_pipeline.WriteFinished(BatchPipeline::Wait::None);
            m_output.SetBusy(!m_pipeline.Idle());
            m_output.WriteDue();
            if (!m_pipeline.Receiving() && m_pipeline.Idle()) break;
            // A reader that is behind: let the socket queue.
            m_pipeline.Pause(m_output.Held() > MAX_HELD);
            // Held lines are written by their time, and batches finished meanwhile with
            // them: the workers need not wake this thread for each one.
            m_pipeline.TellEach(m_terminal || m_output.Empty());
            if (!Wait(deadline)) break;
        }
        m_pipeline.StopReceiving();
        return m_failure;
    }

    /// Writes what is left; after a stop signal only what the reader takes at once, and says
    /// how many lines were given up. False when writing failed.
    bool Finish() {
        m_pipeline.StopReceiving();
        m_pipeline.WriteFinished(BatchPipeline::Wait::All);
        m_output.WriteAll();
        if (StopRequested() && !m_output.Empty() && !m_output.Failed()) {
            const std::size_t lines = m_output.LinesHeld();
            std::fprintf(stderr, "tarnwick-cli listen: %zu line%s given up: standard output was "
                                 "not read\n", lines, lines == 1 ? "" : "s");
        }
        return !m_output.Failed();
    }

private:
    static int WorkerCount() {
        // The cores this process may run on (a taskset, a container's share), not the
        // machine's: more workers than cores only take turns with each other.
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        const int cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0
                              ? CPU_COUNT(&allowed)
                              : static_cast<int>(std::thread::hardware_concurrency());
        return std::clamp(cores, 1, MAX_WORKERS);
    }

    static void FormatBatch(Batch& b, bool json) {
        // Batches mostly come from few senders: each one's text is made once, and kept for
        // this worker's next batch.
        thread_local std::string from;
        thread_local in_addr_t fromAddress = 0;
        thread_local bool known = false;
        for (int k = 0; k < b.count; ++k) {
            if (!known || b.senders[k].sin_addr.s_addr != fromAddress) {
                fromAddress = b.senders[k].sin_addr.s_addr;
                from = udp::HostText(b.senders[k]);
                known = true;
            }
            AppendLine(b.Datagram(k), b.lengths[k], from, json, &b.text);
        }
    }

    // Formats a few sample datagrams from loopback and drops their lines.
    static void FormatSample(bool json) {
        Batch sample(SAMPLE_LINES, sizeof sampleAnnouncement);
        for (int k = 0; k < SAMPLE_LINES; ++k) {
            std::memcpy(sample.Datagram(k), sampleAnnouncement, sizeof sampleAnnouncement - 1);
            sample.lengths[k] = sizeof sampleAnnouncement - 1;
            sample.senders[k].sin_family = AF_INET;
            sample.senders[k].sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        }
        sample.count = SAMPLE_LINES;
        FormatBatch(sample, json);
    }

    // Called by one worker at a time (the pipeline's receive turn).
    int Receive(Batch& batch) {
        if (m_left == 0) return -1;
        const int want = m_left < 0 || m_left > BATCH ? BATCH : static_cast<int>(m_left);
        for (int k = 0; k < want; ++k) batch.headers[k].msg_hdr.msg_namelen = sizeof batch.senders[k];
        const int got = recvmmsg(m_fd, batch.headers.data(), want, MSG_DONTWAIT, nullptr);
        if (got < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
            m_failure = errno;
            return -1;
        }
        for (int k = 0; k < got; ++k) batch.lengths[k] = batch.headers[k].msg_len;
        batch.count = got;
        if (m_left > 0) m_left -= got;
        return got;
    }

    static int Earlier(int a, int b) { return a < 0 ? b : b < 0 ? a : std::min(a, b); }

    int MsUntil(std::int64_t deadline) const {
        if (deadline < 0) return -1;
        const std::int64_t left = deadline - MonotonicMs();
        return left > 0 ? static_cast<int>(left) : 0;
    }

    // Waits for a finished batch, and for the reader when lines are due; false once the
    // deadline has passed or a stop is asked for.
    bool Wait(std::int64_t deadline) {
        const int left = MsUntil(deadline);
        if (left == 0) return false;
        const int due = m_output.MsUntilDue();
        pollfd p[2] = {{m_pipeline.FinishedFd(), POLLIN, 0}, {STDOUT_FILENO, POLLOUT, 0}};
        // Lines due but the reader takes none: wait for it too.
        udp::WaitAny(p, due == 0 ? 2 : 1, due == 0 ? left : Earlier(left, due));
        if (p[0].revents & POLLIN) m_pipeline.ClearFinished();
        return !StopRequested() && !m_output.Failed();
    }

    int m_fd;
    long long m_left;  // datagrams still to receive; negative: no limit
    std::atomic<int> m_failure{0};  // set by a worker, read here
    std::int64_t m_timeoutMs;
    bool m_terminal;
    LineOutput m_output;
    BatchPipeline m_pipeline;  // last: its workers use the members above
};

}  // namespace

int RunListen(const ListenOptions& options) {
    CatchStopSignals();
    std::string error;
    const int fd = udp::BindAny(LISTEN_PORT, RECEIVE_BUFFER, &error);
    if (fd < 0) {
        std::fprintf(stderr, "tarnwick-cli listen: %s\n", error.c_str());
        return EXIT_NETWORK;
    }
    std::fprintf(stderr, "listening on 0.0.0.0:%d\n", LISTEN_PORT);
    Listener listener(fd, options);
    const int failure = listener.Run();
    const bool written = listener.Finish();
    close(fd);
    return EndOfReceiving("listen", written, failure, LISTEN_PORT);
}

}  // namespace cli
