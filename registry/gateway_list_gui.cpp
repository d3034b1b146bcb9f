// The announcement handler: one list row per gateway key, holding its last announcement.
#include "app/myframe.h"

#include "config/panel_model.h"
#include "net/announcement.h"
#include "net/interfaces.h"
#include "registry/gateway_list_assist.h"
#include "registry/gateway_marks.h"
#include "registry/gateway_list_view.h"
#include "registry/gateway_row.h"
#include "registry/row_state_text.h"

#include <wx/log.h>
#include <wx/settings.h>
#include <wx/time.h>

#include <algorithm>
#include <utility>

namespace {

// The shortest interval between two screen updates of the list (about a frame clock's
// second tick). A change after a quiet spell goes to the screen at once; one that follows an
// update closely waits for the rest of the interval.
constexpr int LIST_UPDATE_INTERVAL_MS = 33;

}  // namespace

GatewayListView::GatewayListView(wxWindow* parent, const registry::Gateways* rows)
    : wxListView(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                 wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_VIRTUAL, wxDefaultValidator, "listCtrl"),
      m_rows(rows) {}

wxString GatewayListView::OnGetItemText(long item, long column) const {
    if (item < 0 || item >= m_rows->Size() || column < 0 ||
        column >= registry::LIST_COLUMN_COUNT)
        return wxString();
    // One line per row: control characters show as escapes.
    return wxString::FromUTF8(panel::Visible(m_rows->At(static_cast<int>(item)).columns[column]));
}

wxItemAttr* GatewayListView::OnGetItemAttr(long item) const {
    if (!m_marks || !m_marks->Quiet(item)) return nullptr;
    // The theme's own grey for text that is not current: readable in a dark theme too.
    m_quietAttr.SetTextColour(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
    return &m_quietAttr;
}

int GatewayListView::OnGetItemImage(long item) const {
    return m_marks ? m_marks->IconOf(item) : -1;
}

int GatewayListView::OnGetItemColumnImage(long item, long column) const {
    return column == 0 ? OnGetItemImage(item) : -1;
}

void MyFrame::jsonstuff(std::string_view text, const sockaddr_in& from) {
    wxJSONValue record;
    const bool parsed = announcement::Parse(text, &record);
    jsonstuff(parsed, std::move(record), from, -1);
}

void MyFrame::jsonstuff(bool parsed, wxJSONValue record, const sockaddr_in& from, int expectedRow) {
    if (!parsed) {
        if (wxLog::GetVerbose()) wxLogVerbose("Ignoring malformed JSON from %s", netif::HostText(from));
        return;
    }
    // The row's state was asked for with the parse of the next datagram; the addresses it
    // points to come while the gateways take the record.
    if (expectedRow >= 0) m_marks->Prefetch(expectedRow, true);
    const registry::Update update = m_gateways.Heard(std::move(record), m_arrival);
    const int row = update.row;
    m_marks->Heard(row);
    // An unchanged row is not drawn again.
    if (update.added) ListRowChanged(-1);
    else if (update.columnsChanged && RowInView(row)) ListRowChanged(row);
    // Most announcements change nothing that the panel shows (the uptime is not in it); the
    // panel then keeps its controls, and whatever the user has focused or is typing into.
    if (!m_modified && row == m_selectedRow) {
        panel::Model model = panel::Build(m_gateways.At(row).record, m_maxInterfaceRows);
        if (model != m_panelShows) RebuildPanel(std::move(model));
    }
    AfterAnnouncement(row, update.added);
}

void MyFrame::ListRowChanged(int row) {
    // A row that is out of view now is drawn from its new texts when it comes into view.
    if (row >= 0) {
        m_changedFirst = m_changedFirst < 0 ? row : std::min<long>(m_changedFirst, row);
        m_changedLast = std::max<long>(m_changedLast, row);
    }
    if (m_listTimer.IsRunning()) return;
    const long since = (wxGetLocalTimeMillis() - m_listUpdatedAt).ToLong();
    m_listTimer.StartOnce(static_cast<int>(std::clamp<long>(LIST_UPDATE_INTERVAL_MS - since, 1, LIST_UPDATE_INTERVAL_MS)));
}

void MyFrame::OnListTimer(wxTimerEvent&) {
    m_listUpdatedAt = wxGetLocalTimeMillis();
    const int shown = m_listCtrl->GetItemCount();
    const int rows = m_gateways.Size();
    if (shown != rows) {
        m_listCtrl->SetItemCount(rows);
        m_listAssist->RowsAdded(shown);
        SplitListAndPanel();
    }
    if (m_changedFirst < 0) return;
    // One refresh for every changed row that is still in view.
    const long top = m_listCtrl->GetTopItem();
    const long bottom = std::min<long>(top + m_listCtrl->GetCountPerPage(), rows - 1);
    const long first = std::max(m_changedFirst, top), last = std::min(m_changedLast, bottom);
    m_changedFirst = m_changedLast = -1;
    if (first <= last) {
        m_listCtrl->RefreshItems(first, last);
        m_listAssist->RowsChanged();
    }
}

bool MyFrame::RowInView(int row) const {
    // The page count leaves out a row cut by the bottom edge; that row shows too.
    const long top = m_listCtrl->GetTopItem();
    return row >= top && row <= top + m_listCtrl->GetCountPerPage();
}

void MyFrame::SetUpMarks() {
    m_marks = std::make_unique<GatewayMarks>(m_listCtrl, m_listAssist, &m_gateways,
                                             [this](int row) { OnTurnedQuiet(row); });
    static_cast<GatewayListView*>(m_listCtrl)->SetMarks(m_marks.get());
    RowInfo info;
    info.description = [this](long row) { return m_marks->Description(row); };
    info.tooltip = [this](long row) { return m_marks->Tooltip(row); };
    info.copied = [this](long row) { return m_marks->CopiedFields(row); };
    m_listAssist->SetRowInfo(std::move(info));
}

void MyFrame::OnTurnedQuiet(int row) {
    if (row != m_selectedRow) return;
    const registry::Gateway& gateway = m_gateways.At(row);
    // The panel keeps what it shows and what was typed: the gateway may come back.
    ShowStatus(registry::GatewayWho(gateway.columns[0], gateway.key) + " is " +
               registry::QuietText(m_marks->AgeMs(row)) + (m_modified ? "; your edits are kept" : ""));
}
