// The real main window under load, each figure beside references taken in the same run: a
// plain recvfrom loop, and the toolkit's own socket-event path with a handler that only reads
// (socket_reference.h), alone and with the "Got %d bytes" verbose line. Every announcement
// sent raises its gateway's uptime, so each one changes a text that the list shows. The window
// runs as a user runs it, without --verbose, except in the stage that measures that switch.
// Runs under Xvfb in a private network namespace (bench/run.sh sees to that).
//
//   perf_window ingest [PICTURES]  references; 1,000 and 10,000 gateways, no row and a row
//                                  selected; 1,000 with --verbose; window CPU on a quiet
//                                  network; pictures of the window after each stage go to
//                                  PICTURES (default pictures/)
//   perf_window compare [PICTURES] the socket-event reference, 1,000 and 10,000 gateways and
//                                  the quiet network, no row selected: to compare builds
//   perf_window quick              1,000 gateways only, no row selected, no references
//   perf_window quiet              window CPU with 1,000 gateways announcing once a second
//   perf_window soak [SECONDS [PICTURES]]  1,000 gateways at 5,000 announcements/s (600 s)
//   perf_window memory             resident size with 10,000 and 100,000 gateways
//   perf_window bare               a frame of the same size with a text line and a list (a
//                                  start-up reference)
//   perf_window kinds              a frame of the same size with the main window's widget kinds
//                                  (the start-up reference of the goal)
//
// TARNWICK_BENCH_IDLE_ALL=1 leaves the toolkit's default idle and update-UI modes, to see
// what sending them only on request gives.
#include "perf_common.h"
#include "socket_reference.h"
#include "window_pictures.h"

#include "app/app.h"
#include "app/myframe.h"
#include "registry/gateway_marks.h"

#include <wx/app.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/button.h>
#include <wx/scrolwin.h>
#include <wx/splitter.h>
#include <wx/stattext.h>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

/// The bench's look inside the main window (MyFrame befriends a FrameProbe).
class FrameProbe {
public:
    static int ListenFd(MyFrame* f) { return static_cast<int>(f->m_listenSocket->GetSocket()); }
    static wxListView* List(MyFrame* f) { return f->m_listCtrl; }
    static wxPanel* Panel(MyFrame* f) { return f->m_panel; }
    static int RowCount(MyFrame* f) { return f->m_gateways.Size(); }
    /// The once-a-second ageing of the rows and of the identity line ("heard … (N s ago)").
    static wxTimer& AgeTimer(MyFrame* f) { return f->m_marks->m_ageTimer; }
    static unsigned long DatagramsHandled(MyFrame* f) { return f->m_datagramsHandled; }
};

namespace {

constexpr int PORT = 8015;
constexpr int PLAIN_PORT = 18015;
constexpr int REFERENCE_PORT = 18016;
constexpr int REPEATS = 3;
constexpr long BURST = 5000;
constexpr int GATEWAYS = 10000;
// The ladder of rates: 1,000/s and up in steps of 1.25x.
constexpr double LADDER_BASE = 1000, LADDER_FACTOR = 1.25;
constexpr int LADDER_TOP = 26;

double LadderRate(int step) { return LADDER_BASE * std::pow(LADDER_FACTOR, step); }

// Counts the main window's datagrams as a user runs it, without --verbose: each socket event
// of the window is handled from here, and the datagrams it handled (one socket event may
// handle many) are counted as it ends.
class DispatchCounter : public wxEventFilter {
public:
    std::atomic<Intake*> intake{nullptr};
    MyFrame* frame = nullptr;  // set and read on the GUI thread

    int FilterEvent(wxEvent& event) override {
        // The window reads its socket on its socket events and, while datagrams keep
        // coming, on its intake timer.
        const bool ours = (event.GetEventType() == wxEVT_SOCKET && event.GetId() == UDP_SOCKET_ID) ||
                            (event.GetEventType() == wxEVT_TIMER && event.GetId() == INTAKE_TIMER_ID);
        if (m_inside || !frame || !ours) return Event_Skip;
        Intake* i = intake;
        if (!i) return Event_Skip;
        const unsigned long before = FrameProbe::DatagramsHandled(frame);
        const double startedAt = perf::Now();
        m_inside = true;
        frame->GetEventHandler()->ProcessEvent(event);
        m_inside = false;
        const long n = static_cast<long>(FrameProbe::DatagramsHandled(frame) - before);
        if (n > 0) i->Hit(n, startedAt);
        return Event_Processed;
    }

private:
    bool m_inside = false;
};

// Counts the "Got %d bytes" lines, one per datagram handled, with --verbose.
class GotCounter : public wxLog {
public:
    std::atomic<Intake*> intake{nullptr};

protected:
    void DoLogRecord(wxLogLevel, const wxString& msg, const wxLogRecordInfo&) override {
        if (!msg.StartsWith("Got ")) return;
        if (Intake* i = intake) i->Hit();
    }
};

/// Where the datagrams go, and how many gateways take turns in them.
struct Target {
    int port;
    Intake* intake;
    int gateways;
};

struct Step {
    bool lossless = false;
    double cpuPerAnnouncement = 0;
    double paintsPerSecond = 0;       ///< of the list's own windows (rows and header)
    double otherPaintsPerSecond = 0;  ///< of the frame's other windows (panel, status bar)
};

struct Climb {
    int step = -1;  ///< highest lossless step of the ladder, -1 for none
    Step at;
};

/// Figures of one target: rates are medians over the repeats.
struct Figures {
    std::vector<double> lossless, saturation;
    double Lossless() const { return perf::Median(lossless); }
    double Saturation() const { return perf::Median(saturation); }
};

class Bench {
public:
    Bench(GotCounter* counter, DispatchCounter* dispatch, clockid_t guiClock, std::string pictures)
        : m_counter(counter), m_dispatch(dispatch), m_guiClock(guiClock), m_pictures(std::move(pictures)) {}

    enum class Scope { All, Compare, Quick };
    void Ingest(Scope scope);
    void Quiet();
    void Soak(double seconds);
    void Memory();

private:
    template <typename F>
    auto OnGui(F f) {
        std::packaged_task<decltype(f())()> task(f);
        auto result = task.get_future();
        wxTheApp->CallAfter([&task] { task(); });
        return result.get();
    }
    double GuiCpu() const;
    void PinSender();
    // Waits until `count` datagrams after `before` are handled or none has been for 300 ms;
    // returns how many were.
    long Drain(const Intake& intake, long before, long count);
    // Sends `count` announcements at `rate`; lossless when all were handled and the last
    // within 50 ms of the last send, so that the buffer hides no backlog.
    Step Send(const Target& target, long count, double rate);
    Climb ClimbFrom(const Target& target, int start);
    // A burst of BURST datagrams at once: datagrams handled per second on the GUI thread.
    double Burst(const Target& target, long* lost);
    Figures Measure(const std::string& name, const Target& target);
    void ReportWindow(const std::string& name, const Figures& window);
    void References(bool logged);
    // GUI-thread CPU, in % of a core, with `gateways` gateways announcing once a second each.
    // Beside it, how long after it was sent each datagram was handled (ms) into *latencies.
    std::vector<double> QuietShares(int port, Intake* intake, int gateways, std::vector<double>* latencies);
    void ReportLatency(const std::string& name, std::vector<double> latencies);
    // The GUI thread's own account of the quiet stretches so far: user and system time, and
    // how often it went to sleep and was woken.
    void ReportQuietSplit(const std::string& name);
    void OpenMainWindow();
    void Prefill(int first, int last);
    // From a new gateway's first announcement, on a quiet network, to the list drawing it.
    void NewRows(int count);
    void Picture(const std::string& label);
    void CountPaints();
    // What the panel shows as the supervisor address.
    std::string PanelSupervisor();

    // Counts datagrams by the verbose line: the window as run with --verbose.
    void Verbose(bool on);

    GotCounter* m_counter;
    DispatchCounter* m_dispatch;
    clockid_t m_guiClock;
    std::string m_pictures;
    MyFrame* m_frame = nullptr;
    Intake m_window;
    perf::Feed m_feed{GATEWAYS};
    std::atomic<long> m_paints{0};
    std::atomic<long> m_otherPaints{0};
    std::atomic<double> m_listPaintAt{0};  // when the list last drew itself, and how many rows
    std::atomic<int> m_listPaintRows{0};
    int m_sender = perf::OpenSender();
    double m_limit = 0;
    Figures m_socketRef, m_loggedRef;
    std::vector<double> m_quietRef, m_quietPaints, m_quietOtherPaints;
    struct Split {
        double user = 0, system = 0, seconds = 0;
        long wakeUps = 0, preempted = 0;
    } m_quietSplit;
    // The GUI thread's times and context switches (called on it).
    static Split GuiThreadUsage();
};

Bench::Split Bench::GuiThreadUsage() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return {seconds(usage.ru_utime), seconds(usage.ru_stime), 0, usage.ru_nvcsw, usage.ru_nivcsw};
}

double Bench::GuiCpu() const {
    timespec ts{};
    clock_gettime(m_guiClock, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

void Bench::PinSender() {
    const std::vector<int> cpus = perf::AllowedCpus();
    if (cpus.size() >= 2) perf::PinThread(cpus.back());
}

long Bench::Drain(const Intake& intake, long before, long count) {
    long seen = intake.handled;
    double quietSince = perf::Now();
    while (seen - before < count && perf::Now() - quietSince < 0.3) {
        usleep(500);
        const long now = intake.handled;
        if (now != seen) quietSince = perf::Now();
        seen = now;
    }
    return seen - before;
}

Step Bench::Send(const Target& target, long count, double rate) {
    const std::vector<std::string> datagrams = m_feed.Next(count, target.gateways);
    const long before = target.intake->handled;
    const long paintsBefore = m_paints, otherBefore = m_otherPaints;
    const double cpuBefore = GuiCpu();
    const double start = perf::Now();
    perf::SendPaced(m_sender, target.port, datagrams, count, rate);
    const double sentAt = perf::Now();
    const long handled = Drain(*target.intake, before, count);
    const double lastAt = target.intake->lastAt;
    Step step;
    step.lossless = handled == count && lastAt - sentAt < 0.05;
    step.cpuPerAnnouncement = (GuiCpu() - cpuBefore) / std::max(1L, handled);
    const double seconds = perf::Now() - start;
    step.paintsPerSecond = (m_paints - paintsBefore) / seconds;
    step.otherPaintsPerSecond = (m_otherPaints - otherBefore) / seconds;
    return step;
}

Climb Bench::ClimbFrom(const Target& target, int start) {
    const auto passes = [&](int k, Step* step) {
        const long count = std::max(3000L, static_cast<long>(LadderRate(k) * 0.5));
        *step = Send(target, count, LadderRate(k));
        if (!step->lossless) *step = Send(target, count, LadderRate(k));  // once more: a stray stall
        return step->lossless;
    };
    Climb climb;
    Step step;
    int k = start;
    while (k > 0 && !passes(k, &step)) --k;  // started too high: down until one passes
    if (k == 0 && !passes(0, &step)) return climb;
    climb = {k, step};
    while (++k <= LADDER_TOP && passes(k, &step)) climb = {k, step};
    return climb;
}

double Bench::Burst(const Target& target, long* lost) {
    const std::vector<std::string> datagrams = m_feed.Next(BURST, target.gateways);
    usleep(200000);
    target.intake->Mark();
    const long before = target.intake->handled;
    perf::SendPaced(m_sender, target.port, datagrams, BURST, 0);
    const long handled = Drain(*target.intake, before, BURST);
    *lost += BURST - handled;
    return handled > 1 ? (handled - 1) / (target.intake->lastAt - target.intake->firstAt) : 0;
}

Figures Bench::Measure(const std::string& name, const Target& target) {
    Figures figures;
    std::vector<double> cpu, paints, otherPaints;
    int start = 0;
    long lost = 0;
    for (int r = 0; r < REPEATS; ++r) {
        figures.saturation.push_back(Burst(target, &lost));
        const Climb climb = ClimbFrom(target, start);
        // Later repeats start a few steps below the first result, and fall back from there.
        if (r == 0) start = std::max(0, climb.step - 4);
        figures.lossless.push_back(climb.step < 0 ? 0 : LadderRate(climb.step));
        cpu.push_back(climb.at.cpuPerAnnouncement * 1e6);
        paints.push_back(climb.at.paintsPerSecond);
        otherPaints.push_back(climb.at.otherPaintsPerSecond);
    }
    const auto line = [](const std::string& label, const std::vector<double>& values) {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        std::printf("%-46s min %.0f, median %.0f, max %.0f\n", label.c_str(), v.front(),
                    perf::Median(v), v.back());
    };
    line(name + ": lossless rate /s", figures.lossless);
    line(name + ": saturation /s (burst of 5,000)", figures.saturation);
    if (lost) std::printf("%-46s %ld of %ld\n", (name + ": LOST in the bursts").c_str(), lost, REPEATS * BURST);
    line(name + ": GUI CPU us per announcement at best", cpu);
    if (target.intake == &m_window) {
        line(name + ": list paints /s at best", paints);
        line(name + ": other windows' paints /s at best", otherPaints);
    }
    std::fflush(stdout);
    return figures;
}

void Bench::ReportWindow(const std::string& name, const Figures& window) {
    perf::ReportRange(name + ": lossless", window.lossless, "/s", "socket-event reference, lossless",
                      m_socketRef.Lossless());
    perf::ReportRange(name + ": lossless", window.lossless, "/s",
                      "socket-event reference, saturation", m_socketRef.Saturation());
    perf::ReportRange(name + ": saturation", window.saturation, "/s",
                      "socket-event reference, saturation", m_socketRef.Saturation());
}

void Bench::References(bool withLogged) {
    for (const bool logged : {false, true}) {
        if (logged && !withLogged) continue;
        Intake intake;
        m_counter->intake = logged ? &intake : nullptr;
        OnGui([logged] { wxLog::SetVerbose(logged); return 0; });
        const int port = REFERENCE_PORT + logged;
        ReferenceFrame* frame = OnGui([&] { return new ReferenceFrame(port, logged, &intake); });
        usleep(300000);
        const std::string name = logged ? "socket-event reference, logged" : "socket-event reference";
        const Figures figures = Measure(name, {port, &intake, 1000});
        (logged ? m_loggedRef : m_socketRef) = figures;
        perf::ReportRange(name + ": lossless", figures.lossless, "/s", "plain recvfrom loop", m_limit);
        perf::ReportRange(name + ": saturation", figures.saturation, "/s", "plain recvfrom loop", m_limit);
        if (!logged) {
            std::vector<double> latencies;
            m_quietRef = QuietShares(port, &intake, 1000, &latencies);
            perf::ReportRange(name + ": CPU, 1,000 datagrams/s", m_quietRef, "% of a core", "goal of the window", 15);
            ReportLatency(name + ", 1,000 datagrams/s", latencies);
            ReportQuietSplit(name + ", 1,000 datagrams/s");
        }
        OnGui([frame] { return frame->Destroy(); });
        OnGui([] { wxLog::SetVerbose(false); return 0; });
        m_counter->intake = nullptr;
        usleep(300000);
    }
}

void Bench::Verbose(bool on) {
    OnGui([on] { wxLog::SetVerbose(on); return 0; });
    m_dispatch->intake = on ? nullptr : &m_window;
    m_counter->intake = on ? &m_window : nullptr;
}

void Bench::OpenMainWindow() {
    const bool onRequest = !std::getenv("TARNWICK_BENCH_IDLE_ALL");
    std::printf("-- idle and update-UI events: %s\n", onRequest ? "on request only" : "to every window");
    m_frame = OnGui([onRequest] {
        // Opened as at start-up, by the program's own application code.
        // with no arguments: the program's command line parser knows none of the bench's.
        MyApp* app = static_cast<MyApp*>(wxTheApp);
        static char name[] = "perf_window";
        static char* alone[] = {name, nullptr};
        app->argc = 1;
        app->argv.Init(1, alone);
        if (!app->MyApp::OnInit()) return static_cast<MyFrame*>(nullptr);
        if (!onRequest) {
            wxIdleEvent::SetMode(wxIDLE_PROCESS_ALL);
            wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_ALL);
        }
        return dynamic_cast<MyFrame*>(wxTopLevelWindows.GetLast()->GetData());
    });
    if (!m_frame) {
        std::printf("-- the main window did not open\n");
        std::exit(1);
    }
    OnGui([this] { m_dispatch->frame = m_frame; return 0; });
    m_dispatch->intake = &m_window;
    std::printf("-- receive buffer of the window's socket: %d bytes\n",
                perf::ReceiveBufferOf(FrameProbe::ListenFd(m_frame)));
    CountPaints();
    usleep(500000);
}

void Bench::CountPaints() {
    OnGui([this] {
        const auto count = [](wxWindow* window, std::atomic<long>* paints) {
            window->Bind(wxEVT_PAINT, [paints](wxPaintEvent& event) {
                ++*paints;
                event.Skip();
            });
        };
        wxListView* list = FrameProbe::List(m_frame);
        for (wxWindow* child : list->GetChildren()) {
            count(child, &m_paints);
            child->Bind(wxEVT_PAINT, [this, list](wxPaintEvent& event) {
                m_listPaintAt = perf::Now();
                m_listPaintRows = list->GetItemCount();
                event.Skip();
            });
        }
        for (wxWindow* child : m_frame->GetChildren())
            if (child != FrameProbe::List(m_frame)) count(child, &m_otherPaints);
        return 0;
    });
}

void Bench::NewRows(int count) {
    std::vector<double> ms;
    for (int g = 0; g < count; ++g) {
        usleep(250000);
        const std::vector<std::string> one = m_feed.Range(g, g + 1);
        const double sent = perf::Now();
        perf::SendPaced(m_sender, PORT, one, 1, 0);
        while (m_listPaintRows < g + 1 && perf::Now() - sent < 2) usleep(200);
        ms.push_back((m_listPaintAt - sent) * 1e3);
    }
    perf::ReportRange("window: a new row drawn after its announcement", ms, "ms", "README: at most", 33);
}

void Bench::Prefill(int first, int last) {
    for (int done = first; done < last; done += 2000) {
        const std::vector<std::string> part = m_feed.Range(done, std::min(done + 2000, last));
        const long before = m_window.handled;
        perf::SendPaced(m_sender, PORT, part, static_cast<long>(part.size()), 20000);
        Drain(m_window, before, static_cast<long>(part.size()));
    }
    const int rows = OnGui([this] { return FrameProbe::RowCount(m_frame); });
    if (rows != last) std::printf("-- PREFILL: %d rows instead of %d\n", rows, last);
}

void Bench::Picture(const std::string& label) {
    // The ageing rewrites "N s ago" each second: held, both pictures show the same texts, and
    // a difference between them is a fault of the painting.
    const int ageMs = OnGui([this] {
        wxTimer& ageing = FrameProbe::AgeTimer(m_frame);
        const int interval = ageing.GetInterval();
        ageing.Stop();
        return interval;
    });
    usleep(600000);  // whatever the frame clock still has to paint
    const pictures::Area area = OnGui([this] {
        const wxRect r = m_frame->GetScreenRect();
        return pictures::Area{r.x, r.y, r.width, r.height};
    });
    const std::string shown = m_pictures + "/" + label + "-shown";
    const std::string repainted = m_pictures + "/" + label + "-repainted";
    const bool taken = pictures::Take(area, shown);
    const std::string top = OnGui([this] {
        wxListView* list = FrameProbe::List(m_frame);
        const long row = list->GetTopItem();
        m_frame->Refresh();
        m_frame->Update();
        return wxString::Format("row %ld of %d: %s | %s | %s", row, list->GetItemCount(),
                                list->GetItemText(row, 0), list->GetItemText(row, 1),
                                list->GetItemText(row, 2)).utf8_string();
    });
    usleep(600000);
    const long differ = taken && pictures::Take(area, repainted) ? pictures::Differences(shown, repainted) : -1;
    OnGui([this, ageMs] { return FrameProbe::AgeTimer(m_frame).Start(ageMs); });
    std::printf("-- the list's top row after %s: %s\n", label.c_str(), top.c_str());
    if (differ == 0) std::printf("-- picture after %s: the same as a full repaint\n", label.c_str());
    else if (differ < 0) std::printf("-- picture after %s: NOT TAKEN (xwd, netpbm)\n", label.c_str());
    else std::printf("-- picture after %s: DIFFERS from a full repaint in %ld pixels\n", label.c_str(), differ);
    std::fflush(stdout);
}

void Bench::Ingest(Scope scope) {
    const bool quick = scope == Scope::Quick;
    if (!quick) {
        m_limit = perf::IntakeLimit(perf::Announcements(1000), PLAIN_PORT);
        perf::Report("intake limit: plain recvfrom loop", m_limit, "/s", "expected", 230000);
    }
    PinSender();
    if (!quick) References(scope == Scope::All);
    OpenMainWindow();
    NewRows(20);
    Prefill(0, 1000);
    Picture("prefill-1000");
    ReportWindow("window, 1,000 gateways", Measure("window, 1,000 gateways", {PORT, &m_window, 1000}));
    Picture("1000-gateways");
    if (quick) return;
    if (scope == Scope::All) {
        // The same with every datagram logged, beside the reference that logs the same line.
        const std::string name = "window, 1,000 gateways, --verbose";
        Verbose(true);
        const Figures verbose = Measure(name, {PORT, &m_window, 1000});
        Verbose(false);
        perf::ReportRange(name + ": lossless", verbose.lossless, "/s", "logged reference, lossless",
                          m_loggedRef.Lossless());
        perf::ReportRange(name + ": saturation", verbose.saturation, "/s",
                          "logged reference, saturation", m_loggedRef.Saturation());
    }
    Prefill(1000, 10000);
    ReportWindow("window, 10,000 gateways", Measure("window, 10,000 gateways", {PORT, &m_window, 10000}));
    Picture("10000-gateways");
    Quiet();
    if (scope != Scope::All) return;

    // With the first gateway's row selected, each of whose announcements changes what the
    // panel shows, so that each one rebuilds the panel.
    m_feed.ChangePanelOf(0);
    const bool built = OnGui([this] {
        FrameProbe::List(m_frame)->Select(0);
        return !FrameProbe::Panel(m_frame)->GetChildren().empty();
    });
    std::printf("-- panel built on selection: %s\n", built ? "yes" : "NO");
    for (int gateways : {1000, 10000}) {
        const std::string name = "window, " + std::string(gateways == 1000 ? "1,000" : "10,000") +
                                 " gateways, row selected";
        const std::string shownBefore = PanelSupervisor();
        ReportWindow(name, Measure(name, {PORT, &m_window, gateways}));
        const std::string shownAfter = PanelSupervisor();
        std::printf("-- panel's supervisor address before and after the stage: %s, %s (%s)\n",
                    shownBefore.c_str(), shownAfter.c_str(),
                    shownBefore != shownAfter ? "rebuilt" : "NOT REBUILT");
        Picture(std::to_string(gateways) + "-gateways-selected");
    }
    OnGui([this] { FrameProbe::List(m_frame)->Select(0, false); return 0; });
    m_feed.ChangePanelOf(-1);
}

std::string Bench::PanelSupervisor() {
    return OnGui([this] {
        // The gateway-level value fields follow the name and the supervisor flag.
        wxWindow* field = FrameProbe::Panel(m_frame)->FindWindow(FIELD_ID_BASE + 2);
        return field ? field->GetLabel().utf8_string() : std::string("(none)");
    });
}

std::vector<double> Bench::QuietShares(int port, Intake* intake, int gateways, std::vector<double>* latencies) {
    // 1,000 gateways announcing once a second each, evenly spread: the datagrams are known
    // handled when the socket's queue is empty and the GUI thread has come round once more.
    const double seconds = 10;
    std::vector<double> shares;
    for (int r = 0; r < REPEATS; ++r) {
        const long paintsBefore = m_paints, otherBefore = m_otherPaints;
        const long dropsBefore = perf::SocketQueueAndDrops(port).second;
        const long count = static_cast<long>(gateways * seconds);
        std::vector<double> sentAt;
        sentAt.reserve(count);
        OnGui([intake, count] { intake->trace.clear(); intake->trace.reserve(count); intake->tracing = true; return 0; });
        const long handledBefore = intake->handled;
        const Split usageBefore = OnGui(&Bench::GuiThreadUsage);
        const double cpuBefore = GuiCpu(), start = perf::Now();
        perf::SendPaced(m_sender, port, count, gateways, [&](long) -> const std::string& {
            sentAt.push_back(perf::Now());
            return m_feed.NextOne(gateways);
        });
        while (perf::SocketQueueAndDrops(port).first > 0) usleep(1000);
        OnGui([] { return 0; });
        const double elapsed = perf::Now() - start;
        shares.push_back((GuiCpu() - cpuBefore) / elapsed * 100);
        const Split usageAfter = OnGui(&Bench::GuiThreadUsage);
        m_quietSplit.user += usageAfter.user - usageBefore.user;
        m_quietSplit.system += usageAfter.system - usageBefore.system;
        m_quietSplit.wakeUps += usageAfter.wakeUps - usageBefore.wakeUps;
        m_quietSplit.preempted += usageAfter.preempted - usageBefore.preempted;
        m_quietSplit.seconds += elapsed;
        usleep(50000);  // the window's last read comes up to a re-read interval later
        OnGui([intake] { intake->tracing = false; return 0; });
        // Datagrams are handled in the order sent; each counts as handled when the read that
        // took it ended.
        long k = 0;
        for (const auto& [handled, at] : intake->trace)
            for (; k < handled - handledBefore && k < static_cast<long>(sentAt.size()); ++k)
                latencies->push_back((at - sentAt[k]) * 1e3);
        m_quietPaints.push_back((m_paints - paintsBefore) / elapsed);
        m_quietOtherPaints.push_back((m_otherPaints - otherBefore) / elapsed);
        const long dropped = perf::SocketQueueAndDrops(port).second - dropsBefore;
        if (dropped) std::printf("-- DROPPED at the socket on a quiet network: %ld\n", dropped);
    }
    return shares;
}

void Bench::ReportLatency(const std::string& name, std::vector<double> latencies) {
    if (latencies.empty()) {
        std::printf("%-46s NONE HANDLED\n", (name + ": handled after sent").c_str());
        return;
    }
    std::sort(latencies.begin(), latencies.end());
    const auto at = [&latencies](double q) { return latencies[static_cast<std::size_t>(q * (latencies.size() - 1))]; };
    std::printf("%-46s median %.2f, 99th %.2f, 99.9th %.2f, max %.2f ms of %zu | goal: at most 10 ms\n",
                (name + ": handled after sent").c_str(), at(0.5), at(0.99), at(0.999), latencies.back(),
                latencies.size());
    std::fflush(stdout);
}

void Bench::ReportQuietSplit(const std::string& name) {
    const Split& s = m_quietSplit;
    if (s.seconds <= 0) return;
    std::printf("%-46s user %.2f %%, system %.2f %% of a core; woken %.0f /s, preempted %.1f /s\n",
                (name + ": GUI thread").c_str(), 100 * s.user / s.seconds, 100 * s.system / s.seconds,
                s.wakeUps / s.seconds, s.preempted / s.seconds);
    m_quietSplit = Split();
}

void Bench::Quiet() {
    if (!m_frame) {
        PinSender();
        OpenMainWindow();
        Prefill(0, 1000);
    }
    m_quietPaints.clear();
    m_quietOtherPaints.clear();
    std::vector<double> latencies;
    const std::vector<double> shares = QuietShares(PORT, &m_window, 1000, &latencies);
    perf::ReportRange("window CPU, 1,000 gateways once a second", shares, "% of a core", "goal at most", 15);
    if (!m_quietRef.empty())
        perf::ReportRange("window CPU, 1,000 gateways once a second", shares, "% of a core",
                          "socket-event reference at that load", perf::Median(m_quietRef));
    ReportLatency("window, 1,000 gateways once a second", latencies);
    ReportQuietSplit("window, 1,000 gateways once a second");
    perf::ReportRange("  list paints at that load", m_quietPaints, "/s", "frame clock", 60);
    perf::ReportRange("  other windows' paints at that load", m_quietOtherPaints, "/s", "frame clock", 60);
    Picture("quiet");
}

void Bench::Soak(double seconds) {
    PinSender();
    OpenMainWindow();
    Prefill(0, 1000);
    const double rate = 5000;
    const long count = static_cast<long>(rate * seconds);
    const auto [queueBefore, dropsBefore] = perf::SocketQueueAndDrops(PORT);
    (void)queueBefore;
    long peakQueue = 0;
    const long before = m_window.handled;
    const double cpuBefore = GuiCpu(), start = perf::Now();
    perf::SendPaced(m_sender, PORT, count, rate, [&](long i) -> const std::string& {
        if (i % 1000 == 0) peakQueue = std::max(peakQueue, perf::SocketQueueAndDrops(PORT).first);
        return m_feed.NextOne(1000);
    });
    const double sentIn = perf::Now() - start;
    const long handled = Drain(m_window, before, count);
    const double cpu = GuiCpu() - cpuBefore;
    const long dropped = perf::SocketQueueAndDrops(PORT).second - dropsBefore;
    std::printf("soak: %ld announcements of 1,000 gateways at %.0f/s in %.1f s\n", count, rate, sentIn);
    std::printf("soak: handled %ld, dropped at the socket %ld (%.3f %%), most bytes queued %ld\n",
                handled, dropped, 100.0 * dropped / count, peakQueue);
    std::printf("soak: GUI-thread CPU %.1f %% of a core, %.1f us per announcement\n",
                100 * cpu / (perf::Now() - start), 1e6 * cpu / std::max(1L, handled));
    Picture("soak");
}

void Bench::Memory() {
    OpenMainWindow();
    const int fd = FrameProbe::ListenFd(m_frame);
    int request = perf::LARGE_BUFFER;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &request, sizeof request);
    usleep(300000);
    // The datagrams are made before the base is taken: they are the sender's, not the window's.
    const std::vector<std::string> all = perf::Announcements(100000);
    const long base = perf::RssKiB();
    for (int rows : {10000, 100000}) {
        const int have = OnGui([this] { return FrameProbe::RowCount(m_frame); });
        for (int done = have; done < rows; done += 2000) {
            const long before = m_window.handled;
            const int part = std::min(2000, rows - done);
            perf::SendPaced(m_sender, PORT, std::vector<std::string>(all.begin() + done, all.begin() + done + part),
                            part, 20000);
            Drain(m_window, before, part);
        }
        usleep(300000);
        const int now = OnGui([this] { return FrameProbe::RowCount(m_frame); });
        const double perRow = static_cast<double>(perf::RssKiB() - base) / now;
        perf::Report("window: resident KiB per row, " + std::to_string(now) + " rows", perRow, "KiB",
                     "budget KiB", 1.5);
    }
    perf::Figure("window: resident size before any row", base, "KiB");
}

class BenchApp : public MyApp {
public:
    bool OnInit() override {
        const wxString mode = argc > 1 ? argv[1] : wxString("ingest");
        if (mode == "kinds") {
            // The main window's widget kinds, with nothing in them: a divider between a
            // virtual list and a scrolled panel, a button, a status line of two fields.
            wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "Tarnwick Toolkit v1.0", wxDefaultPosition,
                                         wxSize(700, 540));
            frame->CreateStatusBar(2);
            frame->SetStatusText("Ready");
            wxSplitterWindow* splitter = new wxSplitterWindow(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                                              wxSP_LIVE_UPDATE | wxSP_NOBORDER | wxSP_3DSASH);
            splitter->SetMinimumPaneSize(90);
            wxListView* list = new wxListView(splitter, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                              wxLC_REPORT | wxLC_VIRTUAL | wxLC_SINGLE_SEL);
            list->AppendColumn("GW Name");
            wxPanel* area = new wxPanel(splitter);
            wxScrolledWindow* panel = new wxScrolledWindow(area, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                                           wxBORDER_SUNKEN | wxVSCROLL);
            panel->SetScrollRate(0, 10);
            wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
            column->Add(panel, wxSizerFlags(1).Expand());
            column->Add(new wxButton(area, wxID_ANY, "Reconfigure"), wxSizerFlags().Right());
            area->SetSizer(column);
            splitter->SplitHorizontally(list, area, 90);
            wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
            sizer->Add(splitter, wxSizerFlags(1).Expand().Border(wxALL, 10));
            frame->SetSizer(sizer);
            frame->Show(true);
            return true;
        }
        if (mode == "bare") {
            // The least a window with a list shows: a text line and a report list.
            wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "Tarnwick Toolkit v1.0");
            wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
            sizer->Add(new wxStaticText(frame, wxID_ANY, "Gateways"), wxSizerFlags().Border());
            wxListView* list = new wxListView(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT);
            list->AppendColumn("GW Name");
            sizer->Add(list, wxSizerFlags(1).Expand().Border());
            frame->SetSizer(sizer);
            frame->SetInitialSize(wxSize(700, 540));
            frame->Show(true);
            return true;
        }
        const std::string extra = argc > 2 ? argv[2].utf8_string() : std::string();
        const std::string soakPictures = argc > 3 ? argv[3].utf8_string() : std::string();
        SetExitOnFrameDelete(false);
        const std::vector<int> cpus = perf::AllowedCpus();
        if (cpus.size() >= 2) perf::PinThread(cpus.front());
        GotCounter* counter = new GotCounter;
        delete wxLog::SetActiveTarget(counter);
        wxLog::SetVerbose(false);
        wxEvtHandler::AddFilter(&m_dispatch);
        m_filtering = true;
        clockid_t guiClock;
        pthread_getcpuclockid(pthread_self(), &guiClock);
        m_worker = std::thread([=] {
            // Not the GUI thread's one core, which it inherited.
            const std::vector<int> all = perf::AllowedCpus();
            cpu_set_t set;
            CPU_ZERO(&set);
            for (int cpu : all) CPU_SET(cpu, &set);
            pthread_setaffinity_np(pthread_self(), sizeof set, &set);
            const std::string pictures = mode == "soak" ? soakPictures : extra;
            Bench bench(counter, &m_dispatch, guiClock, pictures.empty() ? "pictures" : pictures);
            if (mode == "memory") bench.Memory();
            else if (mode == "quiet") bench.Quiet();
            else if (mode == "soak") bench.Soak(extra.empty() ? 600 : std::atof(extra.c_str()));
            else if (mode == "compare") bench.Ingest(Bench::Scope::Compare);
            else bench.Ingest(mode == "quick" ? Bench::Scope::Quick : Bench::Scope::All);
            CallAfter([this] {
                for (wxWindow* window : wxTopLevelWindows) window->Destroy();
                ExitMainLoop();
            });
        });
        return true;
    }
    int OnExit() override {
        if (m_worker.joinable()) m_worker.join();
        if (m_filtering) wxEvtHandler::RemoveFilter(&m_dispatch);
        return wxApp::OnExit();
    }

private:
    std::thread m_worker;
    DispatchCounter m_dispatch;
    bool m_filtering = false;
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(BenchApp);

int main(int argc, char** argv) {
    return RunToolkit(argc, argv, Arguments::Caller);  // the bench's modes
}
