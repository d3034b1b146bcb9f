// The doctor's notes on announced addresses: duplicates per local interface, and gateways
// that no subnet of this host reaches directly.
#include "net/announcement.h"
#include "registry/address_notes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The interfaces text is spliced in as raw JSON array elements, and the name comes from the key:
// "A" gives "GW-A". A failed parse is reported with EXPECT because ASSERT cannot be used in a
// function that returns a value.
wxJSONValue Gateway(const std::string& key, const std::string& interfaces) {
    wxJSONValue record;
    EXPECT_TRUE(announcement::Parse(
        R"({"gwkey":")" + key + R"(","gwname":"GW-)" + key + R"(","interfaces":[)" + interfaces + "]}", &record));
    return record;
}

registry::Arrival On(unsigned index, const std::string& name) {
    registry::Arrival arrival;
    arrival.interfaceIndex = index;
    arrival.interfaceName = name;
    return arrival;
}

TEST(AddressNotes, NameDuplicatesPerInterfaceAndGatewaysOutsideEverySubnet) {
    registry::AddressNotes notes;
    notes.Heard(Gateway("A", R"({"ipv4":"192.168.10.2"},{"ipv4":"0.0.0.0"})"), On(2, "eth0"), 0);
    notes.Heard(Gateway("B", R"({"ipv4":"192.168.10.2"})"), On(2, "eth0"), 0);
    notes.Heard(Gateway("C", R"({"ipv4":"10.7.0.1"},{"ipv4":"192.168.10.9"})"), On(2, "eth0"), 0);
    notes.Heard(Gateway("D", R"({"ipv4":"192.168.10.2"})"), On(3, "eth1"), 0);  // another LAN
    notes.Heard(Gateway("E", R"({"ipv4":"172.16.0.4"},{"ipv4":"10.7.0.1"})"), On(2, "eth0"), 0);
    // An empty and an unreadable address: F must appear in neither list.
    notes.Heard(Gateway("F", R"({"ipv4":""},{"ipv4":"not an address"})"), On(2, "eth0"), 0);
    notes.Heard(Gateway("G", R"({"ipv4":"10.7.0.1"})"), On(2, "eth0"), 0);
    EXPECT_EQ(notes.Duplicates(1000), (std::vector<std::string>{
                                          "on eth0: 10.7.0.1 is announced by 3 gateways: GW-C (C), GW-E (E), GW-G (G)",
                                          "on eth0: 192.168.10.2 is announced by 2 gateways: GW-A (A), GW-B (B)",
                                      }));
    netif::Interface eth0, eth1;
    eth0.address = "192.168.10.1";
    eth0.netmask = "255.255.255.0";
    eth1.address = "10.200.0.1";
    eth1.netmask = "255.255.0.0";
    const std::string tail = ", in no subnet of this host's interfaces: broadcast commands still reach it; "
                             "direct connections will not";
    EXPECT_EQ(notes.OutsideSubnets({eth0, eth1}), (std::vector<std::string>{
                                                      "GW-E (E) announces 172.16.0.4, 10.7.0.1" + tail,
                                                      "GW-G (G) announces 10.7.0.1" + tail,
                                                  }));
    // B, heard once, is quiet 30 s later (a gap of 10 s assumed): A has no duplicate left.
    for (registry::Millis t = 1000; t <= 30000; t += 1000) {
        // Thirty rounds, one second apart, keep A, C, E and G fresh. B was last heard at 0.
        notes.Heard(Gateway("A", R"({"ipv4":"192.168.10.2"})"), On(2, "eth0"), t);
        for (const char* key : {"C", "E", "G"}) notes.Heard(Gateway(key, R"({"ipv4":"10.7.0.1"})"), On(2, "eth0"), t);
    }
    EXPECT_EQ(notes.Duplicates(30000),
              (std::vector<std::string>{"on eth0: 10.7.0.1 is announced by 3 gateways: GW-C (C), GW-E (E), GW-G (G)"}));
}

}  // namespace
