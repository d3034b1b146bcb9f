// Pictures of the window for the README, taken from the X server.
#include "harness.h"
#include "screenshot.h"

#include <wx/image.h>

using Screenshots = WindowTest;

TEST_F(Screenshots, WindowWithAFewGateways) {
    Announce(LabAnnouncement("lab-1", "Lab gateway", 2));
    Announce(R"({"gwkey":"roof","gwname":"Roof antenna","has_supervisor":false,"uptime":86400})");
    Announce(R"({"gwkey":"cellar","gwname":"Cellar rack","has_supervisor":true,"uptime":125.5})");
    // A missing row ends the test here, before an incomplete list can be saved as the README
    // picture.
    ASSERT_EQ(m_probe->RowCount(), 3);
    const wxBitmap picture = Screenshot(m_frame);
    EXPECT_EQ(picture.GetSize(), wxSize(700, 540));
    EXPECT_TRUE(ShowsContent(picture));
    // SaveScreenshot runs before the wxImage constructor, so the PNG handler it registers is there
    // when the file is read back from the returned path.
    wxImage saved(SaveScreenshot(picture, "window.png", true), wxBITMAP_TYPE_PNG);
    EXPECT_EQ(saved.GetSize(), wxSize(700, 540));
}
