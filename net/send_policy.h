// Where a command (or an announcement) leaves and how it is sent: one policy for the
// window's Reconfigure, `command --send`, `announce` and `revert`, with one wording for a
// failure. A limited broadcast leaves only by the interface of the default route, so a
// gateway's command goes out of the interface its announcements arrive on, else out of
// every interface that can broadcast, else plainly as the routing table says.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sendpolicy {

/// One interface a datagram leaves by; index 0 is the plain send, by the routing table.
struct Via {
    unsigned index = 0;
    std::string name;
};

/// Where a gateway's announcements arrived, as the registry keeps it.
struct ArrivalInterface {
    unsigned index = 0;  ///< 0: not known
    std::string name;    ///< as it was named on arrival
    std::uint32_t localAddress = 0;  ///< the local address it arrived at (network order); 0: not known
};

/// The interfaces chosen, and what the caller may want to say about the choice.
struct Choice {
    std::vector<Via> via;
    /// The arrival interface was known but its index now names another interface (or none):
    /// the command goes out by the rule for an unknown interface.
    bool arrivalGone = false;
    /// Says so: "eth1 (index 4) is gone: sent by every interface that can broadcast".
    std::string note;
};

/// Every up interface with a broadcast address, or the plain send when there is none.
std::vector<Via> EveryBroadcastInterface();

/// For a gateway heard on `arrival`: that interface, checked now and named by its name now
/// (a renamed one by its new name), when its index still names the same interface; else
/// (never heard on one, or the index reused or gone) every broadcast interface.
Choice ForArrival(const ArrivalInterface& arrival);

/// The interfaces named (each once, however often named; each must exist), or with none
/// named every broadcast interface when `everyByDefault`, else the plain send. False with
/// *error ("no interface 'NAME' on this host") for a name that no interface has.
bool ForNames(const std::vector<std::string>& names, bool everyByDefault, Choice* choice,
              std::string* error);

/// What a send did, interface by interface.
struct Outcome {
    std::vector<Via> sent;    ///< the ones the datagram went out of
    std::vector<Via> failed;  ///< the ones it did not
    /// One text for all failures: "sending the command (N bytes) to 255.255.255.255:8016
    /// on eth1 failed: REASON", several joined by "; ".
    std::string failure;

    bool AllSent() const { return failed.empty() && !sent.empty(); }
    bool AnySent() const { return !sent.empty(); }
    /// " on eth1, wlan0", or empty for the plain send.
    std::string SentOn() const;
};

/// Sends the bytes as one datagram out of each interface, trying them all. `what` names the
/// datagram in a failure ("the command", "the announcement").
Outcome Send(int fd, const sockaddr_in& to, const std::string& bytes,
             const std::vector<Via>& via, const std::string& what = "the command");

/// The broadcast address of commands, 255.255.255.255:8016.
sockaddr_in CommandDestination();

}  // namespace sendpolicy
