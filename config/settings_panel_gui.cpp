// The settings panel of the selected gateway, its edit tracking and the Reconfigure command.
#include "app/myframe.h"

#include "config/panel_model.h"
#include "net/command.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/log.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <string>
#include <utility>
#include <vector>

namespace {

const int PANEL_BORDER = 2;
const int CENTERED = wxALL | wxALIGN_CENTER;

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

}  // namespace

void MyFrame::RebuildPanel() {
    // Row heights are those of the last layout, so they tell how far the old growable row may be.
    const std::size_t previousRows = m_panelSizer->GetRowHeights().size();
    Freeze();
    m_panelSizer->Clear(true);
    if (m_selectedRow < 0) {
        m_modified = false;
        Thaw();
        return;
    }
    const panel::Model model = panel::Build(m_gatewayByRow[m_selectedRow]);
    for (std::size_t row = 0; row < previousRows; ++row)
        if (m_panelSizer->IsRowGrowable(row)) m_panelSizer->RemoveGrowableRow(row);
    for (int col = 0; col < IF_FIELD_COUNT; ++col)
        if (m_panelSizer->IsColGrowable(col)) m_panelSizer->RemoveGrowableCol(col);

    for (const panel::Cell& cell : model.cells) AddPanelControl(cell);
    m_panelSizer->AddGrowableRow(model.growableRow, 0);

    m_panel->SetSizer(m_panelSizer);
    m_panelSizer->SetSizeHints(m_panel);
    Layout();
    Thaw();
}

void MyFrame::AddPanelControl(const panel::Cell& cell) {
    const wxGBPosition at(cell.row, cell.col);
    const wxString text = wxString::FromUTF8(cell.text);
    switch (cell.kind) {
    case panel::ControlKind::Caption:
    case panel::ControlKind::StaticText:
        m_panelSizer->Add(new wxStaticText(m_panel, cell.id, text), at, wxGBSpan(1, 1), CENTERED,
                          PANEL_BORDER);
        // A column exists in the sizer only once something is in it.
        if (cell.kind == panel::ControlKind::Caption && cell.row == 3)
            m_panelSizer->AddGrowableCol(cell.col, 0);
        break;
    case panel::ControlKind::CheckBox: {
        wxCheckBox* box = new wxCheckBox(m_panel, cell.id, wxString());
        m_panelSizer->Add(box, at, wxGBSpan(1, 1), CENTERED, PANEL_BORDER);
        box->SetValue(cell.checked);
        box->Enable(cell.enabled);
        box->Bind(wxEVT_CHECKBOX, &MyFrame::OnFieldChanged, this);
        break;
    }
    case panel::ControlKind::TextCtrl: {
        wxTextCtrl* field = new wxTextCtrl(m_panel, cell.id, text);
        m_panelSizer->Add(field, at, wxGBSpan(1, 1), wxEXPAND | CENTERED, PANEL_BORDER);
        field->Bind(wxEVT_TEXT, &MyFrame::OnFieldChanged, this);
        break;
    }
    case panel::ControlKind::Button: {
        wxButton* button = new wxButton(m_panel, cell.id, text);
        m_panelSizer->Add(button, at, wxGBSpan(1, 1), wxALL | wxALIGN_RIGHT | wxALIGN_BOTTOM,
                          PANEL_BORDER);
        button->Enable(false);
        button->Bind(wxEVT_BUTTON, &MyFrame::OnReconfigure, this);
        break;
    }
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
            button->Enable(true);
            m_modified = true;
        }
    }
}

void MyFrame::OnReconfigure(wxCommandEvent&) {
    const wxJSONValue command =
        panel::BuildCommand(m_gatewayByRow[m_selectedRow], ReadValueControls(m_panel));
    const std::string payload = command::Payload(command);
    wxLogVerbose("JSON output '%s'", wxString::FromUTF8(payload));
    m_broadcastSocket->SendTo(m_broadcastAddress, payload.data(), payload.size());
}
