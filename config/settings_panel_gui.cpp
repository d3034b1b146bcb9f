// The settings panel of the selected gateway, its edit tracking and the Reconfigure command.
#include "app/myframe.h"

#include "app/gtk_glue.h"

#include "config/panel_model.h"
#include "net/command.h"
#include "registry/gateway_marks.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/scrolwin.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>


#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

// The panel's ids must never meet the toolkit's own (wxID_OK, wxID_EXIT, ...): the menu and
// the dialogs use those, and an event of one would reach a panel control's handler.
static_assert(LABEL_ID_BASE > wxID_HIGHEST || panel::WINDOW_MAX_ID < wxID_LOWEST,
              "the panel's window ids run into the toolkit's reserved range");
static_assert(LABEL_ID_BASE > wxID_NONE && RECONFIGURE_BUTTON_ID < FIELD_ID_BASE);

namespace {

// Around each cell: with the rows' gap, 4 pixels between rows and 2 between columns, so that
// seven columns of which four hold addresses fit the smallest window.
// With its vertical bar the grid is narrower by the bar (classic bars, so that a cut-short
// panel shows it): at 700 pixels a fourth address column of full width is then 13 pixels
// too wide. Decided: the address fields keep the width of "255.255.255.255" (an address is
// never cut and the grid never scrolls sideways); the columns of read-only values give up
// the bar's width, the gateway's name and any value longer than SHORT_TEXT shortened with
// "…" down to SHORTENED_MIN_WIDTH (the whole text in its tooltip).
const int PANEL_BORDER = 1;
const int CENTERED = wxALL | wxALIGN_CENTER;
// Text fields fill their cell's width and stay centred in its height.
const int FILLS_WIDTH = wxEXPAND | wxALL | wxALIGN_CENTER_VERTICAL;
// The space between an address field's frame and its text, each side.
const int ADDRESS_PADDING = 3;
// The widest text an address field must show whole.
const char WIDEST_IPV4[] = "255.255.255.255";
// A read-only value may be shortened to this width, so that the columns fit a window of
// 700 pixels: the address fields, "Has supervisor" and the button leave about this to column 0.
const int SHORTENED_MIN_WIDTH = 64;
// No text of this many characters or fewer is that wide.
const std::size_t SHORT_TEXT = 6;

// The toolkit hides the label of a box without one; scrolling the panel then moves that hidden
// widget, and GTK complains about it on standard error at every step. Shown, it is still empty.
void ShowEmptyLabel(wxCheckBox* box) {
    if (gtk_glue::ShowEmptyLabel(box)) box->InvalidateBestSize();  // it was measured without the label
}

// GTK's theme pads a text field by more than an address needs: with less, four address
// columns and the narrow ones fit the smallest window.
void NarrowPadding(wxTextCtrl* field) {
    gtk_glue::NarrowTextPadding(field, ADDRESS_PADDING);
    field->InvalidateBestSize();
}

// The size a static text is made with: fully given, so that the toolkit does not measure it.
const wxSize UNMEASURED(1, 1);

// The texts made hidden with a size (CreatePanelControl) are measured when the grid is laid
// out, shown and among all their siblings; a shortened one keeps its narrowest width.
void MeasureTexts(const std::vector<wxWindow*>& made, int shortenedMinWidth) {
    for (wxWindow* control : made)
        if (wxStaticText* text = dynamic_cast<wxStaticText*>(control))
            text->SetMinSize(text->HasFlag(wxST_ELLIPSIZE_END) ? wxSize(shortenedMinWidth, -1) : wxDefaultSize);
}

// What a screen reader calls the control.
void SetAccessibleName(wxWindow* control, const std::string& name) {
    gtk_glue::SetAccessibleName(control, wxString::FromUTF8(name));
}

// A value that may be shortened: long enough to be wider than the narrowest it may become.
bool MayShorten(const panel::Cell& cell, wxWindow* panel, const wxString& shown) {
    if (cell.kind != panel::ControlKind::StaticText) return false;
    if (cell.colSpan > 1) return true;  // the name: it takes what its row leaves
    return cell.shown.size() > SHORT_TEXT && panel->GetTextExtent(shown).x > panel->FromDIP(SHORTENED_MIN_WIDTH);
}

// What a value control sends: an unedited one what its cell holds (a field shows escapes
// that it does not send), an edited field the text typed into it.
std::vector<std::pair<int, std::string>> ReadValueControls(wxWindow* panel, const panel::Model& model) {
    std::vector<std::pair<int, std::string>> values = panel::ControlValues(model);
    for (auto& [id, text] : values) {
        wxWindow* control = panel->FindWindow(id);
        if (wxTextCtrl* field = dynamic_cast<wxTextCtrl*>(control)) {
            const auto cell = std::find_if(model.cells.begin(), model.cells.end(),
                                           [id = id](const panel::Cell& c) { return c.id == id; });
            const wxString value = field->GetValue();
            if (cell == model.cells.end() || value != wxString::FromUTF8(cell->shown))
                text = value.utf8_string();
        } else if (wxCheckBox* box = dynamic_cast<wxCheckBox*>(control)) {
            text = box->GetValue() ? "true" : "false";
        }
    }
    return values;
}

// The keyboard focus inside the panel, kept across a rebuild by the control's id.
struct PanelFocus {
    int id = wxID_NONE;
    long from = 0, to = 0, caret = 0;
};

PanelFocus RememberFocus(wxWindow* panel) {
    PanelFocus focus;
    wxWindow* focused = wxWindow::FindFocus();
    if (!focused || focused->GetParent() != panel) return focus;
    focus.id = focused->GetId();
    if (wxTextCtrl* text = dynamic_cast<wxTextCtrl*>(focused)) {
        text->GetSelection(&focus.from, &focus.to);
        focus.caret = text->GetInsertionPoint();
    }
    return focus;
}

void RestoreFocus(wxWindow* panel, const PanelFocus& focus) {
    if (focus.id == wxID_NONE) return;
    wxWindow* control = panel->FindWindow(focus.id);
    if (!control || control->GetParent() != panel) return;
    control->SetFocus();
    if (wxTextCtrl* text = dynamic_cast<wxTextCtrl*>(control)) {
        const long last = text->GetLastPosition();
        const long from = std::min(focus.from, last), to = std::min(focus.to, last);
        // wxGTK puts the caret at the first position given: a selection made forwards
        // gets it back at its end, where the next Shift+arrow goes on.
        if (focus.from != focus.to && focus.caret == focus.to)
            text->SetSelection(to, from);
        else if (focus.from != focus.to)
            text->SetSelection(from, to);
        else
            text->SetInsertionPoint(std::min(focus.caret, last));
    }
}

}  // namespace

void MyFrame::RebuildPanel(panel::Model model, bool newGateway) {
    const PanelFocus focus = RememberFocus(m_panel);
    // Only the panel's area changes: thawing the whole window would redraw the list and the
    // status line with it, at every announcement of a selected gateway that changes the panel.
    m_panelArea->Freeze();
    // The sizer lets go of every control; those whose cell is unchanged are placed again as
    // they are (a box made anew would play GTK's tick animation: a blink).
    m_panelSizer->Clear(false);
    for (int col : m_panelShows.growableCols) m_panelSizer->RemoveGrowableCol(col);
    if (m_selectedRow < 0) m_modified = false;
    m_panelShows = std::move(model);

    wxWindowList old = m_panel->GetChildren();
    wxStaticText* identity = m_marks->IdentityLine(m_panel);
    old.DeleteObject(identity);  // not a cell: placed below
    // Under the name, in the row the grid leaves free: which gateway this is, and how fresh.
    // Shown before the cells are made: a sibling shown later has GTK compute the styles of
    // every text field after it again (their look may depend on their place among them).
    m_marks->ShowIdentityOf(m_selectedRow);
    wxWindowList::compatibility_iterator next = old.GetFirst();
    bool reusing = true;
    std::vector<wxWindow*> made;
    for (const panel::Cell& cell : m_panelShows.cells) {
        wxWindow* control = nullptr;
        if (reusing && next && ReusePanelControl(next->GetData(), cell)) {
            control = next->GetData();
            next = next->GetNext();
        } else {
            reusing = false;
            control = CreatePanelControl(cell);
            made.push_back(control);
        }
        PlacePanelControl(control, cell);
    }
    // What the new model has no cell for; kept in the list above, so destroyed only now.
    for (; next; next = next->GetNext()) next->GetData()->Destroy();
    for (int col : m_panelShows.growableCols) m_panelSizer->AddGrowableCol(col, 0);
    // Texts, fields and boxes were made hidden (CreatePanelControl).
    std::vector<wxWindow*> hidden;
    for (wxWindow* control : made)
        if (!control->IsShown()) hidden.push_back(control);
    gtk_glue::ShowTogether(m_panel, hidden, focus.id == wxID_NONE);
    MeasureTexts(made, FromDIP(SHORTENED_MIN_WIDTH));
    // Screen readers learn of the controls made here; those destroyed tell them themselves.
    for (wxWindow* control : made) gtk_glue::ChildAdded(control);
    if (m_selectedRow >= 0)
        m_panelSizer->Add(identity, wxGBPosition(panel::GW_VALUE_ROW + 1, 0), wxGBSpan(1, panel::COLUMNS),
                          wxEXPAND | wxLEFT | wxRIGHT, PANEL_BORDER);

    const bool shown = m_selectedRow >= 0;
    gtk_glue::NameGroup(m_panel, shown ? "Settings of " + wxString::FromUTF8(GatewayName(m_selectedRow))
                                       : wxString());
    m_reconfigure->Show(shown);
    m_reconfigure->Enable(false);
    SetWhyReconfigureIsOff(m_panelShows.Truncated()
                               ? "This gateway announces more interfaces than the panel "
                                 "shows: build its command with tarnwick-cli command"
                               : wxString());
    const bool noteWasShown = m_panelNote->IsShown();
    m_panelNote->SetLabelText(wxString::FromUTF8(m_panelShows.note));
    m_panelNote->Show(!m_panelShows.note.empty());
    if (m_panelNote->IsShown() && (newGateway || !noteWasShown))
        gtk_glue::Announce(this, m_panelNote->GetLabelText());

    m_panel->SetSizer(m_panelSizer, false);
    FitPanel();
    if (newGateway) static_cast<wxScrolledWindow*>(m_panel)->Scroll(0, 0);
    RestoreFocus(m_panel, focus);
    m_panelArea->Thaw();
    // The divider makes room for what this gateway needs; the area thawed, so that it is
    // drawn again at its new size.
    SplitListAndPanel();
}

void MyFrame::FitPanel() {
    // The panel scrolls what does not fit, up and down only: it asks for no width beyond what
    // the window gives it, and the columns fit the smallest window.
    m_panel->SetMinSize(wxSize(0, 0));
    const int noteWidth = m_panelArea->GetClientSize().x - FromDIP(8);
    if (m_panelNote->IsShown() && noteWidth > 0) {
        m_panelNote->SetLabelText(wxString::FromUTF8(m_panelShows.note));
        m_panelNote->Wrap(noteWidth);
    }
    m_panelArea->Layout();
    m_panel->FitInside();
}

void MyFrame::MeasureControls() {
    // Every address field and every box of the panel has the same size: measured once on
    // samples, then given to each control, which spares it measuring itself.
    wxTextCtrl field(m_panel, wxID_ANY);
    NarrowPadding(&field);
    const int text = field.GetTextExtent(WIDEST_IPV4).x;
    m_addressSize = wxSize(field.GetSizeFromTextSize(text).x, field.GetBestSize().y);
    // The toolkit counts the padding twice (once in the text's offset); the padding set
    // above, the theme's frame and a pixel for the caret are all that it needs.
    const int frame = gtk_glue::TextFrameWidth(&field);
    if (frame >= 0) m_addressSize.x = std::min(m_addressSize.x, text + 2 * ADDRESS_PADDING + frame + 1);
    wxCheckBox box(m_panel, wxID_ANY, wxString());
    ShowEmptyLabel(&box);
    m_checkBoxSize = box.GetBestSize();
}

bool MyFrame::ReusePanelControl(wxWindow* control, const panel::Cell& cell) {
    if (control->GetId() != cell.id) return false;
    const wxString shown = wxString::FromUTF8(cell.shown);
    switch (cell.kind) {
    case panel::ControlKind::Caption:
    case panel::ControlKind::StaticText: {
        wxStaticText* label = dynamic_cast<wxStaticText*>(control);
        if (!label || label->HasFlag(wxST_ELLIPSIZE_END) != MayShorten(cell, m_panel, shown))
            return false;
        if (label->GetLabelText() != shown) {
            label->SetLabelText(shown);
            label->InvalidateBestSize();  // it does not resize itself (CreatePanelControl)
            if (label->HasFlag(wxST_ELLIPSIZE_END)) label->SetToolTip(shown);
        }
        return true;
    }
    case panel::ControlKind::CheckBox: {
        wxCheckBox* box = dynamic_cast<wxCheckBox*>(control);
        if (!box) return false;
        if (box->GetValue() != cell.checked) box->SetValue(cell.checked);
        if (box->IsEnabled() != cell.enabled) box->Enable(cell.enabled);
        SetAccessibleName(box, cell.accessibleName);
        return true;
    }
    case panel::ControlKind::TextCtrl: {
        wxTextCtrl* field = dynamic_cast<wxTextCtrl*>(control);
        if (!field) return false;
        if (field->GetValue() != shown) field->ChangeValue(shown);
        if (field->IsEditable() != cell.enabled) gtk_glue::ShowAsReadOnly(field, !cell.enabled);
        field->SetEditable(cell.enabled);
        SetAccessibleName(field, cell.accessibleName);
        return true;
    }
    case panel::ControlKind::Button:
        return false;
    }
    return false;
}

wxWindow* MyFrame::CreatePanelControl(const panel::Cell& cell) {
    const wxString shown = wxString::FromUTF8(cell.shown);
    if (m_addressSize == wxDefaultSize) MeasureControls();
    // What the control shows and its state are set as it is made (PreparePanelControl): set
    // once it is among the others, each would have GTK check all their styles again.
    m_preparing = &cell;
    wxWindow* control = nullptr;
    switch (cell.kind) {
    case panel::ControlKind::Caption:
    case panel::ControlKind::StaticText:
    case panel::ControlKind::Button: {
        // A long value fills its cell and is shortened with an ellipsis when the cell is
        // narrower, its whole text in the tooltip.
        const bool shortens = MayShorten(cell, m_panel, shown);
        // Made hidden, as a box, and given a size until all are shown (MeasureTexts): the
        // toolkit measures a hidden text by showing it for a moment, and a text measured as
        // it is made has GTK compute every sibling's style again.
        wxStaticText* text = new wxStaticText;
        text->Hide();
        text->Create(m_panel, cell.id, wxControl::EscapeMnemonics(shown), wxDefaultPosition, UNMEASURED,
                     wxST_NO_AUTORESIZE | (shortens ? wxST_ELLIPSIZE_END | wxALIGN_CENTRE_HORIZONTAL : 0));
        if (shortens) text->SetToolTip(shown);
        control = text;
        break;
    }
    case panel::ControlKind::CheckBox: {
        // Made hidden and shown with the others once all are made (RebuildPanel), as each
        // control shown alone has GTK check the style of all before it; given its size, it
        // is never measured hidden (the toolkit shows a hidden control to measure it).
        wxCheckBox* box = new wxCheckBox;
        box->Hide();
        box->Create(m_panel, cell.id, wxString(), wxDefaultPosition, m_checkBoxSize);
        box->InvalidateBestSize();  // its label was shown (PreparePanelControl)
        box->SetValue(cell.checked);
        box->Enable(cell.enabled);
        SetAccessibleName(box, cell.accessibleName);
        box->Bind(wxEVT_CHECKBOX, &MyFrame::OnFieldChanged, this);
        control = box;
        break;
    }
    case panel::ControlKind::TextCtrl: {
        wxTextCtrl* field = new wxTextCtrl;  // hidden, as a box
        field->Hide();
        field->Create(m_panel, cell.id, wxString(), wxDefaultPosition, m_addressSize, wxTE_PROCESS_ENTER);
        field->InvalidateBestSize();  // its padding was narrowed (PreparePanelControl)
        field->SetEditable(cell.enabled);
        SetAccessibleName(field, cell.accessibleName);
        field->Bind(wxEVT_TEXT, &MyFrame::OnFieldChanged, this);
        field->Bind(wxEVT_TEXT_ENTER, &MyFrame::OnFieldEnter, this);
        control = field;
        break;
    }
    }
    m_preparing = nullptr;
    return control;
}

void MyFrame::PreparePanelControl(wxWindow* control) {
    // Called for every child of the panel; only a cell's control is prepared here.
    if (!m_preparing || control->GetId() != m_preparing->id) return;
    const panel::Cell& cell = *m_preparing;
    if (cell.kind == panel::ControlKind::CheckBox) {
        gtk_glue::ShowEmptyLabel(control);
        gtk_glue::SetSensitive(control, cell.enabled);
    } else if (cell.kind == panel::ControlKind::TextCtrl) {
        // Before the toolkit connects its text events: no event, as ChangeValue.
        gtk_glue::SetFieldText(control, wxString::FromUTF8(cell.shown));
        gtk_glue::SkipFirstScreenChange(control);
        gtk_glue::NarrowTextPadding(control, ADDRESS_PADDING);
        gtk_glue::ShowAsReadOnly(control, !cell.enabled);
        gtk_glue::SetFieldEditable(control, cell.enabled);
    }
}

void MyFrame::PlacePanelControl(wxWindow* control, const panel::Cell& cell) {
    const wxGBPosition at(cell.row, cell.col);
    const wxGBSpan span(1, cell.colSpan);
    const bool fills = dynamic_cast<wxTextCtrl*>(control) || control->HasFlag(wxST_ELLIPSIZE_END);
    m_panelSizer->Add(control, at, span, fills ? FILLS_WIDTH : CENTERED, PANEL_BORDER);
}

void MyFrame::OnGatewaySelected(wxListEvent& event) {
    if (event.GetEventType() != wxEVT_LIST_ITEM_SELECTED) {
        // A move to another row deselects the last one first: the panel is emptied only if no
        // row is selected after it, so that a gateway of the same shape reuses its controls.
        CallAfter([this] {
            if (m_listCtrl->GetSelectedItemCount() > 0 || m_selectedRow < 0) return;
            m_selectedRow = -1;
            ShowSelectedCommand();
            RebuildPanel(panel::Model());
        });
        return;
    }
    m_selectedRow = event.GetIndex();
    // The status line follows the selection: its gateway's newest command, or nothing.
    ShowSelectedCommand();
    // A new selection discards the edits of the last one.
    m_modified = false;
    RebuildPanel(panel::Build(m_gateways.At(m_selectedRow).record, m_maxInterfaceRows), true);
}

void MyFrame::OnFieldEnter(wxCommandEvent& event) {
    // Enter presses Reconfigure, as a click would; with the button off it does nothing.
    if (!m_reconfigure->IsEnabled()) return;
    wxCommandEvent press(wxEVT_BUTTON, RECONFIGURE_BUTTON_ID);
    press.SetEventObject(m_reconfigure);
    m_reconfigure->GetEventHandler()->ProcessEvent(press);
    event.Skip(false);
}

void MyFrame::SetWhyReconfigureIsOff(const wxString& why) {
    // A disabled button takes no focus: its description holds the reason for readers.
    if (why.empty())
        m_reconfigure->UnsetToolTip();
    else
        m_reconfigure->SetToolTip(why);
    gtk_glue::SetAccessibleDescription(m_reconfigure, why);
}

void MyFrame::OnFieldChanged(wxCommandEvent&) {
    if (m_modified || m_selectedRow < 0) return;
    // A command from a panel that lacks interfaces would drop them: never offered.
    m_reconfigure->Enable(m_panelShows.button.enabled);
    m_modified = true;
}

std::vector<confirmation::SentField> MyFrame::EditedFields() {
    return confirmation::EditedFields(panel::ControlValues(m_panelShows),
                                      ReadValueControls(m_panel, m_panelShows));
}

watch::Command MyFrame::ReconfigureCommand() {
    watch::Command command;
    command.key = m_gateways.At(m_selectedRow).key;
    command.name = GatewayName(m_selectedRow);
    command.fields = EditedFields();
    // Each edited field's value before: what the panel showed when it was built.
    std::map<int, std::string> shown;
    for (auto& [id, text] : panel::ControlValues(m_panelShows)) shown[id] = std::move(text);
    for (const confirmation::SentField& field : command.fields) command.before.push_back(shown[field.id]);
    command.interfaceCount = m_panelShows.announcedInterfaces;
    return command;
}

void MyFrame::NoteAnnouncementSinceEdit(int row) {
    // The next press sends what the panel shows, so the operator hears of newer values.
    const panel::Model now = panel::Build(m_gateways.At(row).record, m_maxInterfaceRows);
    const std::string note = GatewayName(row) +
                             " announced new settings since your edit; reselect it to see them";
    if (now.announcedInterfaces != m_panelShows.announcedInterfaces) {
        // A command from this panel would carry another number of interfaces than the
        // gateway has.
        m_reconfigure->Enable(false);
        SetWhyReconfigureIsOff(wxString::Format(
            "%s now announces %d interfaces, the panel shows %d: reselect the row to "
            "edit its newest settings",
            wxString::FromUTF8(GatewayName(row)), now.announcedInterfaces,
            m_panelShows.announcedInterfaces));
        ShowStatus(note);
        return;
    }
    std::set<int> edited;
    for (const confirmation::SentField& field : EditedFields()) edited.insert(field.id);
    std::map<int, std::string> announced;
    for (auto& [id, text] : panel::ControlValues(now)) announced[id] = std::move(text);
    for (const auto& [id, text] : panel::ControlValues(m_panelShows))
        if (!edited.count(id) && announced[id] != text) {
            ShowStatus(note);
            return;
        }
}

void MyFrame::OnReconfigure(wxCommandEvent&) {
    if (m_selectedRow < 0 || !m_panelShows.button.enabled) return;
    const wxJSONValue command = panel::BuildCommand(m_gateways.At(m_selectedRow).record,
                                                    ReadValueControls(m_panel, m_panelShows));
    const std::string payload = command::Payload(command);
    // One line of the log: the command as compact JSON (what is sent is the styled form).
    wxLogVerbose("JSON output '%s'",
                 wxString::FromUTF8(wxJSONWriter(wxJSONWRITER_NONE).Write(command)));
    std::string problem = command::OversizeReason(payload.size());
    if (problem.empty()) {
        // The interface its gateway announces on, checked now; or else every one that can
        // broadcast, so that a gateway on another LAN hears it too.
        const registry::Gateway& gateway = m_gateways.At(m_selectedRow);
        const sendpolicy::Choice choice = sendpolicy::ForArrival(
            {gateway.arrival.interfaceIndex, gateway.arrival.interfaceName, gateway.arrival.localAddress});
        sendpolicy::Outcome outcome;
        if (SendCommand(payload, choice, &problem, &outcome))
            FollowCommand("reconfigure", ReconfigureCommand(), gateway.record, choice, outcome, std::string());
    }
    if (!problem.empty()) {
        problem[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(problem[0])));
        wxMessageBox(wxString::FromUTF8(problem), "Reconfigure", wxOK | wxICON_ERROR, this);
    }
}
