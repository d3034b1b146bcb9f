// The history window, opened from the menu, and "Send previous settings": the revert of one
// command, built as `tarnwick-cli revert` builds it, asked, sent by the recorded interface
// and followed to its own verdict.
#include "app/myframe.h"

#include "config/history_window.h"
#include "config/revert.h"
#include "net/announcement.h"
#include "net/command.h"

#include <wx/log.h>
#include <wx/msgdlg.h>

#include <cctype>

namespace {

std::string Capitalized(std::string text) {
    // The cast keeps bytes above 127 from reaching toupper as negative values, which it does not
    // accept.
    if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

std::string ViaText(const sendpolicy::Choice& choice) {
    std::string text;
    // Index 0 has no interface name to show: with eth1 after it the text is "the default route,
    // eth1".
    for (const sendpolicy::Via& via : choice.via)
        text += (text.empty() ? "" : ", ") + (via.index == 0 ? std::string("the default route") : via.name);
    return text;
}

}  // namespace

void MyFrame::OnHistory(wxCommandEvent&) {
    // Made at the first opening and kept in m_historyWindow; later openings only present it again.
    if (!m_historyWindow)
        m_historyWindow = new HistoryWindow(this, &m_history, [this](int row, wxWindow* parent) {
            SendPrevious(row, parent);
        });
    m_historyWindow->Present();
}

void MyFrame::RevertRoute(const history::Row& row, sendpolicy::Choice* choice, std::string* text) {
    // By the interface the command went out of, while it exists; else as a new command would.
    std::string error;
    if (!row.command.interfaceName.empty() &&
        sendpolicy::ForNames({row.command.interfaceName}, false, choice, &error)) {
        *text = ViaText(*choice);
        return;
    }
    const registry::Gateway* gateway = m_gateways.ByKey(row.command.gwkey);
    // A gateway still in the registry is reached by the interface it was heard on; for one no
    // longer there, every broadcast interface is used.
    if (gateway)
        *choice = sendpolicy::ForArrival({gateway->arrival.interfaceIndex,
                                          gateway->arrival.interfaceName, gateway->arrival.localAddress});
    else
        choice->via = sendpolicy::EveryBroadcastInterface();
    *text = ViaText(*choice);
    // A recorded name gets this far only when ForNames refused it, so the question tells the
    // operator why the route differs.
    if (!row.command.interfaceName.empty())
        *text += " (" + row.command.interfaceName + ", which the command went out of, is gone)";
}

void MyFrame::SendPrevious(int historyRow, wxWindow* parent) {
    const history::Row row = m_history.At(historyRow);  // a copy: the history grows below
    const registry::Gateway* gateway = m_gateways.ByKey(row.command.gwkey);
    wxJSONValue newest;
    // With no registered gateway, the announcement logged with the command takes the newest one's
    // place.
    if (gateway) newest = gateway->record;
    else announcement::Parse(row.command.before, &newest);
    revert::Plan plan;
    std::string problem;
    // Build can succeed without edits, when each logged field was sent with its old value; problem
    // is then still empty and gets its text here.
    if (!revert::Build(row.command, newest, &plan, &problem) || plan.edits.empty()) {
        if (problem.empty()) problem = "this command changed no field: there is nothing to set back";
        wxMessageBox(wxString::FromUTF8(Capitalized(problem)), "Send previous settings",
                     wxOK | wxICON_ERROR, parent);
        return;
    }
    sendpolicy::Choice choice;
    std::string via;
    // Chosen before asking, since the question names the route.
    RevertRoute(row, &choice, &via);
    if (!m_askToRevert(parent, history::AskToRevert(row, plan, via))) return;
    wxLogVerbose("JSON output '%s'", wxString::FromUTF8(plan.built.payload));
    // From here an empty problem means go on: an oversized payload is never sent, and its reason
    // or SendCommand's ends up in the one message box below.
    problem = command::OversizeReason(plan.built.payload.size());
    sendpolicy::Outcome outcome;
    // The last argument ties the new command to the one it reverts; OnReconfigure passes an empty
    // string there.
    if (problem.empty() && SendCommand(plan.built.payload, choice, &problem, &outcome))
        FollowCommand("revert", history::RevertCommand(row, plan), newest, choice, outcome, row.command.id);
    if (!problem.empty())
        wxMessageBox(wxString::FromUTF8(Capitalized(problem)), "Send previous settings",
                     wxOK | wxICON_ERROR, parent);
}
