// The two UDP endpoints of the main window and the reading of announcement datagrams.
#include "app/app.h"
#include "app/myframe.h"

#include "net/announcement.h"

#include <wx/log.h>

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

}  // namespace

void MyFrame::SetUpSockets() {
    wxSocketBase::Initialize();

    m_listenAddress.AnyAddress();
    m_listenAddress.Service(LISTEN_PORT);
    m_listenSocket = new wxDatagramSocket(m_listenAddress, wxSOCKET_REUSEADDR);
    if (!m_listenSocket->IsOk()) FatalStartUpError("Error occured while setting up listener socket");
    // The system's default buffer holds only about a hundred announcements, less than a
    // short stall of the window at a busy network's rate; the system caps the request.
#if defined(SOL_SOCKET) && defined(SO_RCVBUF)
    int receiveBuffer = LISTEN_RECEIVE_BUFFER;
    m_listenSocket->SetOption(SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
#endif
    m_listenSocket->SetNotify(wxSOCKET_INPUT_FLAG);
    m_listenSocket->Notify(true);
    m_listenSocket->SetEventHandler(*this, UDP_SOCKET_ID);

    m_broadcastAddress.BroadcastAddress();
    m_broadcastAddress.Service(CONFIG_PORT);
    m_broadcastSocket = new wxDatagramSocket(
        m_broadcastAddress, wxSOCKET_REUSEADDR | wxSOCKET_BROADCAST | wxSOCKET_NOBIND);
    if (!m_broadcastSocket->IsOk())
        FatalStartUpError("Error occured while setting up broadcast socket");
}

void MyFrame::OnUDPEvent(wxSocketEvent& event) {
    // A datagram too long for the buffer still reports its sender.
    char buffer[INTAKE_READ_SIZE] = {};
    if (event.GetSocketEvent() != wxSOCKET_INPUT) {
        wxLogVerbose("OnUDPEvent received an unexpected event\n");
        return;
    }
    wxIPV4address sender;
    m_listenSocket->RecvFrom(sender, buffer, sizeof buffer);
    std::size_t n = 0;
    const std::string text = announcement::IntakeText(buffer, m_listenSocket->LastCount(), &n);
    wxLogVerbose("Got %d bytes from %s", static_cast<int>(n), sender.IPAddress());
    jsonstuff(wxString::FromUTF8(text.data(), text.size()), sender);
}
