// Reading a host firewall's rule set for what it does to announcements: UDP to one port, in.
// Text in, findings out; running the firewall's tools is the caller's part.
#pragma once

#include <string>
#include <vector>

namespace firewall {

/// What the rule set does to an incoming UDP datagram to the port on one interface.
struct Verdict {
    std::string chain;      ///< "inet filter input", "INPUT"
    std::string interface;  ///< the interface the datagram arrives on
    bool dropped = false;
    std::string because;    ///< the deciding rule's text, or "policy drop"
};

/// The verdicts of every input chain of `nft list ruleset` output that drops the datagram,
/// for each of the interfaces. Rules are taken in order: the first that matches decides
/// (accept, or drop/reject); one the reader cannot judge (a jump, a connection state, a
/// match on addresses or marks) is passed over; none deciding leaves the chain's policy.
std::vector<Verdict> NftDrops(const std::string& ruleset, int port,
                              const std::vector<std::string>& interfaces);

/// The same for `iptables -S INPUT` output (iptables-legacy: iptables-nft shows in nft).
std::vector<Verdict> IptablesDrops(const std::string& rules, int port,
                                   const std::vector<std::string>& interfaces);

/// Whether `ufw status` output of an active ufw allows UDP to the port in (a rule for the
/// port, or for the application profile `profile`); true when ufw is inactive.
bool UfwAllows(const std::string& status, int port, const std::string& profile);

/// Whether firewalld's open ports (`--list-ports`) or services (`--list-services`) hold
/// UDP to the port or the service `service`.
bool FirewalldAllows(const std::string& ports, const std::string& services, int port,
                     const std::string& service);

}  // namespace firewall
