// Where a command goes out, and the status line's word on what became of it: every command
// is followed by the confirmation watch to its own verdict, and the status line shows the
// selected gateway's newest one, or the verdict that came last.
#include "app/myframe.h"

#include "app/gtk_glue.h"
#include "app/status_accessibility.h"
#include "config/status_field.h"

#include <wx/button.h>
#include <wx/statusbr.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <ctime>
#include <string>

namespace {

const int WATCH_TIMER_ID = wxID_HIGHEST + 16;
const int QUIET_TIMER_ID = wxID_HIGHEST + 17;

const char QUIET_HINT[] =
    "No gateway heard on UDP port 8015: a firewall? Run tarnwick-cli doctor";
// The first field holds "Ready" and the menus' short help texts; the second, whole sentences.
const std::vector<int> STATUS_WIDTHS = {-1, -4};

// The names of a command's gateway in its texts, in the order they are shortened.
std::vector<std::string> NamesOf(const history::Row& row) {
    return {row.command.gwname, row.command.gwkey};
}

}  // namespace

void MyFrame::SetUpStatusLine() {
    m_statusField = std::make_unique<StatusField>(GetStatusBar(), STATUS_WIDTHS);
    ExposeStatusTexts(GetStatusBar());
    m_watchTimer.SetOwner(this, WATCH_TIMER_ID);
    m_quietTimer.SetOwner(this, QUIET_TIMER_ID);
    Bind(wxEVT_TIMER, &MyFrame::OnWatchTimer, this, WATCH_TIMER_ID);
    Bind(wxEVT_TIMER, &MyFrame::OnQuietTimer, this, QUIET_TIMER_ID);
    m_quietTimer.StartOnce(m_quietMs);
}

void MyFrame::ShowStatus(const std::string& text, const std::vector<std::string>& names, bool speak) {
    m_statusField->Show(text, names);
    // A reader hears the whole text, however the field shortened it.
    gtk_glue::ExposeStatusTexts(GetStatusBar(), wxString::FromUTF8(text));
    // A verdict or a note is spoken once, unasked, wherever the keyboard focus is.
    if (speak && !text.empty()) gtk_glue::Announce(this, wxString::FromUTF8(text));
}

std::string MyFrame::GatewayName(int row) {
    return m_gateways.Name(row);
}

watch::Now MyFrame::Now() const {
    return m_clock ? m_clock() : watch::Now::Real();
}

bool MyFrame::SendCommand(const std::string& payload, const sendpolicy::Choice& choice,
                          std::string* problem, sendpolicy::Outcome* outcome) {
    *outcome = sendpolicy::Send(static_cast<int>(m_broadcastSocket->GetSocket()),
                                sendpolicy::CommandDestination(), payload, choice.via);
    *problem = outcome->failure;
    return outcome->AnySent();
}

void MyFrame::FollowCommand(const std::string& action, watch::Command command,
                            const wxJSONValue& before, const sendpolicy::Choice& choice,
                            const sendpolicy::Outcome& outcome, const std::string& reverts) {
    const watch::Now now = Now();
    history::Row row;
    row.time = watch::ClockText(now.wall);
    const std::string on = outcome.SentOn();
    row.sentOn = on.rfind(" on ", 0) == 0 ? on.substr(4) : on;
    // One interface is the log's egress interface; several (or the plain send) leave it out.
    const bool one = outcome.sent.size() == 1 && outcome.sent[0].index != 0;
    row.command = history::NewCommand(action, command, wxJSONWriter(wxJSONWRITER_NONE).Write(before),
                                      one ? outcome.sent[0].name : std::string());
    row.command.reverts = reverts;
    row.sentText = "Sent to " + command.name + on +
                   (choice.note.empty() ? std::string() : " (" + choice.note + ")");
    std::vector<watch::Status> superseded;
    row.watchId = m_watch.Add(std::move(command), now, &superseded);
    TakeStatuses(superseded);
    ShowStatus(row.sentText, {row.command.gwname});
    m_history.Add(std::move(row));
    ArmWatchTimer();
}

bool MyFrame::TakeStatuses(const std::vector<watch::Status>& statuses) {
    bool shown = false;
    for (const watch::Status& status : statuses) {
        const int row = m_history.Update(status, commandlog::TimestampNow());
        // A superseded command says so in the history; the newer one speaks for the gateway.
        if (row < 0 || status.text.empty() || status.verdict == watch::Verdict::Superseded) continue;
        if (status.verdict == watch::Verdict::Took) ShowTakenSettings(m_history.At(row));
        ShowVerdict(m_history.At(row));
        shown = true;
    }
    return shown;
}

void MyFrame::ShowVerdict(const history::Row& row) {
    ShowStatus(row.status.text, NamesOf(row));  // spoken: each new verdict, once
}

void MyFrame::ShowTakenSettings(const history::Row& row) {
    if (m_selectedRow < 0 || !m_modified || m_gateways.At(m_selectedRow).key != row.command.gwkey)
        return;
    // The panel is clean again when it holds what was sent, nothing typed since.
    const watch::Command* sent = m_watch.CommandOf(row.watchId);
    const std::vector<confirmation::SentField> edited = EditedFields();
    if (!sent || edited.size() != sent->fields.size()) return;
    for (std::size_t i = 0; i < edited.size(); ++i)
        if (edited[i].name != sent->fields[i].name || edited[i].value != sent->fields[i].value) return;
    m_modified = false;
    // Reconfigure goes off: a keyboard on it goes back to the list, not into nowhere.
    const bool onButton = wxWindow::FindFocus() == m_reconfigure;
    RebuildPanel(panel::Build(m_gateways.At(m_selectedRow).record, m_maxInterfaceRows));
    if (onButton) m_listCtrl->SetFocus();
}

void MyFrame::ShowSelectedCommand() {
    const int row = m_selectedRow < 0 ? -1 : m_history.NewestFor(m_gateways.At(m_selectedRow).key);
    // Shown, not spoken: a reader moving through the list hears the rows, not old news.
    if (row < 0) ShowStatus(std::string());
    else ShowStatus(history::StatusText(m_history.At(row)), NamesOf(m_history.At(row)), false);
}

void MyFrame::ArmWatchTimer() {
    const auto deadline = m_watch.NextDeadline();
    if (deadline == std::chrono::steady_clock::time_point::max()) {
        m_watchTimer.Stop();
        return;
    }
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Now().steady);
    m_watchTimer.StartOnce(static_cast<int>(std::clamp<long long>(wait.count() + 1, 1, INT_MAX)));
}

void MyFrame::OnWatchTimer(wxTimerEvent&) {
    TakeStatuses(m_watch.Tick(Now()));
    ArmWatchTimer();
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
    // Cheap when no command to this gateway is followed. The announcement is judged as of
    // its arrival, which spares reading both clocks again for each one.
    const registry::Gateway& gateway = m_gateways.At(row);
    const bool timed = gateway.arrival.heard != std::chrono::steady_clock::time_point();
    const watch::Now heard = m_clock || !timed ? Now() : watch::Now{gateway.arrival.heard, gateway.arrival.heardWall};
    std::vector<watch::Status> changed = m_watch.Heard(gateway.key, gateway.record, heard);
    if (!changed.empty()) ArmWatchTimer();
    if (TakeStatuses(changed)) return;
    if (m_modified && row == m_selectedRow) NoteAnnouncementSinceEdit(row);
}
