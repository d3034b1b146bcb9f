// A refresh of the panel while the operator selects text by keyboard: the selection keeps
// its direction, so the next Shift+arrow grows or shrinks it at the end it was moving.
#include "harness.h"

#include "config/panel_model.h"

#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <ostream>

namespace {

wxPoint CentreOnScreen(wxWindow* window) {
    const wxRect area = window->GetScreenRect();
    return area.GetPosition() + area.GetSize() / 2;
}

}  // namespace

class Selection : public WindowTest {
protected:
    wxTextCtrl* Address() {
        return dynamic_cast<wxTextCtrl*>(m_probe->PanelControl(EditId({0, "ipv4", ""})));
    }
    // Shift+Right (or Shift+Left) n times, as typed, each waiting for the caret to move.
    void ShiftArrows(int key, int n) {
        wxUIActionSimulator user;
        for (int i = 0; i < n; ++i) {
            const long before = Address()->GetInsertionPoint();
            user.Char(key, wxMOD_SHIFT);
            ASSERT_TRUE(WaitFor([&] { return Address()->GetInsertionPoint() != before; }));
        }
    }
    struct Range {
        long from, to, caret;
        bool operator==(const Range& o) const {
            return from == o.from && to == o.to && caret == o.caret;
        }
        friend void PrintTo(const Range& r, std::ostream* out) {
            *out << r.from << "-" << r.to << ", caret " << r.caret;
        }
    };
    Range Selected() {
        Range r{};
        Address()->GetSelection(&r.from, &r.to);
        r.caret = Address()->GetInsertionPoint();
        return r;
    }
};

// "192.168.10.2": "168" is positions 4 to 7.
TEST_F(Selection, ARefreshKeepsTheSelectionsDirection) {
    const struct {
        long start;   // the caret before the first Shift+arrow
        int key;      // the arrow held with Shift
        Range made;   // the selection that three presses make
        Range grown;  // after the refresh, one more press
    } cases[] = {
        {4, WXK_RIGHT, {4, 7, 7}, {4, 8, 8}},
        {7, WXK_LEFT, {4, 7, 4}, {3, 7, 3}},
    };
    int renames = 0;
    Announce(LabAnnouncement("lab", "Lab gateway", 2));
    SelectRow(0);
    wxUIActionSimulator user;
    user.MouseMove(CentreOnScreen(Address()));
    user.MouseClick();
    ASSERT_TRUE(WaitFor([&] { return Address()->HasFocus(); }));
    for (const auto& c : cases) {
        Address()->SetInsertionPoint(c.start);
        ShiftArrows(c.key, 3);
        ASSERT_EQ(Selected(), c.made) << c.start;
        // A new name: the panel is refreshed, the field kept.
        Announce(LabAnnouncement("lab", "Lab gateway " + std::to_string(++renames), 2));
        ASSERT_EQ(m_probe->PanelControl(panel::FieldId(-1, 0))->GetLabel(),
                  "Lab gateway " + std::to_string(renames));
        ASSERT_EQ(Selected(), c.made) << c.start;
        ShiftArrows(c.key, 1);
        EXPECT_EQ(Selected(), c.grown) << "from " << c.start;
    }
}

// Rows that a refresh adds while a field has the focus are made while the focus stays put;
// the rows of a newly selected gateway are made with the focus in the list. Either way every
// new control is on screen with its value, and the field keeps the focus and its caret.
TEST_F(Selection, RowsAddedWithTheFocusInsideOrOutsideThePanelAreAllShown) {
    const auto expectRowsShown = [this](int rows) {
        for (int i = 0; i < rows; ++i) {
            for (const char* field : {"name", "dhcp", "ipv4", "netmask", "gateway", "streamingif"}) {
                wxWindow* control = m_probe->PanelControl(InterfaceFieldId(i, field));
                ASSERT_NE(control, nullptr) << i << "." << field;
                EXPECT_TRUE(control->IsShownOnScreen()) << i << "." << field;
            }
            const auto* address = dynamic_cast<wxTextCtrl*>(m_probe->PanelControl(InterfaceFieldId(i, "ipv4")));
            ASSERT_NE(address, nullptr);
            EXPECT_EQ(address->GetValue(), "192.168.1" + std::to_string(i) + ".2");
        }
    };
    Announce(LabAnnouncement("lab", "Lab gateway", 2));
    SelectRow(0);
    expectRowsShown(2);
    wxUIActionSimulator user;
    user.MouseMove(CentreOnScreen(Address()));
    user.MouseClick();
    ASSERT_TRUE(WaitFor([&] { return Address()->HasFocus(); }));
    Address()->SetInsertionPoint(4);
    Announce(LabAnnouncement("lab", "Lab gateway", 4));
    ASSERT_TRUE(WaitFor([&] { return m_probe->PanelControl(InterfaceFieldId(3, "ipv4")) != nullptr; }));
    expectRowsShown(4);
    EXPECT_TRUE(Address()->HasFocus());
    EXPECT_EQ(Address()->GetInsertionPoint(), 4);
    // Filling the new fields is no edit.
    EXPECT_FALSE(ReconfigureButton()->IsEnabled());
}
