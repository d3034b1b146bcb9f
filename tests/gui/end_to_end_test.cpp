// As a person uses it: click a row, type an address, click Reconfigure.
#include "harness.h"
#include "screenshot.h"

#include <wx/textctrl.h>
#include <wx/uiaction.h>

using EndToEnd = WindowTest;

namespace {

wxPoint CentreOnScreen(wxWindow* window) {
    const wxRect area = window->GetScreenRect();
    return area.GetPosition() + area.GetSize() / 2;
}

}  // namespace

TEST_F(EndToEnd, ClickRowTypeAddressClickReconfigure) {
    // The socket is bound before the button is clicked, so a command sent to port 8016 waits in
    // its queue until Receive looks for it.
    UdpPeer receiver(8016);
    ASSERT_TRUE(receiver.IsBound());
    const std::string lab = LabAnnouncement("lab-1", "Lab gateway", 2);
    Announce(lab);
    Announce(LabAnnouncement("roof", "Roof antenna", 1));
    wxUIActionSimulator user;

    wxRect row;
    ASSERT_TRUE(m_probe->List()->GetItemRect(0, row));
    // GetItemRect answers in the list's own coordinates while the simulated pointer moves in those
    // of the screen, hence the conversion.
    user.MouseMove(m_probe->List()->ClientToScreen(row.GetPosition() + wxPoint(40, row.height / 2)));
    user.MouseClick();
    ASSERT_TRUE(WaitFor([&] { return m_probe->SelectedRow() == 0; }));

    wxTextCtrl* ipv4 =
        dynamic_cast<wxTextCtrl*>(m_probe->PanelControl(InterfaceFieldId(0, "ipv4")));
    ASSERT_NE(ipv4, nullptr);
    user.MouseMove(CentreOnScreen(ipv4));
    user.MouseClick();
    ASSERT_TRUE(WaitFor([&] { return ipv4->HasFocus(); }));
    user.Char('a', wxMOD_CONTROL);
    user.Text("10.20.30.40");
    ASSERT_TRUE(WaitFor([&] { return ipv4->GetValue() == "10.20.30.40"; }));
    wxWindow* button = ReconfigureButton();
    ASSERT_TRUE(button->IsEnabled());
    SaveScreenshot(Screenshot(m_frame), "panel.png", true);

    user.MouseMove(CentreOnScreen(button));
    user.MouseClick();
    const std::optional<std::string> sent = receiver.Receive();
    ASSERT_TRUE(sent.has_value());
    // The expected command is built from the same announcement text with this one edit.
    EXPECT_EQ(*sent, CliPayload(lab, {{0, "ipv4", "10.20.30.40"}}));
}
