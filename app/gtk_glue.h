// Everything the window asks of GTK and ATK directly: what the toolkit does not offer for
// screen readers, styles and scroll bars. Each call does nothing on another port.
#pragma once

#include <wx/scrolwin.h>
#include <wx/string.h>

#include <functional>
#include <string>
#include <vector>

class wxListCtrl;
class wxStatusBar;
class wxWindow;

namespace gtk_glue {

/// A scrolled window that hands each new child to `prepareChild` once its widget is made and
/// before GTK puts it among its siblings: GTK checks the style of every sibling again after a
/// change to one of them, so what is set on a child before it is placed costs only the child.
class PreparingScrolledWindow : public wxScrolledWindow {
public:
    using wxScrolledWindow::wxScrolledWindow;
    std::function<void(wxWindow* child)> prepareChild;

    /// The toolkit adds a new child here, its widget made, just before GTK places it.
    void AddChild(wxWindowBase* child) override;
};

/// Makes a screen reader speak `text` once, unasked (a notification of `window`'s frame).
void Announce(wxWindow* window, const wxString& text);

/// What a screen reader adds to a row's name as its description; empty for none.
using RowDescriber = std::function<wxString(long row)>;

/// Serves the list's rows to screen readers as a table named `name` (row objects holding
/// one cell per column, column headers, selection), for as long as the list lives.
void ServeListTable(wxListCtrl* list, const wxString& name, RowDescriber describe = {});
/// Stops serving the list; its objects answer as gone from then on.
void StopServingListTable(wxListCtrl* list);
/// Rows from `first` on were appended in one update: one event tells readers.
void ListRowsAdded(wxListCtrl* list, long first);
/// Rows in view were drawn with new texts in one update: one event tells readers.
void ListRowsChanged(wxListCtrl* list);
/// The row's description changed: a reader that holds the row hears of it.
void ListRowDescriptionChanged(wxListCtrl* list, long row);
/// The row was selected, deselected or given the focus mark: the events a reader follows.
void ListFocusMoved(wxListCtrl* list, long row);

/// What a screen reader calls the control.
void SetAccessibleName(wxWindow* control, const wxString& name);
/// What a screen reader says of the control after its name (why a button is off, say).
void SetAccessibleDescription(wxWindow* control, const wxString& text);
/// Makes the window's client area a group that a reader names when the focus enters it.
void NameGroup(wxWindow* window, const wxString& name);
/// Tells readers that `control` was added to its parent (GTK tells them of removals).
void ChildAdded(wxWindow* control);
/// Shows controls made hidden, all at once: while `batch` (no keyboard focus inside `parent`),
/// GTK maps them together when they are all shown, instead of one by one.
void ShowTogether(wxWindow* parent, const std::vector<wxWindow*>& controls, bool batch);
/// Lets a static text take the keyboard focus (its text selectable), for readers to read it.
void MakeFocusableText(wxWindow* label);

/// Gives the status bar the role of a status bar, its second field's text as its name and
/// the first field's as its description; call it after each change.
void ExposeStatusTexts(wxStatusBar* bar);
/// The same, with the second field's whole text as the name where the field shows it shortened.
void ExposeStatusTexts(wxStatusBar* bar, const wxString& message);

/// Shows the empty label widget of a box made without a label (GTK hides it, then warns
/// at every scroll); true when it did.
bool ShowEmptyLabel(wxWindow* box);
/// Puts the text into a one-line text field whose toolkit events are not yet connected (in
/// PreparingScrolledWindow::prepareChild).
void SetFieldText(wxWindow* field, const wxString& text);
/// Spares a one-line text field, not yet placed, the layout of its text that GTK makes again
/// when the field gets its parent (a change of screen from none to the one it was made on).
void SkipFirstScreenChange(wxWindow* field);
/// Whether a one-line text field takes typing, set at the GTK level.
void SetFieldEditable(wxWindow* field, bool editable);
/// Whether a control (and a box's label) takes input, set at the GTK level.
void SetSensitive(wxWindow* control, bool sensitive);
/// Pads a text field's text by `pixels` left and right instead of the theme's padding.
void NarrowTextPadding(wxWindow* field, int pixels);
/// Draws a text field that takes no typing without frame, background or caret (plainly
/// read-only), or as the theme draws a field again.
void ShowAsReadOnly(wxWindow* field, bool readOnly);
/// The theme's frame of a text field, left and right added; -1 where it is not known.
int TextFrameWidth(wxWindow* field);
/// Classic scroll bars for a scrolled window, shown whenever something is out of view.
void UseClassicScrollBars(wxWindow* scrolled);
/// The display that the toolkit opens (its --display argument, else DISPLAY); empty if none.
std::string DisplayName();
/// Has `lost` called, which must end the process, when the connection to an X display breaks.
void WatchDisplay(void (*lost)());
/// Gives a top-level window that is not yet shown an allocation of its size, so that it is
/// realized at that size.
void PresetAllocation(wxWindow* frame);

}  // namespace gtk_glue
