// The announcement handler: one list row per gateway key, holding its last announcement.
#include "app/myframe.h"

#include "config/panel_model.h"
#include "net/announcement.h"
#include "registry/gateway_row.h"

#include <wx/log.h>

#include <utility>

void MyFrame::jsonstuff(wxString text, wxIPV4address from) {
    wxJSONValue record;
    if (!announcement::Parse(text.utf8_string(), &record)) {
        wxLogVerbose("Ignoring malformed JSON from %s", from.IPAddress());
        return;
    }
    const registry::RowTexts texts = registry::RowTextsOf(record);
    const wxString key = wxString::FromUTF8(texts.key);
    RowByKeyMap::const_iterator found = m_rowByKey.find(key);

    int row;
    const bool added = found == m_rowByKey.end();
    if (added) {
        row = m_rowCount++;
        m_rowByKey[key] = row;
    } else {
        row = found->second;
    }
    // Setting a text measures it on a new device context; an unchanged one is skipped.
    wxString cells[registry::LIST_COLUMN_COUNT];
    bool changed[registry::LIST_COLUMN_COUNT];
    bool anyChanged = false;
    for (int col = 0; col < registry::LIST_COLUMN_COUNT; ++col) {
        cells[col] = wxString::FromUTF8(texts.columns[col]);
        changed[col] = added || m_listCtrl->GetItemText(row, col) != cells[col];
        anyChanged = anyChanged || changed[col];
    }
    // Thawing the main window redraws all of it, so it is frozen only around a change that
    // shows; the list changes only here and is painted only between events either way.
    const bool shows = added || (anyChanged && RowInView(row));
    if (shows) Freeze();
    if (added) {
        m_listCtrl->InsertItem(row, "dummy");
        m_gatewayByRow[row] = record;
    }
    for (int col = 0; col < registry::LIST_COLUMN_COUNT; ++col)
        if (changed[col]) m_listCtrl->SetItem(row, col, cells[col]);
    if (shows) Thaw();

    m_gatewayByRow[row] = std::move(record);
    if (m_arrival.index != 0) m_arrivalByRow[row] = m_arrival;
    // Most announcements change nothing that the panel shows (the uptime is not in it); the
    // panel then keeps its controls, and whatever the user has focused or is typing into.
    if (!m_modified && row == m_selectedRow &&
        panel::Build(m_gatewayByRow[row], m_maxInterfaceRows) != m_panelShows)
        RebuildPanel();
    AfterAnnouncement(row, added);
}

void MyFrame::OnListKey(wxKeyEvent& event) {
    // The list moves its focus mark with the arrows but selects only from a selected row, and
    // Space and Enter only act on a selected row: with none, these keys select the marked one.
    const int key = event.GetKeyCode();
    const bool selects = key == WXK_SPACE || key == WXK_RETURN || key == WXK_NUMPAD_ENTER ||
                         key == WXK_DOWN || key == WXK_UP;
    if (!selects || event.HasModifiers() || m_listCtrl->GetItemCount() == 0 ||
        m_listCtrl->GetSelectedItemCount() > 0) {
        event.Skip();
        return;
    }
    const long marked = m_listCtrl->GetFocusedItem();
    const long row = marked >= 0 ? marked : 0;
    m_listCtrl->Select(row);
    m_listCtrl->Focus(row);
}

bool MyFrame::RowInView(int row) const {
    // The page count leaves out a row cut by the bottom edge; that row shows too.
    const long top = m_listCtrl->GetTopItem();
    return row >= top && row <= top + m_listCtrl->GetCountPerPage();
}
