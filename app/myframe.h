// The main window: the gateway list, the settings panel, both sockets and all the state.
#pragma once

#include "config/panel_model.h"
#include "json/json.h"

#include <wx/frame.h>
#include <wx/gbsizer.h>
#include <wx/hashmap.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/socket.h>
#include <wx/textctrl.h>

class wxButton;
class wxSplitterWindow;
class wxSplitterEvent;
class wxStaticText;
class GatewayListAssist;

/// The event id under which the announcement socket reports input to the main window.
constexpr int UDP_SOCKET_ID = 42;

WX_DECLARE_STRING_HASH_MAP(int, RowByKeyMap);
WX_DECLARE_HASH_MAP(int, wxJSONValue, wxIntegerHash, wxIntegerEqual, GatewayByRowMap);

/// The program's one top-level window.
class MyFrame : public wxFrame {
public:
    /// Builds the window and opens both sockets; a socket that cannot be set up is fatal.
    explicit MyFrame(const wxString& title);
    ~MyFrame() override;
    /// Gives the gateway list the keyboard focus, as at start-up.
    void FocusList();

private:
    friend class FrameProbe;  // the window tests look inside

    void SetUpSockets();

    void OnQuit(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnUDPEvent(wxSocketEvent& event);
    void jsonstuff(wxString text, wxIPV4address from);
    bool RowInView(int row) const;
    void OnGatewaySelected(wxListEvent& event);
    /// Shows the model of the selected row (an empty one when none is selected); controls
    /// whose cell is unchanged stay as they are. A newly selected gateway starts at the top.
    void RebuildPanel(panel::Model model, bool newGateway = false);
    wxWindow* CreatePanelControl(const panel::Cell& cell);
    bool ReusePanelControl(wxWindow* control, const panel::Cell& cell);
    void PlacePanelControl(wxWindow* control, const panel::Cell& cell);
    void MeasureControls();
    void FitPanel();
    void SplitListAndPanel();
    void OnSashMoved(wxSplitterEvent& event);
    void OnFieldChanged(wxCommandEvent& event);
    void OnReconfigure(wxCommandEvent& event);

    wxIPV4address m_listenAddress;
    wxDatagramSocket* m_listenSocket = nullptr;
    wxIPV4address m_broadcastAddress;
    wxDatagramSocket* m_broadcastSocket = nullptr;
    RowByKeyMap m_rowByKey;
    GatewayByRowMap m_gatewayByRow;
    int m_rowCount = 0;
    wxListView* m_listCtrl = nullptr;
    wxSplitterWindow* m_splitter = nullptr;  // the list above, the panel's area below
    wxPanel* m_panelArea = nullptr;          // the note, the panel and the button
    wxStaticText* m_panelNote = nullptr;
    wxButton* m_reconfigure = nullptr;
    GatewayListAssist* m_listAssist = nullptr;
    bool m_sashMoved = false;                // by the operator: the split is theirs
    wxPanel* m_panel = nullptr;
    wxGridBagSizer* m_panelSizer = nullptr;
    bool m_modified = false;
    int m_selectedRow = -1;
    panel::Model m_panelShows;  // what the panel's controls were built from
    wxSize m_addressSize = wxDefaultSize;  // of a text field that shows 255.255.255.255 whole
    wxSize m_checkBoxSize = wxDefaultSize;
    int m_maxInterfaceRows = panel::WINDOW_MAX_INTERFACE_ROWS;

    wxDECLARE_EVENT_TABLE();
};
