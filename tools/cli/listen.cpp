#include "cli.h"
#include "udp.h"

#include "net/announcement.h"
#include "registry/gateway_row.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <vector>

namespace cli {
namespace {

const char listenUsage[] =
    "usage: tarnwick-cli listen [--json] [--count N] [--timeout SECONDS]\n"
    "\n"
    "Listens for gateway announcements on 0.0.0.0:8015 (with address reuse, so the window\n"
    "can run at the same time) and prints one line per datagram, handled as the window's\n"
    "intake handles it. A line has tab-separated fields:\n"
    "  SENDER accepted KEY NAME SUPERVISOR UPTIME\n"
    "  SENDER malformed BYTES\n"
    "\n"
    "  --json             one object per line, as 'decode --json' prints it, plus \"from\"\n"
    "  --count N          end after N datagrams\n"
    "  --timeout SECONDS  end after this long\n"
    "  -h, --help         show this help\n"
    "\n"
    "Ctrl-C ends it. Exit status: 0 done, 2 bad call, 3 the port cannot be bound.\n";

// One more byte than a datagram may have: a datagram that fills it was too long.
constexpr std::size_t READ_BUFFER = DATAGRAM_MAX + 1;
constexpr int BATCH = 64;
constexpr int RECEIVE_BUFFER = 16 << 20;
constexpr std::size_t OUTPUT_BUFFER = 1 << 20;
// How long the socket stays quiet before buffered lines are written out.
constexpr int IDLE_FLUSH_MS = 20;

struct Options {
    bool json = false;
    long long count = -1;      ///< -1: no limit
    std::int64_t timeoutMs = -1;
};

bool ParseOptions(const std::vector<std::string>& args, Options* options, int* status) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        double value = 0;
        if (IsHelp(args[i])) {
            std::fputs(listenUsage, stdout);
            *status = 0;
            return false;
        }
        *status = EXIT_USAGE;
        if (args[i] == "--json") {
            options->json = true;
        } else if (args[i] == "--count") {
            if (!OptionValue(args, &i, 0, 1e15, &value, "listen", listenUsage)) return false;
            options->count = static_cast<long long>(value);
        } else if (args[i] == "--timeout") {
            if (!OptionValue(args, &i, 0, 1e9, &value, "listen", listenUsage)) return false;
            options->timeoutMs = static_cast<std::int64_t>(std::ceil(value * 1000));
        } else {
            std::fprintf(stderr, "tarnwick-cli listen: unknown argument '%s'\n\n%s",
                         args[i].c_str(), listenUsage);
            return false;
        }
    }
    return true;
}

// The line for one received datagram of `size` bytes (at most READ_BUFFER).
std::string Line(const char* data, std::size_t size, const std::string& from, bool json) {
    wxJSONValue record;
    const bool accepted = announcement::Parse(announcement::IntakeText(data, size), &record);
    if (json) {
        wxJSONValue report = wxJSONValue::Object();
        if (accepted) report = DecodeReport(record);
        else report["accepted"] = false;
        report["from"] = from;
        std::string line = wxJSONWriter(wxJSONWRITER_NONE).Write(report);
        return line += '\n';
    }
    if (!accepted) return from + "\tmalformed\t" + std::to_string(size) + "\n";
    const registry::RowTexts row = registry::RowTextsOf(record);
    return from + "\taccepted\t" + row.key + "\t" + row.columns[0] + "\t" + row.columns[1] +
           "\t" + row.columns[2] + "\n";
}

// Receives datagrams in batches and writes their lines; stdout stays buffered unless it is
// a terminal, and is flushed whenever the socket has been quiet for IDLE_FLUSH_MS.
class Listener {
public:
    Listener(int fd, const Options& options) : m_fd(fd), m_options(options) {
        m_buffers.resize(BATCH * READ_BUFFER);
        m_terminal = isatty(STDOUT_FILENO) == 1;
    }

    void Run() {
        const std::int64_t deadline =
            m_options.timeoutMs < 0 ? -1 : MonotonicMs() + m_options.timeoutMs;
        while (!StopRequested() && m_options.count != 0) {
            const int got = ReceiveBatch();
            if (got > 0) continue;
            if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;
            if (!Wait(deadline)) break;
        }
        std::fflush(stdout);
    }

private:
    int ReceiveBatch() {
        const int want = m_options.count < 0 || m_options.count > BATCH
                             ? BATCH
                             : static_cast<int>(m_options.count);
        for (int k = 0; k < want; ++k) {
            m_iov[k] = {&m_buffers[k * READ_BUFFER], READ_BUFFER};
            m_msgs[k].msg_hdr = msghdr{};
            m_msgs[k].msg_hdr.msg_name = &m_from[k];
            m_msgs[k].msg_hdr.msg_namelen = sizeof m_from[k];
            m_msgs[k].msg_hdr.msg_iov = &m_iov[k];
            m_msgs[k].msg_hdr.msg_iovlen = 1;
        }
        const int got = recvmmsg(m_fd, m_msgs, want, MSG_DONTWAIT, nullptr);
        for (int k = 0; k < got; ++k) {
            const std::string line = Line(&m_buffers[k * READ_BUFFER], m_msgs[k].msg_len,
                                          udp::HostText(m_from[k]), m_options.json);
            std::fwrite(line.data(), 1, line.size(), stdout);
            m_pending = true;
        }
        if (got > 0) {
            if (m_terminal) std::fflush(stdout);
            if (m_options.count > 0) m_options.count -= got;
        }
        return got;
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
    Options m_options;
    bool m_terminal = false;
    bool m_pending = false;
    std::vector<char> m_buffers;
    iovec m_iov[BATCH];
    mmsghdr m_msgs[BATCH];
    sockaddr_in m_from[BATCH];
};

}  // namespace

int RunListen(const std::vector<std::string>& args) {
    Options options;
    int status = 0;
    if (!ParseOptions(args, &options, &status)) return status;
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
    Listener(fd, options).Run();
    close(fd);
    return 0;
}

}  // namespace cli
