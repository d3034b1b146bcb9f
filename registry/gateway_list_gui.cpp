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

    Freeze();
    int row;
    const bool added = found == m_rowByKey.end();
    if (added) {
        row = m_rowCount++;
        m_rowByKey[key] = row;
        m_listCtrl->InsertItem(row, "dummy");
        m_gatewayByRow[row] = record;
    } else {
        row = found->second;
    }
    for (int col = 0; col < 3; ++col) {
        // Setting a text measures it on a new device context; an unchanged one is skipped.
        const wxString cell = wxString::FromUTF8(texts.columns[col]);
        if (added || m_listCtrl->GetItemText(row, col) != cell) m_listCtrl->SetItem(row, col, cell);
    }
    Thaw();

    m_gatewayByRow[row] = std::move(record);
    // Most announcements change nothing that the panel shows (the uptime is not in it); the
    // panel then keeps its controls, and whatever the user has focused or is typing into.
    if (!m_modified && row == m_selectedRow &&
        panel::Build(m_gatewayByRow[row], m_maxInterfaceRows) != m_panelShows)
        RebuildPanel();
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
