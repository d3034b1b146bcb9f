#include "app/myframe.h"

#include "app/app_icons.h"
#include "app/gtk_glue.h"
#include "config/history_window.h"
#include "config/panel_grid.h"
#include "config/status_field.h"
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
// The rows that the list has room for even before it has that many, and keeps beside a
// panel that needs more than the rest.
const int MIN_LIST_ROWS = 3;
// The menu item that opens the command history.
constexpr int HISTORY_MENU_ID = wxID_HIGHEST + 20;
static_assert(HISTORY_MENU_ID > panel::WINDOW_MAX_ID && HISTORY_MENU_ID != INTAKE_TIMER_ID);
// The least of the grid that stays in view under a note when the divider is dragged down.
const int MIN_GRID_HEIGHT = 48;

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

// A change in the list's rows has GTK draw every window beneath them too: the frame, the
// divider's window, the list's own. These draw the theme's background straight away,
// without the toolkit's drawing context that it makes for an erase handler (none of them
// has one), and the divider only where the change reaches it.
void LightenRepaints(wxFrame* frame, wxSplitterWindow* splitter, wxListCtrl* list) {
    frame->SetBackgroundStyle(wxBG_STYLE_SYSTEM);
    list->SetBackgroundStyle(wxBG_STYLE_SYSTEM);
    for (wxWindow* child : list->GetChildren()) child->SetBackgroundStyle(wxBG_STYLE_SYSTEM);
#ifdef __WXGTK__
    splitter->Bind(wxEVT_PAINT, [splitter](wxPaintEvent& event) {
        const wxRect sash(0, splitter->GetSashPosition(), splitter->GetClientSize().x, splitter->GetSashSize());
        if (splitter->GetUpdateRegion().Contains(sash) != wxOutRegion) event.Skip();
    });
#else
    (void)splitter;
#endif
}

}  // namespace

wxBEGIN_EVENT_TABLE(MyFrame, wxFrame)
    EVT_MENU(wxID_EXIT, MyFrame::OnQuit)
    EVT_MENU(wxID_ABOUT, MyFrame::OnAbout)
    EVT_MENU(HISTORY_MENU_ID, MyFrame::OnHistory)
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
    fileMenu->Append(HISTORY_MENU_ID, L"Command &history\u2026\tCtrl+H", "Show sent commands");
    fileMenu->AppendSeparator();
    fileMenu->Append(wxID_EXIT, "E&xit\tAlt-X", "Quit this program");
    wxMenuBar* menuBar = new wxMenuBar();
    menuBar->Append(fileMenu, "&File");
    menuBar->Append(helpMenu, "&Help");
    SetMenuBar(menuBar);
    // The second field's tooltip is its whole text (config/status_field.h), set by hand.
    CreateStatusBar(2, wxSTB_DEFAULT_STYLE & ~wxSTB_SHOW_TIPS, 0, "status_line");
    SetStatusText("Ready");
    SetUpStatusLine();
    m_askToRevert = AskInDialog;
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
    gtk_glue::PreparingScrolledWindow* panel = new gtk_glue::PreparingScrolledWindow(
        m_panelArea, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_SUNKEN | wxVSCROLL, "panel");
    panel->prepareChild = [this](wxWindow* control) { PreparePanelControl(control); };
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
    m_splitter->Bind(wxEVT_SPLITTER_SASH_POS_CHANGING, &MyFrame::OnSashMoving, this);
    // A double-click on the divider gives the split back to the window (and never unsplits).
    m_splitter->Bind(wxEVT_SPLITTER_DOUBLECLICKED, [this](wxSplitterEvent& event) {
        event.Veto();
        m_sashMoved = false;
        SplitListAndPanel();
    });
    m_splitter->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        CallAfter(&MyFrame::SplitListAndPanel);
    });
    sizer->Add(m_splitter, wxSizerFlags(1).Expand().Border(wxALL, 10));
    SetSizer(sizer);
    m_panelSizer = new PanelGrid(2, 0);  // vertical gap: see the cells' border
    m_panel->SetSizer(m_panelSizer);

    m_listCtrl->Bind(wxEVT_LIST_ITEM_SELECTED, &MyFrame::OnGatewaySelected, this);
    m_listCtrl->Bind(wxEVT_LIST_ITEM_DESELECTED, &MyFrame::OnGatewaySelected, this);
    m_listTimer.Bind(wxEVT_TIMER, &MyFrame::OnListTimer, this);
    for (const registry::ListColumn& column : registry::listColumns)
        m_listCtrl->SetColumnWidth(m_listCtrl->AppendColumn(column.heading, wxLIST_FORMAT_LEFT),
                                   column.width);
    m_listCtrl->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        CallAfter(&MyFrame::ShareListWidth);
    });
    m_listAssist = new GatewayListAssist(m_listCtrl, "Gateways");
    // The list's bar too: rows past the bottom must show that they are there (the generic
    // list scrolls in itself or in its rows' window, whichever is the scrolled one).
    gtk_glue::UseClassicScrollBars(m_listCtrl);
    for (wxWindow* window : m_listCtrl->GetChildren()) gtk_glue::UseClassicScrollBars(window);
    SetUpMarks();
    LightenRepaints(this, m_splitter, m_listCtrl);

    SetUpSockets();
}

MyFrame::~MyFrame() {
    // Closed here so that no socket event can reach a destroyed window.
    m_listenSocket->Destroy();
    m_broadcastSocket->Destroy();
    m_marks.reset();
    delete m_listAssist;
    // Now, while the history it shows is still there.
    delete m_historyWindow;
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

void MyFrame::ShareListWidth() {
    // A wider window widens the columns by their shares of the usual widths; never narrower
    // than those, and never wider than the rows' area (no sideways scrolling).
    int usual = 0;
    for (const registry::ListColumn& column : registry::listColumns) usual += column.width;
    const int room = std::max(m_listCtrl->GetClientSize().x - FromDIP(2), usual);
    int given = 0;
    for (int c = 0; c < registry::LIST_COLUMN_COUNT; ++c) {
        const int width = c + 1 < registry::LIST_COLUMN_COUNT
                              ? registry::listColumns[c].width * room / usual
                              : room - given;
        given += width;
        if (m_listCtrl->GetColumnWidth(c) != width) m_listCtrl->SetColumnWidth(c, width);
    }
}

void MyFrame::OnSashMoved(wxSplitterEvent& event) {
    m_sashMoved = true;
    event.Skip();
}

int MyFrame::PanelAreaMinHeight() const {
    // The note, the button and the grid's frame with room for its scroll bar: GTK cannot
    // lay out a bar in less.
    const int frame = m_panel->GetSize().y - m_panel->GetClientSize().y;
    return m_panelArea->GetSizer()->CalcMin().y + frame + FromDIP(MIN_GRID_HEIGHT);
}

void MyFrame::OnSashMoving(wxSplitterEvent& event) {
    const int most = m_splitter->GetClientSize().y - m_splitter->GetSashSize() - PanelAreaMinHeight();
    if (event.GetSashPosition() > most)
        event.SetSashPosition(std::max(most, m_splitter->GetMinimumPaneSize()));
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
    const int frame = m_listAssist->FrameHeight();
    const int need = frame + std::max(m_listCtrl->GetItemCount(), MIN_LIST_ROWS) * rowHeight;
    // At most the list's share of 20 : 15, as when the two were laid out by proportion, and
    // less when the selected gateway's panel needs more; a few rows' room in any case.
    int position = std::min(need, height * 20 / 35);
    if (m_selectedRow >= 0) position = std::min(position, height - PanelAreaNeed());
    position = std::max({position, frame + MIN_LIST_ROWS * rowHeight, FromDIP(MIN_PANE_HEIGHT)});
    position = std::min(position, height - PanelAreaMinHeight());
    if (position == m_splitter->GetSashPosition()) return;
    m_splitter->SetSashPosition(position);
    if (m_selectedRow >= 0) m_listCtrl->EnsureVisible(m_selectedRow);
}

int MyFrame::PanelAreaNeed() const {
    // The area's own parts, and the whole grid without scrolling.
    return PanelAreaMinHeight() - FromDIP(MIN_GRID_HEIGHT) + m_panelSizer->CalcMin().y;
}
