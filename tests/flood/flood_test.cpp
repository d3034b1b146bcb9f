// The window under a flood: junk of every kind as fast as it reads it, and a hundred
// thousand new gateways at a pace it keeps up with. It must neither stall nor lose one.
#include "harness.h"

#include "net/announcement.h"

#include <wx/evtloop.h>
#include <wx/timer.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

using Flood = WindowTest;

namespace {

// A fifth of the counts under AddressSanitizer, where each datagram costs about four
// times as much, so that the run stays within a minute or so.
#if defined(__SANITIZE_ADDRESS__)
constexpr int SCALE = 5;
#else
constexpr int SCALE = 1;
#endif
constexpr int RANDOM_DATAGRAMS = 100000 / SCALE;
constexpr int MUTATED_DATAGRAMS = 20000 / SCALE;
constexpr int DISTINCT_KEYS = 100000 / SCALE;
// Every tenth new gateway is followed by a re-announcement of an earlier one.
constexpr int REANNOUNCE_EVERY = 10;
// Room that one datagram of up to 1,500 bytes takes in a receive buffer, with a margin
// (about 2,300 bytes on loopback).
constexpr int BUFFER_PER_DATAGRAM = 4096;
// Below the window's lossless rate with thousands of rows (10,000 /s).
constexpr double GATEWAY_RATE = 5000;
// A flood ends as failed when the window has read nothing for this long.
constexpr int STALL_MS = 3000;

std::string Gateway(int n, int uptime) {
    const std::string id = std::to_string(n);
    return "{\"gwkey\":\"flood-" + id + "\",\"gwname\":\"Gateway " + id +
           "\",\"has_supervisor\":true,\"uptime\":" + std::to_string(uptime) + "}";
}

std::string RandomBytes(std::mt19937& rng, std::size_t size) {
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(rng());
    return bytes;
}

// Every cut of an announcement, from nothing to one byte short of whole.
std::vector<std::string> Truncated() {
    const std::string whole = LabAnnouncement("junk-cut", "Cut", 3);
    std::vector<std::string> cuts;
    for (std::size_t n = 0; n < whole.size(); ++n) cuts.push_back(whole.substr(0, n));
    return cuts;
}

// An announcement with a few bytes replaced, dropped, inserted or doubled.
std::string Mutated(std::mt19937& rng, int n) {
    std::string text = LabAnnouncement("junk-" + std::to_string(n), "Mutant", 2);
    for (int k = 1 + static_cast<int>(rng() % 8); k > 0; --k) {
        const std::size_t at = rng() % text.size();
        switch (rng() % 4) {
            case 0: text[at] = static_cast<char>(rng()); break;
            case 1: text.erase(at, 1); break;
            case 2: text.insert(at, 1, static_cast<char>(rng())); break;
            default: text.insert(at, text.substr(at, rng() % 40)); break;
        }
    }
    return text.substr(0, DATAGRAM_MAX);
}

// 1,400 bytes nested 700 deep, closed, unclosed, or inside an announcement.
std::vector<std::string> Deep() {
    const std::string keyed = "{\"gwkey\":\"junk-deep\",\"x\":";
    const std::size_t inner = (1400 - keyed.size() - 1) / 2;
    return {std::string(700, '{') + std::string(700, '}'),
            std::string(700, '[') + std::string(700, ']'),
            std::string(1400, '{'),
            std::string(1400, '['),
            keyed + std::string(inner, '[') + std::string(inner, ']') + "}"};
}

std::vector<std::string> Junk() {
    std::mt19937 rng(8015);
    std::vector<std::string> junk = Truncated();
    for (int i = 0; i < RANDOM_DATAGRAMS; ++i) junk.push_back(RandomBytes(rng, 1 + rng() % DATAGRAM_MAX));
    for (int i = 0; i < MUTATED_DATAGRAMS; ++i) junk.push_back(Mutated(rng, i));
    for (int copy = 0; copy < 100; ++copy)
        for (const std::string& d : Deep()) junk.push_back(d);
    std::shuffle(junk.begin(), junk.end(), rng);
    return junk;
}

// New gateways flood-0 ... flood-(count - 1), with re-announcements of earlier ones whose
// uptime then reads 2.
std::vector<std::string> NewGateways(int count) {
    std::vector<std::string> datagrams;
    for (int n = 0; n < count; ++n) {
        datagrams.push_back(Gateway(n, 1));
        if (n % REANNOUNCE_EVERY == 0) datagrams.push_back(Gateway(n / 2, 2));
    }
    return datagrams;
}

bool Reannounced(int n, int count) {
    return n <= (count - 1) / REANNOUNCE_EVERY * REANNOUNCE_EVERY / 2 && n % (REANNOUNCE_EVERY / 2) == 0;
}

// How many datagrams may be sent and not yet read without the kernel dropping one: what
// the receive buffer of the window's socket on LISTEN_PORT holds.
long InFlightLimit() {
    for (int fd = 0; fd < 1024; ++fd) {
        sockaddr_in local{};
        socklen_t length = sizeof local;
        int type = 0, buffer = 0;
        socklen_t size = sizeof type;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 || local.sin_family != AF_INET ||
            ntohs(local.sin_port) != LISTEN_PORT || getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0 ||
            type != SOCK_DGRAM)
            continue;
        size = sizeof buffer;
        getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, &size);
        return buffer / BUFFER_PER_DATAGRAM;
    }
    return 0;
}

// Counts the datagrams the window has handled (several may be handled in one socket event)
// and ends the loop once they reach the total.
class ReadWatch {
public:
    ReadWatch(MyFrame* frame, long total, wxEventLoopBase* loop)
        : m_probe(frame), m_start(m_probe.DatagramsHandled()), m_total(total), m_loop(loop) {
        m_poll.Bind(wxEVT_TIMER, &ReadWatch::OnPoll, this);
        m_poll.Start(POLL_MS);
    }
    std::atomic<long> read{0};

private:
    void OnPoll(wxTimerEvent&) {
        read = static_cast<long>(m_probe.DatagramsHandled() - m_start);
        if (read >= m_total) m_loop->ScheduleExit();
    }
    static constexpr int POLL_MS = 2;
    FrameProbe m_probe;
    unsigned long m_start;
    long m_total;
    wxEventLoopBase* m_loop;
    wxTimer m_poll;
};

// Sends from a thread, keeping no more unread than the buffer holds and no more than `rate` a second
// (0: no limit), while the program's own event loop runs here. True when the window has
// read every datagram.
bool SendAll(MyFrame* frame, const std::vector<std::string>& datagrams, double rate) {
    const long inFlight = InFlightLimit();
    EXPECT_GE(inFlight, 50) << "the window's receive buffer holds too few datagrams";
    wxGUIEventLoop loop;
    ReadWatch watch(frame, static_cast<long>(datagrams.size()), &loop);
    std::atomic<bool> stop{false};
    std::thread sender([&] {
        UdpPeer peer;
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < datagrams.size() && !stop; ++i) {
            while (!stop && static_cast<long>(i) - watch.read >= inFlight)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            if (rate > 0)
                std::this_thread::sleep_until(
                    start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                std::chrono::duration<double>(i / rate)));
            peer.SendTo(datagrams[i]);
        }
    });
    wxTimer stall;
    long readBefore = -1;
    stall.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (watch.read == readBefore) loop.ScheduleExit();
        readBefore = watch.read;
    });
    stall.Start(STALL_MS);
    loop.Run();
    stop = true;
    sender.join();
    return watch.read >= static_cast<long>(datagrams.size());
}

}  // namespace

TEST_F(Flood, JunkOfEveryKindLeavesTheWindowListeningAndItsRowsIntact) {
    Announce(Gateway(0, 1));
    ASSERT_TRUE(SendAll(m_frame, Junk(), 0)) << "the window stopped reading";
    EXPECT_EQ(m_probe->RowTexts(m_probe->RowOf("flood-0")),
              (std::vector<std::string>{"Gateway 0", "true", "1"}));

    const int rowsAfterJunk = m_probe->RowCount();
    ASSERT_TRUE(SendAll(m_frame, NewGateways(1000), GATEWAY_RATE));
    EXPECT_EQ(m_probe->RowCount() - rowsAfterJunk, 999);
    m_gateway.SendTo(Gateway(-1, 7));
    EXPECT_TRUE(WaitFor([this] { return m_probe->RowOf("flood--1") >= 0; }));
}

TEST_F(Flood, EachOfAFloodOfNewGatewaysGetsOneRow) {
    ASSERT_TRUE(SendAll(m_frame, NewGateways(DISTINCT_KEYS), GATEWAY_RATE)) << "the window stopped reading";
    EXPECT_EQ(m_probe->RowCount(), DISTINCT_KEYS);
    // The list shows new rows at its next screen update.
    ASSERT_TRUE(WaitFor([this] { return m_probe->List()->GetItemCount() == DISTINCT_KEYS; }));
    int missing = 0, stale = 0;
    for (int n = 0; n < DISTINCT_KEYS; ++n) {
        const int row = m_probe->RowOf("flood-" + std::to_string(n));
        if (row < 0) {
            ++missing;
            continue;
        }
        const std::string uptime = Reannounced(n, DISTINCT_KEYS) ? "2" : "1";
        if (m_probe->RowTexts(row) != std::vector<std::string>{"Gateway " + std::to_string(n), "true", uptime})
            ++stale;
    }
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(stale, 0);

    m_gateway.SendTo(Gateway(-1, 7));
    EXPECT_TRUE(WaitFor([this] { return m_probe->RowOf("flood--1") >= 0; }));
}
