#include "batch_pipeline.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>

namespace cli {
namespace {

constexpr std::size_t RING_SIZE = 32;

}  // namespace

Batch::Batch(int capacity, std::size_t size)
    : datagramSize(size), data(static_cast<std::size_t>(capacity) * size), lengths(capacity),
      senders(capacity) {}

BatchPipeline::BatchPipeline(int workers, int batchCapacity, std::size_t datagramSize,
                             Format format)
    : m_format(std::move(format)), m_finishedFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    m_ring.reserve(RING_SIZE);
    for (std::size_t i = 0; i < RING_SIZE; ++i) m_ring.emplace_back(batchCapacity, datagramSize);
    // Workers take no signals, so that Ctrl-C interrupts the reading thread's wait.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    for (int w = 0; w < workers; ++w) m_workers.emplace_back([this] { Work(); });
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

BatchPipeline::~BatchPipeline() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_submitted.notify_all();
    for (std::thread& t : m_workers) t.join();
    if (m_finishedFd >= 0) close(m_finishedFd);
}

Batch* BatchPipeline::NextFree() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_tail - m_head == RING_SIZE) return nullptr;
    return &m_ring[m_tail % RING_SIZE];
}

void BatchPipeline::Submit() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Batch& b = m_ring[m_tail % RING_SIZE];
        b.done = false;
        b.text.clear();
        ++m_tail;
    }
    m_submitted.notify_one();
}

void BatchPipeline::FormatHere() {
    Batch& b = m_ring[m_tail % RING_SIZE];
    b.text.clear();
    m_format(b);
    if (m_sink) m_sink(b.text);
    else std::fwrite(b.text.data(), 1, b.text.size(), stdout);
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
            if (wait == Wait::None || (wait == Wait::Head && wrote)) break;
            m_finished.wait(lock, [&] { return b.done; });
        }
        // The writing thread alone touches a finished batch until it is handed out again.
        lock.unlock();
        if (m_sink) m_sink(b.text);
        else std::fwrite(b.text.data(), 1, b.text.size(), stdout);
        wrote = true;
        lock.lock();
        ++m_head;
    }
    return wrote;
}

void BatchPipeline::Work() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_submitted.wait(lock, [&] { return m_stop || m_next != m_tail; });
        if (m_next == m_tail) return;  // stopping, nothing left
        Batch& b = m_ring[m_next++ % RING_SIZE];
        lock.unlock();
        m_format(b);
        lock.lock();
        b.done = true;
        m_finished.notify_all();
        if (m_finishedFd >= 0) {
            const std::uint64_t one = 1;
            if (write(m_finishedFd, &one, sizeof one) < 0) continue;  // the count is full: it is readable
        }
    }
}

}  // namespace cli
