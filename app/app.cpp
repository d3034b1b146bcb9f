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

void FatalStartUpError(const wxString& message, const std::string& why, const std::string& advice) {
    const int error = errno;
    const std::string reason = !why.empty() ? why : error ? std::strerror(error) : "unknown reason";
    std::fprintf(stderr, "tarnwick-toolkit: %s: %s\n", static_cast<const char*>(message.utf8_str()),
                 reason.c_str());
    std::fflush(stderr);
    // The sentence first; the reason and what to do under it, for a start from a menu,
    // whose standard error nobody sees.
    wxString box = message + "\n\n" + wxString::FromUTF8(reason);
    if (!advice.empty()) box += "\n\n" + wxString::FromUTF8(advice);
    wxSafeShowMessage("Fatal Error", box);
    // The windows and sockets half made are the system's to release.
    std::_Exit(1);
}

namespace {

// GTK's own options, which it takes out of the command line when it opens the display
// (those before the bar take a value).
const char* const toolkitOptions[] = {"--display", "--screen", "--class", "--name",
                                      "--gtk-module", "--gdk-debug", "--gdk-no-debug",
                                      "--gtk-debug", "--gtk-no-debug", "|",
                                      "--g-fatal-warnings", "--sync"};

// How many words the option at argv[i] takes, itself included; 0 when it is none of ours
// or of the toolkit's.
int OptionWords(int argc, char** argv, int i) {
    const std::string arg = argv[i];
    if (arg == "--verbose") return 1;
    const std::string name = arg.substr(0, arg.find('='));
    bool takesValue = true;
    for (const char* option : toolkitOptions) {
        if (std::string(option) == "|") takesValue = false;
        else if (name == option)
            return takesValue && name == arg && i + 1 < argc ? 2 : 1;
    }
    return 0;
}

// A bad command line: the reason and the usage that -h shows, on standard error, before
// any display is opened; the status of a failed start.
bool RefuseCommandLine(int argc, char** argv) {
    for (int i = 1; i < argc;) {
        const int words = OptionWords(argc, argv, i);
        if (words > 0) {
            i += words;
            continue;
        }
        const std::string arg = argv[i];
        std::fprintf(stderr, "tarnwick-toolkit: %s '%s'\n\n%s",
                     arg.size() > 1 && arg[0] == '-' ? "unknown option" : "unexpected argument",
                     arg.c_str(), static_cast<const char*>(ProgramUsage().utf8_str()));
        return true;
    }
    return false;
}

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
    return RefuseCommandLine(argc, argv) ? 1 : -1;
}

std::string DisplayName() {
    return gtk_glue::DisplayName();
}

// Xlib ends the process when the connection to the X server breaks; GDK says why only at
// debug level. The operator learns it here, and the status says that it failed. errno is
// whatever the last failed call left (often a read that would block): no reason of its own.
void OnDisplayLost() {
    std::fprintf(stderr,
                 "tarnwick-toolkit: lost the connection to the display %s: the X server closed "
                 "it or ended; ending\n",
                 DisplayName().c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

void WatchDisplay() {
    gtk_glue::WatchDisplay(OnDisplayLost);
}

}  // namespace

int RunToolkit(int argc, char** argv, Arguments ownArguments) {
    if (ownArguments == Arguments::Program) {
        const int answered = AnswerWithoutDisplay(argc, argv);
        if (answered >= 0) return answered;
    }
    wxSetAssertHandler(NULL);
    wxLog::SetLogLevel(wxLOG_Info);
    errno = 0;
    bool started = false;
    {
        // The toolkit's own time-stamped line would come before the program's.
        wxLogNull quiet;
        started = wxEntryStart(argc, argv);
    }
    if (!started) {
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
