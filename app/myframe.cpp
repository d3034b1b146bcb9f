#include "app/myframe.h"

#include "app/app_icons.h"
#include "app/gtk_glue.h"
#include "registry/gateway_list_view.h"
#include "registry/gateway_list_assist.h"
#include "registry/gateway_marks.h"
#include "registry/gateway_row.h"

#include <wx/button.h>
#include <wx/splitter.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>

#include <wx/icon.h>
#include <wx/menu.h>
#include <wx/scrolwin.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/utils.h>
#include <wx/version.h>

#include <algorithm>


namespace {

// The least that the list or the panel keeps of the height when the divider is moved.
const int MIN_PANE_HEIGHT = 90;
// The rows that the list has room for even before it has that many.
const int MIN_LIST_ROWS = 3;

// The note above the grid says why this gateway cannot be reconfigured here: the keyboard
// reaches it, so that a screen reader reads it there.
class PanelNote : public wxStaticText {
public:
    explicit PanelNote(wxWindow* parent) {
        // Made here, where the toolkit sees that it takes the focus.
        Create(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0, "panelNote");
        gtk_glue::MakeFocusableText(this);
    }
    // Even while hidden: GTK's focus chain, set up once, skips it then.
    bool AcceptsFocus() const override { return true; }
    bool AcceptsFocusFromKeyboard() const override { return true; }
};

}  // namespace

wxBEGIN_EVENT_TABLE(MyFrame, wxFrame)
    EVT_MENU(wxID_EXIT, MyFrame::OnQuit)
    EVT_MENU(wxID_ABOUT, MyFrame::OnAbout)
    EVT_SOCKET(UDP_SOCKET_ID, MyFrame::OnUDPEvent)
wxEND_EVENT_TABLE()

MyFrame::MyFrame(const wxString& title)
    : wxFrame(NULL, wxID_ANY, title, wxDefaultPosition, wxSize(700, 540), wxDEFAULT_FRAME_STYLE,
              "frame") {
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
    // The icon set (seven PNGs decoded, then handed to the window manager) is not needed to
    // draw the window: it comes once the window has drawn itself, off the start-up's path.
    GetStatusBar()->Bind(wxEVT_PAINT, [this](wxPaintEvent& event) {
        event.Skip();
        if (m_iconsAsked) return;
        m_iconsAsked = true;
        CallAfter([this] { SetIcons(AppIcons()); });
    });

    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    // The operator may move the divider; until then the list takes what its rows need, up to
    // its share of the height, and the panel the rest.
    m_splitter = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                      wxSP_LIVE_UPDATE | wxSP_NOBORDER | wxSP_3DSASH, "splitter");
    m_splitter->SetMinimumPaneSize(FromDIP(MIN_PANE_HEIGHT));
    m_splitter->SetSashGravity(0.0);
    m_listCtrl = new GatewayListView(m_splitter, &m_gateways);
    m_panelArea = new wxPanel(m_splitter, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxTAB_TRAVERSAL, "panelArea");
    // Above the grid, where it is seen first: why this gateway cannot be reconfigured here.
    m_panelNote = new PanelNote(m_panelArea);
    m_panelNote->Hide();
    // A panel that scrolls up and down, so that every control of a large gateway stays
    // reachable; its columns fit the window's width.
    wxScrolledWindow* panel = new wxScrolledWindow(m_panelArea, wxID_ANY, wxDefaultPosition,
                                                   wxDefaultSize, wxBORDER_SUNKEN | wxVSCROLL,
                                                   "panel");
    panel->SetScrollRate(0, FromDIP(10));
    // GTK's overlay scroll bars show only under a moving pointer: a panel cut short would look
    // complete. Classic bars are there whenever something is out of view.
    gtk_glue::UseClassicScrollBars(panel);
    m_panel = panel;
    // Outside the scrolled grid, so always in view.
    m_reconfigure = new wxButton(m_panelArea, RECONFIGURE_BUTTON_ID, "&Reconfigure");
    m_reconfigure->Enable(false);
    m_reconfigure->Hide();
    m_reconfigure->Bind(wxEVT_BUTTON, &MyFrame::OnReconfigure, this);
    wxBoxSizer* area = new wxBoxSizer(wxVERTICAL);
    area->Add(m_panelNote, wxSizerFlags().Expand().Border(wxBOTTOM, FromDIP(4)));
    area->Add(m_panel, wxSizerFlags(1).Expand());
    area->Add(m_reconfigure, wxSizerFlags().Right().Border(wxTOP, FromDIP(6)).ReserveSpaceEvenIfHidden());
    m_panelArea->SetSizer(area);
    m_panelArea->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        if (m_panelNote->IsShown()) FitPanel();
        event.Skip();
    });
    m_splitter->SplitHorizontally(m_listCtrl, m_panelArea, FromDIP(MIN_PANE_HEIGHT));
    m_splitter->Bind(wxEVT_SPLITTER_SASH_POS_CHANGED, &MyFrame::OnSashMoved, this);
    m_splitter->Bind(wxEVT_SPLITTER_DOUBLECLICKED, [](wxSplitterEvent& event) { event.Veto(); });
    m_splitter->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        CallAfter(&MyFrame::SplitListAndPanel);
    });
    sizer->Add(m_splitter, wxSizerFlags(1).Expand().Border(wxALL, 10));
    SetSizer(sizer);
    m_panelSizer = new wxGridBagSizer(2, 0);  // vertical gap: see the cells' border
    m_panel->SetSizer(m_panelSizer);

    m_listCtrl->Bind(wxEVT_LIST_ITEM_SELECTED, &MyFrame::OnGatewaySelected, this);
    m_listCtrl->Bind(wxEVT_LIST_ITEM_DESELECTED, &MyFrame::OnGatewaySelected, this);
    m_listTimer.Bind(wxEVT_TIMER, &MyFrame::OnListTimer, this);
    for (const registry::ListColumn& column : registry::listColumns)
        m_listCtrl->SetColumnWidth(m_listCtrl->AppendColumn(column.heading, wxLIST_FORMAT_LEFT),
                                   column.width);
    m_listAssist = new GatewayListAssist(m_listCtrl, "Gateways");
    SetUpMarks();

    SetUpSockets();
}

MyFrame::~MyFrame() {
    // Closed here so that no socket event can reach a destroyed window.
    m_listenSocket->Destroy();
    m_broadcastSocket->Destroy();
    m_marks.reset();
    delete m_listAssist;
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

void MyFrame::OnSashMoved(wxSplitterEvent& event) {
    m_sashMoved = true;
    event.Skip();
}

void MyFrame::SplitListAndPanel() {
    if (m_sashMoved || !m_splitter->IsSplit()) return;
    const int height = m_splitter->GetClientSize().y - m_splitter->GetSashSize();
    if (height <= 0) return;
    // The list's frame and heading, and its rows at the height the list draws them.
    wxRect rect;
    const int rowHeight = m_listCtrl->GetItemCount() > 0 && m_listCtrl->GetItemRect(0, rect)
                              ? rect.height
                              : GetCharHeight() + FromDIP(6);
    const int rows = std::max(m_listCtrl->GetItemCount(), MIN_LIST_ROWS);
    const int need = m_listAssist->FrameHeight() + rows * rowHeight;
    // At most the list's share of 20 : 15, as when the two were laid out by proportion.
    const int position = std::max(std::min(need, height * 20 / 35), FromDIP(MIN_PANE_HEIGHT));
    if (position != m_splitter->GetSashPosition()) m_splitter->SetSashPosition(position);
}
