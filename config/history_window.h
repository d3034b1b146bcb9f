// The "Command history" window: the history's table, live, with "Save…" and "Send previous
// settings". It is handed the history and what to do for a revert; it keeps nothing else.
#pragma once

#include "config/command_history.h"

#include <wx/dialog.h>

#include <functional>
#include <string>

class GatewayListAssist;
class wxButton;
class wxListEvent;
class wxListView;

class HistoryWindow : public wxDialog {
public:
    /// Sends the revert of a row of the history (asking first); the window is the parent of
    /// whatever it asks.
    using SendPrevious = std::function<void(int row, wxWindow* parent)>;

    /// Shows `model` until the window is destroyed; non-modal.
    HistoryWindow(wxWindow* parent, history::History* model, SendPrevious sendPrevious);
    ~HistoryWindow() override;

    /// Shows the window (again) in front, the keyboard in its table.
    void Present();
    /// Writes the history as JSON Lines to `path`; false with *error saying why.
    bool SaveTo(const std::string& path, std::string* error) const;
    /// The table, named "Command history" for screen readers.
    wxListView* Table() const { return m_table; }
    /// The selected row of the history; -1 when none.
    int SelectedRow() const;

private:
    void RowChanged(int row, bool added);
    void UpdateButtons();
    void OnSave(wxCommandEvent& event);
    void OnSendPrevious(wxCommandEvent& event);

    history::History* m_model;
    SendPrevious m_sendPrevious;
    wxListView* m_table = nullptr;
    GatewayListAssist* m_assist = nullptr;
    wxButton* m_sendButton = nullptr;
    wxButton* m_saveButton = nullptr;
};

/// Asks the question in a modal dialog: true when the operator chose to send.
bool AskInDialog(wxWindow* parent, const history::Question& question);
