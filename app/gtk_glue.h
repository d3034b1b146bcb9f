// Everything the window asks of GTK and ATK directly: what the toolkit does not offer for
// screen readers, styles and scroll bars. Each call does nothing on another port.
#pragma once

#include <wx/string.h>

class wxWindow;

namespace gtk_glue {

/// Makes a screen reader speak `text` once, unasked (a notification of `window`'s frame).
void Announce(wxWindow* window, const wxString& text);

}  // namespace gtk_glue
