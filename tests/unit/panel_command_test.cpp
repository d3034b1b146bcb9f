// The panel's content model, the decoding of its ids, and the command it produces.
#include "config/panel_model.h"
#include "net/announcement.h"
#include "net/command.h"

#include "fixture_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// EXPECT_TRUE does not stop the test, so a text that fails to parse is reported by its content and
// the record is still returned. The cases after it then run on whatever Parse left there.
wxJSONValue Record(const std::string& text) {
    wxJSONValue record;
    EXPECT_TRUE(announcement::Parse(text, &record)) << text;
    return record;
}

// The payload of an untouched panel for this announcement.
std::string UntouchedPayload(const wxJSONValue& record) {
    // The record goes in twice: once to build the cells whose values are read back, and once
    // directly to BuildCommand, which needs it for members that no control holds, such as gwkey
    // and sitekey.
    return command::Payload(panel::BuildCommand(record, panel::ControlValues(panel::Build(record))));
}

// Searches the grid cells only, so the id of the button, which the model keeps apart, gives
// nullptr here. The pointer leads into model.cells: keep the model in a named variable for as long
// as the cell is used.
const panel::Cell* CellWithId(const panel::Model& model, int id) {
    for (const panel::Cell& cell : model.cells)
        if (cell.id == id) return &cell;
    return nullptr;
}

TEST(PanelModel, CellsComeInCreationOrderWithTheirIdsAndPlaces) {
    const panel::Model model = panel::Build(Record(ReadFile(Fixture("lab-gateway.json"))));
    // These two checks are ASSERTs because the loops below index the cells up to 25 without
    // looking at the size again.
    ASSERT_EQ(model.interfaceCount, 2);
    // 4 captions + 4 values, 6 captions, 2 x 6 values; the button is outside the grid.
    ASSERT_EQ(model.cells.size(), 8u + 6u + 12u);
    // Captions count up from 3333 and values from 4242. Each gateway field puts its caption
    // directly before its value, so the two runs alternate; after that come the six interface
    // captions alone, 3337 to 3342.
    const int expectedIds[] = {3333, 4242, 3334, 4243, 3335, 4244, 3336, 4245,
                               3337, 3338, 3339, 3340, 3341, 3342};
    for (std::size_t i = 0; i < std::size(expectedIds); ++i) EXPECT_EQ(model.cells[i].id, expectedIds[i]);
    // The name spans the columns that the other three gateway fields leave free.
    const int gatewayCols[] = {0, 0, 5, 5, 3, 3, 4, 4};  // the box last, as the interfaces'
    // Both tables go in pairs of caption and value. The name takes columns 0 to 2 and the others
    // 5, 3 and 4, so the four fields fill the six columns without overlap.
    const int gatewaySpans[] = {3, 3, 1, 1, 1, 1, 1, 1};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(model.cells[i].row, i % 2) << i;
        EXPECT_EQ(model.cells[i].col, gatewayCols[i]) << i;
        EXPECT_EQ(model.cells[i].colSpan, gatewaySpans[i]) << i;
    }
    // The interface values start at index 14, after 8 gateway cells and 6 captions, and run row by
    // row. For i = 7 the id is 4253, in row 5 and column 1: the second field of the second
    // interface.
    for (int i = 0; i < 12; ++i) {
        const panel::Cell& cell = model.cells[14 + i];
        EXPECT_EQ(cell.id, 4246 + i);
        EXPECT_EQ(cell.row, 4 + i / 6);
        EXPECT_EQ(cell.col, i % 6);
        EXPECT_EQ(cell.colSpan, 1);
    }
    EXPECT_EQ(model.growableCols, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(model.button.id, RECONFIGURE_BUTTON_ID);
    EXPECT_EQ(model.button.kind, panel::ControlKind::Button);
    EXPECT_EQ(model.button.text, "Reconfigure");
    EXPECT_TRUE(model.button.enabled);  // offered: the panel is whole
    EXPECT_EQ(model.note, "");
}

TEST(PanelModel, ACutShortPanelSaysSoAndOffersNoEdits) {
    // The text is left without its closing "]}" here; each call below adds it, so one announcement
    // of five interfaces serves every limit.
    std::string text = R"({"gwkey":"big","interfaces":[)";
    for (int i = 0; i < 5; ++i) text += std::string(i ? "," : "") + R"({"name":"eth)" + std::to_string(i) + R"("})";
    // The second argument limits how many interfaces are shown. With 3 of 5 shown, the note has to
    // count the 2 left out.
    const panel::Model model = panel::Build(Record(text + "]}"), 3);
    ASSERT_TRUE(model.Truncated());
    EXPECT_EQ(model.note, "2 more interfaces announced than shown: this panel cannot reconfigure "
                          "the gateway and its fields are read-only. Build its command with: "
                          "tarnwick-cli command FILE N.FIELD=VALUE");
    EXPECT_FALSE(model.button.enabled);
    // One more is one interface.
    EXPECT_EQ(panel::Build(Record(text + "]}"), 4).note.substr(0, 39),
              "1 more interface announced than shown: ");
    int fields = 0;
    for (const panel::Cell& cell : model.cells)
        if (cell.kind == panel::ControlKind::TextCtrl) {
            EXPECT_FALSE(cell.enabled) << cell.id;
            ++fields;
        }
    // Three interfaces are shown with three text fields each: address, netmask and gateway.
    // Counting them keeps the loop from passing because it found no text field at all.
    EXPECT_EQ(fields, 3 * 3);
    // A limit equal to the number of interfaces cuts nothing off, so the button is offered again.
    EXPECT_TRUE(panel::Build(Record(text + "]}"), 5).button.enabled);
}

TEST(PanelModel, FieldsAndBoxesAreNamedByInterfaceAndWhatTheyHold) {
    const panel::Model model = panel::Build(
        Record(R"({"interfaces":[{"name":"eth0"},{"name":"wan\n1"},{}]})"));
    struct NameCase {
        int id;
        const char* name;
    };
    // An id is 4246 + 6 * interface + field, so 4253 is field 1 of the second interface and 4260
    // is field 2 of the third. That one has no name and is called by its position counted from 1.
    // Gateway fields such as 4243 carry no interface prefix.
    const NameCase nameCases[] = {
        {4243, "Has supervisor"}, {4248, "eth0 IPv4 address"}, {4249, "eth0 netmask"},
        {4250, "eth0 default gateway"}, {4253, "wan\\n1 DHCP"},
        {4257, "wan\\n1 streaming interface"}, {4260, "interface 3 IPv4 address"},
    };
    for (const NameCase& c : nameCases) EXPECT_EQ(CellWithId(model, c.id)->accessibleName, c.name) << c.id;
}

TEST(PanelModel, ControlCharactersShowAsEscapesAndTextFieldsHoldUpToANul) {
    // Texts with a NUL are built with an explicit length, as a plain literal would end at the NUL.
    // The override case splits its literal in two because the hex escape would otherwise take the
    // digit 1 as part of itself.
    const std::pair<std::string, std::string> visibleCases[] = {
        {"plain", "plain"}, {"two\nlines", "two\\nlines"}, {std::string("a\0b", 3), "a\\x00b"},
        {"tab\there", "tab\\there"}, {"bell\x07", "bell\\x07"}, {"del\x7f", "del\\x7f"},
        {"nel\xC2\x85", "nel\\u0085"}, {"ls\xE2\x80\xA8", "ls\\u2028"}, {"Caf\xC3\xA9", "Caf\xC3\xA9"},
        // A backslash and "n" is not a line break; a right-to-left override is not hidden.
        {"a\\nb", "a\\\\nb"}, {"GW-\xE2\x80\xAE" "1", "GW-\\u202e1"},
    };
    for (const auto& [text, shown] : visibleCases) EXPECT_EQ(panel::Visible(text), shown) << text;
    EXPECT_EQ(panel::FieldText(std::string("1.2.3.4\0x", 9)), "1.2.3.4");
    // An untouched field gives back what it holds; a label or a box what it was built from.
    const wxJSONValue record = Record(R"({"gwname":"a\u0000b","interfaces":[{"ipv4":"1.2.3.4\u0000x"}]})");
    const auto values = panel::ControlValues(panel::Build(record));
    // The label keeps its NUL, while the text field below loses everything from the NUL on. The
    // values come without the captions, so index 6 is the third field of the first interface,
    // after the 4 gateway values.
    EXPECT_EQ(values[0], (std::pair<int, std::string>{4242, std::string("a\0b", 3)}));
    EXPECT_EQ(values[6], (std::pair<int, std::string>{4248, "1.2.3.4"}));
}

// What one cell should hold. The text is checked for boxes too: it is the text form of the
// announced value, kept beside the tick, so an unticked box can hold "null".
struct KindCase {
    int id;
    panel::ControlKind kind;
    std::string text;
    bool checked;
    bool enabled;
};

TEST(PanelModel, KindsTextsAndTicksFollowTheFieldTables) {
    const panel::Model model = panel::Build(Record(ReadFile(Fixture("odd-types.json"))));
    using K = panel::ControlKind;
    const KindCase cases[] = {
        {3333, K::Caption, "GW Name", false, true},
        {4242, K::StaticText, "Caf\xC3\xA9", false, true},
        {4243, K::CheckBox, "true", true, false},   // TRUE read as the boolean
        {4244, K::StaticText, "null", false, true}, // absent member
        {3342, K::Caption, "Stream IF", false, true},
        {4246, K::StaticText, "wan", false, true},
        {4247, K::CheckBox, "true", true, false},   // the string "true" ticks too
        {4248, K::TextCtrl, "10.9.8.7", false, true},
        {4249, K::TextCtrl, "null", false, true},
        {4251, K::CheckBox, "null", false, false},
        {4252, K::StaticText, "null", false, true}, // element 42 is no object
        {4254, K::TextCtrl, "null", false, true},
    };
    ASSERT_EQ(model.interfaceCount, 2);
    for (const KindCase& c : cases) {
        const panel::Cell* cell = CellWithId(model, c.id);
        // Stops the test at a missing id, since the lines below dereference the cell.
        ASSERT_NE(cell, nullptr) << c.id;
        EXPECT_EQ(cell->kind, c.kind) << c.id;
        EXPECT_EQ(cell->text, c.text) << c.id;
        EXPECT_EQ(cell->checked, c.checked) << c.id;
        EXPECT_EQ(cell->enabled, c.enabled) << c.id;
    }
}

TEST(PanelModel, OnlyTheExactTextTrueTicks) {
    // Each value is raw JSON pasted into the record, so true and "true" in quotes are a boolean
    // and a string. The first element spells out std::pair because the type of the list is deduced
    // from it; the bare braces after it give no type of their own.
    for (const auto& [value, ticked] : {std::pair{"true", true}, {"\"true\"", true},
                                        {"\"True\"", false}, {"1", false}, {"false", false},
                                        {"null", false}, {"\"yes\"", false}}) {
        const panel::Model model =
            panel::Build(Record(std::string("{\"has_supervisor\":") + value + "}"));
        EXPECT_EQ(CellWithId(model, 4243)->checked, ticked) << value;
    }
}

TEST(PanelModel, InterfacesThatAreNoArrayGiveNoRows) {
    for (const char* interfaces : {"", ",\"interfaces\":null", ",\"interfaces\":[]",
                                   ",\"interfaces\":5", ",\"interfaces\":\"eth0\""}) {
        const panel::Model model = panel::Build(Record(std::string("{\"gwkey\":1") + interfaces + "}"));
        EXPECT_EQ(model.interfaceCount, 0) << interfaces;
        // The interface captions stay even with no interface to show: 8 gateway cells and 6
        // captions, the last of them in row 3.
        EXPECT_EQ(model.cells.size(), 8u + 6u);
        EXPECT_EQ(model.cells.back().row, 3);
        EXPECT_EQ(model.button.id, 3343);
    }
    // An object counts its members, and each row shows "null" throughout.
    const panel::Model model = panel::Build(Record(R"({"interfaces":{"a":{"name":"x"},"b":1}})"));
    ASSERT_EQ(model.interfaceCount, 2);
    EXPECT_EQ(CellWithId(model, 4246)->text, "null");
}

TEST(PanelModel, BuildLeavesTheRecordAsItWas) {
    const wxJSONValue record = Record(R"({"gwkey":"K","interfaces":[1]})");
    const wxJSONValue before = record;
    panel::Build(record);
    EXPECT_EQ(record, before);
    // The size is compared with a plain number as well, so this check does not depend on how the
    // copy compares. A lookup that added an absent member, such as sitekey, would raise it above
    // two.
    EXPECT_EQ(record.Size(), 2);
}

// One id and the field it stands for, used in both directions below. An interface index of -1
// means a field of the gateway itself; index and field count for nothing where decoded is false.
struct IdCase {
    int id;
    bool decoded;
    int interfaceIndex;
    int field;
};

TEST(PanelModel, DecodeIdMapsValueIdsBackToFields) {
    // Captions, the button and the id just below the first value do not decode. 4242 to 4245 are
    // the gateway's fields; from 4246 on, the distance divided by 6 gives the interface and the
    // remainder the field: 4252 is 6 further, so interface 1, field 0.
    const IdCase cases[] = {
        {3333, false, 0, 0}, {3343, false, 0, 0}, {4241, false, 0, 0},
        {4242, true, -1, 0}, {4245, true, -1, 3}, {4246, true, 0, 0},
        {4251, true, 0, 5},  {4252, true, 1, 0},  {4246 + 6 * 99 + 4, true, 99, 4},
    };
    for (const IdCase& c : cases) {
        const auto ref = panel::DecodeId(c.id);
        ASSERT_EQ(ref.has_value(), c.decoded) << c.id;
        // An id that rightly did not decode has no reference to look into.
        if (!ref) continue;
        EXPECT_EQ(ref->interfaceIndex, c.interfaceIndex) << c.id;
        EXPECT_EQ(ref->field, c.field) << c.id;
    }
}

TEST(PanelModel, FieldIdIsTheIdThatDecodeIdTakesBack) {
    const IdCase cases[] = {
        {4242, true, -1, 0}, {4245, true, -1, 3}, {4246, true, 0, 0},
        {4251, true, 0, 5},  {4252, true, 1, 0},  {4246 + 6 * 99 + 4, true, 99, 4},
    };
    for (const IdCase& c : cases) {
        EXPECT_EQ(panel::FieldId(c.interfaceIndex, c.field), c.id);
        // Going back through DecodeId ties the two functions together: a change to the numbering
        // in just one of them fails here.
        const auto ref = panel::DecodeId(panel::FieldId(c.interfaceIndex, c.field));
        ASSERT_TRUE(ref.has_value()) << c.id;
        EXPECT_EQ(ref->interfaceIndex, c.interfaceIndex) << c.id;
        EXPECT_EQ(ref->field, c.field) << c.id;
    }
}

TEST(PanelModel, OnlyTheTextControlsOfAnInterfaceAreEditableFields) {
    struct FieldCase {
        const char* key;
        int index;
        bool editable;
    };
    // Keys are matched with their case, so "IPv4" is unknown, and gateway fields such as gwname
    // are no interface fields; both give -1.
    const FieldCase cases[] = {
        {"name", 0, false},    {"dhcp", 1, false},    {"ipv4", 2, true},
        {"netmask", 3, true},  {"gateway", 4, true},  {"streamingif", 5, false},
        {"gwname", -1, false}, {"IPv4", -1, false},   {"", -1, false},
    };
    for (const FieldCase& c : cases) {
        EXPECT_EQ(panel::IfFieldIndex(c.key), c.index) << c.key;
        // -1 is no field index, so IfFieldEditable is asked only about keys that were found.
        if (c.index >= 0) {
            EXPECT_EQ(panel::IfFieldEditable(c.index), c.editable) << c.key;
        }
    }
    EXPECT_EQ(panel::EditableIfFieldKeys(), "ipv4, netmask, gateway");
}

TEST(Command, WorkedExampleComesOutByteForByte) {
    // White space and the order of members count here, so reformatting the .conf fixture breaks
    // the test.
    EXPECT_EQ(UntouchedPayload(Record(ReadFile(Fixture("lab-gateway.json")))),
              ReadFile(Fixture("lab-gateway.conf")));
}

TEST(Command, WithoutInterfacesSevenMembersInMapOrder) {
    // Absent members differ by their source. gwname comes from a label and goes out as the string
    // "null", sitekey is copied from the record and is a real null, and the unticked box gives the
    // string "false". An empty interface list leaves the member out altogether.
    const std::string expected =
        "{\n"
        "   \"gwname\" : \"null\",\n"
        "   \"sitekey\" : null,\n"
        "   \"cmd\" : \"CONF\",\n"
        "   \"supervisor_ip\" : \"null\",\n"
        "   \"epgharvester_ip\" : \"null\",\n"
        "   \"gwkey\" : 42,\n"
        "   \"has_supervisor\" : \"false\"\n"
        "}\n";
    EXPECT_EQ(UntouchedPayload(Record(R"({"gwkey":42,"interfaces":[]})")), expected);
}

TEST(Command, KeysAreCopiedWithTheirTypes) {
    const struct {
        const char* member;
        const char* written;
    } cases[] = {
        {R"("gwkey":"K")", "\"gwkey\" : \"K\""},
        {R"("gwkey":-7)", "\"gwkey\" : -7"},
        {R"("gwkey":18446744073709551615)", "\"gwkey\" : 18446744073709551615"},
        {R"("gwkey":2.5)", "\"gwkey\" : 2.5"},
        {R"("gwkey":TRUE)", "\"gwkey\" : true"},
        {R"("gwkey":null)", "\"gwkey\" : null"},
        {R"("sitekey":{"a":"b"})", "\"sitekey\" : {\n      \"a\" : \"b\"\n   },"},
    };
    // Looks for the one member instead of comparing the whole payload, so the cases depend on its
    // spelling and indentation only. The largest unsigned 64-bit number is among them because a
    // detour through a double would change its digits.
    for (const auto& c : cases) {
        const std::string payload = UntouchedPayload(Record(std::string("{") + c.member + "}"));
        EXPECT_NE(payload.find(c.written), std::string::npos) << c.member << "\n" << payload;
    }
}

TEST(Command, EditedTextsGoOutEscapedAsUtf8) {
    const wxJSONValue record = Record(R"({"gwkey":"K","interfaces":[{"name":"eth0"}]})");
    auto values = panel::ControlValues(panel::Build(record));
    // Changes the values by id, as edits in the panel would, before the command is built. The ids
    // are the address, netmask and gateway of the first interface, and the gateway's name.
    for (auto& [id, text] : values) {
        if (id == 4248) text = "a\"b\\c/d";
        if (id == 4249) text = "\t\x1B";
        if (id == 4250) text = "";
        if (id == 4242) text = "Caf\xC3\xA9";
    }
    const std::string payload = command::Payload(panel::BuildCommand(record, values));
    EXPECT_NE(payload.find(R"("ipv4" : "a\"b\\c/d",)"), std::string::npos) << payload;
    EXPECT_NE(payload.find(R"("netmask" : "\t\u001B",)"), std::string::npos) << payload;
    EXPECT_NE(payload.find(R"("gateway" : "",)"), std::string::npos) << payload;
    EXPECT_NE(payload.find("\"gwname\" : \"Caf\xC3\xA9\","), std::string::npos) << payload;
    EXPECT_NE(payload.find("\"streamingif\" : \"false\"\n      }\n   ],"), std::string::npos);
}

TEST(Command, LabelsAndButtonNeverContribute) {
    const wxJSONValue record = Record(R"({"gwkey":"K"})");
    // None of these three ids decodes to a field: a caption, the button, and the number just below
    // the first value id. BuildCommand has to pass over them without adding a member.
    const wxJSONValue cmd = panel::BuildCommand(record, {{3333, "x"}, {3343, "y"}, {4241, "z"}});
    EXPECT_EQ(cmd.Size(), 3);  // cmd, gwkey, sitekey
}

TEST(Command, LatinOneNameGoesBackAsTheUtf8OfItsCharacters) {
    // 17 is the length of the datagram in bytes, with the single byte E9 for the accented letter.
    // That byte before a quote is not valid UTF-8, so the text is read as Latin-1 and the letter
    // goes out as the two bytes C3 A9.
    const std::string text = announcement::DatagramText("{\"gwname\":\"Caf\xE9\"}", 17);
    const std::string payload = UntouchedPayload(Record(text));
    EXPECT_NE(payload.find("\"gwname\" : \"Caf\xC3\xA9\""), std::string::npos) << payload;
}

}  // namespace
