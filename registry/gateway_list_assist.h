// What the gateway list offers beyond the toolkit's own list: keys that select from no
// selection, a focus mark from the start, Ctrl+C, tooltips for shortened cells, and an
// accessible table of rows and cells for screen readers. Written against the list API alone
// (item texts, count, selection, focus), so that it serves a virtual list as well.
#pragma once

#include <wx/event.h>
#include <wx/string.h>

class wxListCtrl;
class wxListEvent;
class wxWindow;

class GatewayListAssist : public wxEvtHandler {
public:
    /// Serves the list for its life; `name` is what a screen reader calls it.
    GatewayListAssist(wxListCtrl* list, const wxString& name);
    ~GatewayListAssist() override;

    /// After rows from `first` on were appended in one update: the focus mark goes to the
    /// first row, screen readers learn of them.
    void RowsAdded(long first);
    /// After rows in view were drawn with new texts in one update: screen readers learn of it.
    void RowsChanged();
    /// The height of the list without its rows: its frame and its heading.
    int FrameHeight() const;
    /// The selected row's texts, tab-separated; empty with no selection.
    wxString SelectedRowText() const;

private:
    void OnChar(wxKeyEvent& event);
    void OnRowEvent(wxListEvent& event);
    void OnMotion(wxMouseEvent& event);
    wxWindow* Rows() const;

    wxListCtrl* m_list;
    long m_tipRow = -1;
    int m_tipCol = -1;
};
