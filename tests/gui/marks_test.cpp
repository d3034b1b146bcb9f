// Quiet and duplicate rows in the window: their icons and colours, the identity line that
// ages without a rebuild, the status line when the selected gateway goes quiet, and the
// rows' descriptions as a screen reader reads them through the accessibility bus.
#include "harness.h"
#include "screenshot.h"

#include "../shell_output.h"

#include <wx/filename.h>
#include <wx/settings.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

std::string Factory(const std::string& key, const std::string& ipv4 = "192.168.1.2") {
    return R"({"gwkey":")" + key + R"(","gwname":"GW-Factory","has_supervisor":false,"uptime":1,)"
           R"("interfaces":[{"name":"eth0","dhcp":false,"ipv4":")" + ipv4 +
           R"(","netmask":"255.255.255.0","gateway":"192.168.1.1"},{"name":"eth1","ipv4":"0.0.0.0"}]})";
}

std::string Key(int i) { return "SN-000" + std::to_string(i); }

// Lets the window run for that long.
void Settle(int ms) { WaitFor([] { return false; }, ms); }

class Marks : public WindowTest {
protected:
    // Every 300 ms each gateway that is not stopped announces itself again.
    void StartAnnouncing(int count) {
        for (int i = 0; i < count; ++i) Announce(Factory(Key(i)));
        m_count = count;
        m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            for (int i = 0; i < m_count; ++i)
                if (i != m_stopped) m_gateway.SendTo(Factory(Key(i)));
        });
        m_timer.Start(300);
    }
    void TearDown() override {
        m_timer.Stop();
        WindowTest::TearDown();
    }

    wxTimer m_timer;
    int m_count = 0;
    int m_stopped = -1;
};

TEST_F(Marks, TenFactoryGatewaysOneStoppedAreTold) {
    StartAnnouncing(10);
    ASSERT_TRUE(WaitFor([&] { return m_probe->RowCount() == 10; }, 3000));
    Settle(1000);
    GatewayMarks* marks = m_probe->Marks();
    for (int row = 0; row < 10; ++row) {
        EXPECT_EQ(marks->IconOf(row), GatewayMarks::DUPLICATE_MARK) << row;
        EXPECT_FALSE(marks->Quiet(row));
    }
    EXPECT_EQ(marks->Description(0),
              "duplicate address 192.168.1.2, also GW-Factory (SN-0001), GW-Factory (SN-0002), "
              "GW-Factory (SN-0003) and 6 more");
    // The stopped one is selected and edited: it goes quiet, the edit stays.
    SelectRow(3);
    wxStaticText* identity = m_probe->IdentityLine();
    ASSERT_NE(identity, nullptr);
    EXPECT_TRUE(identity->IsShown());
    EXPECT_TRUE(identity->GetLabelText().StartsWith(
        wxString::FromUTF8("SN-0003 \u00B7 from 127.0.0.1 on lo \u00B7 heard ")))
        << identity->GetLabelText();
    const std::vector<wxWindow*> cells = m_probe->PanelCells();
    wxTextCtrl* field = dynamic_cast<wxTextCtrl*>(m_probe->PanelControl(EditId({0, "ipv4", ""})));
    ASSERT_NE(field, nullptr);
    field->SetValue("10.0.0.33");
    m_stopped = 3;
    ASSERT_TRUE(WaitFor([&] { return marks->Quiet(3); }, 9000));
    EXPECT_TRUE(WaitFor([&] {
        return m_probe->StatusMessage().rfind("GW-Factory (SN-0003) is quiet, last heard ", 0) == 0;
    }, 2000)) << m_probe->StatusMessage();
    EXPECT_NE(m_probe->StatusMessage().find("; your edits are kept"), std::string::npos);
    EXPECT_EQ(field->GetValue(), "10.0.0.33");
    // A quiet row still shows the warning when live gateways announce its address.
    EXPECT_EQ(marks->IconOf(3), GatewayMarks::DUPLICATE_MARK);
    EXPECT_NE(marks->Description(3).find("; quiet, last heard "), std::string::npos) << marks->Description(3);
    EXPECT_EQ(marks->Description(0).find("SN-0003"), std::string::npos) << "a quiet gateway counts";
    // The identity line ages in place: the same controls, a newer age.
    const wxString before = identity->GetLabelText();
    EXPECT_TRUE(WaitFor([&] { return identity->GetLabelText() != before; }, 2500));
    EXPECT_EQ(m_probe->IdentityLine(), identity);
    EXPECT_EQ(m_probe->PanelCells(), cells);
    Settle(300);
    SaveScreenshot(Screenshot(m_frame), "ten-factory-gateways-one-stopped.png");
    // Its next announcement makes it live at once.
    m_stopped = -1;
    EXPECT_TRUE(WaitFor([&] { return !marks->Quiet(3); }, 2000));
}

TEST_F(Marks, AQuietGatewayAloneShowsAHollowDotAndGreyText) {
    StartAnnouncing(2);
    m_gateway.SendTo(Factory("other", "192.168.1.9"));
    ASSERT_TRUE(WaitFor([&] { return m_probe->RowCount() == 3; }, 3000));
    Settle(600);
    m_stopped = 0;
    m_timer.Stop();
    m_count = 0;  // row 1 stops too; "other" was heard once only
    GatewayMarks* marks = m_probe->Marks();
    ASSERT_TRUE(WaitFor([&] { return marks->Quiet(0) && marks->Quiet(1); }, 9000));
    // Neither is a duplicate of the other any more: both quiet, so the dot shows.
    EXPECT_EQ(marks->IconOf(0), GatewayMarks::QUIET_MARK);
    EXPECT_FALSE(marks->Quiet(2));  // one announcement: 30 s before it is quiet
    EXPECT_EQ(marks->IconOf(2), GatewayMarks::NO_MARK);
    wxItemAttr* attr = m_probe->ItemAttr(0);
    ASSERT_NE(attr, nullptr);
    EXPECT_EQ(attr->GetTextColour(), wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
    EXPECT_EQ(m_probe->ItemAttr(2), nullptr);
    SaveScreenshot(Screenshot(m_frame), "quiet-rows.png");
}

// Thousands of rows that turn quiet in one second are told in slices, with the window's
// other work between them: every one of them still is, the selected last one too.
TEST_F(Marks, ThousandsTurningQuietTogetherAreAllTold) {
    const int count = 6000;
    const auto announcement = [](int i) {
        // One address each: no row is a duplicate of another.
        return Factory(Key(i), "10." + std::to_string(i / 250) + "." + std::to_string(i % 250) + ".2");
    };
    // Twice, a moment apart: a short gap, so each is quiet 5 s after its second announcement.
    for (int round = 0; round < 2; ++round)
        for (int first = 0; first < count; first += 500) {
            for (int i = first; i < first + 500; ++i) m_gateway.SendTo(announcement(i));
            ASSERT_TRUE(WaitFor([&] { return m_probe->DatagramsHandled() >= round * count + first + 500u; }, 5000))
                << round << " " << first;
        }
    ASSERT_EQ(m_probe->RowCount(), count);
    SelectRow(count - 1);
    GatewayMarks* marks = m_probe->Marks();
    ASSERT_TRUE(WaitFor([&] {
        return m_probe->StatusMessage().rfind("GW-Factory (" + Key(count - 1) + ") is quiet", 0) == 0;
    }, 12000)) << m_probe->StatusMessage();
    for (int row = 0; row < count; ++row) ASSERT_EQ(marks->IconOf(row), GatewayMarks::QUIET_MARK) << row;
}

std::string WriteTemp(const std::string& bytes) {
    const std::string path = wxFileName::CreateTempFileName("tarnwick-marks").utf8_string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// As a screen reader reads the rows: A and B announce one address, C another; after B
// stops, B is quiet and A neither quiet nor a duplicate.
TEST(MarksOnTheBus, ARowsDescriptionSaysDuplicateAndQuiet) {
    const auto gateway = [](const std::string& name, const std::string& ipv4) {
        return WriteTemp(R"({"gwkey":"k)" + name + R"(","gwname":"GW-)" + name +
                         R"(","interfaces":[{"name":"eth0","ipv4":")" + ipv4 +
                         R"("},{"name":"eth1","ipv4":"0.0.0.0"}]})");
    };
    const std::string a = gateway("A", "192.168.10.2"), b = gateway("B", "192.168.10.2"),
                      c = gateway("C", "192.168.10.9");
    const std::string window = "^Tarnwick Toolkit v1.0$";
    const std::string announce = std::string(TARNWICK_CLI) + " announce ";
    const std::string tool = "timeout 60 /usr/bin/python3 " TARNWICK_GUI_TOOLS "/row_descriptions.py "
                             "'Tarnwick Toolkit v1.0' ";
    const std::string script = WriteTemp(
        std::string(TARNWICK_TOOLKIT) + " & p=$!\n"
        "n=0; until xdotool search --onlyvisible --name '" + window + "' >/dev/null 2>&1; do\n"
        "  n=$((n+1)); [ $n -gt 200 ] && exit 5; sleep 0.05; done\n"
        "(i=0; while [ $i -lt 120 ]; do " + announce + a + "; " + announce + c + "\n"
        "  [ $i -lt 20 ] && " + announce + b + "\n"
        "  i=$((i+1)); sleep 0.5; done) >/dev/null 2>&1 & s=$!\n"
        "trap 'kill $s $p' EXIT\n" +
        tool + "20 'GW-A=duplicate address 192.168.10.2, also GW-B' 'GW-B=duplicate' "
               "'GW-C=^(?!.*duplicate)' || exit 6\n"
        "echo ---\n" +
        tool + "30 'GW-A=^(?!.*(duplicate|quiet))' 'GW-B=quiet' 'GW-C=^(?!.*(duplicate|quiet))' || exit 7\n");
    const ShellOutput read = RunShell("dbus-run-session -- sh " + script + " 2>/dev/null");
    for (const std::string& path : {script, a, b, c}) std::remove(path.c_str());
    EXPECT_EQ(read.status, 0) << read.out;
    EXPECT_NE(read.out.find("(kA); quiet, last heard "), std::string::npos) << read.out;
}

}  // namespace
