// The Reconfigure button: the datagram that reaches port 8016 inside the test's own network.
#include "harness.h"

#include <wx/button.h>
#include <wx/textctrl.h>

#include <string>
#include <utility>
#include <vector>


// Each test shows a gateway, types into its fields, presses the button and checks the bytes that
// m_receiver gets. The receiver is bound when the fixture is built, before a window can send
// anything.
class Reconfigure : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // Checked here because an ASSERT needs a function that returns void, which a constructor
        // is not; a failure in SetUp() also keeps the test body from running.
        ASSERT_TRUE(m_receiver.IsBound());
    }
    void ShowGateway(const std::string& announcement) {
        // The count before the announcement is the index of the row it adds: with rows 0 and 1
        // there, the new one is 2. This holds only for a gateway not listed yet; a test that
        // announces a known one again calls Announce() directly.
        const int row = m_probe->RowCount();
        Announce(announcement);
        SelectRow(row);
    }
    void Type(int id, const std::string& text) {
        wxTextCtrl* field = dynamic_cast<wxTextCtrl*>(m_probe->PanelControl(id));
        ASSERT_NE(field, nullptr) << id;
        // SetValue() replaces the whole text and, unlike ChangeValue(), sends the text event, so
        // the window learns of the edit as if it were typed.
        field->SetValue(wxString::FromUTF8(text));
    }
    /// Presses the button and returns the datagram it broadcast.
    std::string Press() {
        wxWindow* button = ReconfigureButton();
        // An EXPECT, since ASSERT cannot be used in a function that returns a value; the next line
        // therefore handles a missing button itself.
        EXPECT_TRUE(button && button->IsEnabled());
        if (!button) return std::string();
        wxCommandEvent press(wxEVT_BUTTON, button->GetId());
        press.SetEventObject(button);
        // The handler runs inside this call, so the command has been sent before Receive() starts
        // to wait. If nothing comes, the text returned in its place is no JSON and fails any
        // comparison readably.
        button->ProcessWindowEvent(press);
        return m_receiver.Receive().value_or("(nothing received)");
    }

    UdpPeer m_receiver{8016};
};

TEST_F(Reconfigure, SendsWhatTheCommandLineToolPrints) {
    struct CommandCase {
        std::string announcement;
        std::vector<FieldEdit> edits;
    };
    // The cases cover edits out of interface order, an emptied field, characters that JSON must
    // escape, text beyond ASCII, a name that is not valid UTF-8 and values of unexpected types.
    // The literal is split after \x1B because the f that follows would otherwise be read as part
    // of the hex number.
    const CommandCase commandCases[] = {
        {LabAnnouncement("lab", "Lab gateway", 2), {{0, "ipv4", "10.1.2.3"}}},
        {LabAnnouncement("three", "Three", 3),
         {{2, "gateway", "10.0.0.1"}, {0, "netmask", "255.0.0.0"}, {1, "ipv4", ""}}},
        {"{\"gwkey\":4711,\"gwname\":\"Caf\xC3\xA9\",\"interfaces\":[{\"name\":\"\xE2\x82\xAC\"}]}",
         {{0, "ipv4", "a\"b\\c/d\te\x1B" "f \xC3\xBC"}}},
        {"{\"gwkey\":\"latin\",\"gwname\":\"Caf\xE9\",\"sitekey\":[1,{\"x\":null}],"
         "\"has_supervisor\":\"True\",\"interfaces\":[{\"dhcp\":1,\"streamingif\":\"true\"}]}",
         {{0, "gateway", "192.0.2.1"}}},
    };
    for (const CommandCase& c : commandCases) {
        SCOPED_TRACE(c.announcement);
        ShowGateway(c.announcement);
        for (const FieldEdit& edit : c.edits) Type(EditId(edit), edit.value);
        // The expected bytes come from the command line tool for the same announcement and edits,
        // so the two must agree to the last space.
        EXPECT_EQ(Press(), CliPayload(c.announcement, c.edits));
        DeselectAll();
    }
}

TEST_F(Reconfigure, SendsTheWorkedExample) {
    // The expected text shows what changes on the way: the booleans become the strings "true" and
    // "false", uptime is left out, cmd is added, and the keys follow an order of their own while
    // the interfaces keep theirs.
    ShowGateway(R"({"gwkey":"GW-0001","sitekey":"site-7","gwname":"Lab gateway",)"
                R"("has_supervisor":false,"supervisor_ip":"10.0.0.5","epgharvester_ip":"10.0.0.6",)"
                R"("uptime":99,"interfaces":[)"
                R"({"name":"eth0","dhcp":false,"ipv4":"192.168.10.99","netmask":"255.255.255.0",)"
                R"("gateway":"192.168.10.1","streamingif":true},)"
                R"({"name":"eth1","dhcp":true,"ipv4":"0.0.0.0","netmask":"0.0.0.0",)"
                R"("gateway":"0.0.0.0","streamingif":false}]})");
    Type(InterfaceFieldId(0, "ipv4"), "192.168.10.2");
    EXPECT_EQ(Press(), "{\n"
                       "   \"gwname\" : \"Lab gateway\",\n"
                       "   \"sitekey\" : \"site-7\",\n"
                       "   \"interfaces\" : [\n"
                       "      {\n"
                       "         \"ipv4\" : \"192.168.10.2\",\n"
                       "         \"gateway\" : \"192.168.10.1\",\n"
                       "         \"name\" : \"eth0\",\n"
                       "         \"dhcp\" : \"false\",\n"
                       "         \"netmask\" : \"255.255.255.0\",\n"
                       "         \"streamingif\" : \"true\"\n"
                       "      },\n"
                       "      {\n"
                       "         \"ipv4\" : \"0.0.0.0\",\n"
                       "         \"gateway\" : \"0.0.0.0\",\n"
                       "         \"name\" : \"eth1\",\n"
                       "         \"dhcp\" : \"true\",\n"
                       "         \"netmask\" : \"0.0.0.0\",\n"
                       "         \"streamingif\" : \"false\"\n"
                       "      }\n"
                       "   ],\n"
                       "   \"cmd\" : \"CONF\",\n"
                       "   \"supervisor_ip\" : \"10.0.0.5\",\n"
                       "   \"epgharvester_ip\" : \"10.0.0.6\",\n"
                       "   \"gwkey\" : \"GW-0001\",\n"
                       "   \"has_supervisor\" : \"false\"\n"
                       "}\n");
}

TEST_F(Reconfigure, PressingTwiceSendsTheSameAndLeavesThePanelAsItWas) {
    ShowGateway(LabAnnouncement("lab", "Lab gateway", 1));
    Type(InterfaceFieldId(0, "netmask"), "255.255.0.0");
    const std::string first = Press();
    // Press() takes one datagram each time, so two presses account for two; the Poll() at the end
    // shows that no third was sent.
    EXPECT_EQ(Press(), first);
    // Sending does not count as saving: the edit stays marked and in its field, and the button
    // stays usable.
    EXPECT_TRUE(m_probe->Modified());
    EXPECT_TRUE(ReconfigureButton()->IsEnabled());
    EXPECT_EQ(dynamic_cast<wxTextCtrl*>(m_probe->PanelControl(InterfaceFieldId(0, "netmask")))
                  ->GetValue(),
              "255.255.0.0");
    EXPECT_FALSE(m_receiver.Poll().has_value());
}

TEST_F(Reconfigure, CarriesTheKeysOfTheNewestAnnouncement) {
    const std::string first = R"({"gwkey":"4711","sitekey":"old-site","gwname":"Old",)"
                              R"("interfaces":[{"ipv4":"10.0.0.1"}]})";
    const std::string newer = R"({"gwkey":4711,"sitekey":{"site":8},"gwname":"New",)"
                              R"("interfaces":[{"ipv4":"10.0.0.2"}]})";
    ShowGateway(first);
    Type(InterfaceFieldId(0, "ipv4"), "10.0.0.3");
    // The same gateway, though its key is now the number 4711 and no longer the string "4711". The
    // row stays selected, and the edit must survive.
    Announce(newer);
    wxJSONValue sent;
    ASSERT_TRUE(wxJSONReader().Parse(Press(), &sent) == 0);
    // The command mixes two sources: gwkey and sitekey come from the newer announcement with their
    // JSON types kept, while the name is still the earlier one and the address is the one typed.
    EXPECT_EQ(sent.Get("gwkey"), wxJSONValue(4711));
    EXPECT_EQ(sent.Get("sitekey").Get("site"), wxJSONValue(8));
    EXPECT_EQ(sent.Get("gwname").AsString(), "Old");
    EXPECT_EQ(sent.Get("interfaces").At(0).Get("ipv4").AsString(), "10.0.0.3");
}

TEST_F(Reconfigure, VerboseLogsTheCommandTextAsUtf8) {
    ShowGateway("{\"gwkey\":\"k\",\"gwname\":\"Caf\xC3\xA9\",\"interfaces\":[{}]}");
    Type(InterfaceFieldId(0, "ipv4"), "10.0.0.3");
    wxLog::SetVerbose(true);
    // Drops what showing and editing the gateway logged, so that the single line expected below
    // can only come from the press.
    m_log->lines.clear();
    const std::string sent = Press();
    // One line, under one time stamp: the command as compact JSON, the same as was sent.
    ASSERT_EQ(m_log->Texts().size(), 1u);
    const std::string line = m_log->Texts()[0];
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    ASSERT_EQ(line.rfind("JSON output '{", 0), 0u) << line;
    ASSERT_EQ(line.back(), '\'');
    wxJSONValue logged, command;
    // The prefix "JSON output '" has 13 characters and the closing quote is one more, hence size()
    // - 14. For "JSON output '{}'", 16 characters long, this takes 2 from position 13: "{}".
    ASSERT_EQ(wxJSONReader().Parse(line.substr(13, line.size() - 14), &logged), 0) << line;
    ASSERT_EQ(wxJSONReader().Parse(sent, &command), 0);
    // Both are written again in one compact style, so only the content counts and not the line
    // breaks and indents of the datagram.
    EXPECT_EQ(wxJSONWriter(wxJSONWRITER_NONE).Write(logged), wxJSONWriter(wxJSONWRITER_NONE).Write(command));
    EXPECT_EQ(m_log->lines[0].function, "OnReconfigure");
    EXPECT_NE(line.find("Caf\xC3\xA9"), std::string::npos);
}

TEST_F(Reconfigure, SendsButLogsNothingWithoutVerbose) {
    ShowGateway(LabAnnouncement("lab", "Lab gateway", 1));
    Type(InterfaceFieldId(0, "gateway"), "10.0.0.254");
    EXPECT_NE(Press().find("\"gateway\" : \"10.0.0.254\""), std::string::npos);
    // The log is not cleared first, so the announcement and the typing have to be silent as well.
    EXPECT_TRUE(m_log->lines.empty());
}
