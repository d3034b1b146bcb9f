#include "app/app.h"

#include "app/myframe.h"

#include <wx/event.h>
#include <wx/log.h>

bool MyApp::OnInit() {
    if (!wxApp::OnInit()) return false;
    wxLogVerbose("Initialized");
    SendIdleEventsOnRequest();
    MyFrame* frame = new MyFrame("Tarnwick Toolkit v1.0");
    frame->SetInitialSize(wxSize(700, 540));
    frame->Show(true);
    return true;
}

void MyApp::SendIdleEventsOnRequest() {
    // Otherwise every pass of the event loop sends both events to every window.
    wxIdleEvent::SetMode(wxIDLE_PROCESS_SPECIFIED);
    wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_SPECIFIED);
}
