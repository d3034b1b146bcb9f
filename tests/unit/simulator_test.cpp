// The simulated gateways: what they announce, and which commands they take.
#include "config/panel_model.h"
#include "net/announcement.h"
#include "net/command.h"
#include "net/simulator.h"
#include "registry/gateway_row.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using simulator::Outcome;

// What the window's intake makes of a gateway's announcement datagram.
wxJSONValue Received(const simulator::Gateway& gw, std::int64_t elapsed = 0) {
    // The record takes the window's own path, IntakeText and then Parse, so a test compares what
    // the window would see and not the simulator's fields. A failed parse is recorded without
    // stopping the test, and the caller then gets whatever Parse left in the record.
    const std::string bytes = simulator::AnnouncementPayload(gw, elapsed);
    wxJSONValue record;
    EXPECT_TRUE(announcement::Parse(announcement::IntakeText(bytes.data(), bytes.size()), &record))
        << bytes;
    return record;
}

// The payload that Reconfigure sends after the given interface fields were typed in.
std::string Reconfigure(const simulator::Gateway& gw,
                        const std::vector<std::pair<int, std::string>>& typed) {
    // The command starts from the gateway's current announcement, so the fields that were not
    // typed in keep the values the panel would show.
    const wxJSONValue record = Received(gw);
    auto values = panel::ControlValues(panel::Build(record));
    // An id that matches no control changes nothing and raises no failure here; it would show only
    // later, as a change missing from the result.
    for (const auto& [id, text] : typed)
        for (auto& value : values)
            if (value.first == id) value.second = text;
    return command::Payload(panel::BuildCommand(record, values));
}

// Turns an interface's position and a field's JSON key into the id of its control in the panel,
// the form in which Reconfigure expects what was typed.
int IfId(int interfaceIndex, const char* key) {
    const int k = panel::IfFieldIndex(key);
    EXPECT_GE(k, 0) << key;
    return panel::FieldId(interfaceIndex, k);
}

TEST(SimulatedGateways, KeysAreStableAndDistinctWithOneToThreeInterfaces) {
    const auto seven = simulator::MakeGateways(7);
    // The smaller set must equal the start of the larger one: gateway 2 of three announces the
    // same as gateway 2 of seven, so asking for more gateways leaves the earlier ones as they
    // were.
    const auto three = simulator::MakeGateways(3);
    ASSERT_EQ(seven.size(), 7u);
    // Sets drop duplicates, so seven keys left at the end mean that no two gateways share one.
    // Likewise three different counts, each between 1 and 3, mean that 1, 2 and 3 all occur.
    std::set<std::string> keys, counts;
    for (std::size_t i = 0; i < seven.size(); ++i) {
        keys.insert(seven[i].key);
        EXPECT_GE(seven[i].interfaces.size(), 1u);
        EXPECT_LE(seven[i].interfaces.size(), 3u);
        counts.insert(std::to_string(seven[i].interfaces.size()));
        EXPECT_EQ(seven[i].siteKey, seven[0].siteKey);
        if (i < three.size()) {
            EXPECT_EQ(Received(seven[i]), Received(three[i])) << i;
        }
    }
    EXPECT_EQ(keys.size(), 7u);
    EXPECT_EQ(counts.size(), 3u) << "every interface count occurs";
    // A count out of range is clamped and not refused: 0 gives one gateway, and one above
    // MAX_GATEWAYS gives MAX_GATEWAYS.
    EXPECT_EQ(simulator::MakeGateways(0).size(), 1u);
    EXPECT_EQ(simulator::MakeGateways(simulator::MAX_GATEWAYS + 1).size(),
              static_cast<std::size_t>(simulator::MAX_GATEWAYS));
}

TEST(SimulatedGateways, AnnouncementsFitOneDatagramAndShowInTheList) {
    const auto gateways = simulator::MakeGateways(simulator::MAX_GATEWAYS);
    for (const auto& gw : {gateways.front(), gateways[2], gateways.back()}) {
        // The huge elapsed time makes the uptime a long number (1LL << 40 has 13 digits), so the
        // size limit is tested on a longer payload than a fresh gateway sends.
        EXPECT_LE(simulator::AnnouncementPayload(gw, 1LL << 40).size(), DATAGRAM_MAX) << gw.key;
        const registry::RowTexts row = registry::RowTextsOf(Received(gw));
        EXPECT_EQ(row.key, gw.key);
        EXPECT_EQ(row.columns[0], gw.name);
        EXPECT_EQ(row.columns[1], gw.hasSupervisor ? "true" : "false");
        const panel::Model model = panel::Build(Received(gw));
        EXPECT_EQ(model.interfaceCount, static_cast<int>(gw.interfaces.size()));
    }
    const auto& gw = gateways.front();
    // The uptime need not start at 0, so only the difference is checked: 90 more elapsed must give
    // exactly 90 more uptime.
    const std::int64_t first = Received(gw, 0).Get("uptime").AsInt64();
    EXPECT_EQ(Received(gw, 90).Get("uptime").AsInt64(), first + 90);
}

TEST(SimulatedGateways, TakeTheWindowsReconfigureAndAnnounceIt) {
    auto gateways = simulator::MakeGateways(3);
    // Must be a copy taken before Apply, which edits the gateways in place; target refers into
    // that same vector and so shows the new values afterwards.
    const auto before = gateways;
    simulator::Gateway& target = gateways[2];
    ASSERT_EQ(target.interfaces.size(), 3u);
    const std::string payload = Reconfigure(
        target, {{IfId(0, "ipv4"), "10.20.30.40"}, {IfId(2, "netmask"), "255.255.0.0"},
                 {IfId(2, "gateway"), "172.16.0.254"}});

    const simulator::Result result = simulator::Apply(payload, &gateways);
    EXPECT_EQ(result.outcome, Outcome::Applied);
    EXPECT_EQ(result.key, target.key);
    // The whole vector is compared, so order counts too: interface by interface, each entry with
    // the old value and the new. Fields sent with the value they already had are not listed.
    EXPECT_EQ(result.changes,
              (std::vector<std::string>{"eth0 ipv4 " + before[2].interfaces[0].ipv4 + " -> 10.20.30.40",
                                        "wlan0 netmask 255.255.255.0 -> 255.255.0.0",
                                        "wlan0 gateway " + before[2].interfaces[2].gateway +
                                            " -> 172.16.0.254"}));

    wxJSONValue next = Received(target, 5);
    EXPECT_EQ(next["interfaces"][0]["ipv4"].AsString(), "10.20.30.40");
    EXPECT_EQ(next["interfaces"][2]["netmask"].AsString(), "255.255.0.0");
    EXPECT_EQ(next["interfaces"][2]["gateway"].AsString(), "172.16.0.254");
    // The interface between the two edited ones must be untouched, which shows that entries are
    // matched by their position in the array.
    EXPECT_EQ(next["interfaces"][1], Received(before[2], 5)["interfaces"][1]);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(Received(gateways[i]), Received(before[i])) << i;

    // The same command again changes nothing more.
    EXPECT_TRUE(simulator::Apply(payload, &gateways).changes.empty());
}

TEST(SimulatedGateways, IgnoreWhatIsNoCommandOfTheirs) {
    // The command word is judged before the key: without a "cmd" of exactly CONF the outcome is
    // NotCommand even when the key is right, and with it a missing, differently cased or
    // non-string key gives NotOurs. The case with the zero byte passes its length, since a plain
    // literal would end the string at that byte.
    const struct {
        std::string datagram;
        Outcome outcome;
    } cases[] = {
        {"", Outcome::Malformed},
        {"garbage", Outcome::Malformed},
        {"{'cmd':'CONF','gwkey':'GW-SIM-0001'}", Outcome::Malformed},
        {std::string("{\"cmd\":\"CONF\",\0\"gwkey\":\"GW-SIM-0001\"}", 38), Outcome::NotOurs},
        {"[\"CONF\",\"GW-SIM-0001\"]", Outcome::NotCommand},
        {"{\"cmd\":\"conf\",\"gwkey\":\"GW-SIM-0001\"}", Outcome::NotCommand},
        {"{\"gwkey\":\"GW-SIM-0001\",\"interfaces\":[{\"ipv4\":\"1.1.1.1\"}]}", Outcome::NotCommand},
        {"{\"cmd\":\"CONF\",\"interfaces\":[{\"ipv4\":\"1.1.1.1\"}]}", Outcome::NotOurs},
        {"{\"cmd\":\"CONF\",\"gwkey\":\"gw-sim-0001\",\"interfaces\":[{\"ipv4\":\"1.1.1.1\"}]}",
         Outcome::NotOurs},
        {"{\"cmd\":\"CONF\",\"gwkey\":[\"GW-SIM-0001\"]}", Outcome::NotOurs},
    };
    for (const auto& c : cases) {
        // A fresh set for each case, so that one datagram's effect cannot hide or cause a failure
        // in the next.
        auto gateways = simulator::MakeGateways(2);
        const auto before = gateways;
        EXPECT_EQ(simulator::Apply(c.datagram, &gateways).outcome, c.outcome) << c.datagram;
        for (std::size_t i = 0; i < gateways.size(); ++i)
            EXPECT_EQ(Received(gateways[i]), Received(before[i])) << c.datagram;
    }
}

TEST(SimulatedGateways, TakeOnlyStringAddressesOfInterfacesTheyHave) {
    // GW-SIM-0002 is gateways[1], which has two interfaces, eth0 and eth1. Each case supplies the
    // value of "interfaces", and the loop adds the closing brace.
    const std::string head = "{\"cmd\":\"CONF\",\"gwkey\":\"GW-SIM-0002\",\"interfaces\":";
    const struct {
        // An entry that is no object is skipped but still takes up its position: after 42 at index
        // 0, the object at index 1 changes eth1. Entries at index 2 and beyond have no interface
        // to go to and are ignored.
        std::string interfaces;
        std::vector<std::string> changes;
    } cases[] = {
        {"5", {}},
        {"null", {}},
        {"{\"0\":{\"ipv4\":\"1.1.1.1\"}}", {}},
        {"[42, {\"ipv4\":\"1.1.1.1\"}]", {"eth1 ipv4 0.0.0.0 -> 1.1.1.1"}},
        {"[{\"ipv4\":7,\"netmask\":null,\"gateway\":{},\"name\":\"x\"}]", {}},
        {"[{\"netmask\":\"255.0.0.0\"},{},{\"ipv4\":\"9.9.9.9\"},{\"ipv4\":\"8.8.8.8\"}]",
         {"eth0 netmask 255.255.255.0 -> 255.0.0.0"}},
        {"[{\"dhcp\":\"true\",\"gateway\":\"\"}", {"eth0 gateway 192.168.2.1 -> "}},
    };
    for (const auto& c : cases) {
        auto gateways = simulator::MakeGateways(2);
        ASSERT_EQ(gateways[1].interfaces.size(), 2u);
        const simulator::Result result = simulator::Apply(head + c.interfaces + "}", &gateways);
        // Applied says that the command was addressed to a known gateway, not that anything
        // changed; several cases expect it with no changes.
        EXPECT_EQ(result.outcome, Outcome::Applied) << c.interfaces;
        EXPECT_EQ(result.changes, c.changes) << c.interfaces;
        EXPECT_FALSE(gateways[1].interfaces[0].dhcp) << c.interfaces;
        // Surplus entries must not add interfaces.
        EXPECT_EQ(gateways[1].interfaces.size(), 2u) << c.interfaces;
    }
}

}  // namespace
