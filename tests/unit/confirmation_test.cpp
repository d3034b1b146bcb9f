// The one rule for "did the gateway take it", shared by the window and command --confirm.
#include "config/confirmation.h"
#include "config/panel_model.h"
#include "net/announcement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using confirmation::SentField;

wxJSONValue Record(const std::string& text) {
    wxJSONValue record;
    // EXPECT rather than ASSERT, because a fatal check cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(announcement::Parse(text, &record)) << text;
    return record;
}

// Two interfaces, so index 2 is absent. The second netmask is the number 7 and not a string, to
// test comparison by text.
const char GATEWAY[] =
    R"({"gwkey":"g","gwname":"GW-1","interfaces":[{"name":"eth0","ipv4":"10.0.0.9","netmask":"255.255.255.0"},)"
    R"({"name":"eth1","ipv4":"10.1.0.1","netmask":7}]})";

TEST(Confirmation, AnAnnouncementConfirmsWhenItShowsEveryEditAsSent) {
    // FieldId takes the interface first and then the field: 2 is ipv4, 3 is netmask.
    const int ipv4 = panel::FieldId(0, 2), netmask1 = panel::FieldId(1, 3), ipv4of2 = panel::FieldId(2, 2);
    struct Case {
        std::vector<SentField> fields;
        std::size_t differing;
        std::string first;
    };
    // With no fields sent there is nothing to differ, so the check confirms. Where two differ, the
    // first in the order of the list is named: 1.netmask before 2.ipv4.
    const Case cases[] = {
        {{}, 0, ""},
        {{{"0.ipv4", ipv4, "10.0.0.9"}}, 0, ""},
        {{{"0.ipv4", ipv4, "10.0.0.8"}}, 1, "0.ipv4 is 10.0.0.9, sent 10.0.0.8"},
        // Compared by the text the panel shows: a number is its text form.
        {{{"1.netmask", netmask1, "7"}, {"0.ipv4", ipv4, "10.0.0.9"}}, 0, ""},
        {{{"0.ipv4", ipv4, "10.0.0.9"}, {"1.netmask", netmask1, "255.0.0.0"}, {"2.ipv4", ipv4of2, "1.2.3.4"}},
         2, "1.netmask is 7, sent 255.0.0.0"},
        {{{"2.ipv4", ipv4of2, "1.2.3.4"}}, 1, "2.ipv4 is (absent), sent 1.2.3.4"},
    };
    const wxJSONValue record = Record(GATEWAY);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        const confirmation::Check check = confirmation::Compare(record, c.fields);
        EXPECT_EQ(check.differing, c.differing);
        EXPECT_EQ(check.Confirmed(), c.differing == 0);
        // One announced value per field sent, also for fields that match or are absent, so both
        // lists share an index.
        EXPECT_EQ(check.announced.size(), c.fields.size());
        EXPECT_EQ(confirmation::FirstDifference(c.fields, check), c.first);
    }
}

TEST(Confirmation, EditedFieldsAreThoseThatDifferFromWhatThePanelWasBuiltWith) {
    const auto shown = panel::ControlValues(panel::Build(Record(GATEWAY)));
    // A copy has the same ids in the same order; one text is then changed.
    auto now = shown;
    EXPECT_TRUE(confirmation::EditedFields(shown, now).empty());
    for (auto& [id, text] : now)
        if (id == panel::FieldId(1, 2)) text = "10.1.0.2";
    const std::vector<SentField> edited = confirmation::EditedFields(shown, now);
    ASSERT_EQ(edited.size(), 1u);
    EXPECT_EQ(edited[0].name, "1.ipv4");
    EXPECT_EQ(edited[0].id, panel::FieldId(1, 2));
    EXPECT_EQ(edited[0].value, "10.1.0.2");
    EXPECT_EQ(confirmation::FieldName(FIELD_ID_BASE), "gwname");
    // The name comes from the id alone: no interface 3 exists in the record above.
    EXPECT_EQ(confirmation::FieldName(panel::FieldId(3, 4)), "3.gateway");
}

}  // namespace
