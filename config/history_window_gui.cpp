// The "Command history" window and the question that "Send previous settings" asks.
#include "config/history_window.h"

#include "registry/gateway_list_assist.h"

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>

namespace {

// The history's rows as a virtual report list: a row's texts are asked for when it is drawn.
class HistoryTable : public wxListView {
public:
    // The model is pointed at, not copied, so it must outlive the table.
    HistoryTable(wxWindow* parent, const history::History* model)
        : wxListView(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                     wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_VIRTUAL, wxDefaultValidator, "historyTable"),
          m_model(model) {
        // Columns are appended in the order of history::columns, so the column number that a draw
        // passes to OnGetItemText is also the index that Cell takes.
        for (const history::ColumnSpec& column : history::columns)
            SetColumnWidth(AppendColumn(column.heading, wxLIST_FORMAT_LEFT), FromDIP(column.width));
        // A virtual list holds no rows of its own: without this count, rows already in the history
        // would stay out of sight until another is added.
        SetItemCount(m_model->Size());
    }

protected:
    wxString OnGetItemText(long item, long column) const override {
        return wxString::FromUTF8(m_model->Cell(static_cast<int>(item), static_cast<int>(column)));
    }

private:
    const history::History* m_model;
};

// A row whose revert changes something: it sent a field another value than it had.
bool CanRevert(const history::Row& row) {
    // One differing field is enough: changes of 5 to 5 and 7 to 8 give true. A command without
    // changes, or whose fields all went out as they were, gives false.
    for (const commandlog::Change& change : row.command.changes)
        if (change.before != change.sent) return true;
    return false;
}

}  // namespace

HistoryWindow::HistoryWindow(wxWindow* parent, history::History* model, SendPrevious sendPrevious)
    : wxDialog(parent, wxID_ANY, "Command history", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, "commandHistory"),
      m_model(model), m_sendPrevious(std::move(sendPrevious)) {
    m_table = new HistoryTable(this, m_model);
    m_assist = new GatewayListAssist(m_table, "Command history");
    m_sendButton = new wxButton(this, wxID_ANY, "Send &previous settings", wxDefaultPosition,
                                wxDefaultSize, 0, wxDefaultValidator, "sendPrevious");
    m_saveButton = new wxButton(this, wxID_SAVE, L"&Save\u2026", wxDefaultPosition, wxDefaultSize,
                                0, wxDefaultValidator, "save");
    // Escape presses it, as in any dialog; the window only hides and keeps its place.
    wxButton* close = new wxButton(this, wxID_CANCEL, "&Close");
    wxBoxSizer* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(m_sendButton);
    buttons->AddStretchSpacer();
    buttons->Add(m_saveButton, wxSizerFlags().Border(wxRIGHT, FromDIP(6)));
    buttons->Add(close);
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_table, wxSizerFlags(1).Expand().Border(wxALL, FromDIP(10)));
    sizer->Add(buttons, wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(10)));
    SetSizer(sizer);
    SetSize(FromDIP(wxSize(1150, 320)));
    SetMinSize(FromDIP(wxSize(480, 200)));

    m_sendButton->Bind(wxEVT_BUTTON, &HistoryWindow::OnSendPrevious, this);
    m_saveButton->Bind(wxEVT_BUTTON, &HistoryWindow::OnSave, this);
    m_table->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { UpdateButtons(); });
    // Deselecting needs its own handler: when no other row takes the place of the old one, no
    // selection event comes to turn the send button off.
    m_table->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { UpdateButtons(); });
    // The listener reports later changes only, so rows that the history already holds are passed
    // to the assist here.
    if (m_model->Size() > 0) m_assist->RowsAdded(0);
    // The callback captures this window, so the destructor must clear it.
    m_model->SetListener([this](int row, bool added) { RowChanged(row, added); });
    UpdateButtons();
}

HistoryWindow::~HistoryWindow() {
    // The model must stop calling in first. The assist then goes while its table still exists,
    // since the base class destroys the child windows after this body.
    m_model->SetListener({});
    delete m_assist;
}

void HistoryWindow::Present() {
    Show();
    Raise();
    m_table->SetFocus();
}

int HistoryWindow::SelectedRow() const {
    // GetFirstSelected gives -1 when no row is selected; callers test for it.
    return static_cast<int>(m_table->GetFirstSelected());
}

void HistoryWindow::RowChanged(int row, bool added) {
    if (added) {
        // The count grows first, so that the list already covers the new row when the assist hears
        // of it.
        m_table->SetItemCount(m_model->Size());
        m_assist->RowsAdded(row);
    } else {
        // The list stores no texts: redrawing the row makes it ask OnGetItemText again, which
        // reads the changed values.
        m_table->RefreshItem(row);
        m_assist->RowsChanged();
    }
    UpdateButtons();
}

void HistoryWindow::UpdateButtons() {
    const int row = SelectedRow();
    // The range tests come first, so that At is not reached with the -1 of an empty selection.
    m_sendButton->Enable(row >= 0 && row < m_model->Size() && CanRevert(m_model->At(row)));
    m_saveButton->Enable(m_model->Size() > 0);
}

bool HistoryWindow::SaveTo(const std::string& path, std::string* error) const {
    return history::Save(path, m_model->SavedText(), error);
}

void HistoryWindow::OnSave(wxCommandEvent&) {
    wxFileDialog dialog(this, "Save the command history", wxString(), "commands.jsonl",
                        "JSON Lines (*.jsonl)|*.jsonl|All files|*",
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return;
    std::string error;
    if (!SaveTo(dialog.GetPath().utf8_string(), &error))
        wxMessageBox(wxString::FromUTF8(error), "Save the command history", wxOK | wxICON_ERROR, this);
}

void HistoryWindow::OnSendPrevious(wxCommandEvent&) {
    const int row = SelectedRow();
    if (row >= 0 && row < m_model->Size() && m_sendPrevious) m_sendPrevious(row, this);
}

// Returns true for the send button alone. The message is cut at its first blank line; without one,
// all of it is the question and no detail is set. A mismatch makes Cancel the default button, so
// that pressing Enter at once does not send.
bool AskInDialog(wxWindow* parent, const history::Question& question) {
    // The first paragraph asks; the rest (gateway, key, interface, fields) is the detail.
    const std::size_t split = question.message.find("\n\n");
    // No icon: GTK names a dialog with one for its kind ("Question", "Warning"), and a screen
    // reader should hear the title instead.
    wxMessageDialog dialog(parent, wxString::FromUTF8(question.message.substr(0, split)),
                           wxString::FromUTF8(question.title),
                           wxOK | wxCANCEL | wxICON_NONE | (question.mismatch ? wxCANCEL_DEFAULT : 0));
    if (split != std::string::npos)
        dialog.SetExtendedMessage(wxString::FromUTF8(question.message.substr(split + 2)));
    dialog.SetOKCancelLabels(wxString::FromUTF8("&" + question.send), "&Cancel");
    return dialog.ShowModal() == wxID_OK;
}
