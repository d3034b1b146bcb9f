// What the gateway list offers beyond the toolkit's own list: keys that select from no
// selection, a focus mark from the start, Ctrl+C, tooltips for shortened cells, and an
// accessible table of rows and cells for screen readers. Written against the list API alone
// (item texts, count, selection, focus), so that it serves a virtual list as well.
#pragma once

#include <wx/event.h>
#include <wx/string.h>

#include <functional>
#include <string>
#include <vector>

class wxListCtrl;
class wxListEvent;
class wxWindow;

/// What the list tells of a row beyond its cells (UTF-8); any of them may be left empty.
struct RowInfo {
    std::function<std::string(long row)> description;  ///< its accessible description
    std::function<std::string(long row)> tooltip;      ///< after a cut-short cell's text
    std::function<std::vector<std::string>(long row)> copied;  ///< Ctrl+C, after the columns
};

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
    /// The selected row's texts, and then its copied fields, tab-separated; empty with no selection.
    wxString SelectedRowText() const;
    /// Asks the owner of the rows for more than their cells.
    void SetRowInfo(RowInfo info);
    /// After the row's description changed: screen readers hear of it.
    void RowDescriptionChanged(long row);

private:
    void OnChar(wxKeyEvent& event);
    void OnRowEvent(wxListEvent& event);
    void OnMotion(wxMouseEvent& event);
    wxWindow* Rows() const;

    wxListCtrl* m_list;
    RowInfo m_info;
    long m_tipRow = -1;
    int m_tipCol = -1;
};
