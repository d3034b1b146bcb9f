#include "app/app.h"

#include "app/myframe.h"

#include <wx/log.h>

bool MyApp::OnInit() {
    if (!wxApp::OnInit()) return false;
    wxLogVerbose("Initialized");
    MyFrame* frame = new MyFrame("Tarnwick Toolkit v1.0");
    frame->SetInitialSize(wxSize(700, 540));
    frame->Show(true);
    return true;
}
