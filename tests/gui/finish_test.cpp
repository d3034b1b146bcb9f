// The window's finish: no blink on a refresh, where a panel starts, the list's keyboard,
// clipboard and tooltips, and texts with control characters.
#include "harness.h"
#include "screenshot.h"

#include <wx/checkbox.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/image.h>
#include <wx/scrolwin.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// A gateway of n interfaces, each with a name, a ticked box and an address.
std::string Ticked(const std::string& gwkey, const std::string& gwname, int n) {
    std::string text = R"({"gwkey":")" + gwkey + R"(","gwname":")" + gwname +
                       R"(","has_supervisor":true,"uptime":5,"interfaces":[)";
    for (int i = 0; i < n; ++i)
        text += std::string(i ? "," : "") + R"({"name":"eth)" + std::to_string(i) +
                R"(","dhcp":true,"streamingif":true,"ipv4":"10.0.0.)" + std::to_string(i) + R"("})";
    return text + "]}";
}

// Lets whatever is still to be painted or animated be done.
void Settle(int ms = 600) { WaitFor([] { return false; }, ms); }

wxPoint CentreOnScreen(const wxRect& area) { return area.GetPosition() + area.GetSize() / 2; }

}  // namespace

class Finish : public WindowTest {
protected:
    wxScrolledWindow* ScrolledPanel() { return dynamic_cast<wxScrolledWindow*>(m_probe->Panel()); }
    wxTextCtrl* Field(int id) { return dynamic_cast<wxTextCtrl*>(m_probe->PanelControl(id)); }
    void Press() {
        // The event goes straight to the button's handlers, which have run when this returns;
        // pointer and keyboard focus play no part.
        wxWindow* button = m_probe->PanelControl(3343);
        wxCommandEvent press(wxEVT_BUTTON, button->GetId());
        press.SetEventObject(button);
        button->ProcessWindowEvent(press);
    }
    // The list has the keyboard, with the pointer over it.
    void FocusList() {
        wxUIActionSimulator().MouseMove(CentreOnScreen(m_probe->List()->GetScreenRect()));
        m_probe->List()->SetFocus();
        // The list may hand the focus on to the child window that draws its rows, so focus on a
        // direct child counts too.
        ASSERT_TRUE(WaitFor([&] {
            wxWindow* focus = wxWindow::FindFocus();
            return focus && (focus == m_probe->List() || focus->GetParent() == m_probe->List());
        }));
    }
};

TEST_F(Finish, ARefreshThatChangesAShownValueLeavesTheTickedBoxesDrawn) {
    Announce(Ticked("gw", "Name 0", 3));
    SelectRow(0);
    Settle();
    std::vector<wxCheckBox*> boxes;
    for (wxWindow* child : m_probe->PanelCells())
        if (wxCheckBox* box = dynamic_cast<wxCheckBox*>(child)) boxes.push_back(box);
    // One box for has_supervisor and two, dhcp and streamingif, for each of the three interfaces
    // make 7.
    ASSERT_EQ(boxes.size(), 1u + 2u * 3u);
    std::vector<wxBitmap> drawn;
    for (wxCheckBox* box : boxes) drawn.push_back(Screenshot(box->GetScreenRect()));
    // Each refresh is looked at while GTK would still be animating a box made anew.
    int blinks = 0;
    for (int round = 1; round <= 12; ++round) {
        Announce(Ticked("gw", "Name " + std::to_string(round), 3));
        ASSERT_EQ(m_probe->PanelControl(4242)->GetLabel(), "Name " + std::to_string(round));
        // A condition that does not hold makes WaitFor run the event loop for the full time. The
        // waits go 25, 35, 45, 15 ms and round again, so the pictures catch different moments
        // after a refresh.
        WaitFor([] { return false; }, 15 + 10 * (round % 4));
        for (std::size_t b = 0; b < boxes.size(); ++b) {
            const wxCheckBox* now = dynamic_cast<wxCheckBox*>(m_probe->PanelControl(boxes[b]->GetId()));
            ASSERT_NE(now, nullptr);
            if (!SamePicture(Screenshot(now->GetScreenRect()), drawn[b])) ++blinks;
        }
    }
    EXPECT_EQ(blinks, 0);
}

TEST_F(Finish, ANewlySelectedGatewayStartsAtTheTopARefreshKeepsItsPlace) {
    Announce(Ticked("one", "One", 14));
    Announce(Ticked("two", "Two", 14));
    SelectRow(0);
    wxScrolledWindow* panel = ScrolledPanel();
    // The panel can scroll only once its contents are laid out taller than the visible area, which
    // is why the gateways have 14 interfaces.
    ASSERT_TRUE(WaitFor([&] { return panel->GetVirtualSize().y > panel->GetClientSize().y; }));
    panel->Scroll(0, 20);
    // The position reached is read back, not taken to be 20, because scrolling stops at the end of
    // the contents.
    const wxPoint scrolled = panel->GetViewStart();
    ASSERT_GT(scrolled.y, 0);
    Announce(Ticked("one", "One renamed", 14));  // shown anew in place
    EXPECT_EQ(m_probe->PanelControl(4242)->GetLabel(), "One renamed");
    EXPECT_EQ(panel->GetViewStart(), scrolled);
    // The name's row is in view again for another gateway, by any way of selecting it.
    SelectRow(1);
    EXPECT_EQ(panel->GetViewStart(), wxPoint(0, 0));
    // A child's position is counted from the visible top, so a negative y would mean that the name
    // is scrolled out above.
    EXPECT_GE(m_probe->PanelControl(4242)->GetPosition().y, 0);
    panel->Scroll(0, 20);
    DeselectAll();
    SelectRow(0);
    EXPECT_EQ(panel->GetViewStart(), wxPoint(0, 0));
}

TEST_F(Finish, TheListsKeysSelectAsDownDoes) {
    for (int g = 0; g < 40; ++g) Announce(LabAnnouncement("gw" + std::to_string(g), "Gateway " + std::to_string(g), 1));
    FocusList();
    wxListView* list = m_probe->List();
    const int page = list->GetCountPerPage();
    // With at least three rows to a page, a page step is 2 or more and cannot be mistaken for a
    // step of one row.
    ASSERT_GT(page, 2);
    struct KeyCase {
        int key;
        int from;  // the selected row before; -1 for none
        int row;   // the one selected after
    };
    // A page key moves by one row less than a page: with 10 rows in view, Page Down from 0 selects
    // 9 and Page Up from 39 selects 30. With nothing selected the focus is on row 0, and Down
    // selects that row instead of row 1.
    const KeyCase keyCases[] = {
        {WXK_HOME, -1, 0},   {WXK_END, -1, 39},        {WXK_PAGEDOWN, -1, page - 1},
        {WXK_PAGEUP, -1, 0}, {WXK_HOME, 20, 0},        {WXK_END, 5, 39},
        {WXK_PAGEDOWN, 0, page - 1}, {WXK_PAGEUP, 39, 39 - (page - 1)}, {WXK_DOWN, -1, 0},
    };
    wxUIActionSimulator user;
    for (const KeyCase& c : keyCases) {
        SCOPED_TRACE(std::to_string(c.key) + " from " + std::to_string(c.from));
        if (list->GetFirstSelected() >= 0) DeselectAll();
        // The keys count from the focused row, which the case before may have left elsewhere, at
        // 39 after End for example.
        list->Focus(0);
        if (c.from >= 0) {
            SelectRow(c.from);
            list->Focus(c.from);
        }
        user.Char(c.key);
        EXPECT_TRUE(WaitFor([&] { return m_probe->SelectedRow() == c.row; }, 2000))
            << "selected " << m_probe->SelectedRow();
    }
}

TEST_F(Finish, TheFocusMarkShowsBeforeTheFirstSelection) {
    Announce(LabAnnouncement("a", "First", 1));
    Announce(LabAnnouncement("b", "Second", 1));
    FocusList();
    wxListView* list = m_probe->List();
    EXPECT_EQ(list->GetFocusedItem(), 0);
    EXPECT_EQ(list->GetFirstSelected(), -1);
    wxRect row;
    ASSERT_TRUE(list->GetItemRect(0, row));
    // The mark is a dotted frame around the row: its top edge, away from any text, is drawn.
    const wxRect edge(list->ClientToScreen(row.GetPosition()), wxSize(row.width, 2));
    Settle(300);
    const wxImage picture = Screenshot(edge).ConvertToImage();
    // A pixel counts as drawn when its red or green is more than 40 of 255 steps from the
    // background, which leaves out faint shading. A row 400 pixels wide needs more than 100 such
    // pixels; a line with every second pixel drawn has about 200.
    const wxColour background = list->GetBackgroundColour();
    int marked = 0;
    for (int y = 0; y < picture.GetHeight(); ++y)
        for (int x = 0; x < picture.GetWidth(); ++x)
            if (std::abs(picture.GetRed(x, y) - background.Red()) > 40 ||
                std::abs(picture.GetGreen(x, y) - background.Green()) > 40)
                ++marked;
    EXPECT_GT(marked, row.width / 4) << "of " << row.width;
    SaveScreenshot(Screenshot(m_frame), "focus-mark.png");
}

TEST_F(Finish, CtrlCCopiesTheSelectedRowAsTabSeparatedText) {
    Announce(LabAnnouncement("a", "First", 1));
    // In the raw string \t is a JSON escape, so the name that the window parses holds a real tab.
    Announce(R"({"gwkey":"b","gwname":"Second\tone","has_supervisor":false,"uptime":42})");
    FocusList();
    SelectRow(1);
    wxUIActionSimulator user;
    user.Char('c', wxMOD_CONTROL);
    wxString copied;
    // The copy is made when the event loop handles the key, so the clipboard is polled. Opening it
    // can fail for a while, and a try that opened it closes it again, text or not.
    EXPECT_TRUE(WaitFor([&] {
        if (!wxTheClipboard->Open()) return false;
        wxTextDataObject text;
        if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) && wxTheClipboard->GetData(text))
            copied = text.GetText();
        wxTheClipboard->Close();
        return !copied.empty();
    }, 3000));
    // The texts as the list shows them (a tab in a name is the escape, not a column), then
    // key, sender, interface and when last heard.
    const wxString start = "Second\\tone\tfalse\t42\tb\t127.0.0.1\tlo\t";
    EXPECT_TRUE(copied.StartsWith(start)) << copied;
    // The pattern is cut into pieces because two question marks followed by a minus are a
    // trigraph, which may be read as a tilde. A question mark matches any character, so the shape
    // of the time is checked, not its value.
    EXPECT_TRUE(copied.Mid(start.size()).Matches("????" "-??" "-??T??:??:??Z")) << copied;
}

TEST_F(Finish, AShortenedListCellShowsItsWholeTextAsTooltip) {
    const std::string name = "A gateway whose name is much wider than its column of the list";
    Announce(LabAnnouncement("long", name, 1));
    wxListView* list = m_probe->List();
    wxWindow* rows = list->GetChildren().GetFirst()->GetData();
    struct TipCase {
        int col;
        std::string tip;
    };
    // Each row's tooltip says which gateway it is; a cut-short cell's whole text comes first.
    const std::string identity = "long \u00B7 from 127.0.0.1 on lo \u00B7 heard ";
    // Coming back to column 0 shows that the tip changes back after another column's. The expected
    // texts end before the time, so they are compared as prefixes.
    const TipCase tipCases[] = {{0, name + "\n" + identity}, {1, identity}, {0, name + "\n" + identity}};
    wxUIActionSimulator user;
    for (const TipCase& c : tipCases) {
        SCOPED_TRACE(c.col);
        wxRect cell;
        ASSERT_TRUE(list->GetSubItemRect(0, c.col, cell));
        user.MouseMove(list->ClientToScreen(cell.GetPosition() + wxPoint(20, cell.height / 2)));
        EXPECT_TRUE(WaitFor([&] {
            const wxToolTip* tip = rows->GetToolTip();
            return (tip ? tip->GetTip().utf8_string() : std::string()).rfind(c.tip, 0) == 0;
        }, 2000));
    }
}

TEST_F(Finish, ANulInAFieldSendsWhatTheCommandLineSends) {
    UdpPeer receiver(8016);
    const std::string announcement =
        R"({"gwkey":"nul","gwname":"N\u0000ame","interfaces":[{"name":"e\u0001","ipv4":"1.2.3.4\u0000x",)"
        R"("netmask":"255.0.0.0","gateway":"tab\there"}]})";
    Announce(announcement);
    SelectRow(0);
    // Shown with visible escapes, each on one line.
    EXPECT_EQ(Field(4248)->GetValue(), "1.2.3.4\\x00x");
    EXPECT_EQ(Field(4250)->GetValue(), "tab\\there");
    EXPECT_EQ(m_probe->PanelControl(4242)->GetLabel(), "N\\x00ame");
    // Only the netmask is edited; the other fields must go out from what was received, not as the
    // escapes on display.
    Field(4249)->SetValue("255.255.0.0");
    Press();
    const std::optional<std::string> sent = receiver.Receive();
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(*sent, CliPayload(announcement, {{0, "netmask", "255.255.0.0"}}));
    EXPECT_NE(sent->find(R"("ipv4" : "1.2.3.4")"), std::string::npos) << *sent;
    EXPECT_NE(sent->find(R"("gateway" : "tab\there")"), std::string::npos) << *sent;
    EXPECT_NE(sent->find(R"("gwname" : "N\u0000ame")"), std::string::npos) << *sent;
}

TEST_F(Finish, ALineBreakInANameKeepsTheTopRowOneLineTall) {
    Announce(R"({"gwkey":"plain","gwname":"Lab gateway","supervisor_ip":"10.0.0.5"})");
    Announce(R"({"gwkey":"broken","gwname":"Lab\ngateway\r\nthree","supervisor_ip":"10.0.0.5"})");
    SelectRow(0);
    const int plain = m_probe->PanelControl(4242)->GetSize().y;
    // The first two rows of the grid are compared by their sum, so height may move between them
    // but not be added.
    const int rowHeight = m_probe->PanelSizer()->GetRowHeights()[0] + m_probe->PanelSizer()->GetRowHeights()[1];
    SelectRow(1);
    EXPECT_EQ(m_probe->PanelControl(4242)->GetLabel(), "Lab\\ngateway\\r\\nthree");
    EXPECT_EQ(m_probe->PanelControl(4242)->GetSize().y, plain);
    EXPECT_EQ(m_probe->PanelSizer()->GetRowHeights()[0] + m_probe->PanelSizer()->GetRowHeights()[1], rowHeight);
    EXPECT_EQ(m_probe->RowTexts(1)[0], "Lab\\ngateway\\r\\nthree");
    wxRect first, second;
    ASSERT_TRUE(m_probe->List()->GetItemRect(0, first));
    ASSERT_TRUE(m_probe->List()->GetItemRect(1, second));
    EXPECT_EQ(first.height, second.height);
}
