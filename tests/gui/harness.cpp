/*
 * Opens a fresh main window for a test, feeds it UDP datagrams and reads back what it holds and
 * shows. Tests and window share one thread, so waits for the window go through WaitFor, which runs
 * the event loop until a condition holds; a blocking wait would stop the very work that is waited
 * for. SetUp puts the log recorder in place, opens the window and hands it to the probe, and the
 * helpers that announce and select need that done first. Expected commands come from a child
 * process instead.
 */
#include "harness.h"

#include "../child_process.h"
#include "config/panel_model.h"
#include "registry/gateway_list_view.h"
#include "registry/gateway_row.h"

#include <wx/filename.h>
#include <wx/statusbr.h>
#include <wx/utils.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

// The condition is tested before the clock, so one that already holds succeeds without running the
// loop, and one that comes true in the last round still counts. Idle processing is asked for
// separately, as work put off until idle time may otherwise not be done.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        wxTheApp->Yield(true);
        wxTheApp->ProcessIdle();
        wxMilliSleep(1);
    }
    return true;
}

bool TestApp::OnInit() {
    // Without this the application would end when a test's window, its last one, is destroyed.
    SetExitOnFrameDelete(false);
    return true;
}

MyFrame* TestApp::OpenMainWindow() {
    // The real start-up runs here, once per test, and not in OnInit above. The window it opens is
    // expected to be the newest top-level one; with another kind of window there the cast gives
    // null, which SetUp reports.
    if (!MyApp::OnInit()) return nullptr;
    return dynamic_cast<MyFrame*>(wxTopLevelWindows.GetLast()->GetData());
}

std::vector<wxWindow*> FrameProbe::PanelCells() const {
    std::vector<wxWindow*> cells;
    for (wxWindow* child : m_frame->m_panel->GetChildren())
        if (child->GetName() != "identityLine") cells.push_back(child);
    return cells;
}

wxItemAttr* FrameProbe::ItemAttr(long row) const {
    // OnGetItemAttr is not public, so a local subclass makes its name reachable. The member
    // pointer still belongs to the class that declares the method, so it can be applied to the
    // real list, which is no View.
    struct View : GatewayListView {
        using GatewayListView::OnGetItemAttr;
    };
    return (static_cast<const GatewayListView*>(m_frame->m_listCtrl)->*(&View::OnGetItemAttr))(row);
}

wxStaticText* FrameProbe::IdentityLine() const {
    return dynamic_cast<wxStaticText*>(m_frame->m_panel->FindWindowByName("identityLine", m_frame->m_panel));
}

wxJSONValue FrameProbe::Record(int row) const {
    const registry::Gateways& gateways = m_frame->m_gateways;
    return row >= 0 && row < gateways.Size() ? gateways.At(row).record : wxJSONValue();
}

int FrameProbe::RowOf(const wxString& key) const {
    return m_frame->m_gateways.Find(key.utf8_string());
}

std::vector<std::string> FrameProbe::RowTexts(int row) const {
    std::vector<std::string> texts;
    for (int col = 0; col < registry::LIST_COLUMN_COUNT; ++col) texts.push_back(List()->GetItemText(row, col).utf8_string());
    return texts;
}

EventCounter::EventCounter(wxWindow* window, wxEventType type) : m_window(window), m_type(type) {
    m_window->Bind(m_type, &EventCounter::OnEvent, this);
}

EventCounter::~EventCounter() {
    // The weak reference is null if the window was destroyed before the counter, and then there is
    // nothing to unbind.
    if (m_window) m_window->Unbind(m_type, &EventCounter::OnEvent, this);
}

void EventCounter::OnEvent(wxEvent& event) {
    ++m_count;
    event.Skip();
}

std::vector<std::string> LogRecorder::Texts() const {
    std::vector<std::string> texts;
    for (const Line& line : lines) texts.push_back(line.text.utf8_string());
    return texts;
}

void LogRecorder::DoLogRecord(wxLogLevel, const wxString& msg, const wxLogRecordInfo& info) {
    lines.push_back({msg, wxString::FromUTF8(info.func ? info.func : "")});
}

UdpPeer::UdpPeer(int bindPort, bool reuseAddress, const char* bindHost)
    : m_fd(socket(AF_INET, SOCK_DGRAM, 0)) {
    const int on = 1;
    if (reuseAddress) setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(bindPort));
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bindHost) inet_pton(AF_INET, bindHost, &local.sin_addr);
    m_bound = bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
}

UdpPeer::~UdpPeer() {
    close(m_fd);
}

void UdpPeer::SendTo(const std::string& bytes, const char* host, int port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, host, &to.sin_addr);
    sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

std::optional<std::string> UdpPeer::Poll() {
    // The buffer is larger than the biggest UDP payload, so no datagram is cut short. An empty
    // datagram gives an empty string, which is distinct from the nullopt for nothing there.
    char buffer[65536];
    const ssize_t n = recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(n));
}

std::optional<std::string> UdpPeer::Receive(int timeoutMs) {
    std::optional<std::string> datagram;
    WaitFor([&] { return (datagram = Poll()).has_value(); }, timeoutMs);
    return datagram;
}

void WindowTest::SetUp() {
    // The recorder is active before the window opens, so that start-up messages are kept too.
    m_log = new LogRecorder;
    m_previousLog = wxLog::SetActiveTarget(m_log);
    wxLog::SetVerbose(false);
    m_frame = static_cast<TestApp*>(wxTheApp)->OpenMainWindow();
    ASSERT_NE(m_frame, nullptr);
    m_probe.emplace(m_frame);
    ASSERT_TRUE(WaitFor([this] { return m_frame->IsShownOnScreen(); }));
}

void WindowTest::TearDown() {
    if (m_frame) {
        // Destroy only schedules a frame's deletion. The weak reference turns null once it is
        // really gone, so the next test does not open its window beside the old one.
        wxWeakRef<wxFrame> alive(m_frame);
        m_frame->Destroy();
        EXPECT_TRUE(WaitFor([&] { return !alive; }));
    }
    wxLog::SetVerbose(false);
    // SetActiveTarget returns the target it replaces, here the recorder, so this both restores the
    // old log and frees the recorder.
    delete wxLog::SetActiveTarget(m_previousLog);
}

void WindowTest::Announce(const std::string& bytes, UdpPeer* from) {
    const unsigned long before = m_probe->DatagramsHandled();
    (from ? *from : m_gateway).SendTo(bytes);
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_TRUE(WaitFor([&] { return m_probe->DatagramsHandled() > before; }))
        << "the window never read the datagram";
    // A new row reaches the list at its next screen update.
    ASSERT_TRUE(WaitFor([&] { return m_probe->List()->GetItemCount() == m_probe->RowCount(); }))
        << "the list never showed the new row";
}

void WindowTest::SelectRow(int row) {
    // A new row reaches the list at its next screen update.
    ASSERT_TRUE(WaitFor([&] { return m_probe->List()->GetItemCount() > row; }));
    m_probe->List()->Select(row);
    ASSERT_TRUE(WaitFor([&] { return m_probe->SelectedRow() == row; }));
}

void WindowTest::DeselectAll() {
    const long selected = m_probe->List()->GetFirstSelected();
    if (selected >= 0) m_probe->List()->Select(selected, false);
    ASSERT_TRUE(WaitFor([&] { return m_probe->SelectedRow() == -1; }));
}

std::string LabAnnouncement(const std::string& gwkey, const std::string& gwname, int interfaces) {
    std::string text = "{\"gwkey\":\"" + gwkey + "\",\"gwname\":\"" + gwname +
                       "\",\"sitekey\":\"site-7\",\"has_supervisor\":true,"
                       "\"supervisor_ip\":\"10.0.0.5\",\"epgharvester_ip\":\"10.0.0.6\","
                       "\"uptime\":3600,\"interfaces\":[";
    for (int i = 0; i < interfaces; ++i) {
        const std::string n = std::to_string(i);
        text += std::string(i ? "," : "") + "{\"name\":\"eth" + n + "\",\"dhcp\":false,\"ipv4\":\"192.168.1" +
                n + ".2\",\"netmask\":\"255.255.255.0\",\"gateway\":\"192.168.1" + n +
                ".1\",\"streamingif\":" + (i == 0 ? "true" : "false") + "}";
    }
    return text + "]}";
}

std::string RunForOutput(const std::vector<std::string>& argv, int* exitStatus) {
    int fd = -1;
    const pid_t pid = StartChild(argv, &fd);
    // The exit status is left untouched when the child does not start, so the caller has to preset
    // it, as CliPayload does with -1.
    if (pid < 0) return std::string();
    // The output is read to its end before waitpid: a child that filled the pipe would otherwise
    // block while this side waited for it to exit.
    std::string output;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) output.append(buffer, n);
    close(fd);
    int status = 0;
    waitpid(pid, &status, 0);
    *exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

int EditId(const FieldEdit& edit) {
    const int k = panel::IfFieldIndex(edit.field);
    if (k < 0 || !panel::IfFieldEditable(k)) {
        ADD_FAILURE() << "'" << edit.field << "' is no editable field ("
                      << panel::EditableIfFieldKeys() << ")";
        return wxID_NONE;
    }
    return panel::FieldId(edit.interfaceIndex, k);
}

std::string CliPayload(const std::string& announcement, const std::vector<FieldEdit>& edits) {
    const wxString path = wxFileName::CreateTempFileName("tarnwick-announcement");
    // The unnamed stream is closed at the end of this statement, so the whole text is in the file
    // before the child reads it.
    std::ofstream(path.utf8_string(), std::ios::binary) << announcement;
    std::vector<std::string> argv{TARNWICK_CLI, "command", path.utf8_string()};
    for (const FieldEdit& e : edits)
        argv.push_back(std::to_string(e.interfaceIndex) + "." + e.field + "=" + e.value);
    int status = -1;
    const std::string payload = RunForOutput(argv, &status);
    wxRemoveFile(path);
    EXPECT_EQ(status, 0) << "tarnwick-cli command failed";
    return payload;
}

std::string FrameProbe::StatusMessage() const {
    return m_frame->GetStatusBar()->GetStatusText(1).utf8_string();
}

void FrameProbe::ShortenStatusWaits(int confirmMs, int quietMs) {
    m_frame->m_confirmMs = confirmMs;
    m_frame->m_quietMs = quietMs;
    // Changing the field does not affect a timer that is already running, so it is started again.
    m_frame->m_quietTimer.StartOnce(quietMs);
}
