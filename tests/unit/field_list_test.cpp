// The editable interface fields are named in several places besides the field tables: the
// help of command and simulate, the manual page, and the simulator that takes them (bash's
// completion takes them from the tables). Each must name exactly the editable fields of the tables, so that a
// field added to the tables cannot leave a stale copy.
#include "config/panel_model.h"
#include "fixture_files.h"
#include "net/announcement.h"
#include "net/simulator.h"
#include "shell_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string source = std::string(TARNWICK_FIXTURES) + "/../..";

std::vector<std::string> EditableKeys() {
    std::vector<std::string> keys;
    for (int k = 0; k < IF_FIELD_COUNT; ++k)
        if (panel::IfFieldEditable(k)) keys.push_back(ifFieldKeys[k]);
    return keys;
}

// "a, b and c" with each key wrapped in `around`.
std::string Spoken(const std::vector<std::string>& keys, const std::string& around = "") {
    std::string text;
    for (std::size_t i = 0; i < keys.size(); ++i)
        text += (i == 0 ? "" : i + 1 == keys.size() ? " and " : ", ") + around + keys[i] + around;
    return text;
}

std::string Joined(const std::vector<std::string>& keys, const std::string& before,
                   const std::string& after, const std::string& separator) {
    std::string text;
    for (std::size_t i = 0; i < keys.size(); ++i)
        text += (i == 0 ? "" : separator) + before + keys[i] + after;
    return text;
}

TEST(FieldList, EveryCopyNamesTheEditableFieldsOfTheTables) {
    const std::vector<std::string> keys = EditableKeys();
    ASSERT_FALSE(keys.empty());
    const std::string cli = std::string("'") + TARNWICK_CLI + "'";
    const struct {
        std::string where, text, expected;
    } copies[] = {
        {"command --help", RunShell(cli + " command --help").out,
         "editable fields: " + Joined(keys, "", "", ", ") + ".\n"},
        {"simulate --help", RunShell(cli + " simulate --help").out,
         "the sent " + Spoken(keys) + ", so"},
        {"tarnwick-cli(1), command", ReadFile(source + "/docs/man/tarnwick-cli.1.scd"),
         "editable fields: " + Joined(keys, "*", "*", ", ") + ";"},
        {"tarnwick-cli(1), simulate", ReadFile(source + "/docs/man/tarnwick-cli.1.scd"),
         "the sent " + Spoken(keys) + ", so"},
    };
    for (const auto& c : copies) {
        std::string flat = c.text;  // the wording may wrap anywhere
        for (char& ch : flat)
            if (ch == '\n') ch = ' ';
        std::string expected = c.expected;
        const bool lineEnd = !expected.empty() && expected.back() == '\n';
        if (lineEnd) expected.back() = ' ';
        for (std::size_t at; (at = flat.find("  ")) != std::string::npos;) flat.erase(at, 1);
        EXPECT_NE(flat.find(expected), std::string::npos) << c.where << " lacks '" << c.expected
                                                          << "':\n" << c.text;
    }
}

// The simulator takes exactly the editable fields of a CONF command, and no other.
TEST(FieldList, TheSimulatorTakesTheEditableFieldsAndNoOther) {
    for (int k = 0; k < IF_FIELD_COUNT; ++k) {
        std::vector<simulator::Gateway> gateways = simulator::MakeGateways(1);
        const wxJSONValue before = simulator::Announcement(gateways[0], 0);
        wxJSONValue command = wxJSONValue::Object();
        command["cmd"] = "CONF";
        command["gwkey"] = gateways[0].key;
        command["interfaces"][0][ifFieldKeys[k]] = "10.99.99.99";
        const simulator::Result r =
            simulator::Apply(wxJSONWriter(wxJSONWRITER_NONE).Write(command), &gateways);
        ASSERT_EQ(r.outcome, simulator::Outcome::Applied) << ifFieldKeys[k];
        const wxJSONValue after = simulator::Announcement(gateways[0], 0);
        const std::string now = after.Get("interfaces").At(0).Get(ifFieldKeys[k]).AsString();
        if (panel::IfFieldEditable(k)) {
            EXPECT_EQ(now, "10.99.99.99") << ifFieldKeys[k];
        } else {
            EXPECT_EQ(now, before.Get("interfaces").At(0).Get(ifFieldKeys[k]).AsString())
                << ifFieldKeys[k];
            EXPECT_TRUE(r.changes.empty()) << ifFieldKeys[k];
        }
    }
}

}  // namespace
