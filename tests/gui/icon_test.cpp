// The window's icon set: every size the desktop draws, all rendered from the one SVG.
#include "harness.h"

#include <wx/iconbndl.h>

using WindowIcons = WindowTest;

TEST_F(WindowIcons, TheFrameCarriesEverySizeOfTheIcon) {
    // Set once the window has drawn itself, off the start-up's path.
    ASSERT_TRUE(WaitFor([this] { return !m_frame->GetIcons().IsEmpty(); }));
    const wxIconBundle& icons = m_frame->GetIcons();
    ASSERT_EQ(icons.GetIconCount(), 7u);
    const int sizes[] = {16, 24, 32, 48, 64, 128, 256};
    for (std::size_t i = 0; i < icons.GetIconCount(); ++i) {
        const wxIcon icon = icons.GetIconByIndex(i);
        ASSERT_TRUE(icon.IsOk()) << i;
        EXPECT_EQ(icon.GetSize(), wxSize(sizes[i], sizes[i])) << i;
        // Drawn, not blank: the box's blue in the middle of its lower half.
        const wxImage image = icon.ConvertToImage();
        const int x = sizes[i] / 2, y = sizes[i] * 3 / 4;
        EXPECT_GT(image.GetBlue(x, y), image.GetRed(x, y)) << sizes[i];
    }
    EXPECT_EQ(m_frame->GetIcon().GetSize(), wxSize(32, 32));
}
