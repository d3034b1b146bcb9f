// The status line's second field: where a command went, whether its gateway took it, newer
// settings while the panel is edited, and a list that stays empty.
#include "harness.h"

#include "net/interfaces.h"

#include <wx/button.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <regex>
#include <string>

namespace {

const int IPV4 = InterfaceFieldId(0, "ipv4"), NETMASK = InterfaceFieldId(0, "netmask");

// Whether the text is `head`, followed by " (HH:MM:SS)" when `clock` is set.
bool Reads(const std::string& text, const std::string& head, bool clock) {
    if (text.compare(0, head.size(), head) != 0) return false;
    const std::string rest = text.substr(head.size());
    if (!clock) return rest.empty();
    const std::string form = " (00:00:00)";
    if (rest.size() != form.size()) return false;
    for (std::size_t i = 0; i < form.size(); ++i)
        if (form[i] == '0' ? !std::isdigit(static_cast<unsigned char>(rest[i])) : rest[i] != form[i])
            return false;
    return true;
}

class StatusLine : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        
        ASSERT_TRUE(m_receiver.IsBound());
    }
    // The lab gateway with interface 0's address and netmask as given.
    static std::string Lab(const std::string& ipv4, const std::string& netmask = "255.255.255.0",
                           int interfaces = 1) {
        std::string text = LabAnnouncement("lab", "GW-1", interfaces);
        text.replace(text.find("192.168.10.2"), 12, ipv4);
        text.replace(text.find("255.255.255.0"), 13, netmask);
        return text;
    }
    void ShowAndEdit(int id, const std::string& text) {
        Announce(Lab("192.168.10.2"));
        SelectRow(0);
        Field(id)->SetValue(text);
    }
    wxTextCtrl* Field(int id) { return dynamic_cast<wxTextCtrl*>(m_probe->PanelControl(id)); }
    wxWindow* Button() { return ReconfigureButton(); }
    void Press() {
        wxCommandEvent press(wxEVT_BUTTON, Button()->GetId());
        press.SetEventObject(Button());
        Button()->ProcessWindowEvent(press);
        ASSERT_TRUE(m_receiver.Receive().has_value());
    }
    // An edit pressed with the arriving interface forgotten; the command must arrive as the
    // command line builds it.
    void PressForAGatewayHeardNowhere() {
        ShowAndEdit(IPV4, "10.0.0.9");
        m_probe->ForgetArrivals();
        const std::string expected = CliPayload(Lab("192.168.10.2"), {{0, "ipv4", "10.0.0.9"}});
        wxCommandEvent press(wxEVT_BUTTON, Button()->GetId());
        press.SetEventObject(Button());
        Button()->ProcessWindowEvent(press);
        EXPECT_EQ(m_receiver.Receive().value_or("(nothing)"), expected);
    }
    bool Says(const std::string& text) {
        return WaitFor([&] { return m_probe->StatusMessage() == text; }, 3000);
    }

    UdpPeer m_receiver{8016};
};

TEST_F(StatusLine, APressSaysWhereItWentAndWhatTheGatewayAnnouncedThen) {
    struct Outcome {
        std::string announced;  // after the press; empty: nothing for more than 30 s
        std::string says;
        bool clock;             // the text ends in the time of day
        bool clean;             // the panel shows what the gateway announces, Reconfigure off
    };
    const Outcome outcomes[] = {
        {Lab("192.168.10.2"), "GW-1 (lab) still announces its old settings: 0.ipv4 is 192.168.10.2", false, false},
        {Lab("10.0.0.7"), "GW-1 (lab) announces other settings: 0.ipv4 is 10.0.0.7, sent 10.0.0.9", false, false},
        {"", "GW-1 (lab) has not announced since the command (30 s)", false, false},
        {Lab("10.0.0.9"), "GW-1 (lab) took the new settings", true, true},
    };
    for (const Outcome& o : outcomes) {
        SCOPED_TRACE(o.says);
        ShowAndEdit(IPV4, "10.0.0.9");
        Press();
        // The gateway answered from loopback, so the command went out there alone.
        EXPECT_EQ(m_probe->StatusMessage(), "Sent to GW-1 on lo");
        EXPECT_EQ(m_frame->GetStatusBar()->GetStatusText(0), "Ready");
        if (o.announced.empty()) m_probe->AdvanceWatchClock(std::chrono::seconds(31));
        else Announce(o.announced);
        EXPECT_TRUE(Reads(m_probe->StatusMessage(), o.says, o.clock)) << m_probe->StatusMessage();
        EXPECT_EQ(Field(IPV4)->GetValue(), "10.0.0.9");  // typed, or announced once taken
        EXPECT_EQ(Button()->IsEnabled(), !o.clean);
        EXPECT_EQ(m_probe->Modified(), !o.clean);
        // A verdict stands while the watch goes on: the clock alone changes none of them.
        m_probe->AdvanceWatchClock(std::chrono::seconds(31));
        EXPECT_TRUE(Reads(m_probe->StatusMessage(), o.says, o.clock)) << m_probe->StatusMessage();
        DeselectAll();
    }
}

TEST_F(StatusLine, AfterTheVerdictThePanelIsCleanOnlyWhenItHoldsWhatWasSent) {
    ShowAndEdit(IPV4, "10.0.0.9");
    Press();
    Field(NETMASK)->SetValue("255.255.0.0");  // typed after the press: kept
    Announce(Lab("10.0.0.9"));
    EXPECT_TRUE(Reads(m_probe->StatusMessage(), "GW-1 (lab) took the new settings", true));
    EXPECT_EQ(Field(NETMASK)->GetValue(), "255.255.0.0");
    EXPECT_TRUE(Button()->IsEnabled());
    EXPECT_TRUE(m_probe->Modified());
}

TEST_F(StatusLine, AtTheSmallestWidthALongNameIsShortenedAndTheValuesNeverCut) {
    const std::string name = "Gateway in the north wing cabinet 3, second rack from the door";
    std::string long1 = Lab("192.168.100.200");
    long1.replace(long1.find("GW-1"), 4, name);
    std::string other = long1;
    other.replace(other.find("192.168.100.200"), 15, "192.168.100.201");
    Announce(long1);
    SelectRow(0);
    Field(IPV4)->SetValue("10.100.100.200");
    Press();
    Announce(other);
    const std::string whole = name + " (lab) announces other settings: 0.ipv4 is 192.168.100.201, sent 10.100.100.200";
    EXPECT_EQ(m_probe->History().At(0).status.text, whole);
    wxStatusBar* status = m_frame->GetStatusBar();
    EXPECT_EQ(m_frame->GetSize().x, 700);
    const std::string shown = m_probe->StatusMessage();
    // The name gave way, with an ellipsis; what the gateway announces and was sent is whole.
    const std::string tail = " (lab) announces other settings: 0.ipv4 is 192.168.100.201, sent 10.100.100.200";
    ASSERT_GT(shown.size(), tail.size());
    EXPECT_EQ(shown.substr(shown.size() - tail.size()), tail) << shown;
    const std::string head = shown.substr(0, shown.size() - tail.size());
    ASSERT_GT(head.size(), 3u) << shown;
    EXPECT_EQ(head.substr(head.size() - 3), "\xE2\x80\xA6");
    EXPECT_EQ(name.rfind(head.substr(0, head.size() - 3), 0), 0u) << shown;
    wxRect field;
    ASSERT_TRUE(status->GetFieldRect(1, field));
    EXPECT_LE(status->GetTextExtent(wxString::FromUTF8(shown)).x + status->FromDIP(40), field.width);
    ASSERT_NE(status->GetToolTip(), nullptr);
    EXPECT_EQ(status->GetToolTip()->GetTip().utf8_string(), whole);
    // Wider, it has room for the whole text again.
    m_frame->SetSize(1400, 540);
    EXPECT_TRUE(WaitFor([&] { return m_probe->StatusMessage() == whole; })) << m_probe->StatusMessage();
}

TEST_F(StatusLine, WithTheInterfaceUnknownAndNoneToBroadcastOnTheSendIsPlain) {
    PressForAGatewayHeardNowhere();
    EXPECT_FALSE(m_receiver.Receive(200).has_value());
    EXPECT_EQ(m_probe->StatusMessage(), "Sent to GW-1");
    Announce(Lab("10.0.0.9"));
    EXPECT_TRUE(Reads(m_probe->StatusMessage(), "GW-1 (lab) took the new settings", true));
}

TEST_F(StatusLine, WithTheInterfaceUnknownItGoesOutOfEachBroadcastInterface) {
    // A veth pair inside the test's own namespace: two interfaces that can broadcast.
    ASSERT_EQ(std::system("ip link add tw0 type veth peer name tw1 && "
                          "ip addr add 10.3.0.1/24 brd + dev tw0 && ip link set tw0 up && "
                          "ip addr add 10.3.0.2/24 brd + dev tw1 && ip link set tw1 up"), 0);
    PressForAGatewayHeardNowhere();
    const bool tw0First = netif::IndexOf("tw0") < netif::IndexOf("tw1");
    EXPECT_EQ(m_probe->StatusMessage(),
              tw0First ? "Sent to GW-1 on tw0, tw1" : "Sent to GW-1 on tw1, tw0");
    EXPECT_EQ(std::system("ip link del tw0"), 0);
}

TEST_F(StatusLine, AnAnnouncementThatTakesOnlyLaterStillConfirms) {
    
    ShowAndEdit(NETMASK, "255.255.0.0");
    Press();
    // Said as soon as it is seen, while the watch goes on.
    Announce(Lab("192.168.10.2"));
    EXPECT_EQ(m_probe->StatusMessage(),
              "GW-1 (lab) still announces its old settings: 0.netmask is 255.255.255.0");
    m_probe->AdvanceWatchClock(std::chrono::seconds(45));
    Announce(Lab("192.168.10.2", "255.255.0.0"));
    EXPECT_TRUE(std::regex_match(m_probe->StatusMessage(),
                                 std::regex(R"(GW-1 \(lab\) took the new settings \(\d\d:\d\d:\d\d, after 4[5-9] s\))")))
        << m_probe->StatusMessage();
}

TEST_F(StatusLine, NewerValuesThatWereNotEditedAreNoted) {
    const std::string note = "GW-1 announced new settings since your edit; reselect it to see them";
    struct Later {
        std::string announced;
        bool noted;
    };
    const Later laters[] = {
        {Lab("192.168.10.2"), false},           // nothing new
        {Lab("10.9.9.9"), false},               // the edited value itself
        {Lab("192.168.10.2", "255.0.0.0"), true},  // one the operator did not touch
    };
    for (const Later& later : laters) {
        SCOPED_TRACE(later.announced);
        ShowAndEdit(IPV4, "10.0.0.9");
        Announce(later.announced);
        EXPECT_EQ(m_probe->StatusMessage(), later.noted ? note : "");
        EXPECT_EQ(Field(IPV4)->GetValue(), "10.0.0.9");
        EXPECT_EQ(Field(NETMASK)->GetValue(), "255.255.255.0");
        EXPECT_TRUE(Button()->IsEnabled());
        DeselectAll();
        m_frame->SetStatusText("", 1);
    }
}

TEST_F(StatusLine, AnotherNumberOfInterfacesWithholdsReconfigureUntilReselected) {
    ShowAndEdit(IPV4, "10.0.0.9");
    Announce(Lab("192.168.10.2", "255.255.255.0", 2));
    EXPECT_EQ(m_probe->StatusMessage(),
              "GW-1 announced new settings since your edit; reselect it to see them");
    EXPECT_FALSE(Button()->IsEnabled());
    ASSERT_NE(Button()->GetToolTip(), nullptr);
    EXPECT_EQ(Button()->GetToolTip()->GetTip(),
              "GW-1 now announces 2 interfaces, the panel shows 1: reselect the row to edit its "
              "newest settings");
    // Typing more does not bring the button back.
    Field(NETMASK)->SetValue("255.0.0.0");
    EXPECT_FALSE(Button()->IsEnabled());
    DeselectAll();
    SelectRow(0);
    EXPECT_EQ(Field(InterfaceFieldId(1, "ipv4"))->GetValue(),
              "192.168.11.2");  // the second interface's address
    Field(IPV4)->SetValue("10.0.0.9");
    EXPECT_TRUE(Button()->IsEnabled());
    EXPECT_EQ(Button()->GetToolTip(), nullptr);
}

TEST_F(StatusLine, AnEmptyListExplainsItselfUntilTheFirstAnnouncement) {
    m_probe->ShortenQuietWait(200);
    ASSERT_TRUE(WaitFor([&] { return !m_probe->StatusMessage().empty(); }));
    EXPECT_EQ(m_probe->StatusMessage(),
              "No gateway heard on UDP port 8015: a firewall? Run tarnwick-cli doctor");
    // At the window's smallest size the sentence is shown whole, beside the size grip.
    wxStatusBar* status = m_frame->GetStatusBar();
    wxRect field;
    ASSERT_TRUE(status->GetFieldRect(1, field));
    EXPECT_EQ(m_frame->GetSize().x, 700);
    EXPECT_LT(status->GetTextExtent(status->GetStatusText(1)).x + status->FromDIP(40), field.width);
    // So are the menus' help texts in the first field.
    ASSERT_TRUE(status->GetFieldRect(0, field));
    for (const char* help : {"Show about dialog", "Quit this program"})
        EXPECT_LT(status->GetTextExtent(help).x, field.width) << help;
    Announce("{'malformed'}");
    EXPECT_NE(m_probe->StatusMessage(), "");
    Announce(Lab("192.168.10.2"));
    EXPECT_EQ(m_probe->StatusMessage(), "");
}

TEST_F(StatusLine, AListWithRowsNeverShowsTheHint) {
    Announce(Lab("192.168.10.2"));
    m_probe->ShortenQuietWait(50);
    wxMilliSleep(100);
    EXPECT_FALSE(WaitFor([&] { return !m_probe->StatusMessage().empty(); }, 300));
}

}  // namespace
