#include "app/app.h"

#include "app/myframe.h"

#include <wx/apptrait.h>
#include <wx/debug.h>
#include <wx/init.h>
#include <wx/event.h>
#include <wx/log.h>

#ifdef __WXGTK3__
#include <gtk/gtk.h>
#endif

namespace {

// The toolkit's default log target in a window program shows a modal box per message,
// which a busy network turns into a box every second; the lines go to standard error.
class StderrLogTraits : public wxGUIAppTraits {
public:
    wxLog* CreateLogTarget() override { return new wxLogStderr; }
};

}  // namespace

int RunToolkit(int argc, char** argv) {
    wxSetAssertHandler(NULL);
    wxLog::SetLogLevel(wxLOG_Info);
    return wxEntry(argc, argv);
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
#ifdef __WXGTK3__
    // The toolkit realizes a window that it is about to show at the size of its allocation,
    // 1 x 1 before the first layout, and maps it before the resize takes effect: a window
    // manager then places a window of almost no size, its corner at the screen's centre.
    const wxSize size = frame->GetSize();
    GtkAllocation allocation = {0, 0, size.x, size.y};
    gtk_widget_set_allocation(frame->GetHandle(), &allocation);
#endif
    frame->Show(true);
    frame->FocusList();
    return true;
}

void MyApp::SendIdleEventsOnRequest() {
    // Otherwise every pass of the event loop sends both events to every window.
    wxIdleEvent::SetMode(wxIDLE_PROCESS_SPECIFIED);
    wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_SPECIFIED);
}
