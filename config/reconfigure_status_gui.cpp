// Where Reconfigure's command goes out, and the status line's word on what became of it.
#include "app/myframe.h"

#include "app/status_accessibility.h"
#include "net/announcement.h"
#include "net/interfaces.h"
#include "registry/gateway_row.h"

#include <wx/statusbr.h>

#include <arpa/inet.h>

#include <cstdio>
#include <ctime>
#include <set>
#include <string>

#include <wx/log.h>

namespace {

const int CONFIRM_TIMER_ID = wxID_HIGHEST + 16;
const int QUIET_TIMER_ID = wxID_HIGHEST + 17;

const char QUIET_HINT[] =
    "No gateway heard on UDP port 8015: a firewall? Run tarnwick-cli doctor";
// The first field holds "Ready" and the menus' short help texts; the second, whole sentences.
const int STATUS_WIDTHS[] = {-1, -4};

std::string ClockNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

// Why a send failed, as the error box says it; a datagram is sent whole or not at all.
std::string SendFailure(const wxDatagramSocket& socket, const wxIPV4address& to,
                        std::size_t bytes) {
    const unsigned long code = wxSysErrorCode();
    std::string reason = code ? wxSysErrorMsgStr(code).utf8_string()
                              : "socket error " + std::to_string(int(socket.LastError()));
    if (!socket.Error()) reason = "only " + std::to_string(socket.LastCount()) + " bytes went out";
    return "sending the command (" + std::to_string(bytes) + " bytes) to " +
           to.IPAddress().utf8_string() + ":" + std::to_string(to.Service()) +
           " failed: " + reason;
}

std::string Seconds(int ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", ms / 1000.0);
    return text;
}

}  // namespace

void MyFrame::SetUpStatusLine() {
    SetStatusWidths(2, STATUS_WIDTHS);
    ExposeStatusTexts(GetStatusBar());
    m_confirmTimer.SetOwner(this, CONFIRM_TIMER_ID);
    m_quietTimer.SetOwner(this, QUIET_TIMER_ID);
    Bind(wxEVT_TIMER, &MyFrame::OnConfirmTimer, this, CONFIRM_TIMER_ID);
    Bind(wxEVT_TIMER, &MyFrame::OnQuietTimer, this, QUIET_TIMER_ID);
    m_quietTimer.StartOnce(m_quietMs);
}

void MyFrame::ShowStatus(const std::string& text) {
    SetStatusText(wxString::FromUTF8(text), 1);
    ExposeStatusTexts(GetStatusBar());
    // A verdict or a note is spoken once, unasked, wherever the keyboard focus is.
    gtk_glue::Announce(this, wxString::FromUTF8(text));
}

std::string MyFrame::GatewayName(int row) {
    return registry::RowTextsOf(m_gatewayByRow[row]).columns[0];
}

bool MyFrame::SendCommand(const std::string& payload, std::string* problem) {
    // A limited broadcast leaves only by the interface of the default route: the command
    // goes out of the interface its gateway announces on, or else out of every one that
    // can broadcast, so that a gateway on another LAN hears it too.
    std::vector<Arrival> targets;
    const auto known = m_arrivalByRow.find(m_selectedRow);
    if (known != m_arrivalByRow.end()) targets.push_back(known->second);
    else
        for (const netif::Interface& i : netif::BroadcastInterfaces())
            targets.push_back(Arrival{i.index, i.name});

    std::string sentOn;
    if (targets.empty()) {
        m_broadcastSocket->SendTo(m_broadcastAddress, payload.data(), payload.size());
        if (m_broadcastSocket->Error() || m_broadcastSocket->LastCount() != payload.size()) {
            *problem = SendFailure(*m_broadcastSocket, m_broadcastAddress, payload.size());
            return false;
        }
    } else {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
        to.sin_port = htons(CONFIG_PORT);
        for (const Arrival& target : targets) {
            std::string failure;
            if (netif::SendVia(m_broadcastSocket->GetSocket(), to, payload, target.index, &failure))
                sentOn += (sentOn.empty() ? " on " : ", ") + target.name;
            else
                *problem += (problem->empty() ? "" : "; ") + std::string("sending the command (") +
                            std::to_string(payload.size()) + " bytes) to 255.255.255.255:" +
                            std::to_string(CONFIG_PORT) + " on " + target.name + " failed: " +
                            failure;
        }
        if (sentOn.empty()) return false;
    }
    ShowStatus("Sent to " + GatewayName(m_selectedRow) + sentOn);
    return true;
}

void MyFrame::AwaitConfirmation(std::vector<confirmation::SentField> fields) {
    m_pending = PendingConfirmation();
    m_pending.row = m_selectedRow;
    m_pending.gatewayName = GatewayName(m_selectedRow);
    m_pending.fields = std::move(fields);
    m_confirmTimer.StartOnce(m_confirmMs);
}

bool MyFrame::CheckConfirmation(int row) {
    if (m_pending.row < 0 || m_pending.row != row) return false;
    m_pending.seen = true;
    m_pending.last = confirmation::Compare(m_gatewayByRow[row], m_pending.fields);
    if (!m_pending.last.Confirmed()) return false;
    m_confirmTimer.Stop();
    ShowStatus(GatewayName(row) + " took the new settings (" + ClockNow() + ")");
    m_pending = PendingConfirmation();
    return true;
}

void MyFrame::OnConfirmTimer(wxTimerEvent&) {
    if (m_pending.row < 0) return;
    if (m_pending.seen)
        ShowStatus(m_pending.gatewayName + " announced other settings: " +
                   confirmation::FirstDifference(m_pending.fields, m_pending.last));
    else
        ShowStatus(m_pending.gatewayName + " has not announced the new settings after " +
                   Seconds(m_confirmMs));
    m_pending = PendingConfirmation();
}

void MyFrame::OnQuietTimer(wxTimerEvent&) {
    if (m_rowCount > 0) return;
    ShowStatus(QUIET_HINT);
    m_quietHintShown = true;
}

void MyFrame::AfterAnnouncement(int row, bool added) {
    if (added && m_quietHintShown) {
        m_quietHintShown = false;
        ShowStatus(std::string());
    }
    if (CheckConfirmation(row)) return;
    if (m_modified && row == m_selectedRow) NoteAnnouncementSinceEdit(row);
}
