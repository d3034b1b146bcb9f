// The main window: the gateway list, the settings panel, both sockets and all the state.
#pragma once

#include "app/lean_timer.h"
#include "config/command_history.h"
#include "config/command_watch.h"
#include "config/confirmation.h"
#include "config/panel_model.h"
#include "json/json.h"
#include "net/interfaces.h"
#include "registry/gateway_row.h"
#include "registry/gateways.h"
#include "net/send_policy.h"

#include <wx/frame.h>
#include <wx/gbsizer.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/socket.h>
#include <wx/textctrl.h>
#include <wx/longlong.h>
#include <wx/timer.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <map>
#include <memory>
#include <vector>

class wxButton;
class wxSplitterWindow;
class wxSplitterEvent;
class wxStaticText;
class GatewayListAssist;
class HistoryWindow;
class StatusField;
class GatewayMarks;

/// The event id under which the announcement socket reports input to the main window.
constexpr int UDP_SOCKET_ID = 42;
static_assert(UDP_SOCKET_ID < LABEL_ID_BASE, "the socket's events must not reach a control");
/// The timer on which the announcement socket is read again while the network is busy.
constexpr int INTAKE_TIMER_ID = wxID_HIGHEST + 18;
static_assert(INTAKE_TIMER_ID > panel::WINDOW_MAX_ID, "the timer's events must not reach a control");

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
    void OnHistory(wxCommandEvent& event);
    void OnUDPEvent(wxSocketEvent& event);
    void OnIntakeTimer(wxTimerEvent& event);
    void AfterDrain(int read, bool empty);
    void HandleDatagram(const netif::Datagram& got);
    void jsonstuff(std::string_view text, const sockaddr_in& from);
    bool RowInView(int row) const;
    void ListRowChanged(int row);
    void OnListTimer(wxTimerEvent& event);
    void OnGatewaySelected(wxListEvent& event);
    /// Shows the model of the selected row (an empty one when none is selected); controls
    /// whose cell is unchanged stay as they are. A newly selected gateway starts at the top.
    void RebuildPanel(panel::Model model, bool newGateway = false);
    wxWindow* CreatePanelControl(const panel::Cell& cell);
    void PreparePanelControl(wxWindow* control);
    bool ReusePanelControl(wxWindow* control, const panel::Cell& cell);
    void PlacePanelControl(wxWindow* control, const panel::Cell& cell);
    void MeasureControls();
    void FitPanel();
    void SplitListAndPanel();
    void ShareListWidth();
    int PanelAreaNeed() const;
    int PanelAreaMinHeight() const;
    void OnSashMoved(wxSplitterEvent& event);
    void OnSashMoving(wxSplitterEvent& event);
    void OnFieldChanged(wxCommandEvent& event);
    void OnFieldEnter(wxCommandEvent& event);
    void SetWhyReconfigureIsOff(const wxString& why);
    void OnReconfigure(wxCommandEvent& event);
    std::vector<confirmation::SentField> EditedFields();
    void NoteAnnouncementSinceEdit(int row);

    // The status line's second field: what became of each command, and a list that stays empty.
    void SetUpStatusLine();
    /// Shows the whole text; `names` in it are shortened in turn when it does not fit. A
    /// text is spoken to screen readers unless `speak` is false.
    void ShowStatus(const std::string& text, const std::vector<std::string>& names = {},
                    bool speak = true);
    bool SendCommand(const std::string& payload, const sendpolicy::Choice& choice,
                     std::string* problem, sendpolicy::Outcome* outcome);
    watch::Command ReconfigureCommand();
    /// A command that went out: a row of the history, followed by the watch to its verdict.
    void FollowCommand(const std::string& action, watch::Command command, const wxJSONValue& before,
                       const sendpolicy::Choice& choice, const sendpolicy::Outcome& outcome,
                       const std::string& reverts);
    bool TakeStatuses(const std::vector<watch::Status>& statuses);
    void ShowVerdict(const history::Row& row);
    void ShowTakenSettings(const history::Row& row);
    void ShowSelectedCommand();
    void ArmWatchTimer();
    watch::Now Now() const;
    void SendPrevious(int historyRow, wxWindow* parent);
    void RevertRoute(const history::Row& row, sendpolicy::Choice* choice, std::string* text);
    void AfterAnnouncement(int row, bool added);
    void OnWatchTimer(wxTimerEvent& event);
    void OnQuietTimer(wxTimerEvent& event);
    std::string GatewayName(int row);
    void SetUpMarks();
    void OnTurnedQuiet(int row);

    wxIPV4address m_listenAddress;
    wxDatagramSocket* m_listenSocket = nullptr;
    wxIPV4address m_broadcastAddress;
    wxDatagramSocket* m_broadcastSocket = nullptr;
    registry::Gateways m_gateways;  // every gateway heard, row by row
    wxListView* m_listCtrl = nullptr;
    wxSplitterWindow* m_splitter = nullptr;  // the list above, the panel's area below
    wxPanel* m_panelArea = nullptr;          // the note, the panel and the button
    wxStaticText* m_panelNote = nullptr;
    wxButton* m_reconfigure = nullptr;
    GatewayListAssist* m_listAssist = nullptr;
    std::unique_ptr<GatewayMarks> m_marks;  // quiet and duplicate rows, the identity line
    bool m_sashMoved = false;                // by the operator: the split is theirs
    wxPanel* m_panel = nullptr;
    wxGridBagSizer* m_panelSizer = nullptr;
    bool m_modified = false;
    int m_selectedRow = -1;
    panel::Model m_panelShows;  // what the panel's controls were built from
    const panel::Cell* m_preparing = nullptr;  // the cell whose control is being made
    wxSize m_addressSize = wxDefaultSize;  // of a text field that shows 255.255.255.255 whole
    wxSize m_checkBoxSize = wxDefaultSize;
    int m_maxInterfaceRows = panel::WINDOW_MAX_INTERFACE_ROWS;
    registry::Arrival m_arrival;  // of the datagram being handled
    unsigned long m_datagramsHandled = 0;  // since start-up, each read handed to jsonstuff
    sockaddr_in m_lastSender{};  // of the last datagram read; a failed read reports it
    netif::DatagramBatch m_batch;
    std::string m_convertedText;  // a datagram's text when it is not its bytes as they came
    // While datagrams keep coming, the socket is read on this timer's tick instead of on
    // each of the toolkit's notifications, which stay off until a read finds nothing.
    LeanTimer m_intakeTimer{this, INTAKE_TIMER_ID};
    bool m_rereading = false;  // OnUDPEvent runs on the intake timer's tick
    // List changes reach the screen on this timer's tick: at most one refresh per interval.
    wxTimer m_listTimer;
    wxLongLong m_listUpdatedAt = 0;  // when the list's last update went to the screen (ms)
    long m_changedFirst = -1, m_changedLast = -1;  // rows changed in view since the last tick
    std::unique_ptr<StatusField> m_statusField;
    watch::CommandWatch m_watch;  // every command sent, followed to its verdict
    wxTimer m_watchTimer;         // at the watch's next deadline
    history::History m_history;   // the commands of this run, for the history window
    HistoryWindow* m_historyWindow = nullptr;  // made when first opened
    std::function<watch::Now()> m_clock;  // the watch's clock; the real one unless a test sets it
    // Asks before a revert is sent; a dialog unless a test answers.
    std::function<bool(wxWindow*, const history::Question&)> m_askToRevert;
    wxTimer m_quietTimer;
    int m_quietMs = 10000;    // how long an empty list waits before it explains itself
    bool m_quietHintShown = false;
    bool m_iconsAsked = false;  // set once the window has drawn itself

    wxDECLARE_EVENT_TABLE();
};
