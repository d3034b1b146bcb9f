#include "net/firewall.h"

#include <algorithm>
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
};

struct Chain {
    std::string name;
    bool dropsByPolicy = false;
    std::vector<Rule> rules;
};

std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    for (char c : line) {
        if (c == ' ' || c == '\t' || c == ',' || c == '{' || c == '}' || c == ';') {
            if (!word.empty()) words.push_back(word);
            word.clear();
            if (c == '{' || c == '}') words.push_back(std::string(1, c));
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

std::string Unquoted(std::string word) {
    word.erase(std::remove(word.begin(), word.end(), '"'), word.end());
    return word;
}

bool IsNumber(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return c >= '0' && c <= '9';
    });
}

// "8015", "8000-9000" (nft) or "8000:9000" (iptables) into a range; false for anything else.
bool PortRange(const std::string& word, std::pair<int, int>* range) {
    const std::size_t dash = word.find_first_of("-:");
    const std::string low = word.substr(0, dash);
    const std::string high = dash == std::string::npos ? low : word.substr(dash + 1);
    if (!IsNumber(low) || !IsNumber(high)) return false;
    *range = {std::atoi(low.c_str()), std::atoi(high.c_str())};
    return true;
}

// The word at i, or the words of a set "{ a b }" opening at i; i ends past them.
std::vector<std::string> Values(const std::vector<std::string>& words, std::size_t* i) {
    std::vector<std::string> values;
    if (*i >= words.size()) return values;
    if (words[*i] != "{") {
        values.push_back(words[(*i)++]);
        return values;
    }
    for (++*i; *i < words.size() && words[*i] != "}"; ++*i) values.push_back(words[*i]);
    if (*i < words.size()) ++*i;
    return values;
}

bool InterfaceMatches(const std::vector<std::string>& names, const std::string& interface) {
    if (names.empty()) return true;
    for (const std::string& name : names) {
        // nft's "eth*" and iptables' "eth+" match every name that starts so.
        if (!name.empty() && (name.back() == '*' || name.back() == '+')) {
            if (interface.compare(0, name.size() - 1, name, 0, name.size() - 1) == 0) return true;
        } else if (name == interface) {
            return true;
        }
    }
    return false;
}

bool Matches(const Rule& rule, int port, const std::string& interface) {
    if (!rule.judged || rule.action == Action::None || !rule.udp) return false;
    if (!InterfaceMatches(rule.interfaces, interface)) return false;
    if (rule.ports.empty()) return true;
    return std::any_of(rule.ports.begin(), rule.ports.end(),
                       [port](const std::pair<int, int>& r) { return port >= r.first && port <= r.second; });
}

std::vector<Verdict> Drops(const std::vector<Chain>& chains, int port,
                           const std::vector<std::string>& interfaces) {
    std::vector<Verdict> drops;
    for (const Chain& chain : chains)
        for (const std::string& interface : interfaces) {
            Verdict verdict{chain.name, interface, chain.dropsByPolicy, "policy drop"};
            for (const Rule& rule : chain.rules)
                if (Matches(rule, port, interface)) {
                    verdict.dropped = rule.action == Action::Drop;
                    verdict.because = rule.text;
                    break;
                }
            if (verdict.dropped) drops.push_back(verdict);
        }
    return drops;
}

Rule NftRule(const std::string& text) {
    static const char* const unjudged[] = {"ct", "saddr", "daddr", "mark", "limit", "fib",
                                           "pkttype", "sport", "oifname", "oif", "jump", "goto",
                                           "ip6", "icmp", "icmpv6", "nexthdr", "!=", "vmap"};
    Rule rule;
    rule.text = text;
    const std::vector<std::string> words = Words(text);
    bool sawUdp = false, sawOther = false;
    for (std::size_t i = 0; i < words.size();) {
        const std::string& w = words[i];
        if (std::find(std::begin(unjudged), std::end(unjudged), w) != std::end(unjudged) ||
            (!w.empty() && w[0] == '@'))
            rule.judged = false;
        if (w == "accept") rule.action = Action::Accept;
        if (w == "drop" || w == "reject") rule.action = Action::Drop;
        if (w == "udp" || w == "udplite") sawUdp = true;
        if (w == "tcp" || w == "sctp" || w == "dccp") sawOther = true;
        ++i;
        if (w == "dport") {
            for (const std::string& v : Values(words, &i)) {
                std::pair<int, int> range;
                if (PortRange(v, &range)) rule.ports.push_back(range);
                else rule.judged = false;
            }
        } else if (w == "iifname" || w == "iif") {
            for (const std::string& v : Values(words, &i)) rule.interfaces.push_back(Unquoted(v));
        }
    }
    rule.udp = sawUdp || !sawOther;
    return rule;
}

}  // namespace

std::vector<Verdict> NftDrops(const std::string& ruleset, int port,
                              const std::vector<std::string>& interfaces) {
    std::vector<Chain> chains;
    std::istringstream lines(ruleset);
    std::string line, table;
    bool inChain = false, inputChain = false;
    Chain chain;
    int depth = 0;  // braces open inside the chain, for sets written over several lines
    while (std::getline(lines, line)) {
        const std::vector<std::string> words = Words(line);
        if (words.empty()) continue;
        if (!inChain) {
            if (words[0] == "table" && words.size() >= 3) table = words[1] + " " + words[2];
            if (words[0] == "chain" && words.size() >= 2) {
                inChain = true;
                inputChain = false;
                depth = 0;
                chain = Chain{table + " " + words[1], false, {}};
            }
            continue;
        }
        if (depth == 0 && words[0] == "}") {
            // IPv6-only tables never see an IPv4 datagram.
            const bool ipv4 = table.rfind("ip6 ", 0) != 0 && table.rfind("arp ", 0) != 0 &&
                              table.rfind("bridge ", 0) != 0 && table.rfind("netdev ", 0) != 0;
            if (inputChain && ipv4) chains.push_back(chain);
            inChain = false;
            continue;
        }
        depth += static_cast<int>(std::count(words.begin(), words.end(), "{")) -
                 static_cast<int>(std::count(words.begin(), words.end(), "}"));
        if (words[0] == "type") {
            inputChain = std::find(words.begin(), words.end(), "input") != words.end() &&
                         std::find(words.begin(), words.end(), "hook") != words.end();
            const auto policy = std::find(words.begin(), words.end(), "policy");
            chain.dropsByPolicy = policy != words.end() && policy + 1 != words.end() &&
                                  policy[1] == "drop";
            continue;
        }
        std::string text = line;
        text.erase(0, text.find_first_not_of(" \t"));
        chain.rules.push_back(NftRule(text));
    }
    return Drops(chains, port, interfaces);
}

std::vector<Verdict> IptablesDrops(const std::string& rules, int port,
                                   const std::vector<std::string>& interfaces) {
    static const char* const unjudged[] = {"-s", "-d", "--state", "--ctstate", "--sport",
                                           "--sports", "--mark", "--src-type", "--dst-type",
                                           "--limit", "!", "-o"};
    Chain chain{"INPUT", false, {}};
    std::istringstream lines(rules);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::vector<std::string> words;
        for (std::string w; in >> w;) words.push_back(w);
        if (words.size() >= 3 && words[0] == "-P" && words[1] == "INPUT") {
            chain.dropsByPolicy = words[2] == "DROP";
            continue;
        }
        if (words.size() < 2 || words[0] != "-A" || words[1] != "INPUT") continue;
        Rule rule;
        rule.text = line;
        for (std::size_t i = 2; i < words.size(); ++i) {
            const std::string& w = words[i];
            const std::string next = i + 1 < words.size() ? words[i + 1] : std::string();
            if (std::find(std::begin(unjudged), std::end(unjudged), w) != std::end(unjudged))
                rule.judged = false;
            if (w == "-p") rule.udp = next == "udp" || next == "all" || next == "0";
            if (w == "-i") rule.interfaces.push_back(next);
            if (w == "-j")
                rule.action = next == "ACCEPT" ? Action::Accept
                              : next == "DROP" || next == "REJECT" ? Action::Drop
                                                                   : Action::None;
            if (w == "--dport" || w == "--dports" || w == "--destination-port") {
                std::istringstream list(next);
                for (std::string v; std::getline(list, v, ',');) {
                    std::pair<int, int> range;
                    if (PortRange(v, &range)) rule.ports.push_back(range);
                    else rule.judged = false;
                }
            }
        }
        chain.rules.push_back(rule);
    }
    return Drops({chain}, port, interfaces);
}

namespace {

// "8015/udp", "8015", "8000:9000/udp" (ufw) or "8000-9000/udp" (firewalld) holds the port.
bool PortEntry(const std::string& word, int port) {
    const std::size_t slash = word.find('/');
    if (slash != std::string::npos && word.compare(slash + 1, std::string::npos, "udp") != 0)
        return false;
    std::pair<int, int> range;
    return PortRange(word.substr(0, slash), &range) && port >= range.first &&
           port <= range.second;
}

}  // namespace

bool UfwAllows(const std::string& status, int port, const std::string& profile) {
    if (status.find("Status: active") == std::string::npos) return true;
    std::istringstream lines(status);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string target, action;
        in >> target >> action;
        if (action == "(v6)") in >> action;
        if (action != "ALLOW") continue;
        if (target == profile || PortEntry(target, port)) return true;
    }
    return false;
}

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
