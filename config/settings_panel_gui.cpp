// The settings panel of the selected gateway.
#include "app/myframe.h"

void MyFrame::RebuildPanel() {
    Freeze();
    m_panelSizer->Clear(true);
    if (m_selectedRow < 0) m_modified = false;
    Thaw();
}

void MyFrame::OnGatewaySelected(wxListEvent& event) {
    m_selectedRow = event.GetEventType() == wxEVT_LIST_ITEM_SELECTED ? event.GetIndex() : -1;
    RebuildPanel();
}
