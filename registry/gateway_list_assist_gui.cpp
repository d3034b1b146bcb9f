// The gateway list's keyboard, clipboard, tooltips and its accessible table.
#include "registry/gateway_list_assist.h"

#include "app/gtk_glue.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/tooltip.h>


#include <algorithm>
#include <utility>

namespace {

// The space that the list leaves around a cell's text before it shortens it.
const int CELL_PADDING = 8;

wxString RowText(const wxListCtrl* list, long row, const wxString& separator) {
    wxString text;
    for (int col = 0; col < list->GetColumnCount(); ++col)
        text += (col ? separator : wxString()) + list->GetItemText(row, col);
    return text;
}

// Column 0 shows the row's icon before its text.
int IconWidth(const wxListCtrl* list, int col) {
    int width = 0, height = 0;
    const wxImageList* icons = list->GetImageList(wxIMAGE_LIST_SMALL);
    if (col != 0 || !icons || !icons->GetSize(0, width, height)) return 0;
    return width + list->FromDIP(2);
}

long SelectedRow(const wxListCtrl* list) {
    return list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

}  // namespace

GatewayListAssist::GatewayListAssist(wxListCtrl* list, const wxString& name) : m_list(list) {
    m_list->Bind(wxEVT_CHAR, &GatewayListAssist::OnChar, this);
    Rows()->Bind(wxEVT_MOTION, &GatewayListAssist::OnMotion, this);
    Rows()->Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& event) {
        m_tipRow = -1;
        event.Skip();
    });
    // By key or by mouse: a reader hears of the row that has the selection or the focus mark.
    m_list->Bind(wxEVT_LIST_ITEM_SELECTED, &GatewayListAssist::OnRowEvent, this);
    m_list->Bind(wxEVT_LIST_ITEM_DESELECTED, &GatewayListAssist::OnRowEvent, this);
    m_list->Bind(wxEVT_LIST_ITEM_FOCUSED, &GatewayListAssist::OnRowEvent, this);
    gtk_glue::ServeListTable(m_list, name, [this](long row) {
        return m_info.description ? wxString::FromUTF8(m_info.description(row)) : wxString();
    });
}

GatewayListAssist::~GatewayListAssist() {
    gtk_glue::StopServingListTable(m_list);
    m_list->Unbind(wxEVT_CHAR, &GatewayListAssist::OnChar, this);
    m_list->Unbind(wxEVT_LIST_ITEM_SELECTED, &GatewayListAssist::OnRowEvent, this);
    m_list->Unbind(wxEVT_LIST_ITEM_DESELECTED, &GatewayListAssist::OnRowEvent, this);
    m_list->Unbind(wxEVT_LIST_ITEM_FOCUSED, &GatewayListAssist::OnRowEvent, this);
    Rows()->Unbind(wxEVT_MOTION, &GatewayListAssist::OnMotion, this);
}

wxWindow* GatewayListAssist::Rows() const {
    // The toolkit's generic list draws its rows in its first child, under its heading.
    return m_list->GetChildren().empty() ? m_list : m_list->GetChildren().GetFirst()->GetData();
}

int GatewayListAssist::FrameHeight() const {
    return m_list->GetSize().y - Rows()->GetClientSize().y;
}

void GatewayListAssist::RowsAdded(long first) {
    // The focus mark shows where the keys start before anything is selected.
    if (m_list->GetItemCount() > 0 &&
        m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED) < 0)
        m_list->SetItemState(0, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
    gtk_glue::ListRowsAdded(m_list, first);
}

void GatewayListAssist::RowsChanged() {
    gtk_glue::ListRowsChanged(m_list);
}

void GatewayListAssist::OnRowEvent(wxListEvent& event) {
    event.Skip();
    gtk_glue::ListFocusMoved(m_list, event.GetIndex());
}

wxString GatewayListAssist::SelectedRowText() const {
    const long row = SelectedRow(m_list);
    if (row < 0) return wxString();
    wxString text = RowText(m_list, row, "\t");
    if (m_info.copied)
        for (const std::string& field : m_info.copied(row)) text += "\t" + wxString::FromUTF8(field);
    return text;
}

void GatewayListAssist::SetRowInfo(RowInfo info) { m_info = std::move(info); }

void GatewayListAssist::RowDescriptionChanged(long row) { gtk_glue::ListRowDescriptionChanged(m_list, row); }

void GatewayListAssist::OnChar(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    const long count = m_list->GetItemCount();
    if (event.GetModifiers() == wxMOD_CONTROL && (key == 3 || key == 'C' || key == 'c')) {
        const wxString text = SelectedRowText();
        if (!text.empty() && wxTheClipboard->Open()) {
            wxTheClipboard->SetData(new wxTextDataObject(text));
            wxTheClipboard->Close();
        }
        return;
    }
    // The list moves its focus mark with these keys but selects only from a selected row, and
    // Space and Enter only act on a selected row: with none, they select as from the mark.
    if (event.HasModifiers() || count == 0 || m_list->GetSelectedItemCount() > 0) {
        event.Skip();
        return;
    }
    const long marked = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    const long from = marked >= 0 ? marked : 0;
    const long page = std::max(1, m_list->GetCountPerPage() - 1);
    long row = -1;
    switch (key) {
    case WXK_SPACE:
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
    case WXK_DOWN:
    case WXK_UP:
        row = from;  // the marked row first, as a click would
        break;
    case WXK_HOME:
        row = 0;
        break;
    case WXK_END:
        row = count - 1;
        break;
    case WXK_PAGEDOWN:
        row = marked >= 0 ? std::min(count - 1, from + page) : 0;
        break;
    case WXK_PAGEUP:
        row = std::max(0L, from - page);
        break;
    default:
        event.Skip();
        return;
    }
    m_list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                         wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    m_list->EnsureVisible(row);
}

void GatewayListAssist::OnMotion(wxMouseEvent& event) {
    event.Skip();
    int flags = 0;
    const long row = m_list->HitTest(event.GetPosition(), flags);
    // The column under the pointer, by the cells' places as the list reports them.
    const wxPoint at = m_list->ScreenToClient(Rows()->ClientToScreen(event.GetPosition()));
    int col = -1;
    wxRect cell;
    for (int c = 0; row >= 0 && c < m_list->GetColumnCount(); ++c)
        if (m_list->GetSubItemRect(row, c, cell) && at.x >= cell.x && at.x < cell.GetRight() + 1) {
            col = c;
            break;
        }
    if (row == m_tipRow && col == m_tipCol) return;
    m_tipRow = row;
    m_tipCol = col;
    wxString tip;
    if (row >= 0 && col >= 0) {
        const wxString text = m_list->GetItemText(row, col);
        if (Rows()->GetTextExtent(text).x + Rows()->FromDIP(CELL_PADDING) + IconWidth(m_list, col) >
            m_list->GetColumnWidth(col))
            tip = text;
    }
    if (row >= 0 && m_info.tooltip) {
        const wxString more = wxString::FromUTF8(m_info.tooltip(row));
        tip += (tip.empty() || more.empty() ? "" : "\n") + more;
    }
    if (tip.empty())
        Rows()->UnsetToolTip();
    else
        Rows()->SetToolTip(tip);
}
