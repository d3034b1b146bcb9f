// The application object.
#pragma once

#include <wx/app.h>

/// Parses the command line and opens the main window.
class MyApp : public wxApp {
public:
    bool OnInit() override;

protected:
    /// The toolkit's traits, but for the log: lines go to standard error, never to boxes.
    wxAppTraits* CreateTraits() override;
};
