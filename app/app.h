// The application object.
#pragma once

#include <wx/app.h>

#include <string>

/// Parses the command line and opens the main window.
class MyApp : public wxApp {
public:
    bool OnInit() override;

    /// Sends idle and update-UI events only to the windows that ask for them, which none of
    /// this program's do; each window's own idle work still runs.
    static void SendIdleEventsOnRequest();

protected:
    /// The toolkit's traits, but for the log: lines go to standard error, never to boxes.
    wxAppTraits* CreateTraits() override;
};

/// Ends start-up after a failure that leaves the program nothing to do: the message in a box
/// titled "Fatal Error" with the reason and the advice under it, the message and the reason
/// on standard error, then exit status 1. Without a reason given, the system's (from errno,
/// so called right after the failing step).
[[noreturn]] void FatalStartUpError(const wxString& message, const std::string& why = {},
                                    const std::string& advice = {});

/// The program's command-line usage, as -h prints it.
wxString ProgramUsage();

/// Runs the toolkit as the program's entry point does: its assertions off, the log at
/// information level. The application class comes from the caller's wxIMPLEMENT_APP_NO_MAIN.
/// -h, --help and --version are answered before any display is opened, and a command line
/// with anything else of its own refused, unless `ownArguments` says the caller reads them.
enum class Arguments { Program, Caller };
int RunToolkit(int argc, char** argv, Arguments ownArguments = Arguments::Program);
