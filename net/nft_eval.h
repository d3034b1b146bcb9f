// What an nftables rule set does to one incoming IPv4 UDP datagram, judged from the rule set
// as `nft -j list ruleset` gives it: the base chains of the hooks it passes (netdev ingress,
// prerouting, input) in the order of their priorities, each rule's matches, jumps, gotos and
// returns, named sets and verdict maps, and the chains' policies. Comments never decide.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nfteval {

/// The datagram judged: UDP to `port`, arriving on `interface`.
struct Packet {
    std::string interface;
    int port = 0;
};

enum class Answer { Accepted, Dropped, CannotTell };

/// Where a rule stands: its chain and its handle (0: the chain's policy).
struct RuleAt {
    std::string family, table, chain;
    long long handle = 0;
    std::string comment;  ///< the rule's comment, shown but never judged
    /// "inet filter input"
    std::string ChainText() const { return family + " " + table + " " + chain; }
};

struct Judgement {
    Answer answer = Answer::Accepted;
    /// Dropped: the rule that drops (handle 0: the policy of `rule`'s chain);
    /// CannotTell: the rule whose match or verdict decides and cannot be told.
    RuleAt rule;
    /// The base chain the datagram was in when it was decided: where an accept goes first.
    RuleAt base;
    std::string why;  ///< "policy drop", "drop", "reject", "matches on ip saddr", ...
    /// CannotTell: the rule that drops it on the way where `rule` does not decide, if one does.
    RuleAt dropper;
    bool dropped = false;  ///< whether `dropper` is set
};

/// A rule set read from `nft -j list ruleset`.
class Ruleset {
public:
    /// Reads the JSON; false with a reason in *error when it is not a rule set.
    bool Read(std::string_view json, std::string* error);

    /// Adds what only the text listing `nft -a list ruleset` shows: each rule's text by its
    /// handle (to show a rule, never to judge it), and the devices of ingress chains where
    /// the JSON leaves them out (nft 1.0.6 does).
    void AddListing(std::string_view listing);

    /// Leaves out every table with a chain for which `managed` holds: the tables of a firewall
    /// manager whose own answer decides.
    void LeaveOut(const std::function<bool(const RuleAt& chain)>& managed);

    /// What the rule set does to the datagram.
    Judgement Judge(const Packet& packet) const;

    /// The rule's text from the listing; empty when it has none.
    std::string RuleText(const RuleAt& at) const;

    struct Data;
    ~Ruleset();
    Ruleset();
    Ruleset(const Ruleset&) = delete;
    Ruleset& operator=(const Ruleset&) = delete;

private:
    std::unique_ptr<Data> m_data;
};

}  // namespace nfteval
