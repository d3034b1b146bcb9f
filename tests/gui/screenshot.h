// Pictures of windows as the X server shows them, for the README and for looking at failures.
#pragma once

#include <wx/bitmap.h>
#include <wx/window.h>

#include <string>

/// What the screen shows in that area.
wxBitmap Screenshot(const wxRect& area);
/// What the screen shows of the window, frame included.
wxBitmap Screenshot(wxWindow* window);

/// Saves the picture as PNG under the build folder's screenshots/ and returns that path; a
/// picture for the README also goes into docs/ when TARNWICK_UPDATE_DOCS is set.
std::string SaveScreenshot(const wxBitmap& picture, const std::string& name, bool forReadme = false);

/// Whether both pictures have the same pixels.
bool SamePicture(const wxBitmap& a, const wxBitmap& b);

/// True when the picture has more than a few colours, i.e. shows something.
bool ShowsContent(const wxBitmap& picture);
