// The application object.
#pragma once

#include <wx/app.h>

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

/// Runs the toolkit as the program's entry point does: its assertions off, the log at
/// information level. The application class comes from the caller's wxIMPLEMENT_APP_NO_MAIN.
int RunToolkit(int argc, char** argv);
