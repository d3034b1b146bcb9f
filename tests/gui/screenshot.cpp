#include "screenshot.h"

#include "harness.h"

#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/filename.h>
#include <wx/image.h>

#include <algorithm>
#include <cstdlib>
#include <set>

// Pixels compared as RGB bytes.
bool SamePicture(const wxBitmap& a, const wxBitmap& b) {
    const wxImage x = a.ConvertToImage(), y = b.ConvertToImage();
    return x.GetSize() == y.GetSize() &&
           std::equal(x.GetData(), x.GetData() + 3 * x.GetWidth() * x.GetHeight(), y.GetData());
}

wxBitmap Screenshot(wxWindow* window) {
    // The toolkit paints its native controls late, and the theme fades some changes in:
    // take pictures a while apart until two agree. Reading the screen in a tight loop keeps
    // the painting from happening at all.
    const int apartMs = 300;
    wxBitmap last;
    for (int attempt = 0; attempt < 10; ++attempt) {
        WaitFor([] { return false; }, apartMs);
        window->Update();
        wxBitmap next = Screenshot(window->GetScreenRect());
        if (last.IsOk() && SamePicture(last, next)) break;
        last = next;
    }
    return last;
}

wxBitmap Screenshot(const wxRect& area) {
    wxBitmap picture(area.width, area.height, 24);
    wxMemoryDC memory(picture);
    wxScreenDC screen;
    memory.Blit(0, 0, area.width, area.height, &screen, area.x, area.y);
    memory.SelectObject(wxNullBitmap);
    return picture;
}

std::string SaveScreenshot(const wxBitmap& picture, const std::string& name, bool forReadme) {
    static const bool handlers = (wxInitAllImageHandlers(), true);
    (void)handlers;
    wxFileName::Mkdir(TARNWICK_SCREENSHOTS, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    const std::string path = std::string(TARNWICK_SCREENSHOTS) + "/" + name;
    picture.SaveFile(path, wxBITMAP_TYPE_PNG);
    if (forReadme && std::getenv("TARNWICK_UPDATE_DOCS"))
        picture.SaveFile(std::string(TARNWICK_DOCS) + "/" + name, wxBITMAP_TYPE_PNG);
    return path;
}

bool ShowsContent(const wxBitmap& picture) {
    const wxImage image = picture.ConvertToImage();
    std::set<unsigned long> colours;
    const unsigned char* rgb = image.GetData();
    for (int i = 0; i < image.GetWidth() * image.GetHeight() && colours.size() < 16; ++i, rgb += 3)
        colours.insert((rgb[0] << 16) | (rgb[1] << 8) | rgb[2]);
    return colours.size() >= 16;
}
