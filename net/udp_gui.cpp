// The two UDP endpoints of the main window and the reading of announcement datagrams.
#include "app/app.h"
#include "app/myframe.h"

#include "net/announcement.h"
#include "net/interfaces.h"
#include "registry/gateway_marks.h"

#include <wx/log.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <string>

// The receive-buffer option's names come from the platform's socket header; on Windows the
// toolkit's headers may have brought in the older one, which has them too.
#if defined(__WINDOWS__)
#if !defined(_WINSOCKAPI_)
#include <winsock2.h>
#endif
#elif defined(__UNIX__)
#include <sys/socket.h>
#endif

namespace {

constexpr int LISTEN_RECEIVE_BUFFER = 4 << 20;
// The most datagrams handled for one socket event: about 4 ms of work for announcements
// that change a row (each batch's continuation passes through the toolkit's idle pass, which
// a smaller bound pays more often); and as many as fit in this time when each one costs more
// (a selected gateway's panel rebuilt each time), so that input is answered between two batches.
constexpr int DRAIN_BOUND = 1024;
constexpr std::chrono::milliseconds DRAIN_TIME(8);
// Once a read has emptied the queue, the socket is read again this much later rather than
// woken for each datagram: a datagram waits at most this long (the toolkit's wake-up for
// each one costs more than handling it), and the notification comes back only when such a
// read finds nothing.
constexpr int REREAD_MS = 5;

}  // namespace

void MyFrame::SetUpSockets() {
    wxSocketBase::Initialize();

    m_listenAddress.AnyAddress();
    m_listenAddress.Service(LISTEN_PORT);
    m_listenSocket = new wxDatagramSocket(m_listenAddress, wxSOCKET_REUSEADDR);
    if (!m_listenSocket->IsOk())
        FatalStartUpError("Error occured while setting up listener socket",
                          netif::BindProblem(LISTEN_PORT),
                          "'tarnwick-cli doctor' names the program that holds the port.");
    // The system's default buffer holds only about a hundred announcements, less than a
    // short stall of the window at a busy network's rate; the system caps the request.
#if defined(SOL_SOCKET) && defined(SO_RCVBUF)
    int receiveBuffer = LISTEN_RECEIVE_BUFFER;
    m_listenSocket->SetOption(SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
#endif
    // The interface each announcement arrives on is where its gateway's command goes out.
    netif::EnableArrivalInfo(m_listenSocket->GetSocket());
    m_listenSocket->SetNotify(wxSOCKET_INPUT_FLAG);
    m_listenSocket->Notify(true);
    m_listenSocket->SetEventHandler(*this, UDP_SOCKET_ID);
    Bind(wxEVT_TIMER, &MyFrame::OnIntakeTimer, this, INTAKE_TIMER_ID);

    m_broadcastAddress.BroadcastAddress();
    m_broadcastAddress.Service(CONFIG_PORT);
    m_broadcastSocket = new wxDatagramSocket(
        m_broadcastAddress, wxSOCKET_REUSEADDR | wxSOCKET_BROADCAST | wxSOCKET_NOBIND);
    if (!m_broadcastSocket->IsOk())
        FatalStartUpError("Error occured while setting up broadcast socket",
                          netif::BroadcastProblem(),
                          "'tarnwick-cli doctor' checks this host's network.");
}

void MyFrame::OnUDPEvent(wxSocketEvent& event) {
    if (event.GetSocketEvent() != wxSOCKET_INPUT) {
        wxLogVerbose("OnUDPEvent received an unexpected event\n");
        return;
    }
    // Every datagram that is queued is handled now, in order, one by one; the bounds keep the
    // window answering input between two batches.
    const int fd = static_cast<int>(m_listenSocket->GetSocket());
    std::chrono::steady_clock::time_point until;
    int read = 0;
    bool empty = false;
    while (read < DRAIN_BOUND && !empty) {
        const int asked = std::min(DRAIN_BOUND - read, netif::DatagramBatch::CAPACITY);
        const int n = m_batch.Read(fd, asked);
        // On the re-read timer's tick, a read that took fewer than it asked for found the
        // queue empty: no read more only to learn that. After a notification (the first
        // datagram after a quiet spell, or of a burst) the queue is read until the system
        // finds it empty, so that the datagrams right behind the first wait for no tick.
        empty = m_rereading ? n < asked : n < 0;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // The datagrams of one read were all queued when it was made: that is when they
        // were heard, read once for the batch rather than twice for each datagram.
        m_arrival.heard = std::chrono::steady_clock::now();
        m_arrival.heardWall = std::chrono::system_clock::now();
        if (read == 0) until = m_arrival.heard + DRAIN_TIME;
        // A failed read is handled as an empty datagram from the last sender, once.
        const netif::Datagram failed;
        m_ahead.datagram = nullptr;
        for (int i = 0; i < std::max(n, 1); ++i) {
            const netif::Datagram& got = n < 0 ? failed : m_batch[i];
            if (got.received) m_lastSender = got.sender;
            if (wxLog::GetVerbose())
                wxLogVerbose("Got %d bytes from %s", static_cast<int>(got.count), netif::HostText(m_lastSender));
            HandleDatagram(got, i + 1 < n ? &m_batch[i + 1] : nullptr);
        }
        read += std::max(n, 1);
        if (empty || std::chrono::steady_clock::now() >= until) break;
    }
    AfterDrain(read, empty);
}

void MyFrame::AfterDrain(int read, bool empty) {
    if (!empty) {
        // Bounded: the rest goes on in an event of its own, after what else is waiting, as
        // the toolkit would post it; its notification stays off.
        wxSocketEvent more(UDP_SOCKET_ID);
        more.m_event = wxSOCKET_INPUT;
        more.SetEventObject(m_listenSocket);
        AddPendingEvent(more);
    } else if (read > 0 || !m_rereading) {
        m_intakeTimer.StartOnce(REREAD_MS);
    } else {
        // Quiet again: the toolkit turns its notification back on after a read of its own;
        // one of no bytes reaches the system not at all.
        char none[1];
        m_listenSocket->Read(none, 0);
    }
}

void MyFrame::OnIntakeTimer(wxTimerEvent&) {
    wxSocketEvent again(UDP_SOCKET_ID);
    again.m_event = wxSOCKET_INPUT;
    again.SetEventObject(m_listenSocket);
    m_rereading = true;
    OnUDPEvent(again);
    m_rereading = false;
}

void MyFrame::HandleDatagram(const netif::Datagram& got, const netif::Datagram* next) {
    const auto parse = [this](const netif::Datagram& datagram, wxJSONValue* record) {
        const std::string_view text =
            announcement::IntakeView(datagram.bytes.data(), datagram.bytes.size(), &m_convertedText);
        return announcement::Parse(text, record);
    };
    wxJSONValue record;
    bool parsed = false;
    if (m_ahead.datagram == &got) {
        record = std::move(m_ahead.record);
        parsed = m_ahead.parsed;
    } else {
        parsed = parse(got, &record);
    }
    m_ahead.datagram = nullptr;
    // With 10,000 gateways a row's data lies out of the cache: it is asked for now and comes
    // while the next datagram is parsed (parsing has no other effect, so the order holds).
    const int row = parsed ? m_gateways.Prefetch(record) : -1;
    if (row >= 0) m_marks->Prefetch(row, false);
    if (next) {
        m_ahead.parsed = parse(*next, &m_ahead.record);
        m_ahead.datagram = next;
    }
    m_arrival.sender = m_lastSender;
    m_arrival.interfaceIndex = got.interfaceIndex;
    m_arrival.interfaceName = got.interfaceName;
    m_arrival.localAddress = got.localAddress;
    jsonstuff(parsed, std::move(record), m_lastSender, row);
    ++m_datagramsHandled;
}
