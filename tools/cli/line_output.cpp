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
// Held for a pipe while more lines are being made before it is written; at most the pipe's size.
constexpr std::size_t BUSY_CHUNK = 256 << 10;
// Written texts kept for Add to give back, at most.
constexpr std::size_t MOST_SPARE = 64;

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

void LineOutput::Add(std::string& text) {
    if (text.empty()) return;
    if (Empty()) m_since = MonotonicMs();
    m_heldBytes += text.size();
    m_held.emplace_back().swap(text);
    if (!m_spare.empty()) {
        text.swap(m_spare.back());
        m_spare.pop_back();
    }
}

void LineOutput::Stock(std::size_t count, std::size_t room) {
    m_spare.reserve(MOST_SPARE);
    for (std::size_t k = 0; k < count && m_spare.size() < MOST_SPARE; ++k) {
        m_spare.emplace_back().assign(room, '\0');
        m_spare.back().clear();
    }
}

// How much held makes the lines due before their time.
std::size_t LineOutput::DueAt() const {
    return m_busy && m_pipeSize > m_chunk ? std::min(BUSY_CHUNK, m_pipeSize) : m_chunk;
}

int LineOutput::MsUntilDue() const {
    if (Empty()) return -1;
    if (Held() >= DueAt()) return 0;  // holding it longer saves no write
    const std::int64_t left = m_since + m_holdMs - MonotonicMs();
    return left > 0 ? static_cast<int>(left) : 0;
}

// A pipe takes at once all it has room for without blocking (RWF_NOWAIT), however full it
// is; any other output, or a system whose pipes cannot do that, a chunk that poll vouches for.
// The texts are written where they lie, several in one call.
ssize_t LineOutput::WriteNow() {
    constexpr std::size_t MOST_PIECES = 64;
    iovec pieces[MOST_PIECES];
    std::size_t count = 0;
    const std::size_t limit = m_noWait ? Held() : std::min(ChunkNow(), Held());
    for (std::size_t total = 0; count < MOST_PIECES && count < m_held.size() && total < limit; ++count) {
        std::string& text = m_held[count];
        const std::size_t from = count == 0 ? m_written : 0;
        const std::size_t size = std::min(text.size() - from, limit - total);
        pieces[count] = {text.data() + from, size};
        total += size;
    }
    if (m_noWait) {
        const ssize_t wrote = pwritev2(m_fd, pieces, static_cast<int>(count), -1, RWF_NOWAIT);
        if (wrote >= 0 || (errno != EOPNOTSUPP && errno != EINVAL && errno != ENOSYS)) return wrote;
        m_noWait = false;
        return WriteNow();
    }
    return writev(m_fd, pieces, static_cast<int>(count));
}

// Lets go of what `bytes` more written have finished, keeping the texts' room for Add.
void LineOutput::Written(std::size_t bytes) {
    m_written += bytes;
    while (!m_held.empty() && m_written >= m_held.front().size()) {
        m_written -= m_held.front().size();
        m_heldBytes -= m_held.front().size();
        if (m_spare.size() < MOST_SPARE) {
            m_held.front().clear();
            m_spare.push_back(std::move(m_held.front()));
        }
        m_held.pop_front();
    }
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
        Written(static_cast<std::size_t>(wrote));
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
    std::size_t lines = 0;
    for (std::size_t k = 0; k < m_held.size(); ++k) {
        const std::string& text = m_held[k];
        lines += static_cast<std::size_t>(
            std::count(text.begin() + static_cast<std::ptrdiff_t>(k == 0 ? m_written : 0), text.end(), '\n'));
    }
    return lines;
}

}  // namespace cli
