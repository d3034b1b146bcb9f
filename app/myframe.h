// The main window: the gateway list, the settings panel, both sockets and all the state.
#pragma once

#include "json/json.h"

#include <wx/frame.h>
#include <wx/gbsizer.h>
#include <wx/hashmap.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/socket.h>

namespace panel {
struct Cell;
}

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

private:
    friend class FrameProbe;  // the window tests look inside

    void SetUpSockets();

    void OnQuit(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnUDPEvent(wxSocketEvent& event);
    void jsonstuff(wxString text, wxIPV4address from);
    void OnGatewaySelected(wxListEvent& event);
    void RebuildPanel();
    void AddPanelControl(const panel::Cell& cell);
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
    wxPanel* m_panel = nullptr;
    wxGridBagSizer* m_panelSizer = nullptr;
    bool m_modified = false;
    int m_selectedRow = -1;

    wxDECLARE_EVENT_TABLE();
};
