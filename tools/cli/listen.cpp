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
// A batch of at most this many datagrams, with nothing in flight, is formatted by the reading
// thread itself: waking a worker and being woken back would cost more than the lines.
constexpr int FORMAT_HERE_MOST = 8;

// Appends the line for one received datagram of `size` bytes (at most INTAKE_READ_SIZE).
void AppendLine(const char* data, std::size_t size, const sockaddr_in& sender, bool json,
                std::string* out) {
    wxJSONValue record;
    const bool accepted = announcement::Parse(announcement::IntakeText(data, size), &record);
    const std::string from = udp::HostText(sender);
    if (json) {
        decode::AppendReportLine(accepted ? &record : nullptr, from, *out);
    } else if (!accepted) {
        *out += from + "\tmalformed\t" + std::to_string(size) + "\n";
    } else {
        const registry::RowTexts row = registry::RowTextsOf(record);
        *out += from + "\taccepted\t" + Visible(row.key);
        for (const std::string& column : row.columns) *out += "\t" + Visible(column);
        *out += "\n";
    }
}

// Receives datagrams in batches that worker threads turn into lines. A line is written at the
// latest HOLD_MS after it was formatted (at once to a terminal), however steady the traffic;
// writes never block, so that a stop signal ends it even when its reader has stalled.
class Listener {
public:
    Listener(int fd, const ListenOptions& options)
        : m_fd(fd), m_options(options), m_terminal(isatty(STDOUT_FILENO) == 1),
          m_output(STDOUT_FILENO, m_terminal ? 0 : HOLD_MS),
          m_pipeline(WorkerCount(), BATCH, INTAKE_READ_SIZE,
                     [json = options.json](Batch& b) { FormatBatch(b, json); }) {
        m_pipeline.SetSink([this](const std::string& text) { m_output.Add(text); });
    }

    /// Receives until done; the errno of a failed receive, or 0.
    int Run() {
        const std::int64_t deadline =
            m_options.timeoutMs < 0 ? -1 : MonotonicMs() + m_options.timeoutMs;
        int failure = 0;
        while (!StopRequested() && m_options.count != 0 && !m_output.Failed()) {
            m_pipeline.WriteFinished(BatchPipeline::Wait::None);
            m_output.WriteDue();
            if (m_output.Held() > MAX_HELD) {  // the reader is behind: let the socket queue
                if (!WaitForReader(deadline)) break;
                continue;
            }
            Batch* batch = m_pipeline.NextFree();
            if (!batch) {
                m_pipeline.WriteFinished(BatchPipeline::Wait::Head);
                continue;
            }
            const int got = Receive(batch);
            if (got > 0) {
                if (got <= FORMAT_HERE_MOST && m_pipeline.Idle()) m_pipeline.FormatHere();
                else m_pipeline.Submit();
                if (m_terminal) Drain();
                continue;
            }
            if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                failure = errno;
                break;
            }
            if (m_terminal) Drain();
            if (!Wait(deadline)) break;
        }
        return failure;
    }

    /// Writes what is left; after a stop signal only what the reader takes at once, and says
    /// how many lines were given up. False when writing failed.
    bool Finish() {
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
        // The cores this process may run on (a taskset, a container's share), not the machine's:
        // more workers than cores only take turns with the receiving thread.
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        const int cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0
                              ? CPU_COUNT(&allowed)
                              : static_cast<int>(std::thread::hardware_concurrency());
        return std::clamp(cores - 1, 1, MAX_WORKERS);
    }

    static void FormatBatch(Batch& b, bool json) {
        for (int k = 0; k < b.count; ++k)
            AppendLine(b.Datagram(k), b.lengths[k], b.senders[k], json, &b.text);
    }

    int Receive(Batch* batch) {
        const int want = m_options.count < 0 || m_options.count > BATCH
                             ? BATCH
                             : static_cast<int>(m_options.count);
        for (int k = 0; k < want; ++k) {
            m_iov[k] = {batch->Datagram(k), INTAKE_READ_SIZE};
            m_msgs[k].msg_hdr = msghdr{};
            m_msgs[k].msg_hdr.msg_name = &batch->senders[k];
            m_msgs[k].msg_hdr.msg_namelen = sizeof batch->senders[k];
            m_msgs[k].msg_hdr.msg_iov = &m_iov[k];
            m_msgs[k].msg_hdr.msg_iovlen = 1;
        }
        const int got = recvmmsg(m_fd, m_msgs, want, MSG_DONTWAIT, nullptr);
        for (int k = 0; k < got; ++k) batch->lengths[k] = m_msgs[k].msg_len;
        batch->count = got > 0 ? got : 0;
        if (got > 0 && m_options.count > 0) m_options.count -= got;
        return got;
    }

    // Hands every batch in flight to the output, and writes what is due.
    void Drain() {
        m_pipeline.WriteFinished(BatchPipeline::Wait::All);
        m_output.WriteDue();
    }

    static int Earlier(int a, int b) { return a < 0 ? b : b < 0 ? a : std::min(a, b); }

    int MsUntil(std::int64_t deadline) const {
        if (deadline < 0) return -1;
        const std::int64_t left = deadline - MonotonicMs();
        return left > 0 ? static_cast<int>(left) : 0;
    }

    // Waits for the next datagram, handing on the batches that workers finish meanwhile, and
    // for the reader when lines are due; false once the deadline has passed or a stop is
    // asked for.
    bool Wait(std::int64_t deadline) {
        for (;;) {
            const int left = MsUntil(deadline);
            if (left == 0) return false;
            const int due = m_output.MsUntilDue();
            pollfd p[3] = {{m_fd, POLLIN, 0},
                           {m_pipeline.FinishedFd(), POLLIN, 0},
                           {STDOUT_FILENO, POLLOUT, 0}};
            // Lines due but the reader takes none: wait for it too.
            udp::WaitAny(p, due == 0 ? 3 : 2, due == 0 ? left : Earlier(left, due));
            if (StopRequested() || m_output.Failed()) return false;
            if (p[1].revents & POLLIN) {
                m_pipeline.ClearFinished();
                m_pipeline.WriteFinished(BatchPipeline::Wait::None);
            }
            m_output.WriteDue();
            if (p[0].revents & POLLIN) return true;
        }
    }

    bool WaitForReader(std::int64_t deadline) {
        const int left = MsUntil(deadline);
        if (left == 0) return false;
        udp::WaitWritable(STDOUT_FILENO, left);
        return !StopRequested();
    }

    int m_fd;
    ListenOptions m_options;
    bool m_terminal;
    LineOutput m_output;
    BatchPipeline m_pipeline;
    iovec m_iov[BATCH];
    mmsghdr m_msgs[BATCH];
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
