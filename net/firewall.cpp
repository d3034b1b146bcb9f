/*
 * Reads the text that iptables, ufw and firewalld print and judges whether an incoming UDP
 * datagram to a port would get through. For iptables, the lines become chains of rules, which are
 * then walked from INPUT once for each interface; the first matching rule with a verdict decides,
 * and jumps are followed by recursion. For ufw and firewalld, the text is only searched for an
 * entry that opens the port. The caller supplies the text, as nothing here runs a command or
 * changes a firewall.
 */
#include "net/firewall.h"

#include <algorithm>
#include <map>
#include <cstdlib>
#include <sstream>
#include <utility>

namespace firewall {
namespace {

enum class Action { None, Accept, Drop };

// One rule as far as it concerns an incoming UDP datagram to one port.
struct Rule {
    std::string text;
    Action action = Action::None;
    bool judged = true;  // false: it matches on something that this reader cannot tell
    bool udp = true;     // matches UDP (or any protocol)
    std::vector<std::pair<int, int>> ports;  // empty: any port
    std::vector<std::string> interfaces;     // empty: any interface
    std::string target;  // a user chain jumped to (or gone to), or "RETURN"
    bool jumpBack = true;  // -j (false: -g, which does not come back)
};

struct Chain {
    std::string name;
    bool dropsByPolicy = false;
    std::vector<Rule> rules;
};

bool IsNumber(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return c >= '0' && c <= '9';
    });
}

// "8015", "8000-9000" (nft) or "8000:9000" (iptables) into a range; false for anything else.
bool PortRange(const std::string& word, std::pair<int, int>* range) {
    // A single number serves as both ends, so "8015" gives 8015 to 8015. "8000-" leaves an empty
    // high end, which IsNumber refuses.
    const std::size_t dash = word.find_first_of("-:");
    const std::string low = word.substr(0, dash);
    const std::string high = dash == std::string::npos ? low : word.substr(dash + 1);
    if (!IsNumber(low) || !IsNumber(high)) return false;
    *range = {std::atoi(low.c_str()), std::atoi(high.c_str())};
    return true;
}

bool InterfaceMatches(const std::vector<std::string>& names, const std::string& interface) {
    if (names.empty()) return true;
    for (const std::string& name : names) {
        // nft's "eth*" and iptables' "eth+" match every name that starts so.
        if (!name.empty() && (name.back() == '*' || name.back() == '+')) {
            // For "eth+" the first three characters are compared, so eth0 matches; a lone "+"
            // compares none and matches every interface.
            if (interface.compare(0, name.size() - 1, name, 0, name.size() - 1) == 0) return true;
        } else if (name == interface) {
            return true;
        }
    }
    return false;
}

bool Matches(const Rule& rule, int port, const std::string& interface) {
    // A rule without a verdict or jump target, such as LOG, decides nothing; one that cannot be
    // judged is skipped whether it accepts or drops.
    if (!rule.judged || (rule.action == Action::None && rule.target.empty()) || !rule.udp)
        return false;
    if (!InterfaceMatches(rule.interfaces, interface)) return false;
    if (rule.ports.empty()) return true;
    return std::any_of(rule.ports.begin(), rule.ports.end(),
                       [port](const std::pair<int, int>& r) { return port >= r.first && port <= r.second; });
}

// Bounds the recursion when chains jump to each other in a circle: a jump met at depth 32 is
// skipped like a rule that does not match.
constexpr int MAX_DEPTH = 32;

// The chain's verdict for the datagram, following jumps; false when no rule decides (the
// caller goes on: after a jump, or to the policy).
bool Decide(const std::map<std::string, Chain>& chains, const Chain& chain, int port,
            const std::string& interface, int depth, Verdict* verdict) {
    for (const Rule& rule : chain.rules) {
        if (!Matches(rule, port, interface)) continue;
        // RETURN ends this chain undecided: a calling chain resumes after its jump, and in INPUT
        // the policy applies.
        if (rule.target == "RETURN") return false;
        if (!rule.target.empty()) {
            const auto called = chains.find(rule.target);
            if (called == chains.end() || depth >= MAX_DEPTH) continue;
            if (Decide(chains, called->second, port, interface, depth + 1, verdict)) return true;
            if (rule.jumpBack) continue;
            // After -g the rest of this chain is not tried, so the undecided result passes on to
            // whoever jumped here.
            return false;
        }
        verdict->dropped = rule.action == Action::Drop;
        verdict->chain = chain.name;
        verdict->because = rule.text;
        return true;
    }
    return false;
}

}  // namespace

// Returns a verdict for each interface on which the datagram is dropped. With "-P INPUT DROP" and
// "-A INPUT -p udp --dport 8015 -j ACCEPT", port 8015 yields none, while port 8016 yields a
// "policy drop" for each interface.
std::vector<Verdict> IptablesDrops(const std::string& rules, int port,
                                   const std::vector<std::string>& interfaces) {
    // Any of these words takes the whole rule out of the judgement. "!" is among them because "!
    // -i eth0" would otherwise read as a match on eth0.
    static const char* const unjudged[] = {"-s", "-d", "--state", "--ctstate", "--sport",
                                           "--sports", "--mark", "--src-type", "--dst-type",
                                           "--limit", "!", "-o"};
    std::map<std::string, Chain> chains;
    chains["INPUT"] = Chain{"INPUT", false, {}};
    std::istringstream lines(rules);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::vector<std::string> words;
        for (std::string w; in >> w;) words.push_back(w);
        if (words.size() >= 3 && words[0] == "-P" && words[1] == "INPUT") {
            chains["INPUT"].dropsByPolicy = words[2] == "DROP";
            continue;
        }
        if (words.size() < 2 || words[0] != "-A") continue;
        Chain& chain = chains[words[1]];
        chain.name = words[1];
        Rule rule;
        rule.text = line;
        for (std::size_t i = 2; i < words.size(); ++i) {
            const std::string& w = words[i];
            const std::string next = i + 1 < words.size() ? words[i + 1] : std::string();
            if (std::find(std::begin(unjudged), std::end(unjudged), w) != std::end(unjudged))
                rule.judged = false;
            if (w == "-p") rule.udp = next == "udp" || next == "all" || next == "0";
            if (w == "-i") rule.interfaces.push_back(next);
            if (w == "-j" || w == "-g") {
                rule.action = next == "ACCEPT" ? Action::Accept
                              : next == "DROP" || next == "REJECT" ? Action::Drop
                                                                   : Action::None;
                if (rule.action == Action::None && next != "LOG") rule.target = next;
                rule.jumpBack = w == "-j";
            }
            if (w == "--dport" || w == "--dports" || w == "--destination-port") {
                std::istringstream list(next);
                for (std::string v; std::getline(list, v, ',');) {
                    std::pair<int, int> range;
                    // "8015,9000:9100" gives two ranges. One entry that is no number, such as a
                    // service name, makes the whole rule unjudged instead of leaving it to match
                    // any port.
                    if (PortRange(v, &range)) rule.ports.push_back(range);
                    else rule.judged = false;
                }
            }
        }
        chain.rules.push_back(rule);
    }
    std::vector<Verdict> drops;
    const Chain& input = chains["INPUT"];
    for (const std::string& interface : interfaces) {
        // Starts out as the policy's verdict, which stands unless Decide finds a deciding rule and
        // overwrites it, an accept included.
        Verdict verdict{"INPUT", interface, input.dropsByPolicy, "policy drop"};
        Decide(chains, input, port, interface, 0, &verdict);
        if (verdict.dropped) drops.push_back(verdict);
    }
    return drops;
}

namespace {

// "8015/udp", "8015", "8000:9000/udp" (ufw) or "8000-9000/udp" (firewalld) holds the port.
bool PortEntry(const std::string& word, int port) {
    // Without a slash the entry counts for any protocol; "8015/tcp" is refused here, and
    // "8000:9000/udp" is cut to its range before the port is compared.
    const std::size_t slash = word.find('/');
    if (slash != std::string::npos && word.compare(slash + 1, std::string::npos, "udp") != 0)
        return false;
    std::pair<int, int> range;
    return PortRange(word.substr(0, slash), &range) && port >= range.first &&
           port <= range.second;
}

}  // namespace

bool UfwActive(const std::string& status) {
    return status.find("Status: active") != std::string::npos;
}

bool UfwAllows(const std::string& status, int port, const std::string& profile,
               const std::string& interface) {
    // An inactive ufw filters nothing, so every port counts as allowed.
    if (!UfwActive(status)) return true;
    if (status.find("allow (incoming)") != std::string::npos) return true;
    std::istringstream lines(status);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::vector<std::string> words;
        for (std::string w; in >> w;) words.push_back(w);
        if (words.empty()) continue;
        // "8015/udp (tarnwick-toolkit (v6)) on eth1   ALLOW IN   Anywhere (v6)": the target,
        // what ufw says of it in parentheses, the interface of a rule for one, the action.
        std::size_t i = 1;
        // In the example, the second word opens one parenthesis and the third opens one and closes
        // two, so the count is back at 0 and i stops at "on".
        for (int open = 0; i < words.size() && (open > 0 || words[i][0] == '('); ++i)
            open += static_cast<int>(std::count(words[i].begin(), words[i].end(), '(') -
                                     std::count(words[i].begin(), words[i].end(), ')'));
        if (i + 1 < words.size() && words[i] == "on") {
            if (words[i + 1] != interface) continue;
            i += 2;
        }
        if (i >= words.size() || words[i] != "ALLOW") continue;
        if (i + 1 < words.size() && (words[i + 1] == "OUT" || words[i + 1] == "FWD")) continue;
        const std::string& target = words[0];
        if (target == profile || target == "Anywhere" || PortEntry(target, port)) return true;
    }
    return false;
}

// Either list is enough: a port entry that covers the port, or the exact service name. Two empty
// lists give false.
bool FirewalldAllows(const std::string& ports, const std::string& services, int port,
                     const std::string& service) {
    std::istringstream portWords(ports), serviceWords(services);
    for (std::string w; portWords >> w;)
        if (PortEntry(w, port)) return true;
    for (std::string w; serviceWords >> w;)
        if (w == service) return true;
    return false;
}

}  // namespace firewall
