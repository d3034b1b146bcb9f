// The settings panel of the selected gateway: its grid, its controls and their ids, and
// how edits are protected from newer announcements.
#include "harness.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Describe prints these as numbers, in this order: 0 for a label, 1 for a check box, 2 for a text
// field and 3 for a button.
enum class Kind { Label, Check, Text, Button };

struct Expected {
    int id;
    Kind kind;
    int row, col;
    std::string text;  // label or value; for check boxes "1" when ticked
    bool enabled;
};

// One cell as the panel shows it, in the terms of Expected.
Expected Observe(wxGridBagSizer* sizer, wxWindow* control) {
    // Starts as a label without a place. A control of a kind not tested for below keeps that kind
    // with an empty text, which would show up as a difference.
    Expected seen{control->GetId(), Kind::Label, -1, -1, "", control->IsEnabled()};
    // The position comes from the sizer, not from pixels, so it does not depend on fonts or the
    // window's size.
    const wxGBPosition at = sizer->GetItemPosition(control);
    seen.row = at.GetRow();
    seen.col = at.GetCol();
    if (wxCheckBox* box = dynamic_cast<wxCheckBox*>(control)) {
        seen.kind = Kind::Check;
        seen.text = box->GetValue() ? "1" : "0";
    } else if (wxTextCtrl* text = dynamic_cast<wxTextCtrl*>(control)) {
        seen.kind = Kind::Text;
        seen.text = text->GetValue().utf8_string();
    } else if (dynamic_cast<wxButton*>(control)) {
        seen.kind = Kind::Button;
        seen.text = control->GetLabel().utf8_string();
    } else if (dynamic_cast<wxStaticText*>(control)) {
        seen.text = control->GetLabel().utf8_string();
    }
    return seen;
}

std::string Describe(const Expected& e) {
    return std::to_string(e.id) + " kind " + std::to_string(int(e.kind)) + " at " +
           std::to_string(e.row) + "," + std::to_string(e.col) + " '" + e.text + "' " +
           (e.enabled ? "enabled" : "disabled");
}

std::vector<std::string> Cells(const FrameProbe& probe) {
    // Kept in the order PanelCells gives, so comparing two lists compares the order of the
    // controls as well as their contents.
    std::vector<std::string> cells;
    for (wxWindow* child : probe.PanelCells())
        cells.push_back(Describe(Observe(probe.PanelSizer(), child)));
    return cells;
}

// The rows among the first `rows` that can grow.
std::vector<int> GrowableRows(wxGridBagSizer* sizer, int rows) {
    std::vector<int> growable;
    for (int r = 0; r < rows; ++r)
        if (sizer->IsRowGrowable(r)) growable.push_back(r);
    return growable;
}

// The interfaces are put in as raw JSON, so a test can pass null, a number or an object as well as
// an array.
std::string WithInterfaces(const std::string& gwkey, const std::string& interfaces) {
    return R"({"gwkey":")" + gwkey + R"(","gwname":"N","interfaces":)" + interfaces + "}";
}

}  // namespace

using SettingsPanel = WindowTest;

TEST_F(SettingsPanel, ShowsCaptionsAndControlsInCreationOrder) {
    Announce(LabAnnouncement("lab", "Lab gateway", 2));
    SelectRow(0);
    // The order is not that of the columns: the supervisor check box in column 5 comes before the
    // addresses in columns 3 and 4. Value ids follow 4246 + 6 * interface + field, so eth1's
    // netmask, interface 1 and field 3, is 4255. Rows 0 and 1 describe the gateway, row 3 holds
    // the column captions, and the interfaces start at row 4.
    const Expected expected[] = {
        {3333, Kind::Label, 0, 0, "GW Name", true},
        {4242, Kind::Label, 1, 0, "Lab gateway", true},
        {3334, Kind::Label, 0, 5, "Has supervisor", true},
        {4243, Kind::Check, 1, 5, "1", false},
        {3335, Kind::Label, 0, 3, "Supervisor IP", true},
        {4244, Kind::Label, 1, 3, "10.0.0.5", true},
        {3336, Kind::Label, 0, 4, "EPG Harvester IP", true},
        {4245, Kind::Label, 1, 4, "10.0.0.6", true},
        {3337, Kind::Label, 3, 0, "Interface", true},
        {3338, Kind::Label, 3, 1, "DHCP", true},
        {3339, Kind::Label, 3, 2, "IPv4", true},
        {3340, Kind::Label, 3, 3, "Netmask", true},
        {3341, Kind::Label, 3, 4, "Gateway", true},
        {3342, Kind::Label, 3, 5, "Stream IF", true},
        {4246, Kind::Label, 4, 0, "eth0", true},
        {4247, Kind::Check, 4, 1, "0", false},
        {4248, Kind::Text, 4, 2, "192.168.10.2", true},
        {4249, Kind::Text, 4, 3, "255.255.255.0", true},
        {4250, Kind::Text, 4, 4, "192.168.10.1", true},
        {4251, Kind::Check, 4, 5, "1", false},
        {4252, Kind::Label, 5, 0, "eth1", true},
        {4253, Kind::Check, 5, 1, "0", false},
        {4254, Kind::Text, 5, 2, "192.168.11.2", true},
        {4255, Kind::Text, 5, 3, "255.255.255.0", true},
        {4256, Kind::Text, 5, 4, "192.168.11.1", true},
        {4257, Kind::Check, 5, 5, "0", false},
    };
    std::vector<std::string> want;
    for (const Expected& e : expected) want.push_back(Describe(e));
    // Comparing whole lists also catches a cell too many, one missing or two swapped.
    EXPECT_EQ(Cells(*m_probe), want);
    EXPECT_FALSE(m_probe->Modified());
    // The button is under the grid, not in it.
    wxButton* button = dynamic_cast<wxButton*>(m_probe->PanelControl(3343));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetLabel(), "&Reconfigure");  // Alt+R
    EXPECT_FALSE(button->IsEnabled());
    // FindItem gives null for a window that the sizer does not manage.
    EXPECT_EQ(m_probe->PanelSizer()->FindItem(button), nullptr);
    EXPECT_GT(button->GetScreenPosition().y, m_probe->Panel()->GetScreenRect().GetBottom());
}

TEST_F(SettingsPanel, CellsHaveTheirSpansAPixelOfBorderAndTheirKindsFlags) {
    Announce(LabAnnouncement("lab", "Lab gateway", 1));
    SelectRow(0);
    struct FlagCase {
        int id;
        int flags;
        // In columns; each cell is one row high.
        int span;
    };
    // One id or more for each kind of cell: captions, plain labels, check boxes, text fields, and
    // the name over three columns.
    const FlagCase flagCases[] = {
        {3333, wxALL | wxALIGN_CENTER, 3}, {4244, wxALL | wxALIGN_CENTER, 1},
        {4243, wxALL | wxALIGN_CENTER, 1}, {3342, wxALL | wxALIGN_CENTER, 1},
        // Text fields fill their cell's width, and so does a value that may be shortened.
        {4248, wxEXPAND | wxALL | wxALIGN_CENTER_VERTICAL, 1},
        {4242, wxEXPAND | wxALL | wxALIGN_CENTER_VERTICAL, 3}, {4251, wxALL | wxALIGN_CENTER, 1},
    };
    for (const FlagCase& c : flagCases) {
        SCOPED_TRACE(c.id);
        wxGBSizerItem* item = m_probe->PanelSizer()->FindItem(m_probe->PanelControl(c.id));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetFlag(), c.flags);
        EXPECT_EQ(item->GetBorder(), 1);
        EXPECT_EQ(item->GetSpan(), wxGBSpan(1, c.span));
    }
    // The grid has to be the panel's own sizer, or resizing the panel would not lay it out.
    EXPECT_EQ(m_probe->Panel()->GetSizer(), m_probe->PanelSizer());
}

TEST_F(SettingsPanel, InterfaceCountSetsTheRowsAndTheIds) {
    struct CountCase {
        std::string interfaces;
        int n;
    };
    // The members of an array or object are counted whatever they are, so twelve plain numbers
    // give twelve rows. Null, a number or a string gives none.
    const CountCase countCases[] = {
        {"null", 0}, {"5", 0}, {"\"eth0\"", 0}, {"[]", 0}, {"[{}]", 1},
        {"[{},{},{}]", 3}, {R"({"a":{},"b":{}})", 2}, {"[1,2,3,4,5,6,7,8,9,10,11,12]", 12},
    };
    for (const CountCase& c : countCases) {
        SCOPED_TRACE(c.interfaces);
        // The row count before announcing is the new gateway's row, and it keeps the keys apart;
        // with the same key a case would replace the gateway before it.
        const int row = m_probe->RowCount();
        Announce(WithInterfaces("count-" + std::to_string(row), c.interfaces));
        SelectRow(row);
        wxGridBagSizer* sizer = m_probe->PanelSizer();
        wxWindow* button = m_probe->PanelControl(3343);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->IsShown());
        // No row grows, so spare height stays below the cells instead of pulling them apart.
        EXPECT_TRUE(GrowableRows(sizer, 20).empty());
        for (int col = 0; col < 6; ++col) EXPECT_TRUE(sizer->IsColGrowable(col)) << col;
        EXPECT_FALSE(sizer->IsColGrowable(6));
        EXPECT_EQ(m_probe->PanelCells().size(), 8u + 6u + 6u * c.n);
        if (c.n > 0) {
            // The last cell of the last interface: for three interfaces 4246 + 12 + 5 = 4263. The
            // next id, 4264, must not exist, and with no interfaces 4246 itself must not.
            EXPECT_NE(m_probe->PanelControl(4246 + 6 * (c.n - 1) + 5), nullptr);
        }
        EXPECT_EQ(m_probe->PanelControl(4246 + 6 * c.n), nullptr);
        DeselectAll();
    }
}

TEST_F(SettingsPanel, ValuesShowTheirTextFormAndOnlyTrueTicks) {
    struct TickCase {
        std::string value;  // of "has_supervisor" and of "dhcp"
        bool ticked;
    };
    // A quoted word ticks only in lower case: "true" does and "True" does not, while an unquoted
    // TRUE ticks too. The number 1 does not count as true.
    const TickCase tickCases[] = {
        {"true", true}, {"\"true\"", true}, {"TRUE", true}, {"\"True\"", false},
        {"1", false}, {"false", false}, {"null", false}, {"\"yes\"", false},
    };
    for (const TickCase& c : tickCases) {
        SCOPED_TRACE(c.value);
        const int row = m_probe->RowCount();
        // The same value goes into the gateway's member and the interface's, so both check boxes,
        // 4243 and 4247, are tested by one announcement.
        Announce(R"({"gwkey":"tick-)" + std::to_string(row) + R"(","has_supervisor":)" + c.value +
                 R"(,"interfaces":[{"dhcp":)" + c.value + "}]}");
        SelectRow(row);
        for (int id : {4243, 4247}) {
            wxCheckBox* box = dynamic_cast<wxCheckBox*>(m_probe->PanelControl(id));
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->GetValue(), c.ticked) << id;
        }
        DeselectAll();
    }
}

TEST_F(SettingsPanel, AbsentMembersAndNonObjectInterfacesShowNull) {
    Announce(R"({"gwkey":"odd","gwname":7,"epgharvester_ip":[1,2],)"
             R"("interfaces":[42,{"name":"eth1","ipv4":{"a":1},"netmask":2.5}]})");
    SelectRow(0);
    struct TextCase {
        int id;
        const char* text;
    };
    // Arrays and objects show as their number of members in brackets: [1,2] as "[2]" and {"a":1}
    // as "{1}". The interface 42 is not an object, so its fields are all "null", yet it keeps its
    // row.
    const TextCase textCases[] = {
        {4242, "7"}, {4244, "null"}, {4245, "[2]"},
        {4246, "null"}, {4248, "null"}, {4249, "null"}, {4250, "null"},
        {4252, "eth1"}, {4254, "{1}"}, {4255, "2.5"}, {4256, "null"},
    };
    for (const TextCase& c : textCases) {
        wxWindow* control = m_probe->PanelControl(c.id);
        ASSERT_NE(control, nullptr) << c.id;
        const wxTextCtrl* text = dynamic_cast<wxTextCtrl*>(control);
        // A text field keeps its content in its value, a label in its label.
        EXPECT_EQ(text ? text->GetValue() : control->GetLabel(), c.text) << c.id;
    }
    // The supervisor box and the two boxes of each interface: an absent member leaves the box
    // unticked.
    for (int id : {4243, 4247, 4251, 4253, 4257})
        EXPECT_FALSE(dynamic_cast<wxCheckBox*>(m_probe->PanelControl(id))->GetValue()) << id;
}

TEST_F(SettingsPanel, RebuildingGivesTheSameCellsAndGrowableColumns) {
    Announce(LabAnnouncement("lab", "Lab gateway", 3));
    Announce(LabAnnouncement("one", "One", 1));
    SelectRow(0);
    // Taken as text, not as pointers, so it can still be compared after the controls are gone.
    const std::vector<std::string> first = Cells(*m_probe);
    Announce(LabAnnouncement("lab", "Lab gateway 2", 3));  // clean: shown anew
    // Back to the first announcement: the cells must match again, with nothing left from the one
    // between.
    Announce(LabAnnouncement("lab", "Lab gateway", 3));
    EXPECT_EQ(Cells(*m_probe), first);
    DeselectAll();
    EXPECT_TRUE(m_probe->PanelCells().empty());
    // Unlike the cells, the button is kept and only hidden.
    EXPECT_FALSE(m_probe->PanelControl(3343)->IsShown());
    SelectRow(0);
    EXPECT_EQ(Cells(*m_probe), first);
    DeselectAll();
    SelectRow(1);
    EXPECT_EQ(m_probe->PanelCells().size(), 8u + 6u + 6u);
    // The same grid has been emptied and filled several times by now; growable rows or columns set
    // earlier must be neither left over nor lost.
    EXPECT_TRUE(GrowableRows(m_probe->PanelSizer(), 20).empty());
    for (int col = 0; col < 6; ++col) EXPECT_TRUE(m_probe->PanelSizer()->IsColGrowable(col)) << col;
}

TEST_F(SettingsPanel, DeselectingEmptiesThePanelAndKeepsItsSize) {
    Announce(LabAnnouncement("lab", "Lab gateway", 2));
    SelectRow(0);
    // Measured while the panel is full, so that a change caused by emptying it would show.
    const wxSize frameSize = m_frame->GetSize();
    const wxSize panelSize = m_probe->Panel()->GetSize();
    DeselectAll();
    EXPECT_TRUE(m_probe->PanelCells().empty());
    EXPECT_EQ(m_probe->Panel()->GetSize(), panelSize);
    EXPECT_EQ(m_frame->GetSize(), frameSize);
    EXPECT_FALSE(m_probe->Modified());
}

TEST_F(SettingsPanel, ManyInterfacesGrowThePanelNotTheWindow) {
    Announce(LabAnnouncement("small", "Small", 1));
    Announce(LabAnnouncement("big", "Big", 8));
    SelectRow(0);
    const wxSize smallGrid = m_probe->PanelSizer()->GetMinSize();
    const wxSize smallPanel = m_probe->Panel()->GetSize();
    DeselectAll();
    SelectRow(1);
    // Seven more interfaces are seven more rows, so a little over 14 pixels a row is enough to
    // pass.
    EXPECT_GT(m_probe->PanelSizer()->GetMinSize().y, smallGrid.y + 100);
    // The virtual size is what can be scrolled to; if it were smaller than the grid, the last rows
    // could not be reached.
    EXPECT_GE(m_probe->Panel()->GetVirtualSize().y, m_probe->PanelSizer()->GetMinSize().y);
    EXPECT_EQ(m_probe->Panel()->GetSize(), smallPanel);  // it scrolls instead
    EXPECT_EQ(m_frame->GetSize(), wxSize(700, 540));
}

// Edits and newer announcements.
class EditProtection : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        Announce(LabAnnouncement("lab", "Lab gateway", 1));
        Announce(LabAnnouncement("other", "Other", 1));
        SelectRow(0);
    }
    // Looked up anew at each call, so it gives the field of the panel as it is now, also after
    // another row was selected.
    wxTextCtrl* Ipv4() { return dynamic_cast<wxTextCtrl*>(m_probe->PanelControl(4248)); }
    bool ButtonEnabled() { return m_probe->PanelControl(3343)->IsEnabled(); }
    void Edit(const char* text) {
        Ipv4()->SetValue(text);  // fires the text event, as typing does
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(m_probe->Modified());
    }
};

TEST_F(EditProtection, FirstEditEnablesTheButton) {
    EXPECT_FALSE(ButtonEnabled());
    // ChangeValue sets the text without sending an event, whereas SetValue sends one.
    Ipv4()->ChangeValue("10.1.1.1");  // no event: not an edit
    EXPECT_FALSE(m_probe->Modified());
    Edit("10.1.1.2");
    EXPECT_TRUE(ButtonEnabled());
    // Editing enables the button but not the check boxes, which only display their values.
    for (int id : {4243, 4247, 4251}) EXPECT_FALSE(m_probe->PanelControl(id)->IsEnabled()) << id;
}

TEST_F(EditProtection, CleanPanelShowsTheNewAnnouncement) {
    wxWeakRef<wxWindow> oldField(Ipv4());
    Announce(R"({"gwkey":"lab","gwname":"Renamed","interfaces":[{"ipv4":"172.16.0.9"}]})");
    EXPECT_TRUE(oldField);  // the same field, showing the new value
    EXPECT_EQ(Ipv4()->GetValue(), "172.16.0.9");
    EXPECT_EQ(m_probe->PanelControl(4242)->GetLabel(), "Renamed");
    // The new announcement replaces the record as a whole: the supervisor address it leaves out is
    // gone, not kept from the old one.
    EXPECT_EQ(m_probe->PanelControl(4244)->GetLabel(), "null");
}

TEST_F(EditProtection, EditedPanelKeepsItsEditsWhileTheRecordIsReplaced) {
    Edit("10.9.9.9");
    // Sent with the key of the edited gateway, so it is a newer state of the same row.
    Announce(R"({"gwkey":"lab","gwname":"Renamed","sitekey":"new-site","interfaces":[{"ipv4":"172.16.0.9"}]})");
    EXPECT_EQ(Ipv4()->GetValue(), "10.9.9.9");
    EXPECT_EQ(m_probe->PanelControl(4242)->GetLabel(), "Lab gateway");
    // The list and the record take the new announcement although the panel holds on to the old
    // name and the edit. The new "sitekey" shows that the record was really replaced.
    EXPECT_EQ(m_probe->RowTexts(0)[0], "Renamed");
    EXPECT_EQ(m_probe->Record(0).Get("sitekey").AsString(), "new-site");
    EXPECT_TRUE(ButtonEnabled());
}

TEST_F(EditProtection, OtherGatewaysNeverRebuildThePanel) {
    wxWeakRef<wxWindow> field(Ipv4());
    // This changes the number of interfaces too, which would need other controls if it reached the
    // panel.
    Announce(LabAnnouncement("other", "Other again", 2));
    Announce(LabAnnouncement("new", "Brand new", 1));
    EXPECT_TRUE(field);
    // The second announcement of "other" updated its row; only "new" added one.
    EXPECT_EQ(m_probe->RowCount(), 3);
}

TEST_F(EditProtection, SelectingAnotherRowDiscardsTheEdits) {
    Edit("10.9.9.9");
    SelectRow(1);
    // The name shows that the panel changed gateways; the address alone could not, as both
    // gateways have the same one.
    EXPECT_EQ(m_probe->PanelControl(4242)->GetLabel(), "Other");
    EXPECT_EQ(Ipv4()->GetValue(), "192.168.10.2");
    EXPECT_FALSE(ButtonEnabled());
    EXPECT_FALSE(m_probe->Modified());
    SelectRow(0);
    // Going back shows the announced address: the edit was dropped, not put aside for this
    // gateway.
    EXPECT_EQ(Ipv4()->GetValue(), "192.168.10.2");
}

TEST_F(SettingsPanel, TheWindowDrawsTheCellsOfTheModelAndNothingElse) {
    // One regular gateway, and one with absent members and an interface that is not an object.
    const std::string texts[] = {LabAnnouncement("lab", "Lab gateway", 3),
                                 R"({"gwkey":"odd","interfaces":[42,{"name":"x"}]})"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const int row = m_probe->RowCount();
        Announce(text);
        SelectRow(row);
        // Built from the stored record with the window's own limit on interfaces, so the model is
        // the one that the panel should be drawing.
        const panel::Model model = panel::Build(m_probe->Record(row), panel::WINDOW_MAX_INTERFACE_ROWS);
        wxGridBagSizer* sizer = m_probe->PanelSizer();
        // Has to stop the test on a difference, because the loop below steps through the model's
        // cells by index, once for each control.
        ASSERT_EQ(m_probe->PanelCells().size(), model.cells.size());
        std::size_t i = 0;
        for (wxWindow* child : m_probe->PanelCells()) {
            const panel::Cell& cell = model.cells[i++];
            EXPECT_EQ(child->GetId(), cell.id);
            EXPECT_EQ(sizer->GetItemPosition(child), wxGBPosition(cell.row, cell.col)) << cell.id;
            EXPECT_EQ(sizer->GetItemSpan(child), wxGBSpan(1, cell.colSpan)) << cell.id;
        }
        // The count must be exactly 1 for a column that grows, so a column listed twice in the
        // model fails as well.
        for (int col = 0; col < panel::COLUMNS; ++col)
            EXPECT_EQ(sizer->IsColGrowable(col),
                      std::count(model.growableCols.begin(), model.growableCols.end(), col) == 1);
        // The note is visible exactly when the model has a text for it.
        EXPECT_EQ(m_probe->PanelNote()->IsShown(), !model.note.empty());
        DeselectAll();
    }
}
