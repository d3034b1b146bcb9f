#include "app/myframe.h"

#include "app/app_icons.h"
#include "registry/gateway_row.h"

#include <wx/icon.h>
#include <wx/menu.h>
#include <wx/scrolwin.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/utils.h>
#include <wx/version.h>

#ifdef __WXGTK3__
#include <gtk/gtk.h>
#endif

wxBEGIN_EVENT_TABLE(MyFrame, wxFrame)
    EVT_MENU(wxID_EXIT, MyFrame::OnQuit)
    EVT_MENU(wxID_ABOUT, MyFrame::OnAbout)
    EVT_SOCKET(UDP_SOCKET_ID, MyFrame::OnUDPEvent)
wxEND_EVENT_TABLE()

MyFrame::MyFrame(const wxString& title)
    : wxFrame(NULL, wxID_ANY, title, wxDefaultPosition, wxSize(700, 540), wxDEFAULT_FRAME_STYLE,
              "frame") {
    SetIcons(AppIcons());
    m_rowCount = 0;
    m_selectedRow = -1;
    m_modified = false;

    wxMenu* fileMenu = new wxMenu(0);
    wxMenu* helpMenu = new wxMenu(0);
    helpMenu->Append(wxID_ABOUT, "&About\tF1", "Show about dialog");
    fileMenu->Append(wxID_EXIT, "E&xit\tAlt-X", "Quit this program");
    wxMenuBar* menuBar = new wxMenuBar();
    menuBar->Append(fileMenu, "&File");
    menuBar->Append(helpMenu, "&Help");
    SetMenuBar(menuBar);
    CreateStatusBar(2, wxSTB_DEFAULT_STYLE, 0, "status_line");
    SetStatusText("Ready");
    SetUpStatusLine();

    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    m_listCtrl = new wxListView(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                wxLC_REPORT | wxLC_SINGLE_SEL, wxDefaultValidator, "listCtrl");
    // A panel that scrolls, so that every control of a large gateway stays reachable.
    wxScrolledWindow* panel = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition,
                                                   wxDefaultSize, wxBORDER_SUNKEN | wxHSCROLL | wxVSCROLL,
                                                   "panel");
    panel->SetScrollRate(FromDIP(10), FromDIP(10));
#ifdef __WXGTK3__
    // GTK's overlay scroll bars show only under a moving pointer: a panel cut short would look
    // complete. Classic bars are there whenever something is out of view.
    gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(panel->GetHandle()), FALSE);
#endif
    m_panel = panel;
    sizer->Add(m_listCtrl, wxSizerFlags(20).Expand().Border(wxALL, 10));
    sizer->Add(m_panel, wxSizerFlags(15).Expand().Border(wxALL, 10));
    SetSizer(sizer);
    m_panelSizer = new wxGridBagSizer(0, 0);

    m_listCtrl->Bind(wxEVT_LIST_ITEM_SELECTED, &MyFrame::OnGatewaySelected, this);
    m_listCtrl->Bind(wxEVT_LIST_ITEM_DESELECTED, &MyFrame::OnGatewaySelected, this);
    m_listCtrl->Bind(wxEVT_CHAR, &MyFrame::OnListKey, this);
    for (const registry::ListColumn& column : registry::listColumns)
        m_listCtrl->SetColumnWidth(m_listCtrl->AppendColumn(column.heading, wxLIST_FORMAT_LEFT),
                                   column.width);

    SetUpSockets();
}

MyFrame::~MyFrame() {
    // Closed here so that no socket event can reach a destroyed window.
    m_listenSocket->Destroy();
    m_broadcastSocket->Destroy();
    // Never attached when no row was ever selected, so not owned by the panel yet.
    if (m_panel->GetSizer() != m_panelSizer) delete m_panelSizer;
}

void MyFrame::FocusList() {
    m_listCtrl->SetFocus();
}

void MyFrame::OnQuit(wxCommandEvent&) {
    Close(true);
}

void MyFrame::OnAbout(wxCommandEvent&) {
    wxMessageBox(wxString::Format("Tarnwick Toolkit\nVersion v1.0\n%s\n%s", wxVERSION_STRING,
                                  wxGetOsDescription()),
                 "About Tarnwick Toolkit", wxOK | wxICON_INFORMATION, this);
}
