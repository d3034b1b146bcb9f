#include "line_output.h"

#include "udp.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace cli {
namespace {

// At most this much per write: a pipe that polls writable takes it without blocking.
constexpr std::size_t CHUNK = 4096;
// A file, or a device that is no terminal (/dev/null), never keeps a write waiting.
constexpr std::size_t LARGE_CHUNK = 1 << 20;

std::size_t ChunkFor(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || isatty(fd) == 1) return CHUNK;
    return S_ISREG(st.st_mode) || S_ISCHR(st.st_mode) ? LARGE_CHUNK : CHUNK;
}

std::size_t PipeSize(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return 0;
    const int size = fcntl(fd, F_GETPIPE_SZ);
    return size > 0 ? static_cast<std::size_t>(size) : 0;
}

}  // namespace

LineOutput::LineOutput(int fd, int holdMs)
    : m_fd(fd), m_holdMs(holdMs), m_chunk(ChunkFor(fd)), m_pipeSize(PipeSize(fd)),
      m_noWait(m_pipeSize > 0) {}

std::size_t LineOutput::ChunkNow() const {
    // An empty pipe has every page free: it takes its whole size without blocking (this
    // being its one writer).
    int queued = -1;
    if (m_pipeSize > m_chunk && ioctl(m_fd, FIONREAD, &queued) == 0 && queued == 0) return m_pipeSize;
    return m_chunk;
}

void LineOutput::Add(const std::string& text) {
    if (text.empty()) return;
    if (Empty()) {
        m_since = MonotonicMs();
        m_buffer.clear();
        m_size = m_written = 0;
    }
    m_buffer.append(text);
    m_size = m_buffer.size();
}

int LineOutput::MsUntilDue() const {
    if (Empty()) return -1;
    if (Held() >= m_chunk) return 0;  // holding it longer saves no write
    const std::int64_t left = m_since + m_holdMs - MonotonicMs();
    return left > 0 ? static_cast<int>(left) : 0;
}

// A pipe takes at once all it has room for without blocking (RWF_NOWAIT), however full it
// is; any other output, or a system whose pipes cannot do that, a chunk that poll vouches for.
ssize_t LineOutput::WriteNow() {
    char* data = m_buffer.data() + m_written;
    if (m_noWait) {
        iovec all{data, Held()};
        const ssize_t wrote = pwritev2(m_fd, &all, 1, -1, RWF_NOWAIT);
        if (wrote >= 0 || (errno != EOPNOTSUPP && errno != EINVAL && errno != ENOSYS)) return wrote;
        m_noWait = false;
    }
    return write(m_fd, data, std::min(ChunkNow(), Held()));
}

bool LineOutput::WriteSome(int waitMs) {
    while (!Empty() && !m_failed) {
        if (!udp::WaitWritable(m_fd, waitMs)) return true;
        const ssize_t wrote = WriteNow();
        if (wrote < 0 && errno == EAGAIN && waitMs == 0) return true;
        if (wrote < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (wrote <= 0) {
            m_failed = true;
            return false;
        }
        m_written += static_cast<std::size_t>(wrote);
        if (m_written >= (1u << 20) && m_written * 2 >= m_size) {  // keep the buffer small
            m_buffer.erase(0, m_written);
            m_size -= m_written;
            m_written = 0;
        }
        // What is left is held from now on: it waits for the reader, not for the clock.
        m_since = MonotonicMs();
    }
    return !m_failed;
}

bool LineOutput::WriteDue() { return MsUntilDue() != 0 || WriteSome(0); }

bool LineOutput::WriteAll() {
    while (!Empty() && !m_failed && !StopRequested()) WriteSome(-1);
    return !m_failed;
}

std::size_t LineOutput::LinesHeld() const {
    return static_cast<std::size_t>(
        std::count(m_buffer.begin() + static_cast<std::ptrdiff_t>(m_written), m_buffer.end(), '\n'));
}

}  // namespace cli
