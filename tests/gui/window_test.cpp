// The main window as it opens: title, sizes, list columns, status bar, menus, About.
#include "harness.h"

#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/uiaction.h>
#include <wx/version.h>

#include <memory>

using WindowShell = WindowTest;

// Size and minimum size are both 700 by 540, so the window opens as small as the operator can make
// it.
TEST_F(WindowShell, OpensTitledAtItsMinimumSize) {
    EXPECT_EQ(m_frame->GetTitle(), "Tarnwick Toolkit v1.0");
    EXPECT_EQ(m_frame->GetSize(), wxSize(700, 540));
    EXPECT_EQ(m_frame->GetMinSize(), wxSize(700, 540));
    EXPECT_EQ(m_frame->GetName(), "frame");
    EXPECT_TRUE(m_frame->HasFlag(wxCLOSE_BOX));
    // The icon comes once the window has drawn itself.
    EXPECT_TRUE(WaitFor([this] { return m_frame->GetIcon().IsOk(); }));
    // Read only after the wait above, since an icon that is not yet set has no size to compare.
    EXPECT_EQ(m_frame->GetIcon().GetSize(), wxSize(32, 32));
}

TEST_F(WindowShell, ListHasThreeLeftAlignedColumnsAndNoRows) {
    const char* const headings[] = {"GW Name", "Has supervisor", "Uptime"};
    wxListView* list = m_probe->List();
    ASSERT_EQ(list->GetColumnCount(), 3);
    for (int col = 0; col < 3; ++col) {
        wxListItem column;
        // The mask names the fields that GetColumn is asked to fill: heading and alignment, the
        // two read below.
        column.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_FORMAT);
        ASSERT_TRUE(list->GetColumn(col, column));
        EXPECT_EQ(column.GetText(), headings[col]);
        EXPECT_EQ(column.GetAlign(), wxLIST_FORMAT_LEFT);
        EXPECT_EQ(list->GetColumnWidth(col), 200);
    }
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_TRUE(list->HasFlag(wxLC_REPORT));
    EXPECT_TRUE(list->HasFlag(wxLC_SINGLE_SEL));
    EXPECT_EQ(list->GetName(), "listCtrl");
}

TEST_F(WindowShell, PanelStartsEmptyAndUnedited) {
    EXPECT_EQ(m_probe->PanelCells().size(), 0u);
    EXPECT_EQ(m_probe->Panel()->GetName(), "panel");
    EXPECT_TRUE(m_probe->Panel()->HasFlag(wxBORDER_SUNKEN));
    // -1 stands for no selected row, as 0 would already be the first one.
    EXPECT_EQ(m_probe->SelectedRow(), -1);
    EXPECT_FALSE(m_probe->Modified());
}

TEST_F(WindowShell, ListAndPanelKeepTheirMarginsAndTheListOnlyTheHeightItUses) {
    m_frame->SetSize(900, 840);
    // The resize may take effect later than the call. The window opened 540 high, so a client
    // height above 700 can only come from the new size.
    ASSERT_TRUE(WaitFor([&] { return m_frame->GetClientSize().y > 700; }));
    // GetPosition would be relative to the direct parent. Going through screen coordinates puts
    // list and panel in the frame's client area, where they can be compared.
    const auto rect = [&](wxWindow* w) { return wxRect(m_frame->ScreenToClient(w->GetScreenPosition()), w->GetSize()); };
    const wxSize client = m_frame->GetClientSize();
    wxRect list, area;
    // Two rows: the list keeps room for a few, the panel takes the rest.
    for (int g = 0; g < 2; ++g) Announce(LabAnnouncement("gw" + std::to_string(g), "G", 1));
    // The rectangle is stored while polling, so the checks below use the one that ended the wait,
    // and a failure prints the last height seen.
    ASSERT_TRUE(WaitFor([&] {
        list = rect(m_probe->List());
        return list.height < 200;
    })) << list.height;
    area = rect(m_probe->PanelArea());
    EXPECT_EQ(list.x, 10);
    EXPECT_EQ(list.y, 10);
    // 20 is a margin of 10 on the left and 10 on the right.
    EXPECT_EQ(list.width, client.x - 20);
    EXPECT_EQ(area.width, client.x - 20);
    EXPECT_GT(area.y, list.GetBottom());
    EXPECT_LT(area.y, list.GetBottom() + 12);
    // GetBottom is the last pixel row inside the rectangle, hence the + 1. With y 210 and height
    // 500 it gives 709, so the client height must be 720 to leave a margin of 10.
    EXPECT_EQ(area.GetBottom() + 1, client.y - 10);
    wxRect first;
    // Item 1 is the lower of the two rows, so a list that reaches its bottom edge has room for
    // both.
    ASSERT_TRUE(m_probe->List()->GetItemRect(1, first));
    EXPECT_GE(list.height, first.GetBottom());
    // Many rows: the list has at most its share of 20 : 15 of the height.
    for (int g = 2; g < 60; ++g) Announce(LabAnnouncement("gw" + std::to_string(g), "G", 1));
    ASSERT_TRUE(WaitFor([&] { return rect(m_probe->List()).height > 300; }));
    // The condition is never true, so this is a plain pause that lets the layout settle before it
    // is measured. Its result is of no interest.
    WaitFor([] { return false; }, 200);
    list = rect(m_probe->List());
    area = rect(m_probe->PanelArea());
    // 15 / 20 is 0.75. For a list 400 high, the panel area may be 280 to 320 high.
    EXPECT_NEAR(double(area.height) / list.height, 15.0 / 20.0, 0.05);
    // Selecting and deselecting, by any way, leaves the split alone.
    for (int way = 0; way < 2; ++way) {
        // The first round selects row 3 and clears it. The second selects row 3 again and moves on
        // to row 4, so a selection is still there when the height is compared.
        SelectRow(3);
        if (way == 0) DeselectAll();
        else SelectRow(4);
        WaitFor([] { return false; }, 100);
        EXPECT_EQ(rect(m_probe->List()).height, list.height) << way;
    }
}

TEST_F(WindowShell, TheOperatorMovesTheDividerAndItStays) {
    Announce(LabAnnouncement("gw", "G", 1));
    wxSplitterWindow* splitter = m_probe->Splitter();
    // Until the splitter has placed its sash there is no position to start the drag from.
    ASSERT_TRUE(WaitFor([&] { return splitter->GetSashPosition() > 0; }));
    const int before = splitter->GetSashPosition();
    // Drag the divider down by 80 pixels, as the operator does.
    const wxPoint sash = splitter->ClientToScreen(
        wxPoint(splitter->GetClientSize().x / 2, before + splitter->GetSashSize() / 2));
    // The simulator moves the real pointer, which is why the sash position was turned into screen
    // coordinates.
    wxUIActionSimulator user;
    user.MouseMove(sash);
    WaitFor([] { return false; }, 100);
    user.MouseDown();
    // Eight steps of 10 with a pause after each, so that the splitter gets motion events while the
    // button is down, not one jump.
    for (int dy = 10; dy <= 80; dy += 10) {
        user.MouseMove(sash + wxPoint(0, dy));
        WaitFor([] { return false; }, 20);
    }
    user.MouseUp();
    // 60 of the 80 pixels are enough. The position really reached then becomes the reference for
    // the checks below.
    ASSERT_TRUE(WaitFor([&] { return splitter->GetSashPosition() >= before + 60; }))
        << before << " -> " << splitter->GetSashPosition();
    const int moved = splitter->GetSashPosition();
    // New rows and a larger window do not take it back.
    Announce(LabAnnouncement("gw2", "G", 1));
    m_frame->SetSize(800, 700);
    WaitFor([] { return false; }, 300);
    EXPECT_EQ(splitter->GetSashPosition(), moved);
    EXPECT_TRUE(splitter->IsSplit());
}

TEST_F(WindowShell, StatusBarHasTwoFieldsReadingReady) {
    wxStatusBar* status = m_frame->GetStatusBar();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->GetFieldsCount(), 2);
    EXPECT_EQ(status->GetStatusText(0), "Ready");
    EXPECT_EQ(status->GetStatusText(1), "");
    EXPECT_EQ(status->GetName(), "status_line");
}

TEST_F(WindowShell, MenusCarryTheirAcceleratorsAndHelpTexts) {
    struct MenuCase {
        int menu;
        const char* title;
        int id;
        const char* label;
        int accelFlags;
        int accelKey;
        const char* help;
    };
    const MenuCase menuCases[] = {
        {0, "&File", wxID_EXIT, "E&xit\tAlt-X", wxACCEL_ALT, 'X', "Quit this program"},
        {1, "&Help", wxID_ABOUT, "&About\tF1", wxACCEL_NORMAL, WXK_F1, "Show about dialog"},
    };
    wxMenuBar* bar = m_frame->GetMenuBar();
    ASSERT_EQ(bar->GetMenuCount(), 2u);
    for (const MenuCase& c : menuCases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(bar->GetMenuLabel(c.menu), c.title);
        wxMenu* menu = bar->GetMenu(c.menu);
        // Must hold before the item at position 0 is fetched and used.
        ASSERT_EQ(menu->GetMenuItemCount(), 1u);
        wxMenuItem* item = menu->FindItemByPosition(0);
        EXPECT_EQ(item->GetId(), c.id);
        EXPECT_EQ(item->GetItemLabel(), c.label);
        EXPECT_EQ(item->GetHelp(), c.help);
        EXPECT_EQ(item->GetKind(), wxITEM_NORMAL);
        // GetAccel returns a new object that the caller must delete, or null if the label has no
        // accelerator. It is made from the label part after the tab: "Alt-X" gives wxACCEL_ALT and
        // 'X'.
        std::unique_ptr<wxAcceleratorEntry> accel(item->GetAccel());
        ASSERT_NE(accel, nullptr);
        EXPECT_EQ(accel->GetFlags(), c.accelFlags);
        EXPECT_EQ(accel->GetKeyCode(), c.accelKey);
    }
}

namespace {

// Answers every modal dialog with OK at once, keeping what a message box would show.
class MessageBoxCatcher : public wxModalDialogHook {
public:
    // Registering puts the hook in force for the whole program. The base class destructor removes
    // it, so it lasts as long as the object's scope.
    MessageBoxCatcher() { Register(); }
    int shown = 0;
    wxString message, caption;
    long style = 0;

protected:
    // Any result but wxID_NONE becomes the result of ShowModal without the dialog being shown, so
    // no test blocks on it. Dialogs other than message boxes are counted too, but leave the texts
    // as they were.
    int Enter(wxDialog* dialog) override {
        ++shown;
        if (wxMessageDialog* box = dynamic_cast<wxMessageDialog*>(dialog)) {
            message = box->GetMessage();
            caption = box->GetCaption();
            style = box->GetMessageDialogStyle();
        }
        return wxID_OK;
    }
    // Required by the base class, with nothing to undo here.
    void Exit(wxDialog*) override {}
};

}  // namespace

TEST_F(WindowShell, AboutShowsFourLines) {
    MessageBoxCatcher catcher;
    wxCommandEvent about(wxEVT_MENU, wxID_ABOUT);
    // The handler runs inside this call, so the catcher must already exist and its count can be
    // checked at once.
    m_frame->ProcessWindowEvent(about);
    ASSERT_EQ(catcher.shown, 1);
    EXPECT_EQ(catcher.caption, "About Tarnwick Toolkit");
    // Library version and system name are asked for at run time, so the expected text fits
    // whatever machine runs the test.
    EXPECT_EQ(catcher.message, wxString("Tarnwick Toolkit\nVersion v1.0\n") + wxVERSION_STRING +
                                   "\n" + wxGetOsDescription());
    EXPECT_TRUE(catcher.style & wxOK);
    EXPECT_TRUE(catcher.style & wxICON_INFORMATION);
}

TEST_F(WindowShell, ExitClosesTheWindow) {
    // The weak reference turns null when the frame is deleted. That happens some time after the
    // close, hence the wait.
    wxWeakRef<wxFrame> alive(m_frame);
    wxCommandEvent quit(wxEVT_MENU, wxID_EXIT);
    m_frame->ProcessWindowEvent(quit);
    EXPECT_TRUE(WaitFor([&] { return !alive; }));
    // The frame is gone, so the fixture's pointer must not be used again.
    if (!alive) m_frame = nullptr;
}

TEST_F(WindowShell, StartUpLogsInitializedOnlyWhenVerbose) {
    EXPECT_TRUE(m_log->lines.empty());  // this test's window opened without verbose
    // Set before the second window opens, because the message is logged during start-up.
    wxLog::SetVerbose(true);
    MyFrame* second = static_cast<TestApp*>(wxTheApp)->OpenMainWindow();
    ASSERT_NE(second, nullptr);
    wxWeakRef<wxFrame> alive(second);
    second->Destroy();
    EXPECT_TRUE(WaitFor([&] { return !alive; }));
    // The whole list is compared, so a further line from opening or closing the window would fail
    // too. It also makes sure that lines[0] exists.
    ASSERT_EQ(m_log->Texts(), std::vector<std::string>{"Initialized"});
    EXPECT_EQ(m_log->lines[0].function, "OnInit");
}
