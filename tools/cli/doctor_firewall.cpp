// The doctor's firewall checks: one answer per firewall, and a command that mends each problem.
#include "cli.h"
#include "doctor.h"

#include "net/firewall.h"
#include "net/host_tool.h"
#include "net/nft_eval.h"

#include <map>
#include <set>

namespace cli {
namespace doctor {

// The declaration in doctor.h gives this const external linkage. The ufw and firewalld texts below
// spell the same name out, so a rename must change those too.
const char PROFILE[] = "tarnwick-toolkit";

namespace {

// Used where rules are judged; the messages and mending commands spell 8015 out, so all of them
// must change together.
const int PORT = 8015;
const char NFT_MEND[] = "udp dport 8015 accept";
const char IPTABLES_MEND[] = "sudo iptables -I INPUT -p udp --dport 8015 -j ACCEPT";

void Add(Findings* findings, Level level, const std::string& text) {
    findings->push_back(Finding{"firewall", level, text});
}

std::string Joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& i : items) text += (text.empty() ? "" : ", ") + i;
    return text;
}

// Why a tool's run gave no answer, for a note; empty when it ran to its end.
std::string Trouble(const hosttool::Result& r, const std::string& command) {
    const std::string shown = command;
    // Truncation is tested ahead of the outcome, so a run stopped for its size is told as that,
    // whatever outcome it also carries.
    if (r.truncated) return shown + " wrote more than 1 MiB and was stopped";
    if (r.outcome == hosttool::Outcome::TimedOut)
        return shown + " gave no answer within 5 s and was stopped";
    if (r.outcome == hosttool::Outcome::Killed) return shown + " ended by a signal";
    if (r.outcome == hosttool::Outcome::Failed) return shown + " could not be started";
    return std::string();
}

// Runs a tool; a note for a run that gave no answer. False when there is nothing to read.
// A tool that hung once is not asked again, so that each costs the doctor 5 s at most.
bool Ask(const std::string& tool, const std::vector<std::string>& args, const char* label,
         Findings* findings, hosttool::Result* result) {
    // Static, so it lasts across calls. It holds tool names without arguments: one hung
    // firewall-cmd query silences every later firewall-cmd query.
    static std::set<std::string> hung;
    *result = hosttool::Result{};
    if (hung.count(tool)) return false;
    *result = hosttool::Run(tool, args);
    if (result->outcome == hosttool::Outcome::Missing) return false;
    const std::string trouble = Trouble(*result, hosttool::CommandText(result->path, args));
    // True says only that the tool ran to its end; the exit status is left to the caller.
    if (trouble.empty()) return true;
    if (result->outcome == hosttool::Outcome::TimedOut) hung.insert(tool);
    Add(findings, Level::Note, std::string(label) + ": cannot tell: " + trouble);
    return false;
}

// ufw and firewalld are judged without loopback; the nftables and iptables checks include it.
std::vector<std::string> Names(const std::vector<netif::Interface>& up, bool withLoopback) {
    std::vector<std::string> names;
    for (const netif::Interface& i : up)
        if (withLoopback || !i.loopback) names.push_back(i.name);
    return names;
}

// ufw: true when it is active, and so its answer decides.
bool CheckUfw(const std::vector<netif::Interface>& up, Findings* findings) {
    hosttool::Result r;
    if (!Ask("ufw", {"status", "verbose"}, "ufw", findings, &r)) return false;
    // An unreadable state returns false like an inactive ufw, so CheckFirewall goes on to
    // firewalld and the rules themselves.
    if (r.status != 0) {
        Add(findings, Level::Note,
            "ufw: its state cannot be read (" + FirstLine(r.output) + "); run the doctor as root");
        return false;
    }
    if (!firewall::UfwActive(r.output)) {
        Add(findings, Level::Ok, "ufw: inactive");
        return false;
    }
    std::vector<std::string> closed, open;
    for (const std::string& name : Names(up, false))
        (firewall::UfwAllows(r.output, PORT, PROFILE, name) ? open : closed).push_back(name);
    if (!open.empty())
        Add(findings, Level::Ok, "ufw is active and lets UDP port 8015 in on " + Joined(open));
    if (!closed.empty())
        Add(findings, Level::Problem,
            "ufw is active and lets no UDP port 8015 in on " + Joined(closed) +
                "; to let it in: sudo ufw allow tarnwick-toolkit");
    return true;
}

// One zone's answer, from firewalld itself.
struct Zone {
    bool allows = false;
    std::string because;
    bool serviceKnown = true;
};

// Asks up to three questions and stops at the first yes: the service, the port, then the zone's
// target. The service reply also tells whether firewalld knows the service, which FirewalldMend
// needs.
Zone AskZone(const std::string& zone, Findings* findings) {
    Zone answer;
    hosttool::Result r;
    if (Ask("firewall-cmd", {"--zone=" + zone, "--query-service=" + std::string(PROFILE)},
            "firewalld", findings, &r)) {
        if (r.status == 0) return Zone{true, "service tarnwick-toolkit", true};
        // A plain no also exits nonzero; INVALID_SERVICE in the output is what tells an undefined
        // service from one that is merely not enabled.
        answer.serviceKnown = r.output.find("INVALID_SERVICE") == std::string::npos;
    }
    if (Ask("firewall-cmd", {"--zone=" + zone, "--query-port=8015/udp"}, "firewalld", findings, &r) &&
        r.status == 0)
        return Zone{true, "port 8015/udp", answer.serviceKnown};
    if (Ask("firewall-cmd", {"--info-zone=" + zone}, "firewalld", findings, &r) && r.status == 0 &&
        r.output.find("target: ACCEPT") != std::string::npos)
        return Zone{true, "target ACCEPT", answer.serviceKnown};
    return answer;
}

std::string FirewalldMend(const std::string& zone, bool serviceKnown) {
    const std::string what = serviceKnown ? "--add-service=tarnwick-toolkit" : "--add-port=8015/udp";
    const std::string z = "--zone=" + zone + " ";
    // Without --permanent only the running rules change, and with it only the stored ones, so it
    // takes both commands to work now and outlast a reload.
    return "sudo firewall-cmd " + z + what + " && sudo firewall-cmd --permanent " + z + what;
}

// The zone of each interface (firewalld's default zone where none is set).
std::string ZoneOf(const std::string& name, std::string* defaultZone, Findings* findings) {
    hosttool::Result r;
    if (Ask("firewall-cmd", {"--get-zone-of-interface=" + name}, "firewalld", findings, &r) &&
        r.status == 0)
        return r.output.substr(0, r.output.find('\n'));
    // The caller's string is a cache: once filled, later interfaces without a zone of their own
    // use it with no further run. It stays empty on failure, which the caller reports as an
    // unknown zone.
    if (defaultZone->empty() &&
        Ask("firewall-cmd", {"--get-default-zone"}, "firewalld", findings, &r) && r.status == 0)
        *defaultZone = r.output.substr(0, r.output.find('\n'));
    return *defaultZone;
}

// firewalld: true when it runs, and so its answer decides.
bool CheckFirewalld(const std::vector<netif::Interface>& up, Findings* findings) {
    hosttool::Result r;
    if (!Ask("firewall-cmd", {"--state"}, "firewalld", findings, &r)) return false;
    // The match is at the start of the output, since "not running" contains the word as well.
    if (r.status != 0 || r.output.rfind("running", 0) != 0) {
        Add(findings, Level::Ok, "firewalld: not running");
        return false;
    }
    std::string defaultZone;
    std::map<std::string, Zone> zones;
    for (const std::string& name : Names(up, false)) {
        const std::string zone = ZoneOf(name, &defaultZone, findings);
        if (zone.empty()) {
            Add(findings, Level::Note, "firewalld: cannot tell the zone of " + name);
            continue;
        }
        // Each zone is asked once: eth0 and eth1 both in public cost one AskZone but still get a
        // finding each.
        if (!zones.count(zone)) zones[zone] = AskZone(zone, findings);
        const Zone& z = zones[zone];
        const std::string on = " on " + name + " (zone " + zone;
        if (z.allows)
            Add(findings, Level::Ok, "firewalld lets UDP port 8015 in" + on + ": " + z.because + ")");
        else
            Add(findings, Level::Problem, "firewalld lets no UDP port 8015 in" + on +
                                              "); to let it in: " + FirewalldMend(zone, z.serviceKnown));
    }
    return true;
}

// The tables of a manager whose own answer decides: ufw's chains, firewalld's tables.
bool Managed(const nfteval::RuleAt& chain) {
    // Chain names are matched as prefixes, in whatever table they stand. INPUT_ needs its
    // underscore: the chain INPUT itself stays in, so other rules in it are still judged.
    return chain.table == "firewalld" || chain.chain.rfind("ufw", 0) == 0 ||
           chain.chain.rfind("INPUT_", 0) == 0 || chain.chain.rfind("IN_", 0) == 0;
}

// "chain inet filter deny, reached from inet filter input: udp dport 8015 drop"
std::string RuleShown(const nfteval::Ruleset& rules, const nfteval::RuleAt& rule,
                      const nfteval::RuleAt& base, const std::string& policy) {
    // Handle 0 marks a verdict that came from the chain's policy and not from a rule. A rule
    // without text is shown by its handle.
    std::string text = rule.handle == 0 ? "policy " + policy : rules.RuleText(rule);
    if (text.empty()) text = "rule handle " + std::to_string(rule.handle);
    std::string chain = "chain " + rule.ChainText();
    if (rule.ChainText() != base.ChainText()) chain += ", reached from " + base.ChainText();
    return chain + ": " + text;
}

std::string RuleShown(const nfteval::Ruleset& rules, const nfteval::Judgement& j) {
    std::string shown = RuleShown(rules, j.rule, j.base, j.why == "policy drop" ? "drop" : "accept");
    if (j.answer != nfteval::Answer::CannotTell) return shown;
    shown += ": " + j.why;
    if (j.dropped) shown += "; otherwise dropped by " + RuleShown(rules, j.dropper, j.base, "drop");
    return shown;
}

// The accept goes to the head of the base chain, not of the chain that drops, so it is met before
// any jump. For base inet filter input this gives: sudo nft insert rule inet filter input udp
// dport 8015 accept.
std::string NftMend(const nfteval::Judgement& j) {
    return "sudo nft insert rule " + j.base.ChainText() + " " + NFT_MEND;
}

void JudgeNftables(const std::vector<netif::Interface>& up, bool managerDecides, Findings* findings) {
    hosttool::Result r;
    if (!Ask("nft", {"-j", "list", "ruleset"}, "nftables", findings, &r)) {
        if (r.outcome == hosttool::Outcome::Missing)
            Add(findings, Level::Note, "nftables: nft is not installed");
        return;
    }
    if (r.status != 0) {
        Add(findings, Level::Note, "nftables: the rule set cannot be read (" + FirstLine(r.output) +
                                       "); run the doctor as root to check it");
        return;
    }
    nfteval::Ruleset rules;
    std::string error;
    if (!rules.Read(r.output, &error)) {
        Add(findings, Level::Note, "nftables: cannot tell: " + error);
        return;
    }
    // The manager has already answered for its own chains; left in, their drops would be judged
    // again beside that answer. This must come before Judge.
    if (managerDecides) rules.LeaveOut(Managed);
    // The JSON has been read by now, so r can be reused. This second listing is optional: judging
    // goes on without it.
    if (Ask("nft", {"-a", "list", "ruleset"}, "nftables", findings, &r) && r.status == 0)
        rules.AddListing(r.output);
    // One finding per deciding rule, with the interfaces it decides for.
    std::map<std::pair<int, std::string>, std::pair<nfteval::Judgement, std::vector<std::string>>> decided;
    for (const std::string& name : Names(up, true)) {
        const nfteval::Judgement j = rules.Judge(nfteval::Packet{name, PORT});
        if (j.answer == nfteval::Answer::Accepted) continue;
        // The key joins answer, rule and mend, so interfaces stopped alike share an entry: eth0
        // and wlan0 dropped by one rule become one finding on "eth0, wlan0".
        auto& entry = decided[{static_cast<int>(j.answer), RuleShown(rules, j) + NftMend(j)}];
        entry.first = j;
        entry.second.push_back(name);
    }
    for (const auto& [key, entry] : decided) {
        const auto& [j, names] = entry;
        if (j.answer == nfteval::Answer::Dropped)
            Add(findings, Level::Problem,
                "nftables drops UDP port 8015 in on " + Joined(names) + " (" + RuleShown(rules, j) +
                    "); to let it in: " + NftMend(j));
        else
            Add(findings, Level::Note,
                "nftables: cannot tell whether UDP port 8015 in on " + Joined(names) + " passes (" +
                    RuleShown(rules, j) + "); should nothing be heard there: " +
                    NftMend(j));
    }
    // An undecided interface also fills the map, so this Ok appears only when no interface was
    // judged other than Accepted.
    if (decided.empty())
        Add(findings, Level::Ok, managerDecides ? "nftables: no other rule drops UDP port 8015 in"
                                                : "nftables: no rule drops UDP port 8015 in");
}

void JudgeIptables(const std::vector<netif::Interface>& up, Findings* findings) {
    hosttool::Result r;
    if (!Ask("iptables", {"-V"}, "iptables", findings, &r)) {
        if (r.outcome == hosttool::Outcome::Missing) Add(findings, Level::Note, "iptables: not installed");
        return;
    }
    // These rules are then part of the nftables rule set, and judging them here would report the
    // same drop twice.
    if (r.output.find("nf_tables") != std::string::npos) {
        Add(findings, Level::Ok, "iptables: works through nf_tables, checked with nftables");
        return;
    }
    if (!Ask("iptables", {"-S"}, "iptables", findings, &r)) return;
    if (r.status != 0) {
        Add(findings, Level::Note, "iptables: the rules cannot be read (" + FirstLine(r.output) +
                                       "); run the doctor as root");
        return;
    }
    std::map<std::string, std::vector<std::string>> byRule;
    for (const firewall::Verdict& v : firewall::IptablesDrops(r.output, PORT, Names(up, true)))
        byRule["chain " + v.chain + ": " + v.because].push_back(v.interface);
    for (const auto& [rule, names] : byRule)
        Add(findings, Level::Problem, "iptables drops UDP port 8015 in on " + Joined(names) + " (" +
                                          rule + "); to let it in: " + IPTABLES_MEND);
    if (byRule.empty()) Add(findings, Level::Ok, "iptables: no rule drops UDP port 8015 in");
}

}  // namespace

std::string FirstLine(const std::string& output) {
    // Without a newline, find gives npos and substr keeps the whole text. Output that begins with
    // a newline counts as no output.
    const std::string line = output.substr(0, output.find('\n'));
    return line.empty() ? "no output" : line;
}

void CheckFirewall(const std::vector<netif::Interface>& up, Findings* findings) {
    // The || stops at the first active manager, so firewalld is not asked when ufw decides. The
    // nftables check runs either way, since a drop in another table still stops what a manager
    // lets in.
    const bool managed = CheckUfw(up, findings) || CheckFirewalld(up, findings);
    JudgeNftables(up, managed, findings);
    // ufw and firewalld drive iptables-legacy themselves where they use it.
    if (!managed) JudgeIptables(up, findings);
}

}  // namespace doctor
}  // namespace cli
