// The status line for screen readers: the toolkit draws its status bar itself, which leaves
// the accessibility bus without its texts.
#pragma once

#include "app/gtk_glue.h"

class wxStatusBar;

/// Gives the status bar's accessible object the role of a status bar, its second field's
/// text as its name and the first field's as its description; call it after each change.
inline void ExposeStatusTexts(wxStatusBar* bar) { gtk_glue::ExposeStatusTexts(bar); }
