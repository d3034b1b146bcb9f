// Datagram batches formatted by worker threads and written to standard output in the order
// in which they were received.
#pragma once

#include <netinet/in.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace cli {

/// Up to `capacity` received datagrams and, once formatted, their text. Each batch has cache
/// lines of its own: workers formatting neighbours would otherwise fight over them.
struct alignas(64) Batch {
    explicit Batch(int capacity, std::size_t datagramSize);
    char* Datagram(int k) { return &data[static_cast<std::size_t>(k) * datagramSize]; }

    std::size_t datagramSize;
    int count = 0;
    std::vector<char> data;
    std::vector<unsigned> lengths;
    std::vector<sockaddr_in> senders;
    std::string text;
    bool done = false;
};

/// A ring of batches: the reading thread fills them, workers format them, the reading
/// thread writes them out in order.
class BatchPipeline {
public:
    using Format = std::function<void(Batch&)>;
    /// Takes each finished batch's text in order; without one it goes to stdout.
    using Sink = std::function<void(const std::string&)>;

    BatchPipeline(int workers, int batchCapacity, std::size_t datagramSize, Format format);
    ~BatchPipeline();

    /// The next batch to fill, or nullptr while every batch is in flight.
    Batch* NextFree();
    /// Hands the batch from NextFree to the workers.
    void Submit();
    /// Formats the batch from NextFree on this thread and hands its text on at once, while
    /// nothing is in flight: for a batch too small to be worth waking a worker for.
    void FormatHere();
    enum class Wait { None, Head, All };
    /// Writes the finished batches at the head of the ring, first waiting for the head batch
    /// (Head) or every batch in flight (All) to be finished. True when anything was written.
    bool WriteFinished(Wait wait);
    bool Idle() const { return m_head == m_tail; }
    void SetSink(Sink sink) { m_sink = std::move(sink); }
    /// Readable once a batch is finished since the last ClearFinished: a wait can watch it.
    int FinishedFd() const { return m_finishedFd; }
    void ClearFinished();

private:
    void Work();

    Format m_format;
    Sink m_sink;
    std::vector<Batch> m_ring;
    std::uint64_t m_head = 0;  ///< oldest batch not yet written
    std::uint64_t m_next = 0;  ///< next batch for a worker
    std::uint64_t m_tail = 0;  ///< next batch to fill
    bool m_stop = false;
    int m_finishedFd = -1;
    std::mutex m_mutex;
    std::condition_variable m_submitted;
    std::condition_variable m_finished;
    std::vector<std::thread> m_workers;
};

}  // namespace cli
