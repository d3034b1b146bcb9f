// The "Command history" window: a row per command, updated live, "Save…", and "Send previous
// settings" with its question, through the real window, the real watch and real datagrams.
#include "harness.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Takes a command through its whole life: a gateway announces itself, Reconfigure edits and sends,
// a further announcement brings the verdict, and Cell reads what the history row says. Reconfigure
// itself takes the sent datagram off m_receiver, so a later Receive sees only what "Send previous
// settings" sent. The tests call Open before they read a cell or look for the button, since both
// go through the pointer from HistoryWindowOf unchecked. A DialogAnswer has to be alive before the
// click that asks a question, or the modal dialog would wait for a user.
const int IPV4 = InterfaceFieldId(0, "ipv4");
// Spelled as UTF-8 bytes because it is compared with what utf8_string() returns.
const std::string ARROW = "\xE2\x86\x92";

// Answers each modal dialog as told, keeping what a message dialog asked.
class DialogAnswer : public wxModalDialogHook {
public:
    // Registering puts the hook in force at once, and the base class's destructor takes it out
    // again, so an answer holds for the scope of the object.
    explicit DialogAnswer(int answer) : m_answer(answer) { Register(); }
    struct Asked {
        wxString caption, message, extended, ok, cancel;
        long style = 0;
    };
    // One element per modal dialog, in the order they came up; its size tells how often the window
    // asked.
    std::vector<Asked> asked;

protected:
    // The toolkit calls this before it shows a modal dialog. Any result but wxID_NONE becomes the
    // result of ShowModal and the dialog never appears, so the tests run without a user.
    int Enter(wxDialog* dialog) override {
        Asked a;
        // A dialog of another kind is counted too, with empty texts and style 0.
        if (wxMessageDialog* box = dynamic_cast<wxMessageDialog*>(dialog))
            a = {box->GetCaption(), box->GetMessage(), box->GetExtendedMessage(), box->GetOKLabel(),
                 box->GetCancelLabel(), box->GetMessageDialogStyle()};
        asked.push_back(a);
        return m_answer;
    }
    void Exit(wxDialog*) override {}

private:
    int m_answer;
};

class HistoryWindowTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so a port that cannot be
        // bound shows here and not later as a missing command.
        ASSERT_TRUE(m_receiver.IsBound());
    }
    // Gateway `n` (key lab, lab2, ...) with interface 0's address as given.
    static std::string Lab(const std::string& ipv4, int n = 1, int interfaces = 1) {
        std::string text = LabAnnouncement(n == 1 ? "lab" : "lab" + std::to_string(n),
                                           "GW-" + std::to_string(n), interfaces);
        return text.replace(text.find("192.168.10.2"), 12, ipv4);
    }
    // Types the address into gateway row `row`'s interface 0 and presses Reconfigure.
    void Reconfigure(int row, const std::string& ipv4) {
        SelectRow(row);
        // SetValue sends a text event as typing does, where ChangeValue would not. The panel shows
        // the selected gateway, so the row has to be selected first.
        dynamic_cast<wxTextCtrl*>(m_probe->PanelControl(IPV4))->SetValue(ipv4);
        Click(ReconfigureButton());
        // Taking the command off the socket here leaves it empty for the checks that nothing more
        // was sent. A failed ASSERT leaves only this helper; the test goes on.
        ASSERT_TRUE(m_receiver.Receive().has_value());
    }
    static void Click(wxWindow* button) {
        ASSERT_NE(button, nullptr);
        // The event below goes straight to the handler and would reach a disabled button's handler
        // as well, so the state has to be checked here.
        ASSERT_TRUE(button->IsEnabled());
        wxCommandEvent press(wxEVT_BUTTON, button->GetId());
        press.SetEventObject(button);
        // The handler runs before this returns, so a test can look at the question asked right
        // after Click.
        button->ProcessWindowEvent(press);
    }
    HistoryWindow* Open() {
        m_probe->OpenHistory();
        return m_probe->HistoryWindowOf();
    }
    // Both indexes count from 0; the columns are 0 time, 1 gateway, 2 key, 3 interface, 4 changes
    // and 5 verdict.
    std::string Cell(int row, int col) {
        return m_probe->HistoryWindowOf()->Table()->GetItemText(row, col).utf8_string();
    }
    // Found by window name, not by label; the result is null if no child has that name, which
    // Click checks.
    wxWindow* SendPreviousButton() { return m_probe->HistoryWindowOf()->FindWindow("sendPrevious"); }

    // Googletest builds a fixture object for each test, so each one starts with a receiver of its
    // own.
    UdpPeer m_receiver{8016};
};

TEST_F(HistoryWindowTest, OneRowPerCommandToAnyGatewayEachFollowedLiveToItsVerdict) {
    Announce(Lab("192.168.10.2", 1));
    Announce(Lab("192.168.10.2", 2));
    HistoryWindow* window = Open();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetTitle(), "Command history");
    EXPECT_TRUE(window->IsShown());
    EXPECT_FALSE(window->IsModal());
    wxListItem heading;
    const char* headings[] = {"Time", "Gateway", "Key", "Interface", "Changes", "Verdict"};
    ASSERT_EQ(window->Table()->GetColumnCount(), 6);
    for (int col = 0; col < 6; ++col) {
        window->Table()->GetColumn(col, heading);
        EXPECT_EQ(heading.GetText(), headings[col]);
    }
    EXPECT_EQ(window->Table()->GetItemCount(), 0);

    Reconfigure(0, "10.0.0.9");
    Reconfigure(1, "10.0.0.8");
    ASSERT_EQ(window->Table()->GetItemCount(), 2);
    EXPECT_TRUE(std::regex_match(Cell(0, 0), std::regex(R"(\d\d:\d\d:\d\d)"))) << Cell(0, 0);
    const std::vector<std::string> first{"GW-1", "lab", "lo", "0.ipv4 192.168.10.2 " + ARROW + " 10.0.0.9",
                                         "Waiting for an announcement"};
    // The time in column 0 varies and is matched by pattern above, so column 1 is compared with
    // first[0].
    for (int col = 1; col < 6; ++col) EXPECT_EQ(Cell(0, col), first[col - 1]);
    EXPECT_EQ(Cell(1, 1), "GW-2");

    // Gateway 1 takes its command while gateway 2 is selected: its verdict shows all the same.
    Announce(Lab("10.0.0.9", 1));
    EXPECT_TRUE(std::regex_match(Cell(0, 5), std::regex(R"(GW-1 \(lab\) took the new settings \(\d\d:\d\d:\d\d\))")))
        << Cell(0, 5);
    EXPECT_EQ(m_probe->StatusMessage(), Cell(0, 5));
    Announce(Lab("192.168.10.2", 2));
    EXPECT_EQ(Cell(1, 5), "GW-2 (lab2) still announces its old settings: 0.ipv4 is 192.168.10.2");
    EXPECT_EQ(m_probe->StatusMessage(), Cell(1, 5));
    EXPECT_EQ(Cell(0, 5).rfind("GW-1 (lab) took the new settings (", 0), 0u);  // one gateway's verdict leaves the other's alone
    // The status line follows the selection: the selected gateway's newest command.
    SelectRow(0);
    EXPECT_EQ(m_probe->StatusMessage(), Cell(0, 5));
    SelectRow(1);
    EXPECT_EQ(m_probe->StatusMessage(), Cell(1, 5));
    DeselectAll();
    EXPECT_EQ(m_probe->StatusMessage(), "");

    // A second command to gateway 2 supersedes its first, which says so.
    Reconfigure(1, "10.0.0.7");
    EXPECT_TRUE(std::regex_match(Cell(1, 5), std::regex(R"(GW-2 \(lab2\) was sent a newer command \(\d\d:\d\d:\d\d\))")))
        << Cell(1, 5);
    EXPECT_EQ(m_probe->StatusMessage(), "Sent to GW-2 on lo");
    // Closed and opened again, it is the same window with the same rows.
    window->Close();
    EXPECT_FALSE(window->IsShown());
    EXPECT_EQ(Open(), window);
    EXPECT_EQ(window->Table()->GetItemCount(), 3);
}

TEST_F(HistoryWindowTest, SendPreviousSettingsAsksThenPutsTheOldAddressBackAsARowOfItsOwn) {
    Announce(Lab("192.168.10.2"));
    Reconfigure(0, "10.0.0.9");
    Announce(Lab("10.0.0.9"));
    // Opened after the command was sent, so the row has to come from the recorded history and not
    // from a live update.
    HistoryWindow* window = Open();
    EXPECT_FALSE(SendPreviousButton()->IsEnabled());  // nothing selected
    window->Table()->Select(0);
    // The button follows the selection only once the window has handled its events, hence the
    // wait.
    ASSERT_TRUE(WaitFor([&] { return SendPreviousButton()->IsEnabled(); }));
    {
        // The block ends this hook before the one that answers OK is registered.
        DialogAnswer cancel(wxID_CANCEL);
        Click(SendPreviousButton());
        ASSERT_EQ(cancel.asked.size(), 1u);
        EXPECT_FALSE(m_receiver.Receive(300).has_value());
        EXPECT_EQ(window->Table()->GetItemCount(), 1);
    }
    DialogAnswer send(wxID_OK);
    Click(SendPreviousButton());
    ASSERT_EQ(send.asked.size(), 1u);
    const DialogAnswer::Asked& asked = send.asked[0];
    EXPECT_EQ(asked.caption, "Send previous settings");
    EXPECT_EQ(asked.message.utf8_string(), "Send GW-1 (lab) its settings from before the command of " + Cell(0, 0) + "?");
    EXPECT_EQ(asked.extended.utf8_string(),
              "Gateway: GW-1\nKey: lab\nInterface: lo\n0.ipv4: 10.0.0.9 " + ARROW + " 192.168.10.2");
    EXPECT_EQ(asked.ok, "_Send");  // GTK's form of the mnemonic
    EXPECT_EQ(asked.cancel, "_Cancel");
    // The gateway announces just what it was sent, so Cancel is not made the default; the next
    // test has the opposite case.
    EXPECT_FALSE(asked.style & wxCANCEL_DEFAULT);
    // The bytes that `tarnwick-cli command` prints for the newest announcement and the edit.
    EXPECT_EQ(m_receiver.Receive().value_or("(nothing)"),
              CliPayload(Lab("10.0.0.9"), {{0, "ipv4", "192.168.10.2"}}));
    ASSERT_EQ(window->Table()->GetItemCount(), 2);
    EXPECT_EQ(Cell(1, 4), "Revert of " + Cell(0, 0) + ": 0.ipv4 10.0.0.9 " + ARROW + " 192.168.10.2");
    EXPECT_EQ(Cell(1, 3), "lo");
    // The new command points at the one it reverts by id, not by row.
    EXPECT_EQ(m_probe->History().At(1).command.reverts, m_probe->History().At(0).command.id);
    Announce(Lab("192.168.10.2"));
    EXPECT_TRUE(std::regex_match(Cell(1, 5), std::regex(R"(GW-1 \(lab\) took the new settings \(\d\d:\d\d:\d\d\))")))
        << Cell(1, 5);
    EXPECT_TRUE(Cell(0, 5).find("took the new settings") != std::string::npos);
}

TEST_F(HistoryWindowTest, AGatewayThatAnnouncesOtherwiseIsNamedAndOnlySendAnywaySends) {
    struct Case {
        std::string now;  // what the gateway announces when the revert is asked for
        std::string says;
    };
    const Case cases[] = {
        {Lab("10.0.0.7"), "0.ipv4 is 10.0.0.7, sent 10.0.0.9"},
        {Lab("10.0.0.9", 1, 2), "interfaces: 2 announced, 1 when the command was sent"},
    };
    Announce(Lab("192.168.10.2"));
    Reconfigure(0, "10.0.0.9");
    HistoryWindow* window = Open();
    window->Table()->Select(0);
    // The cases share one window and one command. Each cancels, so the command in row 0 stays the
    // one to revert, and the last case's announcement is still the newest when the send below is
    // pressed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        Announce(c.now);
        ASSERT_TRUE(WaitFor([&] { return SendPreviousButton()->IsEnabled(); }));
        DialogAnswer cancel(wxID_CANCEL);
        Click(SendPreviousButton());
        ASSERT_EQ(cancel.asked.size(), 1u);
        // The newlines on both sides make sure that the difference stands on a line of its own.
        EXPECT_NE(cancel.asked[0].message.utf8_string().find("\n" + c.says + "\n"), std::string::npos)
            << cancel.asked[0].message;
        EXPECT_EQ(cancel.asked[0].ok, "_Send anyway");
        EXPECT_TRUE(cancel.asked[0].style & wxCANCEL_DEFAULT);
        EXPECT_FALSE(m_receiver.Receive(200).has_value());
    }
    DialogAnswer send(wxID_OK);
    Click(SendPreviousButton());
    // The payload is built on the newest announcement with its two interfaces, not on the one that
    // was current when the command was sent.
    EXPECT_EQ(m_receiver.Receive().value_or("(nothing)"),
              CliPayload(Lab("10.0.0.9", 1, 2), {{0, "ipv4", "192.168.10.2"}}));
}

TEST_F(HistoryWindowTest, SaveWritesEachCommandAndItsVerdictAsJsonLines) {
    Announce(Lab("192.168.10.2"));
    Reconfigure(0, "10.0.0.9");
    Announce(Lab("10.0.0.9"));
    HistoryWindow* window = Open();
    // The process id keeps test programs that run at the same time from sharing a file.
    const std::string path = "/tmp/tarnwick-history-test-" + std::to_string(getpid()) + ".jsonl";
    std::string error;
    ASSERT_TRUE(window->SaveTo(path, &error)) << error;
    std::ifstream in(path);
    std::vector<commandlog::Entry> entries;
    for (std::string line; std::getline(in, line);) {
        commandlog::Entry entry;
        ASSERT_TRUE(commandlog::FromLine(line, &entry)) << line;
        entries.push_back(entry);
    }
    // Removed before the checks on the entries, so a failure there leaves no file behind.
    std::remove(path.c_str());
    // One command makes two lines: the sending and, once the gateway has announced again, its
    // verdict.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].action, "reconfigure");
    EXPECT_EQ(entries[0].origin, "window");
    EXPECT_EQ(entries[0].interfaceName, "lo");
    EXPECT_EQ(entries[0].gwname, "GW-1");
    ASSERT_EQ(entries[0].changes.size(), 1u);
    EXPECT_EQ(entries[0].changes[0].before, "192.168.10.2");
    EXPECT_EQ(entries[0].changes[0].sent, "10.0.0.9");
    EXPECT_EQ(entries[1].action, "verdict");
    // A verdict line finds its command through that command's id.
    EXPECT_EQ(entries[1].entry, entries[0].id);
    EXPECT_EQ(entries[1].verdict, "took");
}

}  // namespace
