// The announcement handler: one list row per gateway key, holding its last announcement.
#include "app/myframe.h"

#include "net/announcement.h"
#include "registry/gateway_row.h"

#include <wx/log.h>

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
    if (found == m_rowByKey.end()) {
        row = m_rowCount++;
        m_rowByKey[key] = row;
        m_listCtrl->InsertItem(row, "dummy");
        m_gatewayByRow[row] = record;
    } else {
        row = found->second;
    }
    for (int col = 0; col < 3; ++col)
        m_listCtrl->SetItem(row, col, wxString::FromUTF8(texts.columns[col]));
    Thaw();

    m_gatewayByRow[row] = record;
    if (!m_modified && row == m_selectedRow) RebuildPanel();
}
