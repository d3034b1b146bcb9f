#include "screenshot.h"

#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/filename.h>
#include <wx/image.h>

#include <cstdlib>
#include <set>

wxBitmap Screenshot(wxWindow* window) {
    window->Update();
    return Screenshot(window->GetScreenRect());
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
