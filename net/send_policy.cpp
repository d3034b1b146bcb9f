/*
 * Picks the interfaces a datagram leaves by, then sends a copy out of each. ForArrival and
 * ForNames fill a Choice, and its via list goes to Send, which sorts the entries into sent and
 * failed. When no interface can be singled out, the list holds one Via with index 0 instead of
 * being empty. Nothing is remembered between calls: names and indexes are looked up anew for each
 * choice.
 */
#include "net/send_policy.h"

#include "net/announcement.h"
#include "net/interfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>

namespace sendpolicy {
namespace {

// Whether the interface with this index carries the address: a rename keeps both, an index
// taken over by another interface (or the interface's own new address) does not.
bool CarriesAddress(unsigned index, std::uint32_t address) {
    ifaddrs* all = nullptr;
    // A failed listing counts as "does not carry it", so ForArrival then falls back to every
    // broadcast interface.
    if (getifaddrs(&all) != 0) return false;
    bool found = false;
    for (const ifaddrs* a = all; a && !found; a = a->ifa_next) {
        // An interface without an address has a null ifa_addr, and the cast below holds only for
        // AF_INET entries.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        found = in->sin_addr.s_addr == address && if_nametoindex(a->ifa_name) == index;
    }
    freeifaddrs(all);
    return found;
}

}  // namespace

std::vector<Via> EveryBroadcastInterface() {
    std::vector<Via> via;
    for (const netif::Interface& i : netif::BroadcastInterfaces()) via.push_back(Via{i.index, i.name});
    if (via.empty()) via.push_back(Via{});
    return via;
}

Choice ForArrival(const ArrivalInterface& arrival) {
    Choice choice;
    if (arrival.index != 0) {
        const std::string now = netif::NameOf(arrival.index);
        // With a known local address the name is not compared, so a rename passes. Without one the
        // name is the only evidence: index 4 stored as eth1 and now called lan0 counts as gone.
        const bool same = !now.empty() && (arrival.localAddress == 0
                                               ? now == arrival.name
                                               : CarriesAddress(arrival.index, arrival.localAddress));
        if (same) {
            choice.via.push_back(Via{arrival.index, now});
            return choice;
        }
        choice.arrivalGone = true;
        choice.note = arrival.name + " (index " + std::to_string(arrival.index) +
                      ") is gone: sent by every interface that can broadcast";
    }
    // Also reached for index 0, but then arrivalGone stays false and the note empty.
    choice.via = EveryBroadcastInterface();
    return choice;
}

bool ForNames(const std::vector<std::string>& names, bool everyByDefault, Choice* choice,
              std::string* error) {
    *choice = Choice();
    for (const std::string& name : names) {
        const unsigned index = netif::IndexOf(name);
        // On false, the choice may already hold the interfaces named before this one, so it is not
        // to be used.
        if (index == 0) {
            *error = "no interface '" + name + "' on this host";
            return false;
        }
        // Compares indexes, not names: two names that resolve to one index give one entry, under
        // the first name.
        const bool named = std::any_of(choice->via.begin(), choice->via.end(),
                                       [index](const Via& v) { return v.index == index; });
        if (!named) choice->via.push_back(Via{index, name});
    }
    if (names.empty() && everyByDefault) choice->via = EveryBroadcastInterface();
    if (choice->via.empty()) choice->via.push_back(Via{});
    return true;
}

std::string Outcome::SentOn() const {
    std::string on;
    for (const Via& v : sent)
        if (v.index != 0) on += (on.empty() ? " on " : ", ") + v.name;
    return on;
}

// A failure does not stop the loop. With an empty via nothing is sent and nothing fails, so
// AllSent and AnySent are both false.
Outcome Send(int fd, const sockaddr_in& to, const std::string& bytes,
             const std::vector<Via>& via, const std::string& what) {
    Outcome outcome;
    for (const Via& v : via) {
        std::string reason;
        if (netif::SendVia(fd, to, bytes, v.index, &reason)) {
            outcome.sent.push_back(v);
            continue;
        }
        outcome.failed.push_back(v);
        outcome.failure += (outcome.failure.empty() ? "" : "; ") + std::string("sending ") + what +
                           " (" + std::to_string(bytes.size()) + " bytes) to " +
                           netif::HostText(to) + ":" + std::to_string(ntohs(to.sin_port)) +
                           (v.index ? " on " + v.name : std::string()) + " failed: " + reason;
    }
    return outcome;
}

sockaddr_in CommandDestination() {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    to.sin_port = htons(CONFIG_PORT);
    return to;
}

}  // namespace sendpolicy
