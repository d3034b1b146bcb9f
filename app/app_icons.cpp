/*
 * Decodes the program's built-in PNG pictures into one icon bundle, registering the PNG handler if
 * it is missing and leaving out pictures that fail to decode.
 */
#include "app/app_icons.h"

#include "app_icon_data.h"

#include <wx/bitmap.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/imagpng.h>

wxIconBundle AppIcons() {
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    wxIconBundle icons;
    for (const app_icon_data::Png& png : app_icon_data::all) {
        wxIcon icon;
        icon.CopyFromBitmap(wxBitmap::NewFromPNGData(png.data, png.size));
        if (icon.IsOk()) icons.AddIcon(icon);
    }
    return icons;
}
