// The two UDP endpoints of the main window and the reading of announcement datagrams.
#include "app/myframe.h"

#include "net/announcement.h"
#include "net/interfaces.h"

#include <wx/log.h>

#include <cstdio>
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

// The box names no cause; standard error gets the system's, probed again on a socket of our own.
void TellWhy(const std::string& problem) {
    std::fprintf(stderr, "tarnwick-toolkit: %s\n",
                 problem.empty() ? "the system reports no reason" : problem.c_str());
}

}  // namespace

void MyFrame::SetUpSockets() {
    wxSocketBase::Initialize();

    m_listenAddress.AnyAddress();
    m_listenAddress.Service(LISTEN_PORT);
    m_listenSocket = new wxDatagramSocket(m_listenAddress, wxSOCKET_REUSEADDR);
    if (!m_listenSocket->IsOk()) {
        TellWhy(netif::BindProblem(LISTEN_PORT));
        wxLogFatalError("Error occured while setting up listener socket");
    }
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

    m_broadcastAddress.BroadcastAddress();
    m_broadcastAddress.Service(CONFIG_PORT);
    m_broadcastSocket = new wxDatagramSocket(
        m_broadcastAddress, wxSOCKET_REUSEADDR | wxSOCKET_BROADCAST | wxSOCKET_NOBIND);
    if (!m_broadcastSocket->IsOk()) {
        TellWhy(netif::BroadcastProblem());
        wxLogFatalError("Error occured while setting up broadcast socket");
    }
}

void MyFrame::OnUDPEvent(wxSocketEvent& event) {
    if (event.GetSocketEvent() != wxSOCKET_INPUT) {
        wxLogVerbose("OnUDPEvent received an unexpected event\n");
        return;
    }
    // The toolkit's RecvFrom does not tell the arriving interface, so the descriptor is read
    // first, leaving the datagram queued; RecvFrom then takes it, since only a read through
    // the toolkit turns its input notification back on. A datagram too long for the intake
    // still reports its sender.
    const netif::Datagram got =
        netif::ReadDatagram(m_listenSocket->GetSocket(), netif::Take::Peek);
    char discard[INTAKE_READ_SIZE];
    wxIPV4address taken;
    m_listenSocket->RecvFrom(taken, discard, sizeof discard);
    wxIPV4address sender;
    if (got.received) {
        sender.Hostname(netif::HostText(got.sender));
        sender.Service(ntohs(got.sender.sin_port));
    }
    std::size_t n = 0;
    const std::string text = announcement::IntakeText(got.bytes.data(), got.bytes.size(), &n);
    wxLogVerbose("Got %d bytes from %s", static_cast<int>(n), sender.IPAddress());
    m_arrival = Arrival{got.interfaceIndex, got.interfaceName};
    jsonstuff(wxString::FromUTF8(text.data(), text.size()), sender);
}
