// Lines held for standard output and written within a bound of their arrival, without ever
// blocking the program where a stop signal could not reach it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include <sys/types.h>

namespace cli {

class LineOutput {
public:
    /// Lines are written at the latest `holdMs` after the oldest of them was added, and as
    /// soon as a write's worth is held.
    LineOutput(int fd, int holdMs);

    /// Takes the text itself, leaving an empty string in its place (one whose room was
    /// used before, so that text made into it again rarely needs more memory).
    void Add(std::string& text);
    /// Keeps `count` texts with room for `room` bytes each (their memory touched) for Add to
    /// give back, so that the first texts made after it need no more memory.
    void Stock(std::size_t count, std::size_t room);
    bool Empty() const { return m_held.empty(); }
    /// Bytes held: more than a reader should be left behind by.
    std::size_t Held() const { return m_heldBytes - m_written; }
    /// How long until the held lines are due (0: now, also when a write's worth is held;
    /// -1: nothing held).
    int MsUntilDue() const;

    /// Writes what can be written without waiting once the lines are due; false when writing
    /// failed (errno tells why).
    bool WriteDue();
    /// Writes everything, waiting for the reader for as long as it takes, until a stop signal
    /// comes; false when writing failed.
    bool WriteAll();
    /// The lines still held, as given up at the end.
    std::size_t LinesHeld() const;
    bool Failed() const { return m_failed; }
    /// While more lines are being made, lines for a pipe are written in larger writes (each
    /// line still by its time): fewer writes, and fewer wake-ups of the reader.
    void SetBusy(bool busy) { m_busy = busy; }

private:
    bool WriteSome(int waitMs);
    ssize_t WriteNow();
    void Written(std::size_t bytes);
    std::size_t ChunkNow() const;
    std::size_t DueAt() const;

    int m_fd;
    int m_holdMs;
    std::size_t m_chunk;        // the most one write takes
    std::size_t m_pipeSize;     // of a pipe, else 0
    bool m_noWait;              // writes to it may ask not to wait (a pipe)
    std::deque<std::string> m_held;  // the texts not yet written whole, oldest first
    std::vector<std::string> m_spare;  // written texts, emptied, to be given back by Add
    std::size_t m_heldBytes = 0;  // in m_held
    std::size_t m_written = 0;    // of them written (of the first text)
    std::int64_t m_since = 0;   // when the oldest held line came
    bool m_failed = false;
    bool m_busy = false;
};

}  // namespace cli
