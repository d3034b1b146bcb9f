// The window in an operator's hands: typing while gateways announce, whole addresses, a panel
// that scrolls, gateways too large to show whole, commands that cannot go out, the keyboard.
#include "harness.h"
#include "screenshot.h"

#include <wx/button.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/scrolwin.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>
#include <wx/uiaction.h>

#ifdef __WXGTK3__
#include <gtk/gtk.h>
#endif

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The result is in screen coordinates, which is what the action simulator's MouseMove takes; a
// position relative to the parent window would send the pointer elsewhere.
wxPoint CentreOnScreen(wxWindow* window) {
    const wxRect area = window->GetScreenRect();
    return area.GetPosition() + area.GetSize() / 2;
}

// As many interfaces as a datagram of at most 1,500 bytes can announce, as "{}".
std::string LargestAnnouncement(const std::string& gwname) {
    // The loop below keeps five bytes free: three for the next ",{}" and two for the closing "]}",
    // so the result is at most 1,460 bytes. With the name "Big" the text before the first "{}" is
    // 44 bytes long, and 471 interfaces bring the whole to 1,458.
    std::string text = R"({"gwkey":"big","gwname":")" + gwname + R"(","interfaces":[)";
    while (text.size() + 5 <= 1460) text += text.back() == '[' ? "{}" : ",{}";
    return text + "]}";
}

// A gateway of n interfaces, each with a name and an address only, to fit one datagram.
std::string Compact(const std::string& gwkey, int n) {
    std::string text = R"({"gwkey":")" + gwkey + R"(","gwname":"G","interfaces":[)";
    for (int i = 0; i < n; ++i)
        text += std::string(i ? "," : "") + R"({"name":"eth)" + std::to_string(i) +
                R"(","ipv4":"10.0.0.)" + std::to_string(i) + R"("})";
    return text + "]}";
}

// Catches the message boxes that the window opens, and answers them at once.
class MessageBoxes : public wxModalDialogHook {
public:
    // The hook works from here until the object is destroyed, so it must exist before the action
    // that opens a box; otherwise ShowModal would wait for an answer that nobody gives.
    MessageBoxes() { Register(); }
    ~MessageBoxes() override { Unregister(); }
    // One entry for each modal dialog, in the order they were opened.
    std::vector<std::string> messages;

protected:
    int Enter(wxDialog* dialog) override {
        // The cast gives null for other kinds of dialog; they are still recorded, under a fixed
        // text, so that an unexpected dialog changes the count that a test checks.
        const wxMessageDialog* box = dynamic_cast<wxMessageDialog*>(dialog);
        messages.push_back(box ? box->GetMessage().utf8_string() : "(not a message box)");
        // Any value but wxID_NONE keeps the dialog from being shown, and ShowModal returns that
        // value to its caller, as if OK had been pressed.
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

// Whether GTK draws the label's text shortened.
bool Ellipsized(wxWindow* label) {
#ifdef __WXGTK3__
    // Only the Pango layout knows whether the text was cut as drawn; the label's own text stays
    // whole either way.
    return pango_layout_is_ellipsized(gtk_label_get_layout(GTK_LABEL(label->GetHandle())));
#else
    // Without GTK 3 the answer is worked out from sizes: the text is shortened when its full width
    // exceeds the label's client width.
    return label->GetTextExtent(label->GetLabel()).x > label->GetClientSize().x;
#endif
}

}  // namespace

// Fixture for the tests that act as a user does, partly through simulated pointer and keys. The
// helpers look controls up by id at each call, so they hold no pointer that could outlive a
// rebuilt panel.
class Operator : public WindowTest {
protected:
    // Null when the id belongs to no control or to one that is not a text field, such as a label
    // or a check box; some tests use this to pick out the text fields.
    wxTextCtrl* Field(int id) { return dynamic_cast<wxTextCtrl*>(m_probe->PanelControl(id)); }
    wxScrolledWindow* ScrolledPanel() { return dynamic_cast<wxScrolledWindow*>(m_probe->Panel()); }
    bool ButtonEnabled() { return m_probe->PanelControl(3343)->IsEnabled(); }
    // The pointer over the window, so that the keyboard reaches it.
    void PointAtWindow() {
        wxUIActionSimulator().MouseMove(CentreOnScreen(m_probe->List()));
        // The condition cannot become true, so this is a plain wait of 200 ms for the pointer's
        // move to take effect; the result is of no interest.
        WaitFor([] { return false; }, 200);
    }
    void Press() {
        wxWindow* button = m_probe->PanelControl(3343);
        // The event is handed to the button directly and handled before Press returns, so the
        // caller can look at the outcome at once. No pointer or focus is involved, and the
        // button's enabled state is not consulted, which is why tests check ButtonEnabled
        // separately.
        wxCommandEvent press(wxEVT_BUTTON, button->GetId());
        press.SetEventObject(button);
        button->ProcessWindowEvent(press);
    }
};

TEST_F(Operator, TypingLandsWhileTheSelectedGatewayAnnounces) {
    const std::string lab = LabAnnouncement("lab", "Lab gateway", 2);
    Announce(lab);
    SelectRow(0);
    wxUIActionSimulator user;
    // A real click gives the field the focus, as an operator would. The selection is set only
    // after it, because a click moves the caret and drops any selection.
    user.MouseMove(CentreOnScreen(Field(4248)));
    user.MouseClick();
    ASSERT_TRUE(WaitFor([&] { return Field(4248)->HasFocus(); }));
    Field(4248)->SetSelection(2, 5);  // "2.1" of 192.168.10.2

    // Nothing that the panel shows changes: no control is made again.
    std::vector<wxWeakRef<wxWindow>> controls;
    for (wxWindow* child : m_probe->PanelCells()) controls.emplace_back(child);
    std::string uptimeOnly = lab;
    // Only the uptime differs, a value that the list shows and the panel does not.
    uptimeOnly.replace(uptimeOnly.find("3600"), 4, "3601");
    Announce(uptimeOnly);
    Announce(lab);
    for (const wxWeakRef<wxWindow>& control : controls) EXPECT_TRUE(control);
    // The second announcement put 3600 back in the list and in the record.
    EXPECT_EQ(m_probe->RowTexts(0)[2], "3600");
    EXPECT_EQ(m_probe->Record(0).Get("uptime").AsString(), "3600");

    // A new name is shown: only its label changes; the field keeps the focus and selection.
    wxWeakRef<wxWindow> before(Field(4248));
    Announce(LabAnnouncement("lab", "Lab gateway renamed", 2));
    EXPECT_TRUE(before);
    EXPECT_EQ(m_probe->PanelControl(4242)->GetLabel(), "Lab gateway renamed");
    ASSERT_TRUE(WaitFor([&] { return Field(4248)->HasFocus(); }));
    long from = 0, to = 0;
    Field(4248)->GetSelection(&from, &to);
    EXPECT_EQ(from, 2);
    EXPECT_EQ(to, 5);

    // The keys go to whatever has the focus, so this also proves that the field still has it. The
    // "x" replaces the selected "2.1" and leaves "19x68.10.2".
    user.Text("x");
    // The edit must have been handled before the next announcement; a panel that still counted as
    // unedited would take the new values.
    ASSERT_TRUE(WaitFor([&] { return m_probe->Modified(); }));
    Announce(LabAnnouncement("lab", "Renamed again", 2));  // edited: the panel stays
    user.Text("yz");
    // The caret stayed behind the "x", so "yz" lands there: "19x68.10.2" becomes "19xyz68.10.2". A
    // lost caret, focus or edit would give another text.
    EXPECT_TRUE(WaitFor([&] { return Field(4248)->GetValue() == "19xyz68.10.2"; }))
        << Field(4248)->GetValue();
    EXPECT_TRUE(ButtonEnabled());
}

TEST_F(Operator, AddressFieldsShowTheWidestAddressWholeAndGrowWithTheWindow) {
    Announce(R"({"gwkey":"wide","gwname":"Lab","supervisor_ip":"255.255.255.255",)"
             R"("epgharvester_ip":"255.255.255.254","interfaces":[{"name":"eth0",)"
             R"("ipv4":"255.255.255.255","netmask":"255.255.255.255","gateway":"255.255.255.255"},)"
             R"({"name":"eth1","ipv4":"192.168.1.50","netmask":"255.255.255.0","gateway":"10.0.0.1"}]})");
    SelectRow(0);
    // Sizes mean something only after the panel has been laid out in the 700-pixel window.
    ASSERT_TRUE(WaitFor([&] { return m_probe->Panel()->GetSize().x > 600; }));
    std::vector<int> widths;
    // The range covers two interfaces. Ids 4251 to 4253 are a check box, a label and a check box,
    // for which Field gives null, so 4248 to 4250 and 4254 to 4256 remain.
    for (int id = 4248; id <= 4256; ++id) {
        wxTextCtrl* field = Field(id);
        if (!field) continue;
        // The text's width alone is not enough: GetSizeFromTextSize adds the borders and margins
        // that the field draws around it.
        const int whole = field->GetSizeFromTextSize(field->GetTextExtent("255.255.255.255")).x;
        EXPECT_GE(field->GetSize().x, whole) << id;
        EXPECT_EQ(m_probe->PanelSizer()->FindItem(field)->GetFlag(),
                  wxEXPAND | wxALL | wxALIGN_CENTER_VERTICAL);
        widths.push_back(field->GetSize().x);
    }
    // Guards the loop above, which would pass without checking anything if it found no field, and
    // the indexing of widths further down.
    ASSERT_EQ(widths.size(), 6u);
    // The supervisor and harvester addresses are labels, so their own text gives the width they
    // need.
    for (int id : {4244, 4245}) {
        wxWindow* label = m_probe->PanelControl(id);
        EXPECT_GE(label->GetSize().x, label->GetTextExtent(label->GetLabel()).x) << id;
    }
    // Everything fits the smallest window: nothing to scroll.
    EXPECT_LE(ScrolledPanel()->GetVirtualSize().x, ScrolledPanel()->GetClientSize().x);
    SaveScreenshot(Screenshot(m_frame), "wide-addresses.png");

    m_frame->SetSize(wxSize(1200, 800));
    ASSERT_TRUE(WaitFor([&] { return m_probe->Panel()->GetSize().x > 1100; }));
    // The window gained 500 pixels. Shared evenly by six columns that is about 83 each, so asking
    // for more than 50 leaves some slack. The first interface is enough, as the second one's
    // fields stand in the same columns.
    for (int id = 4248, i = 0; id <= 4250; ++id, ++i) EXPECT_GT(Field(id)->GetSize().x, widths[i] + 50);
}

TEST_F(Operator, APanelLargerThanTheWindowScrollsUpAndDownAndKeepsTheButtonInView) {
    Announce(Compact("twelve", 12));
    Announce(LabAnnouncement("long", std::string(200, 'N'), 4));
    struct ScrollCase {
        int row;
        int interfaces;
        const char* picture;
    };
    // The rows follow the order of the announcements above: row 0 is too tall for the window, row
    // 1 has a name too wide for it.
    const ScrollCase scrollCases[] = {{0, 12, "twelve-interfaces.png"}, {1, 4, "long-name.png"}};
    for (const ScrollCase& c : scrollCases) {
        SCOPED_TRACE(c.row);
        SelectRow(c.row);
        wxScrolledWindow* panel = ScrolledPanel();
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(WaitFor([&] { return panel->IsShownOnScreen(); }));
        // The button is outside the scrolled grid, wholly inside the window.
        wxWindow* button = m_probe->PanelControl(3343);
        ASSERT_NE(button, nullptr);
        // A child of the scrolled panel would move out of sight with the grid.
        EXPECT_NE(button->GetParent(), panel);
        EXPECT_TRUE(button->IsShownOnScreen());
        // Both rectangles must be in the frame's client coordinates to be compared; wxRect made
        // from a size alone starts at 0,0.
        const wxRect inFrame(m_frame->ScreenToClient(button->GetScreenPosition()), button->GetSize());
        EXPECT_TRUE(wxRect(m_frame->GetClientSize()).Contains(inFrame))
            << inFrame.x << "," << inFrame.y << " " << inFrame.width << "x" << inFrame.height;
        // Nothing to scroll sideways, and GTK shows no horizontal bar; a panel that needs no
        // vertical bar has room for one more address column (an editable field added to the
        // table).
        EXPECT_LE(panel->GetVirtualSize().x, panel->GetClientSize().x);
        // Twelve interfaces need the vertical bar, which takes some of the width, so the spare
        // room is measured with four only.
        if (c.interfaces == 4) {
            // A column is as wide as its field and the one-pixel border on either side, hence the
            // 2.
            const int addressColumn = Field(4248)->GetMinSize().x + 2;
            EXPECT_LE(m_probe->PanelSizer()->GetMinSize().x + addressColumn, panel->GetClientSize().x)
                << "grid " << m_probe->PanelSizer()->GetMinSize().x << ", column " << addressColumn;
        }
#ifdef __WXGTK3__
        // GTK may keep the bar as a widget without showing it, so what counts is whether it is
        // mapped.
        GtkWidget* bar = gtk_scrolled_window_get_hscrollbar(GTK_SCROLLED_WINDOW(panel->GetHandle()));
        EXPECT_FALSE(bar && gtk_widget_get_mapped(bar));
#endif
        // Scrolling down brings the last field into view, whole, beside the vertical bar.
        wxWindow* last = m_probe->PanelControl(panel::FieldId(c.interfaces - 1, IF_FIELD_COUNT - 2));
        ASSERT_NE(last, nullptr);
        int unitX = 0, unitY = 0;
        panel->GetScrollPixelsPerUnit(&unitX, &unitY);
        // A unit of zero switches scrolling off in that direction.
        EXPECT_EQ(unitX, 0);
        // Asserted, not just expected, because the next step divides by it.
        ASSERT_GT(unitY, 0);
        // Scroll counts in units, not pixels. The whole virtual height in units lies beyond the
        // last possible position, and the panel stops at its end: at 10 pixels a unit, a height of
        // 400 asks for 40.
        panel->Scroll(0, panel->GetVirtualSize().y / unitY);
        // A child's position is relative to the visible part of the panel, so a field that is
        // still scrolled away lies outside this rectangle.
        EXPECT_TRUE(wxRect(panel->GetClientSize()).Contains(last->GetRect()))
            << last->GetRect().x << "," << last->GetRect().y;
        // The panel scrolled; the window did not grow to make room.
        EXPECT_EQ(m_frame->GetSize(), wxSize(700, 540));
        SaveScreenshot(Screenshot(m_frame), c.picture);
        DeselectAll();
    }
}

TEST_F(Operator, TheSelectedGatewaysNameTakesTheRoomOfItsRow) {
    struct NameCase {
        std::string name;
        wxSize window;
        // Whether the name is expected to fit without being shortened.
        bool whole;
    };
    // The window sizes never shrink from one case to the next. The wait for the panel's width
    // below relies on this: after a change to a smaller window it would be satisfied by the old
    // layout.
    const NameCase nameCases[] = {
        {"Lab gateway", wxSize(700, 540), true},
        {"Simulated gateway 0001", wxSize(700, 540), true},
        {"Simulated gateway in the lab's second rack", wxSize(1000, 600), true},
        {std::string(120, 'N'), wxSize(1000, 600), false},
    };
    for (const NameCase& c : nameCases) {
        SCOPED_TRACE(c.name);
        m_frame->SetSize(c.window);
        // The count before the announcement is the index of the row it adds, and it also makes the
        // key new: "gw0", "gw1" and so on. A repeated key would update an old row instead.
        const int row = m_probe->RowCount();
        Announce(LabAnnouncement("gw" + std::to_string(row), c.name, 2));
        SelectRow(row);
        ASSERT_TRUE(WaitFor([&] { return m_probe->Panel()->GetSize().x > c.window.x - 60; }));
        wxStaticText* label = dynamic_cast<wxStaticText*>(m_probe->PanelControl(4242));
        ASSERT_NE(label, nullptr);
        // Whether the text is shortened is settled when the label gets its final size, which may
        // come after the panel's, so the test waits for it.
        EXPECT_TRUE(WaitFor([&] { return Ellipsized(label) == !c.whole; }, 1000)) << label->GetSize().x;
        // Its room reaches to the column of the supervisor address.
        EXPECT_LT(label->GetRect().GetRight(), m_probe->PanelControl(4244)->GetRect().GetLeft());
        // Reaching past the left edge of the first address field shows that the name spans the
        // columns above the interfaces' names, check boxes and IPv4 addresses.
        EXPECT_GT(label->GetRect().GetRight(), m_probe->PanelControl(4248)->GetRect().GetLeft());
        DeselectAll();
    }
}

TEST_F(Operator, ALongNameIsShortenedOnScreenButSentWhole) {
    // The receiver has to be listening before the command goes out, as a datagram sent to a port
    // without a listener is lost.
    UdpPeer receiver(8016);
    const std::string name(200, 'N');
    Announce(LabAnnouncement("long", name, 1));
    SelectRow(0);
    wxStaticText* label = dynamic_cast<wxStaticText*>(m_probe->PanelControl(4242));
    ASSERT_NE(label, nullptr);
    EXPECT_LT(label->GetRect().GetRight(), m_probe->PanelControl(4244)->GetRect().GetLeft());
    EXPECT_TRUE(Ellipsized(label));
    // Shortening affects the drawing alone: the label and the tooltip both hold all 200
    // characters.
    EXPECT_EQ(label->GetLabel(), name);
    ASSERT_NE(label->GetToolTip(), nullptr);
    EXPECT_EQ(label->GetToolTip()->GetTip(), name);
    // Everything fits beside it: no need to scroll sideways.
    EXPECT_LE(ScrolledPanel()->GetVirtualSize().x, ScrolledPanel()->GetClientSize().x);

    // SetValue sends a text event, so this counts as an edit, without which there is nothing to
    // reconfigure.
    Field(4248)->SetValue("10.0.0.9");
    Press();
    const std::optional<std::string> sent = receiver.Receive();
    ASSERT_TRUE(sent.has_value());
    // The command is written in the styled form, with a space on each side of the colon, and the
    // search text has to match that.
    EXPECT_NE(sent->find("\"gwname\" : \"" + name + "\""), std::string::npos) << *sent;
}

TEST_F(Operator, AGatewayWithMoreInterfacesThanThePanelShowsCannotBeReconfigured) {
    const std::string big = LargestAnnouncement("Big");
    int announced = 0;
    // Each interface is exactly one "{}" and the text has no other, so counting them counts the
    // interfaces; adding 2 steps past the pair just found.
    for (std::size_t at = big.find("{}"); at != std::string::npos; at = big.find("{}", at + 2))
        ++announced;
    Announce(big);
    SelectRow(0);
    const int shown = panel::WINDOW_MAX_INTERFACE_ROWS;
    EXPECT_GE(shown, 32);
    // Eight cells for the gateway's four captions and values, six column captions, and six cells
    // for each interface shown. With 32 shown that would be 8 + 6 + 192 = 206.
    EXPECT_EQ(m_probe->PanelCells().size(), 8u + 6u + 6u * shown);
    // The last interface shown has all its cells, and the one after it has not even its first.
    EXPECT_NE(m_probe->PanelControl(panel::FieldId(shown - 1, IF_FIELD_COUNT - 1)), nullptr);
    EXPECT_EQ(m_probe->PanelControl(panel::FieldId(shown, 0)), nullptr);
    // The note says so above the grid, where the panel starts, with the command line to use.
    wxStaticText* note = m_probe->PanelNote();
    ASSERT_TRUE(WaitFor([&] { return note->IsShownOnScreen(); }));
    // The note is wrapped to the panel's width, so its line breaks depend on the font; as spaces
    // they leave one text to compare.
    wxString said = note->GetLabelText();
    said.Replace("\n", " ");
    // The number is what was left out: of 471 announced with 32 shown, it would be 439.
    EXPECT_EQ(said, std::to_string(announced - shown) +
                        " more interfaces announced than shown: this panel cannot reconfigure the "
                        "gateway and its fields are read-only. Build its command with: "
                        "tarnwick-cli command FILE N.FIELD=VALUE");
    EXPECT_LT(note->GetScreenRect().GetBottom(), m_probe->Panel()->GetScreenPosition().y);
    EXPECT_GT(note->GetScreenPosition().y, m_probe->List()->GetScreenRect().GetBottom());
    EXPECT_LE(note->GetSize().x, m_probe->PanelArea()->GetClientSize().x);
    // Its id stays below those of the value cells, so the note cannot be found in place of a
    // field.
    EXPECT_LT(note->GetId(), FIELD_ID_BASE);

    // Typing into a field changes nothing: the fields are read-only here.
    wxUIActionSimulator user;
    user.MouseMove(CentreOnScreen(Field(4248)));
    user.MouseClick();
    // A read-only field still takes the focus. Waiting for it makes sure that the keys reach this
    // field, so that an unchanged value means they were refused.
    ASSERT_TRUE(WaitFor([&] { return Field(4248)->HasFocus(); }));
    user.Char(WXK_END);
    user.Text("99");
    // There is no change to wait for, so the keys get a fixed time in which they could have had an
    // effect.
    WaitFor([] { return false; }, 200);
    // The announced interface is an empty object, and an absent address shows as "null".
    EXPECT_EQ(Field(4248)->GetValue(), "null");
    EXPECT_FALSE(Field(4248)->IsEditable());
    EXPECT_FALSE(m_probe->Modified());
    EXPECT_FALSE(ButtonEnabled());
    // The tooltip explains why the button is disabled; at the end of the test it must be gone
    // again.
    const wxToolTip* tip = m_probe->PanelControl(3343)->GetToolTip();
    ASSERT_NE(tip, nullptr);
    EXPECT_NE(tip->GetTip().Find("tarnwick-cli command"), wxNOT_FOUND);
    SaveScreenshot(Screenshot(m_frame), "cut-short.png");

    // At the limit exactly, the panel is whole and the button works as ever.
    DeselectAll();
    // As many interfaces as the panel can show leaves none out. Selecting this gateway after the
    // larger one also shows that note, read-only state and tooltip do not carry over.
    Announce(Compact("limit", shown));
    SelectRow(1);
    EXPECT_EQ(m_probe->PanelCells().size(), 8u + 6u + 6u * shown);
    EXPECT_FALSE(m_probe->PanelNote()->IsShown());
    EXPECT_TRUE(Field(4248)->IsEditable());
    Field(4248)->SetValue("10.0.0.9");
    EXPECT_TRUE(ButtonEnabled());
    EXPECT_EQ(m_probe->PanelControl(3343)->GetToolTip(), nullptr);
}

TEST_F(Operator, ACommandThatCannotBeSentSaysWhyAndSendsNothing) {
    UdpPeer receiver(8016);
    // wxLog drops verbose messages unless this is set, and the log is checked after each press.
    wxLog::SetVerbose(true);
    // A key of 1,420 unclosed brackets: the styled command indents each level.
    Announce(R"({"interfaces":[{}],"gwkey":)" + std::string(1400, '[') + "}");
    Announce(LabAnnouncement("lab", "Lab gateway", 1));
    struct SendCase {
        int row;
        bool interfaceDown;
        std::string says;
    };
    // The first case fails on its size: 65,507 bytes is what remains of an IPv4 packet of 65,535
    // after 20 bytes of IP header and 8 of UDP header. The second is small enough and fails in the
    // system.
    const SendCase sendCases[] = {
        {0, false, "more than one UDP datagram can carry (65507 bytes); nothing was sent"},
        {1, true, "to 255.255.255.255:8016 on lo failed: Network is unreachable"},
    };
    for (const SendCase& c : sendCases) {
        SCOPED_TRACE(c.says);
        SelectRow(c.row);
        Field(4248)->SetValue("10.0.0.9");
        // The command goes out of the interface the gateway announced on: with it down,
        // the system refuses the send.
        if (c.interfaceDown) {
            ASSERT_EQ(std::system("ip link set lo down"), 0);
        }
        // Cleared just before the press, so that the lines counted below come from this command
        // alone.
        m_log->lines.clear();
        // Made anew for each case: the list starts empty, and the hook is in place before the
        // press that opens the box.
        MessageBoxes boxes;
        Press();
        if (c.interfaceDown) {
            // The route goes when the interface goes down and does not return with it, so it is
            // added again. This comes before the checks on the outcome: a failed ASSERT leaves the
            // test, and the loopback interface would stay down for the tests after it.
            ASSERT_EQ(std::system("ip link set lo up && ip route add 255.255.255.255/32 dev lo"), 0);
        }
        ASSERT_EQ(boxes.messages.size(), 1u);
        EXPECT_NE(boxes.messages[0].find(c.says), std::string::npos) << boxes.messages[0];
        // The message on size starts with "The command"; the one on a refused send does not
        // contain these words at all.
        EXPECT_EQ(boxes.messages[0].find("The command"), c.interfaceDown ? std::string::npos : 0u);
        // A short wait, since nothing is expected to arrive.
        EXPECT_FALSE(receiver.Receive(300).has_value());
        ASSERT_EQ(m_log->lines.size(), 1u);
        EXPECT_TRUE(m_log->lines[0].text.StartsWith("JSON output '{"));
        // The edit survives the failure and the button stays enabled, so the operator can try
        // again.
        EXPECT_EQ(Field(4248)->GetValue(), "10.0.0.9");
        EXPECT_TRUE(ButtonEnabled());
        DeselectAll();
    }
}

TEST_F(Operator, TheKeyboardAloneSelectsEditsAndReconfigures) {
    UdpPeer receiver(8016);
    const std::string lab = LabAnnouncement("lab", "Lab gateway", 1);
    Announce(lab);
    PointAtWindow();
    // The list may hold the focus itself or through an inner window, so a direct child counts as
    // well.
    ASSERT_TRUE(WaitFor([&] {
        wxWindow* focus = wxWindow::FindFocus();
        return focus && (focus == m_probe->List() || focus->GetParent() == m_probe->List());
    })) << "the list does not have the focus at start";

    wxUIActionSimulator user;
    // With nothing selected, each of these keys selects the first row. Deselecting after each one
    // gives the next key the same start.
    for (int key : {WXK_SPACE, WXK_RETURN, WXK_DOWN}) {
        SCOPED_TRACE(key);
        user.Char(key);
        ASSERT_TRUE(WaitFor([&] { return m_probe->SelectedRow() == 0; }));
        DeselectAll();
    }
    Announce(LabAnnouncement("two", "Second", 1));
    user.Char(WXK_DOWN);  // nothing selected: the first row, not the second
    ASSERT_TRUE(WaitFor([&] { return m_probe->SelectedRow() == 0; }));
    user.Char(WXK_DOWN);
    ASSERT_TRUE(WaitFor([&] { return m_probe->SelectedRow() == 1; }));
    user.Char(WXK_UP);
    ASSERT_TRUE(WaitFor([&] { return m_probe->SelectedRow() == 0; }));

    // Tab skips disabled controls, so from the list it passes the check boxes and stops at the
    // first address field.
    user.Char(WXK_TAB);
    ASSERT_TRUE(WaitFor([&] { return Field(4248) && Field(4248)->HasFocus(); }));
    // Selecting everything first makes the typed address replace the old one instead of being
    // added to it.
    user.Char('a', wxMOD_CONTROL);
    user.Text("10.0.0.9");
    ASSERT_TRUE(WaitFor([&] { return Field(4248)->GetValue() == "10.0.0.9"; }));
    // Three suffice because the check box behind the Gateway field is disabled and takes no focus.
    for (int tab = 0; tab < 3; ++tab) user.Char(WXK_TAB);  // Netmask, Gateway, Reconfigure
    ASSERT_TRUE(WaitFor([&] { return m_probe->PanelControl(3343)->HasFocus(); }));
    user.Char(WXK_SPACE);
    const std::optional<std::string> sent = receiver.Receive();
    ASSERT_TRUE(sent.has_value());
    // The whole payload is compared, so the window must send the same bytes that CliPayload gives
    // for this announcement with the same single change.
    EXPECT_EQ(*sent, CliPayload(lab, {{0, "ipv4", "10.0.0.9"}}));
}
