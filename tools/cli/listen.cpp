#include "batch_pipeline.h"
#include "cli.h"
#include "subcommand.h"
#include "udp.h"

#include "config/decode_report.h"
#include "net/announcement.h"
#include "registry/gateway_row.h"

#include <sys/socket.h>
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
constexpr std::size_t OUTPUT_BUFFER = 1 << 20;
// How long the socket stays quiet before buffered lines are written out.
constexpr int IDLE_FLUSH_MS = 20;
constexpr int MAX_WORKERS = 4;

// Appends the line for one received datagram of `size` bytes (at most INTAKE_READ_SIZE).
void AppendLine(const char* data, std::size_t size, const std::string& from, bool json,
                std::string* out) {
    wxJSONValue record;
    const bool accepted = announcement::Parse(announcement::IntakeText(data, size), &record);
    if (json) {
        wxJSONValue report = wxJSONValue::Object();
        if (accepted) report = decode::Report(std::move(record));
        else report["accepted"] = false;
        report["from"] = from;
        wxJSONWriter(wxJSONWRITER_NONE).Write(report, *out);
        *out += '\n';
    } else if (!accepted) {
        *out += from + "\tmalformed\t" + std::to_string(size) + "\n";
    } else {
        const registry::RowTexts row = registry::RowTextsOf(record);
        *out += from + "\taccepted\t" + Visible(row.key);
        for (const std::string& column : row.columns) *out += "\t" + Visible(column);
        *out += "\n";
    }
}

// Receives datagrams in batches that worker threads turn into lines; stdout stays buffered
// unless it is a terminal, and is flushed whenever the socket has been quiet for IDLE_FLUSH_MS.
class Listener {
public:
    Listener(int fd, const ListenOptions& options)
        : m_fd(fd), m_options(options), m_terminal(isatty(STDOUT_FILENO) == 1),
          m_pipeline(WorkerCount(), BATCH, INTAKE_READ_SIZE,
                     [json = options.json](Batch& b) { FormatBatch(b, json); }) {}

    /// Receives until done; the errno of a failed receive, or 0.
    int Run() {
        const std::int64_t deadline =
            m_options.timeoutMs < 0 ? -1 : MonotonicMs() + m_options.timeoutMs;
        int failure = 0;
        while (!StopRequested() && m_options.count != 0 && !std::ferror(stdout)) {
            if (m_pipeline.WriteFinished(BatchPipeline::Wait::None)) m_pending = true;
            Batch* batch = m_pipeline.NextFree();
            if (!batch) {
                m_pipeline.WriteFinished(BatchPipeline::Wait::Head);
                continue;
            }
            const int got = Receive(batch);
            if (got > 0) {
                m_pipeline.Submit();
                if (m_terminal) Drain();
                continue;
            }
            if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                failure = errno;
                break;
            }
            Drain();
            if (!Wait(deadline)) break;
        }
        Drain();
        return failure;
    }

private:
    static int WorkerCount() {
        const int cores = static_cast<int>(std::thread::hardware_concurrency());
        return std::clamp(cores - 1, 1, MAX_WORKERS);
    }

    static void FormatBatch(Batch& b, bool json) {
        for (int k = 0; k < b.count; ++k)
            AppendLine(b.Datagram(k), b.lengths[k], udp::HostText(b.senders[k]), json, &b.text);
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

    // Writes every batch in flight; a terminal sees its lines at once.
    void Drain() {
        if (m_pipeline.WriteFinished(BatchPipeline::Wait::All)) m_pending = true;
        if (m_terminal && m_pending) {
            std::fflush(stdout);
            m_pending = false;
        }
    }

    // Waits for the next datagram; false once the deadline has passed or a stop is asked for.
    bool Wait(std::int64_t deadline) {
        for (;;) {
            int timeout = -1;
            if (deadline >= 0) {
                const std::int64_t left = deadline - MonotonicMs();
                if (left <= 0) return false;
                timeout = static_cast<int>(left);
            }
            if (m_pending && (timeout < 0 || timeout > IDLE_FLUSH_MS)) timeout = IDLE_FLUSH_MS;
            if (udp::WaitReadable(m_fd, timeout)) return true;
            if (StopRequested()) return false;
            if (m_pending) {
                std::fflush(stdout);
                m_pending = false;
            }
        }
    }

    int m_fd;
    ListenOptions m_options;
    bool m_terminal;
    bool m_pending = false;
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
    static std::vector<char> output(OUTPUT_BUFFER);
    if (isatty(STDOUT_FILENO) != 1) std::setvbuf(stdout, output.data(), _IOFBF, output.size());
    std::fprintf(stderr, "listening on 0.0.0.0:%d\n", LISTEN_PORT);
    const int failure = Listener(fd, options).Run();
    close(fd);
    return EndOfReceiving("listen", FlushOutput(), failure, LISTEN_PORT);
}

}  // namespace cli
