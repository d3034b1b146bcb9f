// Reading a host firewall's rule set for what it does to announcements: UDP to one port, in.
// Text in, findings out; running the firewall's tools is the caller's part. nftables is
// judged in net/nft_eval.h.
#pragma once

#include <string>
#include <vector>

namespace firewall {

/// What the rule set does to an incoming UDP datagram to the port on one interface.
struct Verdict {
    std::string chain;      ///< the chain of the deciding rule: "INPUT", "ufw-user-input"
    std::string interface;  ///< the interface the datagram arrives on
    bool dropped = false;
    std::string because;    ///< the deciding rule's text, or "policy drop"
};

/// What `iptables -S` (iptables-legacy: iptables-nft shows in nft) does to the datagram on
/// each of the interfaces, starting in INPUT and following -j and -g into user chains (and
/// RETURN out of them): the drops. The first rule that matches decides; one the reader
/// cannot judge (a connection state, addresses, marks) is passed over; none deciding leaves
/// INPUT's policy.
std::vector<Verdict> IptablesDrops(const std::string& rules, int port,
                                   const std::vector<std::string>& interfaces);

/// Whether `ufw status verbose` output of an active ufw allows UDP to the port in on the
/// interface (a rule for the port or the application profile `profile`, for any interface or
/// this one, or an incoming default of allow); true when ufw is inactive.
bool UfwAllows(const std::string& status, int port, const std::string& profile,
               const std::string& interface = std::string());

/// Whether `ufw status` output says ufw is active.
bool UfwActive(const std::string& status);

/// Whether firewalld's open ports (`--list-ports`) or services (`--list-services`) hold
/// UDP to the port or the service `service`.
bool FirewalldAllows(const std::string& ports, const std::string& services, int port,
                     const std::string& service);

}  // namespace firewall
