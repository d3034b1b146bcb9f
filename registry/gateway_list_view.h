// The gateway list as the window shows it: a virtual report list that asks for a row's texts
// only when it draws the row, so a row out of view costs nothing.
#pragma once

#include "registry/gateways.h"

#include <wx/listctrl.h>

class GatewayMarks;

class GatewayListView : public wxListView {
public:
    /// Shows the columns of gateway i as item i; the item count is raised by their owner.
    GatewayListView(wxWindow* parent, const registry::Gateways* rows);
    /// Draws each row's marks: grey text when quiet, column 0's icon.
    void SetMarks(const GatewayMarks* marks) { m_marks = marks; }

protected:
    wxString OnGetItemText(long item, long column) const override;
    wxItemAttr* OnGetItemAttr(long item) const override;
    int OnGetItemImage(long item) const override;
    int OnGetItemColumnImage(long item, long column) const override;

private:
    const registry::Gateways* m_rows;
    const GatewayMarks* m_marks = nullptr;
    mutable wxItemAttr m_quietAttr;
};
