// The row states that the list and `tarnwick-cli list` share, on a clock the test sets:
// when a gateway turns quiet, when it is live again, and which rows are duplicates.
#include "net/announcement.h"
#include "registry/row_state.h"
#include "registry/row_state_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

using registry::Millis;
using registry::RowStates;

constexpr Millis S = 1000;

wxJSONValue Record(const std::string& interfaces) {
    wxJSONValue record;
    EXPECT_TRUE(announcement::Parse(R"({"gwkey":"k","interfaces":[)" + interfaces + "]}", &record));
    return record;
}

wxJSONValue WithAddress(const std::string& ipv4) {
    return Record(R"({"name":"eth0","ipv4":")" + ipv4 + R"("},{"name":"eth1","ipv4":"0.0.0.0"})");
}

// Heard at each of the times, on interface 2, without addresses.
void HeardAt(RowStates* states, std::size_t row, const std::vector<Millis>& times) {
    for (Millis t : times) states->Heard(row, t, 2, Record(""));
}

// The first time from `from` on, in steps of 100 ms, at which the row is quiet; -1 if never
// before `until`.
Millis QuietFrom(RowStates* states, std::size_t row, Millis from, Millis until) {
    for (Millis t = from; t <= until; t += 100) {
        states->Age(t);
        if (states->Quiet(row)) return t;
    }
    return -1;
}

std::vector<std::size_t> Changed(RowStates* states) {
    std::vector<std::size_t> rows;
    states->TakeChanged(&rows);
    std::sort(rows.begin(), rows.end());
    return rows;
}

TEST(RowStates, AGatewayIsQuietAfterThreeTimesTheMedianOfItsLastFiveGapsAndFiveSecondsAtLeast) {
    const struct {
        const char* what;
        std::vector<Millis> heard;
        Millis quietAfter;
    } cases[] = {
        {"one announcement only: a gap of 10 s assumed", {0}, 30 * S},
        {"every second: the 5 s floor", {0, 1 * S, 2 * S, 3 * S}, 5 * S},
        {"every 4 s", {0, 4 * S, 8 * S}, 12 * S},
        {"irregular: one long gap among short ones", {0, 1 * S, 2 * S, 11 * S, 12 * S, 14 * S}, 5 * S},
        {"two gaps: their mean", {0, 2 * S, 6 * S}, 9 * S},
        {"three gaps", {0, 2 * S, 10 * S, 13 * S}, 9 * S},
        {"only the last five gaps count", {0, 10 * S, 20 * S, 30 * S, 31 * S, 32 * S, 33 * S, 34 * S}, 5 * S},
        {"slow, then fast", {0, 20 * S, 40 * S, 41 * S, 42 * S, 43 * S}, 5 * S},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RowStates states;
        HeardAt(&states, 0, c.heard);
        EXPECT_EQ(states.QuietAfterMs(0), c.quietAfter);
        const Millis last = c.heard.back();
        EXPECT_EQ(QuietFrom(&states, 0, last, last + 60 * S), last + c.quietAfter);
        EXPECT_EQ(states.AgeMs(0, last + c.quietAfter + 1234), c.quietAfter + 1234);
    }
    // --quiet-after: one time for all, whatever the gaps.
    RowStates fixed(2 * S);
    HeardAt(&fixed, 0, {0, 10 * S});
    EXPECT_EQ(QuietFrom(&fixed, 0, 10 * S, 60 * S), 12 * S);
}

TEST(RowStates, TheNextAnnouncementMakesAQuietGatewayLiveAtOnce) {
    RowStates states;
    HeardAt(&states, 0, {0, 1 * S, 2 * S, 3 * S, 4 * S});
    HeardAt(&states, 1, {4500, 5500});
    Changed(&states);
    states.Age(9 * S);
    EXPECT_TRUE(states.Quiet(0));
    EXPECT_FALSE(states.Quiet(1));
    EXPECT_EQ(Changed(&states), std::vector<std::size_t>{0});
    states.Age(10500);  // the second turns quiet now; the first changes no more
    EXPECT_EQ(Changed(&states), std::vector<std::size_t>{1});
    HeardAt(&states, 0, {20 * S});
    EXPECT_FALSE(states.Quiet(0));
    EXPECT_EQ(Changed(&states), std::vector<std::size_t>{0});
    // The long silence is one gap of five: the gateway is quiet again 5 s later, not 57 s.
    EXPECT_EQ(QuietFrom(&states, 0, 20 * S, 120 * S), 25 * S);
    // An announcement of a live gateway that changes nothing shown changes no row.
    HeardAt(&states, 1, {30 * S, 31 * S});
    Changed(&states);
    HeardAt(&states, 1, {32 * S});
    states.Age(32 * S);
    EXPECT_TRUE(Changed(&states).empty());
}

TEST(RowStates, AClockJumpNeitherFreezesNorFloodsTheStates) {
    // Forward (a suspended laptop): every gateway is quiet, one announcement makes it live,
    // and the hour's gap does not make the next silence an hour long.
    RowStates states;
    HeardAt(&states, 0, {0, 1 * S, 2 * S, 3 * S, 4 * S});
    states.Age(3604 * S);
    EXPECT_TRUE(states.Quiet(0));
    HeardAt(&states, 0, {3605 * S});
    EXPECT_FALSE(states.Quiet(0));
    EXPECT_EQ(QuietFrom(&states, 0, 3605 * S, 4000 * S), 3610 * S);
    // Back: a gateway last heard "later" than now is counted from now, not an hour on.
    RowStates back;
    HeardAt(&back, 0, {3600 * S, 3601 * S});
    HeardAt(&back, 1, {3601 * S});
    back.Age(10 * S);
    EXPECT_FALSE(back.Quiet(0));
    EXPECT_EQ(back.AgeMs(0, 10 * S), 0);
    EXPECT_EQ(QuietFrom(&back, 0, 10 * S, 100 * S), 15 * S);
    HeardAt(&back, 1, {20 * S});  // heard after the jump: no negative gap
    EXPECT_EQ(back.QuietAfterMs(1), 30 * S);
    EXPECT_FALSE(back.Quiet(1));
}

TEST(RowStates, GatewaysHeardOnOneInterfaceWithOneAddressAreDuplicates) {
    RowStates states;
    states.Heard(0, 0, 2, WithAddress("192.168.10.2"));  // A
    states.Heard(1, 0, 2, WithAddress("192.168.10.2"));  // B
    states.Heard(2, 0, 2, WithAddress("192.168.10.9"));  // C
    states.Heard(3, 0, 3, WithAddress("192.168.10.2"));  // D, on another LAN
    // E announces D's address on its second interface; F announces one address twice.
    states.Heard(4, 0, 3, Record(R"({"ipv4":"10.0.0.1"},{"ipv4":"192.168.10.2"})"));
    states.Heard(5, 0, 3, Record(R"({"ipv4":"10.9.9.9"},{"ipv4":"10.9.9.9"})"));
    const std::vector<std::pair<std::string, std::vector<std::size_t>>> expected[] = {
        {{"192.168.10.2", {1}}}, {{"192.168.10.2", {0}}}, {}, {{"192.168.10.2", {4}}},
        {{"192.168.10.2", {3}}}, {},
    };
    for (std::size_t row = 0; row < 6; ++row) {
        std::vector<std::pair<std::string, std::vector<std::size_t>>> found;
        for (const registry::DuplicateAddress& d : states.Duplicates(row)) found.emplace_back(d.address, d.others);
        EXPECT_EQ(found, expected[row]) << row;
        EXPECT_EQ(states.Duplicate(row), !expected[row].empty()) << row;
    }
    // E moves to A's LAN with another address: D is alone again, E joins nobody.
    Changed(&states);
    states.Heard(4, 1 * S, 2, Record(R"({"ipv4":"10.0.0.1"},{"ipv4":"192.168.10.3"})"));
    EXPECT_FALSE(states.Duplicate(3));
    EXPECT_FALSE(states.Duplicate(4));
    EXPECT_EQ(Changed(&states), (std::vector<std::size_t>{3, 4}));
}

TEST(RowStates, EmptyNullAndZeroAddressesAreNoDuplicates) {
    const char* const ignored[] = {R"({"ipv4":""})", R"({"ipv4":null})", R"({"name":"eth0"})",
                                   R"({"ipv4":"0.0.0.0"})", R"({"ipv4":"null"})", R"(7)"};
    for (const char* interface : ignored) {
        RowStates states;
        states.Heard(0, 0, 2, Record(interface));
        states.Heard(1, 0, 2, Record(interface));
        EXPECT_FALSE(states.Duplicate(0)) << interface;
        EXPECT_TRUE(states.Duplicates(1).empty()) << interface;
    }
    // A number is compared by its text form, as the panel shows it.
    RowStates states;
    states.Heard(0, 0, 2, Record(R"({"ipv4":3232238082})"));
    states.Heard(1, 0, 2, Record(R"({"ipv4":"3232238082"})"));
    EXPECT_TRUE(states.Duplicate(0));
}

TEST(RowStates, AQuietGatewayIsNeverTheOtherOneOfADuplicate) {
    RowStates states;
    // Three announce one address every second; A's key and name come first in the texts.
    for (Millis t = 0; t <= 4 * S; t += S)
        for (std::size_t row = 0; row < 3; ++row) states.Heard(row, t, 2, WithAddress("192.168.1.2"));
    const registry::WhoText who = [](std::size_t row) {
        return registry::GatewayWho(std::string("GW-") + char('A' + row), "k" + std::to_string(row));
    };
    EXPECT_EQ(registry::RowDescription(states, 0, 4 * S, who),
              "duplicate address 192.168.1.2, also GW-B (k1), GW-C (k2)");
    EXPECT_EQ(registry::DuplicateTip(states.Duplicates(1), who),
              "192.168.1.2 is also announced by GW-A (k0), GW-C (k2)");
    // C stops: A and B still share the address; C, quiet, is told whose it is now.
    for (Millis t = 5 * S; t <= 9 * S; t += S)
        for (std::size_t row = 0; row < 2; ++row) states.Heard(row, t, 2, WithAddress("192.168.1.2"));
    Changed(&states);
    states.Age(9 * S + 100);
    EXPECT_TRUE(states.Quiet(2));
    EXPECT_EQ(Changed(&states), (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(registry::RowDescription(states, 0, 9 * S, who), "duplicate address 192.168.1.2, also GW-B (k1)");
    EXPECT_EQ(registry::RowDescription(states, 2, 10 * S, who),
              "duplicate address 192.168.1.2, also GW-A (k0), GW-B (k1); quiet, last heard 6 s ago");
    // B stops too: A is alone with it.
    states.Heard(0, 14 * S, 2, WithAddress("192.168.1.2"));
    states.Age(14 * S);
    EXPECT_TRUE(states.Quiet(1));
    EXPECT_FALSE(states.Duplicate(0));
    EXPECT_EQ(registry::RowDescription(states, 0, 14 * S, who), "");
    EXPECT_EQ(registry::RowDescription(states, 1, 14 * S, who),
              "duplicate address 192.168.1.2, also GW-A (k0); quiet, last heard 5 s ago");
    // C is back: A and C are duplicates again, B (quiet) names both.
    states.Heard(2, 15 * S, 2, WithAddress("192.168.1.2"));
    EXPECT_TRUE(states.Duplicate(0));
    EXPECT_EQ(states.Duplicates(1)[0].others, (std::vector<std::size_t>{0, 2}));
}

TEST(RowStateTexts, SayWhoWhereAndWhen) {
    setenv("TZ", "UTC", 1);
    tzset();
    registry::Identity identity{"SN-0042", "192.168.10.7", "eth1", 1798200000};
    EXPECT_EQ(registry::IdentityLine(identity, 12345),
              "SN-0042 \u00B7 from 192.168.10.7 on eth1 \u00B7 heard 12:00:00 (12 s ago)");
    identity.interfaceName.clear();
    identity.key = "a\nb\xE2\x80\xAE";
    EXPECT_EQ(registry::IdentityLine(identity, 999),
              "a\\nb\\u202e \u00B7 from 192.168.10.7 \u00B7 heard 12:00:00 (0 s ago)");
    EXPECT_EQ(registry::QuietText(5999), "quiet, last heard 5 s ago");
    EXPECT_EQ(registry::AgeSecondsText(8250), "8.2");
    EXPECT_EQ(registry::AgeSecondsText(40), "0.0");
    // Ten factory-fresh gateways: three named, the rest counted.
    const registry::DuplicateAddress ten{"192.168.1.2", {1, 2, 3, 4, 5, 6, 7, 8, 9}};
    const registry::WhoText who = [](std::size_t row) { return registry::GatewayWho("GW", std::to_string(row)); };
    EXPECT_EQ(registry::DuplicateText({ten}, who), "duplicate address 192.168.1.2, also GW (1), GW (2), GW (3) and 6 more");
    EXPECT_EQ(registry::DuplicateText({ten, {"10.0.0.1", {4}}}, who),
              "duplicate address 192.168.1.2, also GW (1), GW (2), GW (3) and 6 more; "
              "duplicate address 10.0.0.1, also GW (4)");
    EXPECT_EQ(registry::GatewayWho("GW\t1", "k\\n"), "GW\\t1 (k\\\\n)");
}

}  // namespace
