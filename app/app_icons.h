// The window's icon set.
#pragma once

#include <wx/iconbndl.h>

/// The application icon at every size it is drawn at (16 to 256 pixels).
wxIconBundle AppIcons();
