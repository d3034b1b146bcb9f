// Pictures of a screen area as the X server holds it (xwd, netpbm), to compare what a
// benchmark stage left on screen with a forced full repaint of the same state. The window's
// own screen device context is not used: read in the window's own process it gave back
// pictures older than the screen.
#pragma once

#include <string>

namespace pictures {

struct Area {
    int x, y, width, height;
};

/// Takes the area of the screen into path.ppm and path.png; false when that failed.
bool Take(const Area& area, const std::string& path);
/// How many pixels of two pictures taken by Take differ; -1 when they cannot be compared.
long Differences(const std::string& a, const std::string& b);

}  // namespace pictures
