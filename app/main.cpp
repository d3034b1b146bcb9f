#include "app/app.h"

#include <wx/debug.h>
#include <wx/init.h>
#include <wx/log.h>

wxIMPLEMENT_APP_NO_MAIN(MyApp);

int main(int argc, char** argv) {
    wxSetAssertHandler(NULL);
    wxLog::SetLogLevel(wxLOG_Info);
    return wxEntry(argc, argv);
}
