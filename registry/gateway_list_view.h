// The gateway list as the window shows it: a virtual report list that asks for a row's texts
// only when it draws the row, so a row out of view costs nothing.
#pragma once

#include "registry/gateway_row.h"

#include <wx/listctrl.h>

#include <vector>

class GatewayListView : public wxListView {
public:
    /// Shows rows[i] as item i; the item count is raised by the owner of rows.
    GatewayListView(wxWindow* parent, const std::vector<registry::ColumnTexts>* rows);

protected:
    wxString OnGetItemText(long item, long column) const override;

private:
    const std::vector<registry::ColumnTexts>* m_rows;
};
