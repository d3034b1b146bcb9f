// The fields of a gateway too large to reconfigure here take no typing, and look it: no
// frame, no background of their own, no caret; an editable field keeps its frame.
#include "harness.h"
#include "screenshot.h"

#include "config/panel_model.h"

#include <wx/image.h>

#include <string>
#include <utility>

namespace {

}  // namespace

class ReadOnly : public WindowTest {
protected:
    // How many pixels of the field's left and right edges (three columns each) are the
    // panel's background just outside it, and how many were compared.
    std::pair<int, int> EdgesLikeThePanel(const std::string& gateway) {
        Announce(gateway);
        SelectRow(0);
        wxWindow* field = m_probe->PanelControl(EditId({0, "netmask", ""}));
        if (!field) return {0, -1};
        WaitFor([] { return false; }, 500);  // painted
        const wxImage picture = Screenshot(field).ConvertToImage();
        const wxRect around = field->GetScreenRect().Inflate(3);
        const wxImage outside = Screenshot(wxRect(around.GetTopLeft(), wxSize(2, 2))).ConvertToImage();
        const unsigned char r = outside.GetRed(0, 0), g = outside.GetGreen(0, 0);
        int same = 0, all = 0;
        const int w = picture.GetWidth();
        for (int y = 0; y < picture.GetHeight(); ++y)
            for (int x : {0, 1, 2, w - 3, w - 2, w - 1}) {
                ++all;
                if (picture.GetRed(x, y) == r && picture.GetGreen(x, y) == g) ++same;
            }
        SaveScreenshot(Screenshot(m_probe->Panel()), "read-only-" + std::to_string(all) + ".png");
        return {same, all};
    }
};

// Capped: the fields take no typing and show no frame or background of their own.
TEST_F(ReadOnly, ReadOnlyFieldsHaveNoFrameOrBackgroundOfTheirOwn) {
    const auto [same, all] = EdgesLikeThePanel(Compact("big", 40));
    ASSERT_TRUE(m_probe->PanelNote()->IsShown());
    EXPECT_EQ(same, all) << "a frame or background of its own";
}

TEST_F(ReadOnly, EditableFieldsKeepTheirFrame) {
    const auto [same, all] = EdgesLikeThePanel(Compact("small", 2));
    ASSERT_FALSE(m_probe->PanelNote()->IsShown());
    EXPECT_LT(same, all / 2) << "an editable field without its frame";
}
