/*
 * Opens a window whose UDP socket reads one datagram per input event and then either logs it or
 * counts it in the shared Intake. Intake::Hit turns those counts into the times of a burst's first
 * and last datagram.
 */
#include "socket_reference.h"

#include "perf_common.h"

#include <wx/log.h>

#include <sys/socket.h>

namespace {
constexpr int REFERENCE_SOCKET_ID = 43;
}  // namespace

void Intake::Hit(long n, double startedAt) {
    const double now = perf::Now();
    // fetch_add returns the count before this batch, so the test below holds for the batch that
    // passes the mark. With mark 100, before 100, n 4, startedAt 2.0 and now 2.8, firstAt becomes
    // 2.2.
    const long before = handled.fetch_add(n);
    if (before <= mark && mark < before + n)
        firstAt = n == 1 ? now : startedAt + (now - startedAt) / static_cast<double>(n);
    lastAt = now;
    if (tracing) trace.emplace_back(before + n, now);
}

ReferenceFrame::ReferenceFrame(int port, bool logLine, Intake* intake)
    : wxFrame(nullptr, wxID_ANY, logLine ? "socket reference, logged" : "socket reference"),
      m_logLine(logLine), m_intake(intake) {
    SetInitialSize(wxSize(700, 540));
    wxIPV4address address;
    address.AnyAddress();
    address.Service(port);
    m_socket = new wxDatagramSocket(address, wxSOCKET_REUSEADDR);
    int buffer = perf::LARGE_BUFFER;  // as the main window asks for
    m_socket->SetOption(SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    m_socket->SetNotify(wxSOCKET_INPUT_FLAG);
    m_socket->Notify(true);
    m_socket->SetEventHandler(*this, REFERENCE_SOCKET_ID);
    Bind(wxEVT_SOCKET, &ReferenceFrame::OnSocket, this, REFERENCE_SOCKET_ID);
    Show(true);
}

ReferenceFrame::~ReferenceFrame() {
    // Destroy puts off the deletion until pending socket events are dealt with; a plain delete
    // would not.
    m_socket->Destroy();
}

void ReferenceFrame::OnSocket(wxSocketEvent& event) {
    if (event.GetSocketEvent() != wxSOCKET_INPUT) return;
    char buffer[1501];
    wxIPV4address sender;
    m_socket->RecvFrom(sender, buffer, sizeof buffer);
    const int n = static_cast<int>(m_socket->LastCount());
    if (m_logLine) wxLogVerbose("Got %d bytes from %s", n, sender.IPAddress());
    else m_intake->Hit();
}
