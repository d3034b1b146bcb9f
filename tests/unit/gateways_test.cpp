// registry::Gateways: one row per key in first-heard order, updated in place, with where and
// when each gateway was last heard.
#include "net/announcement.h"
#include "registry/gateways.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>

namespace {

wxJSONValue Record(const std::string& text) {
    wxJSONValue record;
    EXPECT_TRUE(announcement::Parse(text, &record)) << text;
    return record;
}

registry::Arrival On(unsigned index, const std::string& name, int second) {
    registry::Arrival a;
    a.sender.sin_family = AF_INET;
    a.sender.sin_addr.s_addr = htonl(0x0a000000u + static_cast<unsigned>(second));
    a.interfaceIndex = index;
    a.interfaceName = name;
    a.heardWall = std::chrono::system_clock::from_time_t(second);
    return a;
}

TEST(Gateways, RowsByKeyInFirstHeardOrderUpdatedInPlace) {
    registry::Gateways gateways;
    struct Step {
        const char* announcement;
        registry::Arrival arrival;
        int row;
        bool added, columnsChanged;
    };
    const Step steps[] = {
        {R"({"gwkey":"b","gwname":"B","uptime":1})", On(2, "eth1", 1), 0, true, true},
        {R"({"gwkey":"a","gwname":"A","uptime":1})", On(3, "eth2", 2), 1, true, true},
        {R"({"gwkey":"b","gwname":"B","uptime":2})", On(2, "eth1", 3), 0, false, true},
        // Nothing the list shows changed; the record and the arrival still did.
        {R"({"gwkey":"b","gwname":"B","uptime":2,"x":1})", On(0, "", 4), 0, false, false},
        // 42 and "42" are one key, by its text form.
        {R"({"gwkey":42})", On(2, "eth1", 5), 2, true, true},
        {R"({"gwkey":"42","gwname":"N"})", On(2, "eth1", 6), 2, false, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.announcement);
        const registry::Update u = gateways.Heard(Record(s.announcement), s.arrival);
        EXPECT_EQ(u.row, s.row);
        EXPECT_EQ(u.added, s.added);
        EXPECT_EQ(u.columnsChanged, s.columnsChanged);
    }
    ASSERT_EQ(gateways.Size(), 3);
    EXPECT_EQ(gateways.At(0).key, "b");
    EXPECT_EQ(gateways.Find("a"), 1);
    EXPECT_EQ(gateways.Find("42"), 2);
    EXPECT_EQ(gateways.Find("c"), -1);
    EXPECT_EQ(gateways.ByKey("c"), nullptr);
    EXPECT_EQ(gateways.Name(2), "N");
    const registry::Gateway& b = *gateways.ByKey("b");
    EXPECT_EQ(b.record.Get("x").AsString(), "1") << "the newest record is kept";
    // A datagram that came without its interface leaves the last one known; the sender and
    // the time are the newest.
    EXPECT_EQ(b.arrival.interfaceIndex, 2u);
    EXPECT_EQ(b.arrival.interfaceName, "eth1");
    EXPECT_EQ(b.arrival.heardWall, std::chrono::system_clock::from_time_t(4));
    EXPECT_EQ(ntohl(b.arrival.sender.sin_addr.s_addr), 0x0a000004u);

    gateways.ForgetInterfaces();
    EXPECT_EQ(gateways.At(1).arrival.interfaceIndex, 0u);
    EXPECT_EQ(gateways.At(1).arrival.interfaceName, "");
}

// The rows stay found by key while the index grows past several sizes, and a key heard again
// finds its row rather than adding one, whichever keys share the index's slots.
TEST(Gateways, EveryKeyKeepsItsRowAsTheIndexGrows) {
    registry::Gateways gateways;
    const int count = 20000;
    const auto key = [](int i) { return i % 3 == 0 ? std::to_string(i) : "gw-" + std::to_string(i); };
    const auto heard = [&](int i) {
        return gateways.Heard(Record("{\"gwkey\":\"" + key(i) + "\",\"uptime\":" + std::to_string(i) + "}"),
                              On(1, "eth0", i));
    };
    for (int i = 0; i < count; ++i) {
        const registry::Update u = heard(i);
        ASSERT_TRUE(u.added) << key(i);
        ASSERT_EQ(u.row, i);
        if ((i & (i - 1)) == 0) {  // at each power of two: every earlier row still found
            for (int j = 0; j <= i; ++j) ASSERT_EQ(gateways.Find(key(j)), j) << key(j);
        }
    }
    for (int i = count - 1; i >= 0; i -= 7) {
        const registry::Update u = heard(i);
        ASSERT_FALSE(u.added) << key(i);
        ASSERT_EQ(u.row, i);
    }
    EXPECT_EQ(gateways.Size(), count);
    for (const std::string missing : {"", "gw-", "gw-20000", "20001", "gw-0 "})
        EXPECT_EQ(gateways.Find(missing), -1) << missing;
    EXPECT_EQ(registry::Gateways().Find(""), -1) << "nothing heard yet";
    // A missing key is one key (its text form "null"), as is an empty one.
    EXPECT_TRUE(gateways.Heard(Record(R"({"gwname":"none"})"), On(1, "eth0", 1)).added);
    EXPECT_FALSE(gateways.Heard(Record(R"({"gwkey":null})"), On(1, "eth0", 2)).added);
    EXPECT_TRUE(gateways.Heard(Record(R"({"gwkey":""})"), On(1, "eth0", 3)).added);
    EXPECT_EQ(gateways.Find(""), count + 1);
}

}  // namespace
