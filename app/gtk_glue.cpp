#include "app/gtk_glue.h"

#include <wx/window.h>

namespace gtk_glue {

void Announce(wxWindow* window, const wxString& text) {
    (void)window;
    (void)text;
}

}  // namespace gtk_glue
