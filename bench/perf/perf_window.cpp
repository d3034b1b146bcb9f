// The real main window under load: how many announcements per second it handles with
// nothing lost, its CPU time per announcement, and its resident memory per row.
// Runs under Xvfb in a private network namespace (bench/run.sh sees to that).
//
//   perf_window ingest    rising rates for 10, 1,000 and 10,000 gateways
//   perf_window quick     the same for 1,000 gateways only
//   perf_window memory    resident size with 10,000 and 100,000 gateways
//   perf_window bare      a plain frame of the same size (the start-up reference)
#include "perf_common.h"

#include "app/myframe.h"

#include <wx/app.h>
#include <wx/log.h>

#include <pthread.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <future>
#include <string>
#include <thread>

/// The bench's look inside the main window (MyFrame befriends a FrameProbe).
class FrameProbe {
public:
    static int ListenFd(MyFrame* f) { return static_cast<int>(f->m_listenSocket->GetSocket()); }
    static wxListView* List(MyFrame* f) { return f->m_listCtrl; }
    static wxPanel* Panel(MyFrame* f) { return f->m_panel; }
    static int RowCount(MyFrame* f) { return f->m_rowCount; }
};

namespace {

constexpr int PORT = 8015;
constexpr int REFERENCE_PORT = 18015;
// The system's default receive buffer, as a request (the system doubles what is asked for).
constexpr int DEFAULT_BUFFER_REQUEST = 212992 / 2;
const double ingestRates[] = {1e3, 2e3, 5e3, 10e3, 20e3, 30e3, 40e3, 50e3, 60e3, 70e3, 80e3,
                              90e3, 100e3, 120e3, 140e3, 170e3, 200e3};
const int gatewayCounts[] = {10, 1000, 10000};

// Counts the window's "Got %d bytes" lines: one per datagram handled.
class GotCounter : public wxLog {
public:
    std::atomic<long> got{0};

protected:
    void DoLogRecord(wxLogLevel, const wxString& msg, const wxLogRecordInfo&) override {
        if (msg.StartsWith("Got ")) ++got;
    }
};

struct Step {
    bool lossless = false;
    double cpuPerAnnouncement = 0;
    double paintsPerSecond = 0;       ///< of the list's own windows (rows and header)
    double otherPaintsPerSecond = 0;  ///< of the frame's other windows (panel, status bar)
};

class Bench {
public:
    Bench(MyFrame* frame, GotCounter* counter, clockid_t guiClock)
        : m_frame(frame), m_counter(counter), m_guiClock(guiClock) {}

    /// The rising rates; quick: for 1,000 gateways only.
    void Ingest(bool quick);
    void Memory();

private:
    // Runs f on the GUI thread and waits for its result.
    template <typename F>
    auto OnGui(F f) {
        std::packaged_task<decltype(f())()> task(f);
        auto result = task.get_future();
        wxTheApp->CallAfter([&task] { task(); });
        return result.get();
    }
    double GuiCpu() const;
    // Sends and waits until the window has handled everything or stays idle for 300 ms;
    // lossless only when it has also kept up, finishing within 50 ms of the last send.
    Step Send(const std::vector<std::string>& datagrams, long count, double rate);
    void Prefill(const std::vector<std::string>& datagrams);
    int SetBuffer(int request);
    void Sweep(int gateways, const std::string& label);

    void CountListPaints();

    MyFrame* m_frame;
    GotCounter* m_counter;
    std::atomic<long> m_paints{0};
    std::atomic<long> m_otherPaints{0};
    clockid_t m_guiClock;
    int m_sender = perf::OpenSender();
    double m_limit = 0;
    bool m_quick = false;
};

double Bench::GuiCpu() const {
    timespec ts{};
    clock_gettime(m_guiClock, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

Step Bench::Send(const std::vector<std::string>& datagrams, long count, double rate) {
    const long before = m_counter->got;
    const long paintsBefore = m_paints, otherBefore = m_otherPaints;
    const double cpuBefore = GuiCpu();
    const double start = perf::Now();
    perf::SendPaced(m_sender, PORT, datagrams, count, rate);
    const double sentAt = perf::Now();
    long seen = m_counter->got;
    double quietSince = sentAt;
    while (seen - before < count && perf::Now() - quietSince < 0.3) {
        usleep(500);
        const long now = m_counter->got;
        if (now != seen) quietSince = perf::Now();
        seen = now;
    }
    Step step;
    step.lossless = seen - before == count && perf::Now() - sentAt < 0.05;
    step.cpuPerAnnouncement = (GuiCpu() - cpuBefore) / std::max(1L, seen - before);
    step.paintsPerSecond = (m_paints - paintsBefore) / (perf::Now() - start);
    step.otherPaintsPerSecond = (m_otherPaints - otherBefore) / (perf::Now() - start);
    return step;
}

void Bench::Prefill(const std::vector<std::string>& datagrams) {
    for (std::size_t done = 0; done < datagrams.size(); done += 2000) {
        const std::vector<std::string> part(datagrams.begin() + done,
                                            datagrams.begin() + std::min(done + 2000, datagrams.size()));
        Send(part, static_cast<long>(part.size()), 20000);
    }
}

int Bench::SetBuffer(int request) {
    const int fd = FrameProbe::ListenFd(m_frame);
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &request, sizeof request);
    return perf::ReceiveBufferOf(fd);
}

void Bench::Sweep(int gateways, const std::string& label) {
    const std::vector<std::string> datagrams = perf::Announcements(gateways, gateways < 1000 ? 100 : 4);
    double best = 0, bestCpu = 0, bestPaints = 0, bestOther = 0;
    for (double rate : ingestRates) {
        const long count = std::max(5000L, static_cast<long>(rate * 0.5));
        Step step = Send(datagrams, count, rate);
        if (!step.lossless) step = Send(datagrams, count, rate);  // once more: a stray stall
        if (!step.lossless) break;
        best = rate;
        bestCpu = step.cpuPerAnnouncement;
        bestPaints = step.paintsPerSecond;
        bestOther = step.otherPaintsPerSecond;
    }
    const std::string name = label + ", " + std::to_string(gateways) + " gateways";
    perf::Report(name + ": lossless rate", best, "/s", "intake limit /s", m_limit);
    perf::Report(name + ": CPU per announcement", bestCpu * 1e6, "us", "intake limit us/datagram",
                 1e6 / m_limit);
    perf::Figure(name + ": list paints per second at that rate", bestPaints, "/s");
    perf::Figure(name + ": other windows' paints per second", bestOther, "/s");
}

void Bench::CountListPaints() {
    OnGui([this] {
        const auto count = [](wxWindow* window, std::atomic<long>* paints) {
            window->Bind(wxEVT_PAINT, [paints](wxPaintEvent& event) {
                ++*paints;
                event.Skip();
            });
        };
        for (wxWindow* child : FrameProbe::List(m_frame)->GetChildren()) count(child, &m_paints);
        for (wxWindow* child : m_frame->GetChildren())
            if (child != FrameProbe::List(m_frame)) count(child, &m_otherPaints);
        return 0;
    });
}

void Bench::Ingest(bool quick) {
    m_quick = quick;
    CountListPaints();
    m_limit = perf::IntakeLimit(perf::Announcements(1000), REFERENCE_PORT);
    perf::Report("intake limit: plain recvfrom loop", m_limit, "/s", "expected", 230000);
    for (const auto& [request, label] : {std::pair{DEFAULT_BUFFER_REQUEST, "default buffer"},
                                         std::pair{perf::LARGE_BUFFER, "4 MiB buffer"}}) {
        const int obtained = SetBuffer(request);
        std::printf("-- %s: receive buffer obtained %d bytes\n", label, obtained);
        for (int gateways : gatewayCounts) {
            if (m_quick && gateways != 1000) continue;
            Prefill(perf::Announcements(gateways));
            Sweep(gateways, std::string(label));
        }
        // With the first gateway's row selected: its announcements rebuild the panel.
        const bool built = OnGui([this] {
            FrameProbe::List(m_frame)->Select(0);
            return !FrameProbe::Panel(m_frame)->GetChildren().empty();
        });
        for (int gateways : gatewayCounts)
            if (!m_quick || gateways == 1000) Sweep(gateways, std::string(label) + ", row selected");
        std::printf("-- panel built on selection: %s\n", built ? "yes" : "NO");
        OnGui([this] { FrameProbe::List(m_frame)->Select(0, false); return 0; });
    }
}

void Bench::Memory() {
    SetBuffer(perf::LARGE_BUFFER);
    usleep(300000);
    // The datagrams are made before the base is taken: they are the sender's, not the window's.
    const std::vector<std::string> all = perf::Announcements(100000);
    const long base = perf::RssKiB();
    for (int rows : {10000, 100000}) {
        Prefill(std::vector<std::string>(all.begin() + OnGui([this] { return FrameProbe::RowCount(m_frame); }),
                                         all.begin() + rows));
        usleep(300000);
        const int have = OnGui([this] { return FrameProbe::RowCount(m_frame); });
        const double perRow = static_cast<double>(perf::RssKiB() - base) / have;
        perf::Report("window: resident KiB per row, " + std::to_string(have) + " rows", perRow,
                     "KiB", "budget KiB", 4.0);
    }
    perf::Figure("window: resident size before any row", base, "KiB");
}

class BenchApp : public wxApp {
public:
    bool OnInit() override {
        const wxString mode = argc > 1 ? argv[1] : wxString("ingest");
        if (mode == "bare") {
            wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "Tarnwick Toolkit v1.0");
            frame->SetInitialSize(wxSize(700, 540));
            frame->Show(true);
            return true;
        }
        MyFrame* frame = new MyFrame("Tarnwick Toolkit v1.0");
        frame->SetInitialSize(wxSize(700, 540));
        frame->Show(true);
        GotCounter* counter = new GotCounter;
        wxLog::SetActiveTarget(counter);
        wxLog::SetVerbose(true);
        clockid_t guiClock;
        pthread_getcpuclockid(pthread_self(), &guiClock);
        m_worker = std::thread([=] {
            Bench bench(frame, counter, guiClock);
            if (mode == "memory") bench.Memory();
            else bench.Ingest(mode == "quick");
            CallAfter([frame] { frame->Close(true); });
        });
        return true;
    }
    int OnExit() override {
        if (m_worker.joinable()) m_worker.join();
        return wxApp::OnExit();
    }

private:
    std::thread m_worker;
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(BenchApp);

int main(int argc, char** argv) {
    wxSetAssertHandler(NULL);
    wxLog::SetLogLevel(wxLOG_Info);
    return wxEntry(argc, argv);
}
