// The status line's second field: where a command went, whether its gateway took it, newer
// settings while the panel is edited, and a list that stays empty.
#include "harness.h"

#include "net/interfaces.h"

#include <wx/button.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>

#include <cctype>
#include <cstdlib>
#include <string>

namespace {

const int IPV4 = 4248, NETMASK = 4249;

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
        m_probe->ShortenStatusWaits(300, 60000);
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
    wxWindow* Button() { return m_probe->PanelControl(3343); }
    void Press() {
        wxCommandEvent press(wxEVT_BUTTON, 3343);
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
        wxCommandEvent press(wxEVT_BUTTON, 3343);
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
        std::string announced;  // after the press; empty: nothing
        std::string says;
        bool clock;             // the text ends in the time of day
    };
    const Outcome outcomes[] = {
        {Lab("10.0.0.9"), "GW-1 took the new settings", true},
        {Lab("192.168.10.2"), "GW-1 announced other settings: 0.ipv4 is 192.168.10.2, sent 10.0.0.9", false},
        {"", "GW-1 has not announced the new settings after 0.3 s", false},
    };
    ShowAndEdit(IPV4, "10.0.0.9");
    EXPECT_EQ(m_probe->StatusMessage(), "");
    EXPECT_EQ(m_frame->GetStatusBar()->GetStatusText(0), "Ready");
    for (const Outcome& o : outcomes) {
        SCOPED_TRACE(o.says);
        Press();
        // The gateway answered from loopback, so the command went out there alone.
        EXPECT_EQ(m_probe->StatusMessage(), "Sent to GW-1 on lo");
        if (!o.announced.empty()) Announce(o.announced);
        EXPECT_TRUE(WaitFor([&] {
            return Reads(m_probe->StatusMessage(), o.says, o.clock);
        })) << m_probe->StatusMessage();
        // The panel keeps what was typed, and the button stays on.
        EXPECT_EQ(Field(IPV4)->GetValue(), "10.0.0.9");
        EXPECT_TRUE(Button()->IsEnabled());
        wxMilliSleep(350);  // a confirmed command leaves no wait behind to time out
        wxTheApp->Yield(true);
        EXPECT_TRUE(Reads(m_probe->StatusMessage(), o.says, o.clock));
    }
}

TEST_F(StatusLine, WithTheInterfaceUnknownAndNoneToBroadcastOnTheSendIsPlain) {
    PressForAGatewayHeardNowhere();
    EXPECT_FALSE(m_receiver.Receive(200).has_value());
    EXPECT_EQ(m_probe->StatusMessage(), "Sent to GW-1");
    Announce(Lab("10.0.0.9"));
    EXPECT_NE(m_probe->StatusMessage().find("GW-1 took the new settings"), std::string::npos);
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
    m_probe->ShortenStatusWaits(5000, 60000);
    ShowAndEdit(NETMASK, "255.255.0.0");
    Press();
    Announce(Lab("192.168.10.2"));
    EXPECT_EQ(m_probe->StatusMessage(), "Sent to GW-1 on lo");
    Announce(Lab("192.168.10.2", "255.255.0.0"));
    EXPECT_TRUE(Reads(m_probe->StatusMessage(), "GW-1 took the new settings", true))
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
    EXPECT_EQ(Field(4254)->GetValue(), "192.168.11.2");  // the second interface's address
    Field(IPV4)->SetValue("10.0.0.9");
    EXPECT_TRUE(Button()->IsEnabled());
    EXPECT_EQ(Button()->GetToolTip(), nullptr);
}

TEST_F(StatusLine, AnEmptyListExplainsItselfUntilTheFirstAnnouncement) {
    m_probe->ShortenStatusWaits(300, 200);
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
    m_probe->ShortenStatusWaits(300, 50);
    wxMilliSleep(100);
    EXPECT_FALSE(WaitFor([&] { return !m_probe->StatusMessage().empty(); }, 300));
}

}  // namespace
