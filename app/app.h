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
};
