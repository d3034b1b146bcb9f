// Judging nftables rule sets, given as `nft -j list ruleset` writes them, for UDP 8015 in.
#include "net/nft_eval.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds the listing item of a base chain, one with a hook, so packets enter it without a jump.
// The table is fixed as "t", and a rule meant for the chain must repeat its family as well as its
// name: a chain made with "ip6" is not the one that Rule's default "inet" speaks of.
std::string Base(const std::string& name, const std::string& hook, int prio,
                 const std::string& policy, const std::string& family = "inet") {
    // The priority goes in without quotes and so stays a JSON number: -150 gives "prio": -150. The
    // handle is 1 for each base chain, even with two in one rule set, so it is the name that tells
    // them apart.
    return R"({"chain": {"family": ")" + family + R"(", "table": "t", "name": ")" + name +
           R"(", "handle": 1, "type": "filter", "hook": ")" + hook + R"(", "prio": )" +
           std::to_string(prio) + R"(, "policy": ")" + policy + R"("}})";
}

// A chain with no hook, priority or policy. No packet enters it by itself; a jump or goto has to
// name it, and a packet that runs off its end has no policy here to decide it.
std::string Regular(const std::string& name) {
    return R"({"chain": {"family": "inet", "table": "t", "name": ")" + name + R"(", "handle": 2}})";
}

// Runs on across all cases and is never reset, so a rule's number depends on how many were built
// before it. Expected texts therefore must not contain it.
int handles = 0;

// A rule of the chain from its expressions; `extra` adds members such as a comment.
std::string Rule(const std::string& chain, const std::string& expressions,
                 const std::string& extra = "", const std::string& family = "inet") {
    // The counter is raised before use, so the first rule gets 1 and none gets 0, which Judged
    // reads as a chain's policy. `extra` lands between two members and must bring its own leading
    // comma, as in `, "comment": "drop"`. `expressions` is the inside of the array, already joined
    // by commas.
    return R"({"rule": {"family": ")" + family + R"(", "table": "t", "chain": ")" + chain +
           R"(", "handle": )" + std::to_string(++handles) + extra + R"(, "expr": [)" +
           expressions + "]}}";
}

// The expression that singles out the datagram under test. Its port must stay equal to the one in
// the packet that Judged builds, or the rules using it stop matching.
const std::string UDP8015 =
    R"({"match": {"op": "==", "left": {"payload": {"protocol": "udp", "field": "dport"}}, "right": 8015}})";
const std::string DROP = R"({"drop": null})";
const std::string ACCEPT = R"({"accept": null})";

// Both operands are JSON text, not values, and are pasted in as they are: 22 becomes a number,
// while an address or a set's name has to come with its quotes, as "\"@ports\"" does.
std::string Match(const std::string& left, const std::string& right, const std::string& op = "==") {
    return R"({"match": {"op": ")" + op + R"(", "left": )" + left + R"(, "right": )" + right + "}}";
}

// Adds the quotes that Match leaves to its caller. A trailing asterisk is passed through, so
// "eth*" stands for each interface whose name begins with eth.
std::string Iifname(const std::string& name) {
    return Match(R"({"meta": {"key": "iifname"}})", "\"" + name + "\"");
}

// `kind` becomes the item's outer key, so the same helper writes sets and maps. `elements` is a
// whole JSON array: plain ports or ranges for a set, pairs of key and verdict for a verdict map.
// Family and table are those that Rule uses by default, since nftables looks up "@name" within the
// rule's own table.
std::string Set(const std::string& name, const std::string& elements, const std::string& kind = "set") {
    return "{\"" + kind + R"(": {"family": "inet", "name": ")" + name +
           R"(", "table": "t", "type": "inet_service", "handle": 3, "elem": )" + elements + "}}";
}

std::string Ruleset(const std::vector<std::string>& items) {
    // With the metainfo object always in front, each item can be added with a comma before it, and
    // an empty list still gives valid JSON. Items keep their order, which for rules of one chain
    // is the order they are tried in.
    std::string text = R"({"nftables": [{"metainfo": {"version": "1.0.6"}})";
    for (const std::string& i : items) text += ", " + i;
    return text + "]}";
}

// Whatever is neither Accepted nor Dropped reads as "cannot tell".
const char* AnswerText(nfteval::Answer a) {
    return a == nfteval::Answer::Accepted ? "accepted"
           : a == nfteval::Answer::Dropped ? "dropped"
                                           : "cannot tell";
}

// "dropped inet t input (drop)", "dropped inet t input policy (policy drop)" for the datagram on the interface.
std::string Judged(const std::string& json, const std::string& interface = "eth1") {
    // A fresh rule set for each call, so nothing read for one case can reach the next. Text that
    // cannot be read comes back as an "unread: " string, which then fails the comparison and shows
    // the reason.
    nfteval::Ruleset rules;
    std::string error;
    if (!rules.Read(json, &error)) return "unread: " + error;
    const nfteval::Judgement j = rules.Judge(nfteval::Packet{interface, 8015});
    // An acceptance is given without chain or reason, so a case cannot tell an accept rule from an
    // accepting policy: the empty rule set and "accept before the drop" both read "accepted".
    if (j.answer == nfteval::Answer::Accepted) return "accepted";
    // Handle 0 marks a verdict that came from a chain's policy and not from a rule. The rule's own
    // number is left out, so two drops in one chain read alike.
    return std::string(AnswerText(j.answer)) + " " + j.rule.ChainText() +
           (j.rule.handle == 0 ? " policy" : "") + " (" + j.why + ")";
}

// Every case is judged for a datagram to port 8015 arriving on eth1, Judged's default. Hence a
// netdev chain on eth0 and a rule for wlan0 leave it alone, while "eth*" takes it. The datagram
// counts as the start of a new flow, so matches on established or related pass it by.
TEST(NftEval, TheRuleSetIsJudgedByWhatItDoes) {
    struct Case {
        const char* name;
        std::string json;
        std::string judged;
    };
    // Two to trace. In "a return comes back", input jumps to c, whose return comes before its
    // drop, so input goes on to its second rule and accepts. In "an unknown match that decides
    // nothing", the source address may or may not match, but the packet is dropped either way, by
    // that rule or by the next, so the answer is certain; with an accepting policy and no second
    // drop it would be "cannot tell".
    const Case cases[] = {
        {"empty", Ruleset({}), "accepted"},
        {"policy drop", Ruleset({Base("input", "input", 0, "drop")}),
         "dropped inet t input policy (policy drop)"},
        {"plain drop", Ruleset({Base("input", "input", 0, "accept"), Rule("input", UDP8015 + "," + DROP)}),
         "dropped inet t input (drop)"},
        {"accept before the drop",
         Ruleset({Base("input", "input", 0, "drop"), Rule("input", UDP8015 + "," + ACCEPT)}),
         "accepted"},
        {"drop via a jump",
         Ruleset({Base("input", "input", 0, "accept"), Regular("deny"),
                  Rule("input", UDP8015 + R"(, {"jump": {"target": "deny"}})"), Rule("deny", DROP)}),
         "dropped inet t deny (drop)"},
        {"a return comes back",
         Ruleset({Base("input", "input", 0, "drop"), Regular("c"),
                  Rule("input", R"({"jump": {"target": "c"}})"), Rule("c", R"({"return": null})"),
                  Rule("c", DROP), Rule("input", UDP8015 + "," + ACCEPT)}),
         "accepted"},
        {"goto does not come back",
         Ruleset({Base("input", "input", 0, "accept"), Regular("c"),
                  Rule("input", R"({"goto": {"target": "c"}})"), Rule("input", UDP8015 + "," + ACCEPT),
                  Rule("c", UDP8015 + "," + R"({"reject": null})")}),
         "dropped inet t c (reject)"},
        {"comment accept does not accept",
         Ruleset({Base("input", "input", 0, "accept"),
                  Rule("input", UDP8015 + "," + DROP, R"(, "comment": "accept")")}),
         "dropped inet t input (drop)"},
        {"comment drop does not drop",
         Ruleset({Base("input", "input", 0, "drop"),
                  Rule("input", UDP8015 + "," + ACCEPT, R"(, "comment": "drop")")}),
         "accepted"},
        {"named set",
         Ruleset({Set("ports", R"([53, {"range": [8000, 9000]}])"), Base("input", "input", 0, "accept"),
                  Rule("input", Match(R"({"payload": {"protocol": "udp", "field": "dport"}})", "\"@ports\"") + "," + DROP)}),
         "dropped inet t input (drop)"},
        {"named set without the port",
         Ruleset({Set("ports", "[53, 80]"), Base("input", "input", 0, "accept"),
                  Rule("input", Match(R"({"payload": {"protocol": "udp", "field": "dport"}})", "\"@ports\"") + "," + DROP)}),
         "accepted"},
        {"verdict map",
         Ruleset({Set("vm", R"([[8015, {"drop": null}]])", "map"), Base("input", "input", 0, "accept"),
                  Rule("input", R"({"vmap": {"key": {"payload": {"protocol": "udp", "field": "dport"}}, "data": "@vm"}})")}),
         "dropped inet t input (drop)"},
        {"ct state vmap lets new through to the policy",
         Ruleset({Base("input", "input", 0, "drop"),
                  Rule("input", R"({"vmap": {"key": {"ct": {"key": "state"}}, "data": {"set": [["established", {"accept": null}], ["invalid", {"drop": null}]]}}})")}),
         "dropped inet t input policy (policy drop)"},
        {"prerouting drops first",
         Ruleset({Base("pre", "prerouting", -150, "accept"), Base("input", "input", 0, "accept"),
                  Rule("pre", UDP8015 + "," + DROP), Rule("input", UDP8015 + "," + ACCEPT)}),
         "dropped inet t pre (drop)"},
        {"an accept ends only its own base chain",
         Ruleset({Base("a", "input", -10, "accept"), Base("b", "input", 10, "drop"),
                  Rule("a", UDP8015 + "," + ACCEPT)}),
         "dropped inet t b policy (policy drop)"},
        {"netdev ingress on the interface",
         Ruleset({R"({"chain": {"family": "netdev", "table": "t", "name": "ing", "handle": 1, "type": "filter", "hook": "ingress", "prio": 0, "policy": "accept", "dev": "eth1"}})",
                  Rule("ing", UDP8015 + "," + DROP, "", "netdev")}),
         "dropped netdev t ing (drop)"},
        {"netdev ingress on another interface",
         Ruleset({R"({"chain": {"family": "netdev", "table": "t", "name": "ing", "handle": 1, "type": "filter", "hook": "ingress", "prio": 0, "policy": "accept", "dev": "eth0"}})",
                  Rule("ing", UDP8015 + "," + DROP, "", "netdev")}),
         "accepted"},
        {"a dormant table sees no packet",
         Ruleset({R"({"table": {"family": "inet", "name": "t", "handle": 1, "flags": ["dormant"]}})",
                  Base("input", "input", 0, "drop")}),
         "accepted"},
        {"ip6 tables never see IPv4",
         Ruleset({Base("input", "input", 0, "drop", "ip6")}), "accepted"},
        {"a TCP port never matches UDP, negated or not",
         Ruleset({Base("input", "input", 0, "accept"),
                  Rule("input", Match(R"({"payload": {"protocol": "tcp", "field": "dport"}})", "22", "!=") + "," + DROP)}),
         "accepted"},
        {"interface wildcard",
         Ruleset({Base("input", "input", 0, "drop"), Rule("input", Iifname("eth*") + "," + ACCEPT)}),
         "accepted"},
        {"other interface only",
         Ruleset({Base("input", "input", 0, "accept"), Rule("input", Iifname("wlan0") + "," + DROP)}),
         "accepted"},
        {"a source address cannot be told",
         Ruleset({Base("input", "input", 0, "accept"),
                  Rule("input", Match(R"({"payload": {"protocol": "ip", "field": "saddr"}})",
                                      R"({"prefix": {"addr": "10.0.0.0", "len": 8}})") + "," + DROP)}),
         "cannot tell inet t input (matches on ip saddr)"},
        {"an unknown match before an accept, with a drop after it",
         Ruleset({Base("input", "input", 0, "drop"),
                  Rule("input", Match(R"({"payload": {"protocol": "ip", "field": "saddr"}})", "\"10.0.0.1\"") + "," + ACCEPT)}),
         "cannot tell inet t input (matches on ip saddr)"},
        {"an unknown match that decides nothing",
         Ruleset({Base("input", "input", 0, "accept"),
                  Rule("input", Match(R"({"payload": {"protocol": "ip", "field": "saddr"}})", "\"10.0.0.1\"") + "," + DROP),
                  Rule("input", UDP8015 + "," + DROP)}),
         "dropped inet t input (drop)"},
        {"queue cannot be told",
         Ruleset({Base("input", "input", 0, "accept"), Rule("input", UDP8015 + R"(, {"queue": {"num": 1}})")}),
         "cannot tell inet t input (a queue statement)"},
        {"a jump to a missing chain",
         Ruleset({Base("input", "input", 0, "accept"), Rule("input", R"({"jump": {"target": "gone"}})")}),
         "cannot tell inet t input (a jump to an unknown chain)"},
        {"ct state established accepts only replies",
         Ruleset({Base("input", "input", 0, "drop"),
                  Rule("input", Match(R"({"ct": {"key": "state"}})", R"(["established", "related"])", "in") + "," + ACCEPT)}),
         "dropped inet t input policy (policy drop)"},
        {"a port range",
         Ruleset({Base("input", "input", 0, "accept"),
                  Rule("input", Match(R"({"payload": {"protocol": "th", "field": "dport"}})", R"({"range": [8000, 8100]})") + "," + DROP)}),
         "dropped inet t input (drop)"},
    };
    for (const Case& c : cases) {
        // Names the case in a failure message; as the check is an EXPECT, the cases after a
        // failing one still run.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Judged(c.json), c.judged);
    }
}

TEST(NftEval, TheListingGivesRuleTextsAndIngressDevices) {
    // Written out in full because Rule would put the rule in table t under a running number. Here
    // table n and handle 2 have to agree with the listing below. The chain has no "dev" member, so
    // the JSON alone does not say which interfaces it hooks.
    const std::string json = Ruleset(
        {R"({"chain": {"family": "netdev", "table": "n", "name": "ing", "handle": 1, "type": "filter", "hook": "ingress", "prio": 0, "policy": "accept"}})",
         R"({"rule": {"family": "netdev", "table": "n", "chain": "ing", "handle": 2, "expr": [)" + UDP8015 + "," + DROP + "]}}"});
    // Two things appear here and not in the JSON: the devices and the rule's comment. The table
    // and the rule both carry handle 2, so the number alone does not single out the rule's line.
    const std::string listing =
        "table netdev n { # handle 2\n\tchain ing { # handle 1\n"
        "\t\ttype filter hook ingress devices = { \"eth0\", \"lo\" } priority filter; policy accept;\n"
        "\t\tudp dport 8015 drop comment \"x\" # handle 2\n\t}\n}\n";
    nfteval::Ruleset rules;
    std::string error;
    ASSERT_TRUE(rules.Read(json, &error));
    // Without the listing the devices are not known.
    EXPECT_EQ(rules.Judge({"eth1", 8015}).answer, nfteval::Answer::CannotTell);
    // Added to the rules already read, and it changes the answer for the same packet: eth1 is not
    // among the listed devices, so the chain does not see it and it is accepted, while lo is
    // listed and meets the drop.
    rules.AddListing(listing);
    EXPECT_EQ(rules.Judge({"eth1", 8015}).answer, nfteval::Answer::Accepted);
    const nfteval::Judgement j = rules.Judge({"lo", 8015});
    EXPECT_EQ(j.answer, nfteval::Answer::Dropped);
    // The text is the listing's line without its indentation and its trailing handle. The comment
    // "x" shows that it was taken from the listing and not put together from the JSON.
    EXPECT_EQ(rules.RuleText(j.rule), "udp dport 8015 drop comment \"x\"");
    EXPECT_EQ(j.base.ChainText(), "netdev n ing");
}

// Four ways to be no rule set: nothing at all, nft's plain listing in place of JSON, valid JSON
// without the "nftables" member, and JSON cut short. One object takes them all in turn, so a
// refusal must also hold after earlier refusals. The wording of the error is not checked.
TEST(NftEval, WhatIsNoRuleSetIsRefused) {
    nfteval::Ruleset rules;
    std::string error;
    for (const char* text : {"", "table inet filter {}", "{\"nft\": []}", "[1, 2"})
        EXPECT_FALSE(rules.Read(text, &error)) << text;
}

}  // namespace
