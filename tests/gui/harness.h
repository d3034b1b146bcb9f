// What the window tests share: waiting on the event loop, a look inside the main window,
// a simulated gateway on loopback, a receiver for commands, and a log that records.
#pragma once

#include "app/app.h"
#include "app/myframe.h"
#include "registry/gateway_marks.h"
#include "json/json.h"

#include <gtest/gtest.h>
#include <wx/log.h>
#include <wx/splitter.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

/// Yields to the event loop until the condition holds; false when the time runs out.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 5000);

/// The test program's application: the real one, minus opening a window at start-up.
class TestApp : public MyApp {
public:
    bool OnInit() override;
    /// Opens the main window exactly as the program does at start-up.
    MyFrame* OpenMainWindow();
};

/// Read access to the main window's state, and the list's own way of selecting.
class FrameProbe {
public:
    explicit FrameProbe(MyFrame* frame) : m_frame(frame) {}

    wxListView* List() const { return m_frame->m_listCtrl; }
    wxPanel* Panel() const { return m_frame->m_panel; }
    /// The panel's controls of the model's cells: its children but the identity line.
    std::vector<wxWindow*> PanelCells() const;
    /// The line under the name: key, sender, interface and when last heard.
    wxStaticText* IdentityLine() const;
    /// The list's marks of quiet and duplicate rows.
    GatewayMarks* Marks() const { return m_frame->m_marks.get(); }
    /// What the list draws a row with (null: the list's own colours).
    wxItemAttr* ItemAttr(long row) const;
    wxGridBagSizer* PanelSizer() const { return m_frame->m_panelSizer; }
    int RowCount() const { return m_frame->m_gateways.Size(); }
    int SelectedRow() const { return m_frame->m_selectedRow; }
    bool Modified() const { return m_frame->m_modified; }
    /// Datagrams the window has read and handled since it opened.
    unsigned long DatagramsHandled() const { return m_frame->m_datagramsHandled; }
    /// The stored announcement of a row (null when the row has none).
    wxJSONValue Record(int row) const;
    /// The row of a gateway key, -1 when unknown.
    int RowOf(const wxString& key) const;

    /// The row's column texts as the list shows them.
    std::vector<std::string> RowTexts(int row) const;
    /// The text of the status line's second field.
    std::string StatusMessage() const;
    /// Shortens how long a sent command waits for its confirmation, and restarts the wait
    /// of an empty list with a shorter time.
    void ShortenStatusWaits(int confirmMs, int quietMs);
    /// The window of the panel's area (grid, note or button) with that id, or null.
    wxWindow* PanelControl(int id) const { return m_frame->m_panelArea->FindWindow(id); }
    /// The area under the list: the note, the scrolled grid and the button.
    wxWindow* PanelArea() const { return m_frame->m_panelArea; }
    wxStaticText* PanelNote() const { return m_frame->m_panelNote; }
    wxSplitterWindow* Splitter() const { return m_frame->m_splitter; }
    /// Forgets on which interface each gateway's announcements arrived.
    void ForgetArrivals() { m_frame->m_gateways.ForgetInterfaces(); }

private:
    MyFrame* m_frame;
};

/// Counts the events of one type that reach one window.
class EventCounter {
public:
    EventCounter(wxWindow* window, wxEventType type);
    ~EventCounter();
    int Count() const { return m_count; }

private:
    void OnEvent(wxEvent& event);
    wxWeakRef<wxWindow> m_window;
    wxEventType m_type;
    int m_count = 0;
};

/// A log target that keeps every message with the function that logged it.
class LogRecorder : public wxLog {
public:
    struct Line {
        wxString text;
        wxString function;
    };
    std::vector<Line> lines;
    /// The texts alone, in order.
    std::vector<std::string> Texts() const;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;
};

/// A UDP socket of our own on loopback: a simulated gateway, or a receiver of commands.
class UdpPeer {
public:
    /// Bound to host:port; port 0 is any free port, no host is 0.0.0.0.
    explicit UdpPeer(int bindPort = 0, bool reuseAddress = true, const char* bindHost = nullptr);
    ~UdpPeer();
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;

    bool IsBound() const { return m_bound; }
    /// Sends the bytes as one datagram to host:port.
    void SendTo(const std::string& bytes, const char* host = "127.0.0.1", int port = 8015);
    /// The next datagram, waiting on the event loop for it.
    std::optional<std::string> Receive(int timeoutMs = 5000);
    /// A datagram that is already there, without waiting.
    std::optional<std::string> Poll();

private:
    int m_fd;
    bool m_bound = false;
};

/// One main window per test, opened as at start-up, with its log recorded and verbose
/// logging off unless the test turns it on.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /// Sends a datagram to the window (from the test's gateway unless another peer is
    /// given) and waits until the window has handled it.
    void Announce(const std::string& bytes, UdpPeer* from = nullptr);
    /// Selects a row the way the list does when the user clicks it.
    void SelectRow(int row);
    void DeselectAll();

    MyFrame* m_frame = nullptr;
    std::optional<FrameProbe> m_probe;
    LogRecorder* m_log = nullptr;
    UdpPeer m_gateway;

private:
    wxLog* m_previousLog = nullptr;
};

/// Runs a program to its end and returns what it wrote to standard output.
std::string RunForOutput(const std::vector<std::string>& argv, int* exitStatus);

/// An edit of one of the interface fields that the user may change.
struct FieldEdit {
    int interfaceIndex;
    const char* field;  ///< ipv4, netmask or gateway
    std::string value;
};
/// The window id of the edited field; a field that is not editable fails the test.
int EditId(const FieldEdit& edit);
/// What `tarnwick-cli command` prints for the announcement and edits.
std::string CliPayload(const std::string& announcement, const std::vector<FieldEdit>& edits);

/// A whole announcement with n interfaces; fields that vary between tests are arguments.
std::string LabAnnouncement(const std::string& gwkey, const std::string& gwname, int interfaces);
