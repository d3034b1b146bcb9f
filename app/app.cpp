#include "app/app.h"

#include "app/myframe.h"

#include <wx/apptrait.h>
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

wxAppTraits* MyApp::CreateTraits() {
    return new StderrLogTraits;
}

bool MyApp::OnInit() {
    if (!wxApp::OnInit()) return false;
    wxLogVerbose("Initialized");
    MyFrame* frame = new MyFrame("Tarnwick Toolkit v1.0");
    frame->SetInitialSize(wxSize(700, 540));
#ifdef __WXGTK3__
    // Shown unrealized, the window is mapped before it takes its size, and a window manager
    // then places a window of almost no size: its corner at the screen's centre.
    gtk_widget_realize(frame->GetHandle());
#endif
    frame->Show(true);
    frame->FocusList();
    return true;
}
