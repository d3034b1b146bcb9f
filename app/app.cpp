#include "app/app.h"

#include "app/gtk_glue.h"
#include "app/myframe.h"

#include <wx/apptrait.h>
#include <wx/debug.h>
#include <wx/init.h>
#include <wx/event.h>
#include <wx/log.h>

#include <wx/version.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The toolkit's default log target in a window program shows a modal box per message,
// which a busy network turns into a box every second; the lines go to standard error.
class StderrLogTraits : public wxGUIAppTraits {
public:
    wxLog* CreateLogTarget() override { return new wxLogStderr; }
};

}  // namespace

wxString ProgramUsage() {
    return "Usage: tarnwick-toolkit [-h] [--verbose] [--version]\n"
           "  -h, --help      show this help message\n"
           "  --verbose       generate verbose log messages\n"
           "  --version       show the version and end\n"
           "\n"
           "Lists the gateways that announce themselves on UDP port 8015 and sends the\n"
           "edited settings of one as a CONF command to 255.255.255.255:8016.\n";
}

void FatalStartUpError(const wxString& message, const std::string& why) {
    const int error = errno;
    const std::string reason = !why.empty() ? why : error ? std::strerror(error) : "unknown reason";
    std::fprintf(stderr, "tarnwick-toolkit: %s: %s\n", static_cast<const char*>(message.utf8_str()),
                 reason.c_str());
    std::fflush(stderr);
    // The box keeps its one sentence; the reason is on standard error.
    wxSafeShowMessage("Fatal Error", message);
    // The windows and sockets half made are the system's to release.
    std::_Exit(1);
}

namespace {

// The options that need no display, answered on standard output; -1 when there is none.
int AnswerWithoutDisplay(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") break;
        if (arg == "-h" || arg == "--help") {
            std::fputs(ProgramUsage().utf8_str(), stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (arg == "--version") {
            std::printf("tarnwick-toolkit 1.0 (%s)\n", static_cast<const char*>(wxString(wxVERSION_STRING).utf8_str()));
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
    }
    return -1;
}

std::string DisplayName() {
    return gtk_glue::DisplayName();
}

// Xlib ends the process when the connection to the X server breaks; GDK says why only at
// debug level. The operator learns it here, and the status says that it failed.
void OnDisplayLost() {
    const int error = errno;
    std::fprintf(stderr, "tarnwick-toolkit: lost the connection to the display %s (%s); ending\n",
                 DisplayName().c_str(), error ? std::strerror(error) : "closed");
    std::fflush(stderr);
    std::_Exit(1);
}

void WatchDisplay() {
    gtk_glue::WatchDisplay(OnDisplayLost);
}

}  // namespace

int RunToolkit(int argc, char** argv) {
    const int answered = AnswerWithoutDisplay(argc, argv);
    if (answered >= 0) return answered;
    wxSetAssertHandler(NULL);
    wxLog::SetLogLevel(wxLOG_Info);
    errno = 0;
    if (!wxEntryStart(argc, argv)) {
        const int error = errno;
        const std::string display = DisplayName();
        if (display.empty())
            std::fputs("tarnwick-toolkit: no display to open: DISPLAY is not set\n", stderr);
        else
            std::fprintf(stderr, "tarnwick-toolkit: cannot open the display %s: %s\n",
                         display.c_str(), error ? std::strerror(error) : "no X server accepts the connection");
        return 1;
    }
    WatchDisplay();
    int status = 1;
    if (wxTheApp->CallOnInit()) {
        status = wxTheApp->OnRun();
        wxTheApp->OnExit();
    }
    wxEntryCleanup();
    return status;
}

wxAppTraits* MyApp::CreateTraits() {
    return new StderrLogTraits;
}

bool MyApp::OnInit() {
    if (!wxApp::OnInit()) return false;
    wxLogVerbose("Initialized");
    SendIdleEventsOnRequest();
    MyFrame* frame = new MyFrame("Tarnwick Toolkit v1.0");
    frame->SetInitialSize(wxSize(700, 540));
    // The toolkit realizes a window that it is about to show at the size of its allocation,
    // 1 x 1 before the first layout, and maps it before the resize takes effect: a window
    // manager then places a window of almost no size, its corner at the screen's centre.
    gtk_glue::PresetAllocation(frame);
    frame->Show(true);
    frame->FocusList();
    return true;
}

void MyApp::SendIdleEventsOnRequest() {
    // Otherwise every pass of the event loop sends both events to every window.
    wxIdleEvent::SetMode(wxIDLE_PROCESS_SPECIFIED);
    wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_SPECIFIED);
}
