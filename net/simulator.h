// Simulated gateways for tests and demos: their state, their announcements, and how they
// take a CONF command. No sockets and no window here; tarnwick-cli simulate drives it.
#pragma once

#include "json/json.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace simulator {

/// One network interface of a simulated gateway.
struct Interface {
    std::string name;
    bool dhcp = false;
    std::string ipv4;
    std::string netmask;
    std::string gateway;
    bool streaming = false;
};

/// One simulated gateway.
struct Gateway {
    std::string key;
    std::string name;
    std::string siteKey;
    bool hasSupervisor = false;
    std::string supervisorIp;
    std::string harvesterIp;
    std::int64_t uptimeBase = 0;  ///< uptime at the simulation's start, in seconds
    std::vector<Interface> interfaces;
};

/// The most gateways one simulation runs.
constexpr int MAX_GATEWAYS = 10000;

/// Gateways 1 to count (clamped to 1..MAX_GATEWAYS): the same keys, names and addresses
/// on every run, one to three interfaces each, all in one site.
std::vector<Gateway> MakeGateways(int count);

/// The announcement object of a gateway `elapsedSeconds` after the start.
wxJSONValue Announcement(const Gateway& gateway, std::int64_t elapsedSeconds);

/// The announcement as datagram bytes: compact JSON text.
std::string AnnouncementPayload(const Gateway& gateway, std::int64_t elapsedSeconds);

enum class Outcome {
    Applied,     ///< a CONF for one of ours: its interface addresses were taken
    Malformed,   ///< the text does not parse
    NotCommand,  ///< parses, but is no object whose "cmd" is "CONF"
    NotOurs,     ///< a CONF whose "gwkey" names none of our gateways
};

/// What one received command did.
struct Result {
    Outcome outcome = Outcome::Malformed;
    std::string key;                   ///< the command's "gwkey" text, when it has one
    std::vector<std::string> changes;  ///< "eth0 ipv4 192.168.1.2 -> 10.0.0.9", one per change
};

/// Applies one received datagram to the gateway it names. Only the interfaces' "ipv4",
/// "netmask" and "gateway" are taken, by position, and only where the command carries a string.
Result Apply(std::string_view datagram, std::vector<Gateway>* gateways);

/// "applied", "malformed", "not a CONF command", "not one of ours".
const char* OutcomeText(Outcome outcome);

}  // namespace simulator
