// The divider between the list and the panel: room for the selected gateway's panel, a list
// that shows that it has more rows, the automatic split back on a double-click, and a drag
// to the end that leaves the note, the grid and the button their room.
#include "harness.h"
#include "screenshot.h"

#include "config/panel_model.h"

#include <wx/image.h>
#include <wx/scrolwin.h>
#include <wx/uiaction.h>

#include <string>

namespace {

// Whether the window lies whole inside the visible part of its scrolled parent.
bool WholeInView(wxWindow* control, wxWindow* scrolled) {
    const wxRect area(scrolled->GetScreenPosition(), scrolled->GetClientSize());
    return area.Contains(control->GetScreenRect());
}

}  // namespace

class Split : public WindowTest {
protected:
    wxSplitterWindow* Splitter() { return m_probe->Splitter(); }
    void Settle() { WaitFor([] { return false; }, 300); }
    wxPoint SashOnScreen() {
        return Splitter()->ClientToScreen(wxPoint(Splitter()->GetClientSize().x / 2,
                                                  Splitter()->GetSashPosition() +
                                                      Splitter()->GetSashSize() / 2));
    }
    // Drags the divider by dy pixels, as the operator does.
    void Drag(int dy) {
        const wxPoint sash = SashOnScreen();
        wxUIActionSimulator user;
        user.MouseMove(sash);
        WaitFor([] { return false; }, 100);
        user.MouseDown();
        for (int step = 1; step <= 10; ++step) {
            user.MouseMove(sash + wxPoint(0, dy * step / 10));
            WaitFor([] { return false; }, 20);
        }
        user.MouseUp();
        Settle();
    }
};

// Ten gateways and more: at the default size the selected gateway's four interface rows and
// Reconfigure are in view without scrolling, and the list shows that it has more rows.
TEST_F(Split, TheSelectedGatewaysPanelGetsTheHeightItNeeds) {
    for (int g = 0; g < 12; ++g) Announce(LabAnnouncement("gw" + std::to_string(g), "G", 4));
    ASSERT_TRUE(WaitFor([&] { return m_probe->List()->GetItemCount() == 12; }));
    Settle();
    SelectRow(11);
    Settle();
    wxWindow* panel = m_probe->Panel();
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(WholeInView(m_probe->PanelControl(EditId({i, "gateway", ""})), panel))
            << "interface " << i << " of 4 is out of view";
    EXPECT_TRUE(WholeInView(m_probe->PanelControl(RECONFIGURE_BUTTON_ID), m_probe->PanelArea()));
    wxRect row;
    ASSERT_TRUE(m_probe->List()->GetItemRect(11, row));
    EXPECT_GE(row.y, 0);
    EXPECT_LE(row.GetBottom(), m_probe->List()->GetClientSize().y);

    // The list's scroll bar is drawn at its right edge without the pointer over it: there
    // the rows' empty background (beyond the last column) gives way to the bar.
    m_probe->List()->SetItemState(11, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    Settle();
    const wxRect list = m_probe->List()->GetScreenRect();
    const wxImage picture = Screenshot(m_probe->List()).ConvertToImage();
    SaveScreenshot(wxBitmap(picture), "split-list-scroll-bar.png");
    int differing = 0, compared = 0;
    const int background = 620;  // past the three columns of 200 pixels
    for (int y = list.height / 3; y < list.height * 2 / 3; ++y)
        for (int x = list.width - 10; x < list.width - 4; ++x, ++compared)
            if (picture.GetRed(x, y) != picture.GetRed(background, y) ||
                picture.GetGreen(x, y) != picture.GetGreen(background, y))
                ++differing;
    EXPECT_GT(differing, compared / 2) << "no scroll bar at the list's right edge";
}

// After a drag the split is the operator's; a double-click on the divider gives it back.
TEST_F(Split, ADoubleClickOnTheDividerBringsTheAutomaticSplitBack) {
    for (int g = 0; g < 12; ++g) Announce(LabAnnouncement("gw" + std::to_string(g), "G", 4));
    SelectRow(2);
    Settle();
    const int automatic = Splitter()->GetSashPosition();
    Drag(-40);
    ASSERT_LE(Splitter()->GetSashPosition(), automatic - 30);
    wxUIActionSimulator user;
    user.MouseMove(SashOnScreen());
    WaitFor([] { return false; }, 100);
    user.MouseDblClick();
    EXPECT_TRUE(WaitFor([&] { return Splitter()->GetSashPosition() == automatic; }))
        << automatic << " -> " << Splitter()->GetSashPosition();
    EXPECT_TRUE(Splitter()->IsSplit());
    // And it follows the selection again.
    Announce(Compact("small", 1));
    SelectRow(m_probe->RowOf("small"));
    EXPECT_TRUE(WaitFor([&] { return Splitter()->GetSashPosition() > automatic; }))
        << automatic << " -> " << Splitter()->GetSashPosition();
}

// Dragged to its end with the note of a capped panel shown, the divider stops where the
// note, some of the grid and the button still fit: GTK is never asked for less.
TEST_F(Split, ADragToTheEndLeavesTheNoteTheGridAndTheButtonTheirRoom) {
    const int criticals = ToolkitCriticals();
    Announce(Compact("big", 40));
    SelectRow(0);
    Settle();
    ASSERT_TRUE(m_probe->PanelNote()->IsShown());
    Drag(Splitter()->GetClientSize().y);
    const wxRect area(m_probe->PanelArea()->GetScreenPosition(),
                      m_probe->PanelArea()->GetClientSize());
    EXPECT_TRUE(area.Contains(m_probe->PanelControl(RECONFIGURE_BUTTON_ID)->GetScreenRect()));
    EXPECT_TRUE(area.Contains(m_probe->PanelNote()->GetScreenRect()));
    EXPECT_GE(m_probe->Panel()->GetClientSize().y, 40);
    SaveScreenshot(Screenshot(m_frame), "split-dragged-to-the-end.png");
    EXPECT_EQ(ToolkitCriticals(), criticals) << "GTK was given too little room";
}

// With the grid's vertical bar at 700 pixels the address fields keep their whole width and
// every column stays in view: the read-only columns give up the bar's width.
TEST_F(Split, WithItsScrollBarTheGridStillShowsEveryColumn) {
    Announce(Compact("many", 12));
    SelectRow(0);
    Settle();
    wxWindow* panel = m_probe->Panel();
    ASSERT_GT(panel->GetVirtualSize().y, panel->GetClientSize().y) << "no vertical bar";
    const wxRect area(panel->GetScreenPosition(), panel->GetClientSize());
    for (const char* field : {"ipv4", "netmask", "gateway"}) {
        wxWindow* control = m_probe->PanelControl(EditId({0, field, ""}));
        EXPECT_TRUE(area.Contains(control->GetScreenRect())) << field;
    }
    const int last = panel::FieldId(0, IF_FIELD_COUNT - 1);
    const wxRect box = m_probe->PanelControl(last)->GetScreenRect();
    EXPECT_LE(box.GetRight(), area.GetRight()) << "the last column is cut by the bar";
}
