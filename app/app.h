// The application object.
#pragma once

#include <wx/app.h>

/// Parses the command line and opens the main window.
class MyApp : public wxApp {
public:
    bool OnInit() override;
};
