// The announcement handler: one list row per gateway key, holding its last announcement.
#include "app/myframe.h"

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
    for (int col = 0; col < registry::LIST_COLUMN_COUNT; ++col) {
        // Setting a text measures it on a new device context; an unchanged one is skipped.
        const wxString cell = wxString::FromUTF8(texts.columns[col]);
        if (added || m_listCtrl->GetItemText(row, col) != cell) m_listCtrl->SetItem(row, col, cell);
    }
    Thaw();

    m_gatewayByRow[row] = std::move(record);
    if (!m_modified && row == m_selectedRow) RebuildPanel();
}
