// Reading firewall rule sets for what they do to UDP 8015 in.
#include "net/firewall.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds iptables, ufw and firewalld listings to the firewall functions as plain text and checks
// what they say about UDP 8015 coming in. The iptables cases are judged for both interfaces named
// here, and Texts flattens the verdicts into strings that a table can hold. The ufw and firewalld
// cases give a plain yes or no, decided by port, port range or the profile name tarnwick-toolkit.
const std::vector<std::string> IFS = {"lo", "eth1"};

// "chain: because" per interface that drops.
std::vector<std::string> Texts(const std::vector<firewall::Verdict>& drops) {
    std::vector<std::string> texts;
    // The interface comes first, as in "eth1 INPUT: policy drop", so one vector comparison covers
    // the interface, the chain, the reason and the order of the verdicts.
    for (const firewall::Verdict& v : drops) texts.push_back(v.interface + " " + v.chain + ": " + v.because);
    return texts;
}

TEST(Firewall, IptablesInputIsJudgedByItsFirstDecidingRuleThroughUserChains) {
    struct Case {
        std::string rules;
        std::vector<std::string> drops;
    };
    // An empty list means that both interfaces let the port in. A rule for ESTABLISHED does not
    // admit new traffic, so eth1 still falls to the policy. After -j, RETURN goes back to INPUT,
    // and the ACCEPT behind it in c is not reached; after -g, running off the end of c goes to the
    // policy and skips the DROP left in INPUT.
    const Case cases[] = {
        {"-P INPUT ACCEPT\n", {}},
        {"-P INPUT ACCEPT\n-A INPUT -p udp -m udp --dport 8015 -j DROP\n",
         {"lo INPUT: -A INPUT -p udp -m udp --dport 8015 -j DROP",
          "eth1 INPUT: -A INPUT -p udp -m udp --dport 8015 -j DROP"}},
        {"-P INPUT DROP\n-A INPUT -i lo -j ACCEPT\n-A INPUT -m state --state ESTABLISHED -j ACCEPT\n",
         {"eth1 INPUT: policy drop"}},
        {"-P INPUT DROP\n-A INPUT -p udp -m multiport --dports 53,8000:9000 -j ACCEPT\n", {}},
        {"-P INPUT ACCEPT\n-A INPUT -p tcp --dport 8015 -j REJECT\n", {}},
        {"-P INPUT ACCEPT\n-N deny\n-A INPUT -p udp -j deny\n-A deny -p udp --dport 8015 -j DROP\n",
         {"lo deny: -A deny -p udp --dport 8015 -j DROP", "eth1 deny: -A deny -p udp --dport 8015 -j DROP"}},
        {"-P INPUT DROP\n-N c\n-A INPUT -j c\n-A c -j RETURN\n-A c -j ACCEPT\n-A INPUT -i eth1 -j ACCEPT\n",
         {"lo INPUT: policy drop"}},
        {"-P INPUT ACCEPT\n-N c\n-A INPUT -g c\n-A INPUT -j DROP\n-A c -i lo -j ACCEPT\n",
         {}},
        {"-P INPUT DROP\n-N ufw-user-input\n-A INPUT -j ufw-user-input\n"
         "-A ufw-user-input -p udp -m multiport --dports 8015 -m comment --comment \"'dapp_tarnwick-toolkit'\" -j ACCEPT\n",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rules);
        EXPECT_EQ(Texts(firewall::IptablesDrops(c.rules, 8015, IFS)), c.drops);
    }
}

TEST(Firewall, UfwAndFirewalldAllowByPortOrProfile) {
    const std::string head = "Status: active\n\nTo                         Action      From\n"
                             "--                         ------      ----\n";
    struct UfwCase {
        std::string status;
        bool allows;
    };
    // An inactive ufw lets the port in. Otherwise a row counts only if protocol, direction and
    // interface fit: 8015/tcp, ALLOW OUT and "on wlan0" do not help eth1. With no row at all, the
    // incoming part of the Default line decides.
    const UfwCase ufwCases[] = {
        {"Status: inactive\n", true},
        {head + "22/tcp                     ALLOW       Anywhere\n", false},
        {head + "8015/tcp                   ALLOW       Anywhere\n", false},
        {head + "8015/udp                   DENY        Anywhere\n", false},
        {head + "8015/udp                   ALLOW       Anywhere\n", true},
        {head + "tarnwick-toolkit           ALLOW       Anywhere\n", true},
        {head + "8000:9000/udp              ALLOW       Anywhere\n", true},
        {head + "8015/udp                   ALLOW OUT   Anywhere\n", false},
        {head + "tarnwick-toolkit (v6)      ALLOW IN    Anywhere (v6)\n", true},
        {head + "8015/udp on wlan0          ALLOW IN    Anywhere\n", false},
        {head + "8015/udp on eth1           ALLOW IN    Anywhere\n", true},
        {head + "8015/udp (tarnwick-toolkit (v6)) ALLOW IN    Anywhere (v6)\n", true},
        {head + "8015/udp (tarnwick-toolkit) DENY IN     Anywhere\n", false},
        {head + "Anywhere on eth1           ALLOW IN    Anywhere\n", true},
        {head + "Anywhere on wlan0          ALLOW IN    Anywhere\n", false},
        {"Status: active\nDefault: allow (incoming), allow (outgoing), disabled (routed)\n", true},
        {"Status: active\nDefault: deny (incoming), allow (outgoing), disabled (routed)\n", false},
    };
    for (const UfwCase& c : ufwCases)
        EXPECT_EQ(firewall::UfwAllows(c.status, 8015, "tarnwick-toolkit", "eth1"), c.allows) << c.status;

    // The first text lists ports and the second services, and a match in either is enough. Here
    // 8015 is open for tcp only, which does not admit UDP.
    EXPECT_FALSE(firewall::FirewalldAllows("22/tcp 8015/tcp\n", "ssh dhcpv6-client\n", 8015, "tarnwick-toolkit"));
    EXPECT_TRUE(firewall::FirewalldAllows("8015/udp\n", "\n", 8015, "tarnwick-toolkit"));
    // A firewalld range is written with a dash, where the ufw rows above use a colon.
    EXPECT_TRUE(firewall::FirewalldAllows("8000-8100/udp\n", "\n", 8015, "tarnwick-toolkit"));
    EXPECT_TRUE(firewall::FirewalldAllows("\n", "ssh tarnwick-toolkit\n", 8015, "tarnwick-toolkit"));
}

}  // namespace
