// The settings panel of the selected gateway, its edit tracking and the Reconfigure command.
#include "app/myframe.h"

#include "config/panel_model.h"
#include "net/command.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#ifdef __WXGTK3__
#include <gtk/gtk.h>
#endif

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

const int PANEL_BORDER = 2;
const int CENTERED = wxALL | wxALIGN_CENTER;
// Text fields fill their cell's width and stay centred in its height.
const int FILLS_WIDTH = wxEXPAND | wxALL | wxALIGN_CENTER_VERTICAL;
// The widest text an address field must show whole.
const char WIDEST_IPV4[] = "255.255.255.255";
// A read-only value may be shortened to this width, so that the six columns fit a window of
// 700 pixels: the address fields, "Has supervisor" and the button leave about this to column 0.
const int SHORTENED_MIN_WIDTH = 64;
// No text of this many characters or fewer is that wide.
const std::size_t SHORT_TEXT = 6;
// How tall the panel asks to be before it scrolls, so that the list keeps rows in view.
const int PANEL_MAX_MIN_HEIGHT = 240;

// The toolkit hides the label of a box without one; scrolling the panel then moves that hidden
// widget, and GTK complains about it on standard error at every step. Shown, it is still empty.
void ShowEmptyLabel(wxCheckBox* box) {
#ifdef __WXGTK3__
    if (GtkWidget* label = gtk_bin_get_child(GTK_BIN(box->GetHandle()))) {
        gtk_widget_show(label);
        box->InvalidateBestSize();  // it was measured without the label
    }
#else
    (void)box;
#endif
}

// What a value control shows, in the form the command takes it.
std::string ControlText(wxWindow* child) {
    if (wxTextCtrl* text = dynamic_cast<wxTextCtrl*>(child)) return text->GetValue().utf8_string();
    if (wxCheckBox* box = dynamic_cast<wxCheckBox*>(child)) return box->GetValue() ? "true" : "false";
    if (wxStaticText* label = dynamic_cast<wxStaticText*>(child))
        return label->GetLabel().utf8_string();
    return std::string();
}

std::vector<std::pair<int, std::string>> ReadValueControls(wxWindow* panel) {
    std::vector<std::pair<int, std::string>> values;
    for (wxWindow* child : panel->GetChildren())
        if (child->GetId() >= FIELD_ID_BASE) values.emplace_back(child->GetId(), ControlText(child));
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
        if (focus.from != focus.to)
            text->SetSelection(std::min(focus.from, last), std::min(focus.to, last));
        else
            text->SetInsertionPoint(std::min(focus.caret, last));
    }
}

}  // namespace

void MyFrame::RebuildPanel() {
    const PanelFocus focus = RememberFocus(m_panel);
    // Row heights are those of the last layout, so they tell how far the old growable row may be.
    const std::size_t previousRows = m_panelSizer->GetRowHeights().size();
    Freeze();
    m_panelSizer->Clear(true);
    if (m_selectedRow < 0) {
        m_modified = false;
        m_panelShows = panel::Model();
        Thaw();
        return;
    }
    m_panelShows = panel::Build(m_gatewayByRow[m_selectedRow], m_maxInterfaceRows);
    for (std::size_t row = 0; row < previousRows; ++row)
        if (m_panelSizer->IsRowGrowable(row)) m_panelSizer->RemoveGrowableRow(row);
    for (int col = 0; col < IF_FIELD_COUNT; ++col)
        if (m_panelSizer->IsColGrowable(col)) m_panelSizer->RemoveGrowableCol(col);

    for (const panel::Cell& cell : m_panelShows.cells) AddPanelControl(cell);
    m_panelSizer->AddGrowableRow(m_panelShows.growableRow, 0);

    m_panel->SetSizer(m_panelSizer);
    FitPanel();
    RestoreFocus(m_panel, focus);
    Thaw();
}

void MyFrame::FitPanel() {
    // The panel scrolls what does not fit: it asks for the grid's height only up to a limit,
    // and for no width beyond what the window gives it.
    const wxSize grid = m_panelSizer->GetMinSize();
    const wxSize border = m_panel->GetWindowBorderSize();
    m_panel->SetMinSize(wxSize(0, std::min(grid.y + border.y, FromDIP(PANEL_MAX_MIN_HEIGHT))));
    Layout();
    // Now that the panel has its size, the scroll bars follow the grid.
    m_panel->FitInside();
}

void MyFrame::MeasureControls() {
    // Every address field and every box of the panel has the same size: measured once on
    // samples, then given to each control, which spares it measuring itself.
    wxTextCtrl field(m_panel, wxID_ANY);
    m_addressSize = wxSize(field.GetSizeFromTextSize(field.GetTextExtent(WIDEST_IPV4)).x,
                           field.GetBestSize().y);
    wxCheckBox box(m_panel, wxID_ANY, wxString());
    ShowEmptyLabel(&box);
    m_checkBoxSize = box.GetBestSize();
}

void MyFrame::AddReadOnlyText(const panel::Cell& cell, const wxString& text) {
    const wxGBPosition at(cell.row, cell.col);
    wxStaticText* label = nullptr;
    // A long value fills its cell and is shortened with an ellipsis when the cell is narrower,
    // its whole text in the tooltip; the label keeps the whole text, which the command reads.
    if (cell.kind == panel::ControlKind::StaticText && cell.text.size() > SHORT_TEXT &&
        m_panel->GetTextExtent(text).x > FromDIP(SHORTENED_MIN_WIDTH)) {
        label = new wxStaticText(m_panel, cell.id, text, wxDefaultPosition, wxDefaultSize,
                                 wxST_ELLIPSIZE_END | wxALIGN_CENTRE_HORIZONTAL);
        label->SetMinSize(wxSize(FromDIP(SHORTENED_MIN_WIDTH), -1));
        label->SetToolTip(text);
        m_panelSizer->Add(label, at, wxGBSpan(1, 1), FILLS_WIDTH, PANEL_BORDER);
        return;
    }
    label = new wxStaticText(m_panel, cell.id, text);
    m_panelSizer->Add(label, at, wxGBSpan(1, 1), CENTERED, PANEL_BORDER);
}

void MyFrame::AddPanelControl(const panel::Cell& cell) {
    const wxGBPosition at(cell.row, cell.col);
    const wxString text = wxString::FromUTF8(cell.text);
    if (m_addressSize == wxDefaultSize) MeasureControls();
    switch (cell.kind) {
    case panel::ControlKind::Caption:
    case panel::ControlKind::StaticText:
        AddReadOnlyText(cell, text);
        // A column exists in the sizer only once something is in it.
        if (cell.kind == panel::ControlKind::Caption && cell.row == 3)
            m_panelSizer->AddGrowableCol(cell.col, 0);
        break;
    case panel::ControlKind::CheckBox: {
        wxCheckBox* box =
            new wxCheckBox(m_panel, cell.id, wxString(), wxDefaultPosition, m_checkBoxSize);
        m_panelSizer->Add(box, at, wxGBSpan(1, 1), CENTERED, PANEL_BORDER);
        ShowEmptyLabel(box);
        box->SetValue(cell.checked);
        box->Enable(cell.enabled);
        box->Bind(wxEVT_CHECKBOX, &MyFrame::OnFieldChanged, this);
        break;
    }
    case panel::ControlKind::TextCtrl: {
        wxTextCtrl* field =
            new wxTextCtrl(m_panel, cell.id, text, wxDefaultPosition, m_addressSize);
        m_panelSizer->Add(field, at, wxGBSpan(1, 1), FILLS_WIDTH, PANEL_BORDER);
        field->Bind(wxEVT_TEXT, &MyFrame::OnFieldChanged, this);
        break;
    }
    case panel::ControlKind::Button: {
        wxButton* button = new wxButton(m_panel, cell.id, text);
        m_panelSizer->Add(button, at, wxGBSpan(1, 1), wxALL | wxALIGN_RIGHT | wxALIGN_BOTTOM,
                          PANEL_BORDER);
        button->Enable(false);
        if (m_panelShows.Truncated())
            button->SetToolTip("This gateway announces more interfaces than the panel shows: "
                               "build its command with tarnwick-cli command");
        button->Bind(wxEVT_BUTTON, &MyFrame::OnReconfigure, this);
        break;
    }
    case panel::ControlKind::Note:
        m_panelSizer->Add(new wxStaticText(m_panel, wxID_ANY, text), at,
                          wxGBSpan(1, cell.colSpan), wxALL | wxALIGN_CENTER_VERTICAL,
                          PANEL_BORDER);
        break;
    }
}

void MyFrame::OnGatewaySelected(wxListEvent& event) {
    m_selectedRow = event.GetEventType() == wxEVT_LIST_ITEM_SELECTED ? event.GetIndex() : -1;
    RebuildPanel();
}

void MyFrame::OnFieldChanged(wxCommandEvent&) {
    if (m_modified) return;
    for (wxWindow* child : m_panel->GetChildren()) {
        if (wxButton* button = dynamic_cast<wxButton*>(child)) {
            // A command from a panel that lacks interfaces would drop them: never offered.
            button->Enable(!m_panelShows.Truncated());
            m_modified = true;
        }
    }
}

std::vector<confirmation::SentField> MyFrame::EditedFields() {
    return confirmation::EditedFields(panel::ControlValues(m_panelShows),
                                      ReadValueControls(m_panel));
}

void MyFrame::NoteAnnouncementSinceEdit(int row) {
    // The next press sends what the panel shows, so the operator hears of newer values.
    const panel::Model now = panel::Build(m_gatewayByRow[row], m_maxInterfaceRows);
    const std::string note = GatewayName(row) +
                             " announced new settings since your edit; reselect it to see them";
    if (now.announcedInterfaces != m_panelShows.announcedInterfaces) {
        // A command from this panel would carry another number of interfaces than the
        // gateway has.
        if (wxWindow* button = m_panel->FindWindow(RECONFIGURE_BUTTON_ID)) {
            button->Enable(false);
            button->SetToolTip(wxString::Format(
                "%s now announces %d interfaces, the panel shows %d: reselect the row to "
                "edit its newest settings",
                wxString::FromUTF8(GatewayName(row)), now.announcedInterfaces,
                m_panelShows.announcedInterfaces));
        }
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
    const wxJSONValue command =
        panel::BuildCommand(m_gatewayByRow[m_selectedRow], ReadValueControls(m_panel));
    const std::string payload = command::Payload(command);
    wxLogVerbose("JSON output '%s'", wxString::FromUTF8(payload));
    std::string problem = command::OversizeReason(payload.size());
    if (problem.empty() && SendCommand(payload, &problem)) AwaitConfirmation(EditedFields());
    if (!problem.empty()) {
        problem[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(problem[0])));
        wxMessageBox(wxString::FromUTF8(problem), "Reconfigure", wxOK | wxICON_ERROR, this);
    }
}
