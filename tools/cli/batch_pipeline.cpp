#include "batch_pipeline.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>

namespace cli {
namespace {

constexpr std::size_t RING_SIZE = 32;
// A batch of at most this many is formatted with the receive turn kept.
constexpr int FEW = 4;
// While the owner does not ask to be told of each, it is told of every this many batches.
constexpr int TELL_EVERY = 4;
// Once the traffic is dense (the last batch more than one datagram), a worker woken by the
// socket waits this long before receiving, so that a batch gathers: one wake-up for a batch
// rather than for every few datagrams. A lone datagram is received at once.
constexpr long GATHER_NS = 200'000;

void Signal(int fd) {
    const std::uint64_t one = 1;
    if (fd >= 0 && write(fd, &one, sizeof one) < 0) return;  // the count is full: it is readable
}

// Gives text room for `room` bytes, its pages written once so that they are there.
void TouchRoom(std::string& text, std::size_t room) {
    text.assign(room, '\0');
    text.clear();
}

}  // namespace

Batch::Batch(int capacity, std::size_t size)
    : datagramSize(size), data(static_cast<std::size_t>(capacity) * size), lengths(capacity),
      senders(capacity), pieces(capacity), headers(capacity) {
    for (int k = 0; k < capacity; ++k) {
        pieces[k] = {Datagram(k), datagramSize};
        headers[k].msg_hdr = msghdr{};
        headers[k].msg_hdr.msg_name = &senders[k];
        headers[k].msg_hdr.msg_namelen = sizeof senders[k];
        headers[k].msg_hdr.msg_iov = &pieces[k];
        headers[k].msg_hdr.msg_iovlen = 1;
    }
}

BatchPipeline::BatchPipeline(int workers, int batchCapacity, std::size_t datagramSize, int fd,
                             std::size_t textRoom, Receive receive, Format format, Sink sink,
                             Prepare prepare)
    : m_receive(std::move(receive)), m_format(std::move(format)), m_sink(std::move(sink)),
      m_prepare(std::move(prepare)), m_fd(fd), m_finishedFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      m_stopFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    m_ring.reserve(RING_SIZE);
    for (std::size_t i = 0; i < RING_SIZE; ++i) {
        m_ring.emplace_back(batchCapacity, datagramSize);
        TouchRoom(m_ring.back().text, textRoom);
    }
    // Workers take no signals, so that Ctrl-C interrupts the owning thread's wait.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    for (int w = 0; w < workers; ++w) m_workers.emplace_back([this] { Work(); });
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

BatchPipeline::~BatchPipeline() {
    StopReceiving();
    for (std::thread& t : m_workers) t.join();
    if (m_finishedFd >= 0) close(m_finishedFd);
    if (m_stopFd >= 0) close(m_stopFd);
}

bool BatchPipeline::Idle() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_head == m_tail;
}

bool BatchPipeline::Receiving() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_stop && !m_ended;
}

void BatchPipeline::Pause(bool paused) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_paused == paused) return;
        m_paused = paused;
    }
    m_room.notify_all();
}

void BatchPipeline::StopReceiving() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stop) return;
        m_stop = true;
    }
    m_room.notify_all();
    Signal(m_stopFd);  // left readable: it wakes every worker that waits for the socket
}

void BatchPipeline::ClearFinished() {
    std::uint64_t count = 0;
    if (m_finishedFd >= 0 && read(m_finishedFd, &count, sizeof count) < 0) count = 0;
}

bool BatchPipeline::WriteFinished(Wait wait) {
    bool wrote = false;
    std::unique_lock<std::mutex> lock(m_mutex);
    while (m_head != m_tail) {
        Batch& b = m_ring[m_head % RING_SIZE];
        if (!b.done) {
            if (wait == Wait::None) break;
            m_finished.wait(lock, [&] { return b.done; });
        }
        // The owning thread alone touches a finished batch until it is handed out again.
        lock.unlock();
        m_sink(b.text);
        wrote = true;
        lock.lock();
        ++m_head;
        m_room.notify_one();
    }
    return wrote;
}

// The next batch of the ring, once there is room and receiving is not paused; nullptr once
// receiving is over. Called with the receive turn held.
Batch* BatchPipeline::TakeTurn() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_room.wait(lock, [&] {
        return m_stop || m_ended || (!m_paused && m_tail - m_head < RING_SIZE);
    });
    if (m_stop || m_ended) return nullptr;
    Batch& b = m_ring[m_tail % RING_SIZE];
    b.done = false;
    b.text.clear();
    return &b;
}

// Receives into b, waiting for the socket while nothing is there: the number received, or
// 0 once receiving is over.
int BatchPipeline::ReceiveInto(Batch& b) {
    for (;;) {
        const int got = m_receive(b);
        if (got > 0) {
            m_lastGot = got;
            return got;
        }
        if (got < 0) break;
        // Plain poll, not the stop signals' wait: a worker never takes them.
        pollfd p[2] = {{m_fd, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
        if (poll(p, 2, -1) < 0 && errno != EINTR) break;
        if (p[1].revents & POLLIN) return 0;
        if (m_lastGot > 1) {
            const timespec gather{0, GATHER_NS};
            pollfd stop{m_stopFd, POLLIN, 0};
            if (ppoll(&stop, 1, &gather, nullptr) > 0) return 0;
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ended = true;
    }
    m_room.notify_all();
    Signal(m_finishedFd);
    return 0;
}

void BatchPipeline::Finished(Batch* b, int got) {
    bool tell = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        b->done = true;
        --m_inFlight;
        // Once receiving is over the owner waits for the last batches to end: tell of each.
        // The last batch of a burst is told of too, so that what is held is written then;
        // a few datagrams at a time are left to the owner's clock.
        tell = m_tellEach || m_ended || m_stop || ++m_untold >= TELL_EVERY ||
               (m_inFlight == 0 && got > FEW);
        if (tell) m_untold = 0;
    }
    m_finished.notify_all();
    if (tell) Signal(m_finishedFd);
}

void BatchPipeline::TellEach(bool each) {
    bool tell = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_tellEach = each;
        tell = each && m_untold > 0;
        if (tell) m_untold = 0;
    }
    if (tell) Signal(m_finishedFd);
}

void BatchPipeline::Work() {
    if (m_prepare) m_prepare();
    std::unique_lock<std::mutex> turn(m_receiving, std::defer_lock);
    for (;;) {
        if (!turn.owns_lock()) turn.lock();
        Batch* b = TakeTurn();
        if (!b) return;
        const int got = ReceiveInto(*b);
        if (got == 0) return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_tail;  // in the order received: the turn is still held
            ++m_inFlight;
        }
        // A few datagrams emptied the queue: this worker formats them and waits for the next
        // itself, rather than wake another only for it to wait. More, and the next receives
        // meanwhile.
        if (got > FEW) turn.unlock();
        m_format(*b);
        Finished(b, got);
    }
}

}  // namespace cli
