// Reading firewall rule sets for what they do to UDP 8015 in.
#include "net/firewall.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::vector<std::string> IFS = {"lo", "eth1"};

std::string Nft(const std::string& policy, const std::string& rules,
                const std::string& table = "inet filter") {
    return "table " + table + " {\n\tchain input {\n\t\ttype filter hook input priority filter; policy " +
           policy + ";\n" + rules + "\t}\n}\n";
}

// "chain: because" per interface that drops.
std::vector<std::string> Texts(const std::vector<firewall::Verdict>& drops) {
    std::vector<std::string> texts;
    for (const firewall::Verdict& v : drops) texts.push_back(v.interface + " " + v.chain + ": " + v.because);
    return texts;
}

TEST(Firewall, NftInputChainsAreJudgedByTheirFirstDecidingRule) {
    struct Case {
        std::string ruleset;
        std::vector<std::string> drops;
    };
    const Case cases[] = {
        {Nft("accept", ""), {}},
        {Nft("accept", "\t\tudp dport 8015 drop\n"),
         {"lo inet filter input: udp dport 8015 drop", "eth1 inet filter input: udp dport 8015 drop"}},
        {Nft("accept", "\t\tudp dport { 53, 8000-9000 } counter packets 3 bytes 90 reject\n"),
         {"lo inet filter input: udp dport { 53, 8000-9000 } counter packets 3 bytes 90 reject",
          "eth1 inet filter input: udp dport { 53, 8000-9000 } counter packets 3 bytes 90 reject"}},
        {Nft("accept", "\t\ttcp dport 8015 drop\n\t\tudp dport 8016 drop\n"), {}},
        {Nft("drop", "\t\tiifname \"lo\" accept\n\t\tct state established,related accept\n"),
         {"eth1 inet filter input: policy drop"}},
        {Nft("drop", "\t\tiifname \"eth*\" udp dport 8015 accept\n"),
         {"lo inet filter input: policy drop"}},
        {Nft("drop", "\t\tudp dport 8015 accept\n\t\tdrop\n"), {}},
        {Nft("accept", "\t\tip saddr 10.0.0.0/8 drop\n\t\tjump other\n"), {}},
        {Nft("drop", "\t\tudp dport 8015 accept\n", "ip6 filter"), {}},
        {Nft("accept", "\t\tmeta l4proto udp drop\n", "ip filter"),
         {"lo ip filter input: meta l4proto udp drop", "eth1 ip filter input: meta l4proto udp drop"}},
        {"table inet filter {\n\tchain forward {\n\t\ttype filter hook forward priority 0; policy drop;\n\t}\n}\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ruleset);
        EXPECT_EQ(Texts(firewall::NftDrops(c.ruleset, 8015, IFS)), c.drops);
    }
}

TEST(Firewall, IptablesInputIsJudgedTheSameWay) {
    struct Case {
        std::string rules;
        std::vector<std::string> drops;
    };
    const Case cases[] = {
        {"-P INPUT ACCEPT\n", {}},
        {"-P INPUT ACCEPT\n-A INPUT -p udp -m udp --dport 8015 -j DROP\n",
         {"lo INPUT: -A INPUT -p udp -m udp --dport 8015 -j DROP",
          "eth1 INPUT: -A INPUT -p udp -m udp --dport 8015 -j DROP"}},
        {"-P INPUT DROP\n-A INPUT -i lo -j ACCEPT\n-A INPUT -m state --state ESTABLISHED -j ACCEPT\n",
         {"eth1 INPUT: policy drop"}},
        {"-P INPUT DROP\n-A INPUT -p udp -m multiport --dports 53,8000:9000 -j ACCEPT\n", {}},
        {"-P INPUT ACCEPT\n-A INPUT -p tcp --dport 8015 -j REJECT\n", {}},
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
    const UfwCase ufwCases[] = {
        {"Status: inactive\n", true},
        {head + "22/tcp                     ALLOW       Anywhere\n", false},
        {head + "8015/tcp                   ALLOW       Anywhere\n", false},
        {head + "8015/udp                   DENY        Anywhere\n", false},
        {head + "8015/udp                   ALLOW       Anywhere\n", true},
        {head + "tarnwick-toolkit           ALLOW       Anywhere\n", true},
        {head + "8000:9000/udp              ALLOW       Anywhere\n", true},
    };
    for (const UfwCase& c : ufwCases)
        EXPECT_EQ(firewall::UfwAllows(c.status, 8015, "tarnwick-toolkit"), c.allows) << c.status;

    EXPECT_FALSE(firewall::FirewalldAllows("22/tcp 8015/tcp\n", "ssh dhcpv6-client\n", 8015, "tarnwick-toolkit"));
    EXPECT_TRUE(firewall::FirewalldAllows("8015/udp\n", "\n", 8015, "tarnwick-toolkit"));
    EXPECT_TRUE(firewall::FirewalldAllows("8000-8100/udp\n", "\n", 8015, "tarnwick-toolkit"));
    EXPECT_TRUE(firewall::FirewalldAllows("\n", "ssh tarnwick-toolkit\n", 8015, "tarnwick-toolkit"));
}

}  // namespace
