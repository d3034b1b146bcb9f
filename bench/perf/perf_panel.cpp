// The settings panel under the largest announcements: how long one build takes for a number
// of interface rows, and how soon F1 opens the About box while the selected gateway sends
// datagrams of 701 interfaces at 20 a second, each changing what the panel shows.
// Runs under Xvfb in a private network namespace (bench/run.sh sees to that).
//
//   perf_panel build    full builds on selection for 8 to 32 rows; updates by an announcement
//                       that changes the name for 8 to 128 rows, and for the window's own limit
//   perf_panel about    F1 to the About box under that load
//   perf_panel full N [R]  only R (15) full builds of N rows: for a profiler, which can then
//                       count the selection handler's instructions a build
#include "perf_common.h"

#include "app/app.h"
#include "app/myframe.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <gtk/gtk.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

/// The bench's look inside the main window (MyFrame befriends a FrameProbe).
class FrameProbe {
public:
    static void Announce(MyFrame* f, const std::string& text) {
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        f->jsonstuff(text, from);
    }
    static void SetRowLimit(MyFrame* f, int rows) { f->m_maxInterfaceRows = rows; }
    static wxListView* List(MyFrame* f) { return f->m_listCtrl; }
    static std::size_t PanelChildren(MyFrame* f) { return f->m_panel->GetChildren().size(); }
};

namespace {

// A gateway with n whole interfaces; `name` is shown in the panel.
std::string Gateway(int n, const std::string& name) {
    std::string text = R"({"gwkey":"big","gwname":")" + name + R"(","interfaces":[)";
    for (int i = 0; i < n; ++i)
        text += std::string(i ? "," : "") + R"({"name":"eth)" + std::to_string(i) +
                R"(","dhcp":false,"ipv4":"10.0.)" + std::to_string(i % 256) +
                R"(.2","netmask":"255.255.255.0","gateway":"10.0.0.1","streamingif":false})";
    return text + "]}";
}

// The most interfaces that one datagram of at most 1,500 bytes can announce: 701 "{}".
std::string LargestDatagram(int round) {
    std::string text = R"({"gwkey":"big","gwname":"r)" + std::to_string(round % 10) + R"(","interfaces":[)";
    while (text.size() + 5 <= 1460) text += text.back() == '[' ? "{}" : ",{}";
    return text + "]}";
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Milliseconds of one announcement that rebuilds the selected gateway's panel; *controls gets
// the number of controls that the last build made.
std::vector<double> TimeBuilds(MyFrame* frame, const std::string& (*make)(int, std::string*),
                               int repeats, std::size_t* controls = nullptr) {
    std::string text;
    FrameProbe::Announce(frame, make(0, &text));
    // A new row reaches the list at its next screen update.
    const double until = perf::Now() + 2;
    while (FrameProbe::List(frame)->GetItemCount() == 0 && perf::Now() < until) wxTheApp->Yield(true);
    FrameProbe::List(frame)->Select(0);
    std::vector<double> ms;
    for (int r = 1; r <= repeats; ++r) {
        make(r, &text);
        const double start = perf::Now();
        FrameProbe::Announce(frame, text);
        ms.push_back(1000 * (perf::Now() - start));
        wxTheApp->Yield(true);  // let it paint, as between two datagrams
    }
    if (controls) *controls = FrameProbe::PanelChildren(frame);
    FrameProbe::List(frame)->Select(0, false);
    return ms;
}

// Milliseconds from selecting the gateway, with no row selected before, to its panel built
// and laid out: every control made anew.
std::vector<double> TimeFullBuilds(MyFrame* frame, int rows, int repeats, std::size_t* controls) {
    FrameProbe::Announce(frame, Gateway(rows, "Gateway"));
    const double until = perf::Now() + 2;
    while (FrameProbe::List(frame)->GetItemCount() == 0 && perf::Now() < until) wxTheApp->Yield(true);
    std::vector<double> ms;
    for (int r = 0; r < repeats; ++r) {
        FrameProbe::List(frame)->Select(0, false);
        wxTheApp->Yield(true);
        const double start = perf::Now();
        FrameProbe::List(frame)->Select(0);
        ms.push_back(1000 * (perf::Now() - start));
        *controls = FrameProbe::PanelChildren(frame);
        wxTheApp->Yield(true);
    }
    FrameProbe::List(frame)->Select(0, false);
    return ms;
}

int g_rows = 0;
const std::string& ByRows(int round, std::string* text) {
    return *text = Gateway(g_rows, "Gateway " + std::to_string(round));
}
const std::string& Largest(int round, std::string* text) {
    return *text = LargestDatagram(round);
}

void FullBuilds(MyFrame* frame, int rows, int repeats = 15) {
    std::size_t controls = 0;
    FrameProbe::SetRowLimit(frame, std::max(rows, panel::WINDOW_MAX_INTERFACE_ROWS));
    const std::vector<double> ms = TimeFullBuilds(frame, rows, repeats, &controls);
    std::printf("panel full build on selection, %3d interface rows (%zu controls): median %.1f ms, max %.1f ms%s\n",
                rows, controls, Median(ms), *std::max_element(ms.begin(), ms.end()),
                rows == 32 ? " | goal: median at most 40 ms" : "");
}

void Build(MyFrame* frame) {
    for (int rows : {8, 16, 32}) FullBuilds(frame, rows);
    for (int rows : {8, 16, 32, 48, 64, 96, 128}) {
        FrameProbe::SetRowLimit(frame, rows);
        g_rows = rows;
        std::size_t controls = 0;
        const std::vector<double> ms = TimeBuilds(frame, ByRows, 7, &controls);
        std::printf("panel update by an announcement, %3d interface rows (%zu controls): median %.1f ms, max %.1f ms\n",
                    rows, controls, Median(ms),
                    *std::max_element(ms.begin(), ms.end()));
    }
    FrameProbe::SetRowLimit(frame, panel::WINDOW_MAX_INTERFACE_ROWS);
    const std::vector<double> ms = TimeBuilds(frame, Largest, 7);
    perf::Report("panel build, 701 interfaces announced (the window's limit of " +
                     std::to_string(panel::WINDOW_MAX_INTERFACE_ROWS) + " rows), max",
                 *std::max_element(ms.begin(), ms.end()), "ms", "goal", 150);
}

// Sees the About box open and closes it at once.
class AboutWatch : public wxModalDialogHook {
public:
    double shownAt = 0;

protected:
    int Enter(wxDialog* dialog) override {
        shownAt = perf::Now();
        wxTheApp->CallAfter([dialog] {
            gtk_dialog_response(GTK_DIALOG(dialog->GetHandle()), GTK_RESPONSE_OK);
        });
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}
};

class PanelBenchApp : public wxApp {
public:
    bool OnInit() override {
        const wxString mode = argc > 1 ? argv[1] : wxString("build");
        m_frame = new MyFrame("Tarnwick Toolkit v1.0");
        m_frame->SetInitialSize(wxSize(700, 540));
        m_frame->Show(true);
        CallAfter([this, mode] {
            if (mode == "about") About();
            else if (mode == "full" && argc > 2) FullBuilds(m_frame, wxAtoi(argv[2]), argc > 3 ? wxAtoi(argv[3]) : 15);
            else Build(m_frame);
            m_frame->Close(true);
        });
        return true;
    }
    int OnExit() override {
        if (m_sender.joinable()) m_sender.join();
        return wxApp::OnExit();
    }

private:
    void About();

    MyFrame* m_frame = nullptr;
    std::thread m_sender;
};

void PanelBenchApp::About() {
    std::atomic<bool> stop{false};
    m_sender = std::thread([&stop] {
        const int fd = perf::OpenSender();
        for (int round = 0; !stop; ++round) {
            perf::SendPaced(fd, 8015, {LargestDatagram(round)}, 1, 0);
            usleep(50000);
        }
        close(fd);
    });
    AboutWatch watch;
    watch.Register();
    wxUIActionSimulator user;
    const auto settle = [](double seconds) {
        const double until = perf::Now() + seconds;
        while (perf::Now() < until) wxTheApp->Yield(true);
    };
    settle(1.0);
    FrameProbe::List(m_frame)->Select(0);
    settle(1.0);
    std::vector<double> latencies;
    for (int press = 0; press < 5; ++press) {
        wxRect list = FrameProbe::List(m_frame)->GetScreenRect();
        user.MouseMove(list.GetPosition() + list.GetSize() / 2);
        watch.shownAt = 0;
        const double pressed = perf::Now();
        user.Char(WXK_F1);
        while (watch.shownAt == 0 && perf::Now() < pressed + 10) wxTheApp->Yield(true);
        latencies.push_back(watch.shownAt ? 1000 * (watch.shownAt - pressed) : 10000);
        settle(0.7);
    }
    std::printf("panel children while loaded: %zu\n", FrameProbe::PanelChildren(m_frame));
    stop = true;
    m_sender.join();
    watch.Unregister();
    perf::Report("F1 to About box, 701-interface datagrams at 20/s for the selected gateway, max",
                 *std::max_element(latencies.begin(), latencies.end()), "ms", "goal", 500);
}

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(PanelBenchApp);

int main(int argc, char** argv) {
    return RunToolkit(argc, argv, Arguments::Caller);  // the bench's modes
}
