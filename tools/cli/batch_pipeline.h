// Worker threads that receive datagrams in batches and turn them into text, handed on in the
// order in which the batches were received.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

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
    Batch(Batch&&) = default;  // the headers point into buffers that move along
    Batch(const Batch&) = delete;
    char* Datagram(int k) { return &data[static_cast<std::size_t>(k) * datagramSize]; }

    std::size_t datagramSize;
    int count = 0;
    std::vector<char> data;
    std::vector<unsigned> lengths;
    std::vector<sockaddr_in> senders;
    /// For recvmmsg: each header points at its datagram's room and its sender's (only the
    /// senders' lengths need setting again before each call).
    std::vector<iovec> pieces;
    std::vector<mmsghdr> headers;
    std::string text;
    bool done = false;
};

/// A ring of batches. Each worker takes the receive turn, fills the next batch of the ring
/// from the socket, lets the next worker receive and formats its batch meanwhile; the owning
/// thread hands the finished batches' text on in ring order, which is the order received.
class BatchPipeline {
public:
    /// Fills the batch without waiting: the number received, 0 when none is waiting, or
    /// negative when receiving is over (done or failed). Called by one worker at a time.
    using Receive = std::function<int(Batch&)>;
    using Format = std::function<void(Batch&)>;
    /// Takes each finished batch's text in order; it may take the string itself and leave
    /// another in its place.
    using Sink = std::function<void(std::string&)>;
    /// Run by each worker once when it starts, before it first receives.
    using Prepare = std::function<void()>;

    /// Workers waiting for datagrams wait for fd to become readable. Each batch's text has
    /// room for textRoom bytes from the start, its memory touched, as have its buffers: the
    /// first pass through the ring then costs no more than the next.
    BatchPipeline(int workers, int batchCapacity, std::size_t datagramSize, int fd,
                  std::size_t textRoom, Receive receive, Format format, Sink sink,
                  Prepare prepare = nullptr);
    ~BatchPipeline();

    enum class Wait { None, All };
    /// Hands on the finished batches at the head of the ring, first waiting for every batch
    /// in flight to be finished (All). True when anything was handed on.
    bool WriteFinished(Wait wait);
    /// No batch received and not yet handed on.
    bool Idle();
    /// False once Receive has said that receiving is over, or after StopReceiving.
    bool Receiving();
    /// While paused no worker receives (the socket queues meanwhile).
    void Pause(bool paused);
    /// Ends the receiving; the batches already received are still formatted.
    void StopReceiving();
    /// Readable once a batch is finished (or receiving ended) since the last ClearFinished:
    /// a wait can watch it.
    int FinishedFd() const { return m_finishedFd; }
    void ClearFinished();
    /// Whether FinishedFd tells of every finished batch (the start) or only of every few,
    /// for an owner that comes to look by its own clock meanwhile (and of the last batch in
    /// flight, unless it was a few datagrams). Telling of each again tells at once of any
    /// batch finished untold.
    void TellEach(bool each);

private:
    void Work();
    Batch* TakeTurn();
    int ReceiveInto(Batch& b);
    void Finished(Batch* b, int got);

    Receive m_receive;
    Format m_format;
    Sink m_sink;
    Prepare m_prepare;
    int m_fd;
    std::vector<Batch> m_ring;
    std::uint64_t m_head = 0;  ///< oldest batch not yet handed on
    std::uint64_t m_tail = 0;  ///< next batch to fill
    bool m_stop = false;
    bool m_ended = false;
    bool m_paused = false;
    bool m_tellEach = true;
    int m_lastGot = 0;  ///< the last batch's count (with the receive turn)
    int m_untold = 0;  ///< batches finished since FinishedFd last told of one
    int m_inFlight = 0;  ///< batches received and not yet formatted
    int m_finishedFd = -1;
    int m_stopFd = -1;
    std::mutex m_receiving;  ///< the receive turn: batches are filled one after another
    std::mutex m_mutex;
    std::condition_variable m_room;      ///< a batch was handed on, or the pause ended
    std::condition_variable m_finished;  ///< a batch was formatted
    std::vector<std::thread> m_workers;
};

}  // namespace cli
