// Where Reconfigure's command goes out, and the status line's word on what became of it.
#include "app/myframe.h"

#include "app/status_accessibility.h"
#include "net/announcement.h"
#include "net/interfaces.h"
#include "net/send_policy.h"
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
    return m_gateways.Name(row);
}

bool MyFrame::SendCommand(const std::string& payload, std::string* problem) {
    // The interface its gateway announces on, checked now; or else every one that can
    // broadcast, so that a gateway on another LAN hears it too.
    const registry::Arrival& arrival = m_gateways.At(m_selectedRow).arrival;
    const sendpolicy::Choice choice = sendpolicy::ForArrival(
        {arrival.interfaceIndex, arrival.interfaceName, arrival.localAddress});
    const sendpolicy::Outcome outcome =
        sendpolicy::Send(static_cast<int>(m_broadcastSocket->GetSocket()),
                         sendpolicy::CommandDestination(), payload, choice.via);
    *problem = outcome.failure;
    if (!outcome.AnySent()) return false;
    ShowStatus("Sent to " + GatewayName(m_selectedRow) + outcome.SentOn() +
               (choice.note.empty() ? std::string() : " (" + choice.note + ")"));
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
    m_pending.last = confirmation::Compare(m_gateways.At(row).record, m_pending.fields);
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
    if (!m_gateways.Empty()) return;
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
