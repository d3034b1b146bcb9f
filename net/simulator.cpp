/*
 * Builds a repeatable set of gateways, writes their announcements as JSON and changes their
 * addresses as CONF commands ask. MakeGateways derives each gateway from its number alone. The
 * caller owns the vector and the clock: it passes elapsed seconds to Announcement and the vector
 * to Apply, which edits it in place, so the next announcement shows the new addresses.
 */
#include "net/simulator.h"

#include "net/announcement.h"

#include <algorithm>
#include <cstdio>

namespace simulator {
namespace {

// Indexed by k in MakeInterface; MakeGateway asks for at most three interfaces, so a higher limit
// there needs more names here.
const char* const interfaceNames[] = {"eth0", "eth1", "wlan0"};

std::string Address(int a, int b, int c, int d) {
    char text[32];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", a, b, c, d);
    return text;
}

// Interface k of gateway n (from 1): eth0 static with streaming, eth1 by DHCP, wlan0 static.
Interface MakeInterface(int n, int k) {
    Interface itf;
    itf.name = interfaceNames[k];
    const int net = n % 250;
    if (k == 1) {
        itf.dhcp = true;
        itf.ipv4 = itf.netmask = itf.gateway = "0.0.0.0";
        return itf;
    }
    itf.ipv4 = Address(k == 0 ? 192 : 172, k == 0 ? 168 : 16, net, 2 + n / 250 % 250);
    itf.netmask = "255.255.255.0";
    itf.gateway = Address(k == 0 ? 192 : 172, k == 0 ? 168 : 16, net, 1);
    itf.streaming = k == 0;
    return itf;
}

Gateway MakeGateway(int n) {
    char key[32];
    // Four digits are a minimum: gateway 7 is GW-SIM-0007, gateway 10000 is GW-SIM-10000.
    std::snprintf(key, sizeof key, "GW-SIM-%04d", n);
    Gateway gw;
    gw.key = key;
    gw.name = "Simulated gateway " + std::to_string(n);
    gw.siteKey = "SITE-SIM";
    gw.hasSupervisor = n % 2 == 1;
    gw.supervisorIp = gw.hasSupervisor ? "10.0.0.5" : "0.0.0.0";
    gw.harvesterIp = "10.0.0.6";
    gw.uptimeBase = 3600 * static_cast<std::int64_t>(n);
    // The interface count cycles with the number: gateways 1, 2 and 3 have one, two and three, and
    // gateway 4 has one again.
    for (int k = 0; k < 1 + (n - 1) % 3; ++k) gw.interfaces.push_back(MakeInterface(n, k));
    return gw;
}

wxJSONValue InterfaceObject(const Interface& itf) {
    wxJSONValue obj = wxJSONValue::Object();
    obj["name"] = itf.name;
    obj["dhcp"] = itf.dhcp;
    obj["ipv4"] = itf.ipv4;
    obj["netmask"] = itf.netmask;
    obj["gateway"] = itf.gateway;
    obj["streamingif"] = itf.streaming;
    return obj;
}

// Takes the member when the command carries it as a string; notes the change.
void Take(const wxJSONValue& sent, const char* key, const std::string& itfName,
          std::string* field, std::vector<std::string>* changes) {
    const wxJSONValue& value = sent.Get(key);
    if (!value.IsString() || value.AsStringRef() == *field) return;
    // Noted before the assignment below, while the field still holds the old value for the text.
    changes->push_back(itfName + " " + key + " " + *field + " -> " + std::string(value.AsStringRef()));
    *field = value.AsStringRef();
}

}  // namespace

std::vector<Gateway> MakeGateways(int count) {
    std::vector<Gateway> gateways;
    // Clamped before the reserve, so zero or a negative count gives one gateway.
    const int n = std::clamp(count, 1, MAX_GATEWAYS);
    gateways.reserve(n);
    for (int i = 1; i <= n; ++i) gateways.push_back(MakeGateway(i));
    return gateways;
}

wxJSONValue Announcement(const Gateway& gateway, std::int64_t elapsedSeconds) {
    wxJSONValue obj = wxJSONValue::Object();
    obj["gwkey"] = gateway.key;
    obj["sitekey"] = gateway.siteKey;
    obj["gwname"] = gateway.name;
    obj["has_supervisor"] = gateway.hasSupervisor;
    obj["supervisor_ip"] = gateway.supervisorIp;
    obj["epgharvester_ip"] = gateway.harvesterIp;
    // A negative elapsed time counts as zero, so the uptime never falls below its base.
    obj["uptime"] = gateway.uptimeBase + std::max<std::int64_t>(elapsedSeconds, 0);
    wxJSONValue interfaces = wxJSONValue::Array();
    for (std::size_t i = 0; i < gateway.interfaces.size(); ++i)
        interfaces[i] = InterfaceObject(gateway.interfaces[i]);
    obj["interfaces"] = interfaces;
    return obj;
}

std::string AnnouncementPayload(const Gateway& gateway, std::int64_t elapsedSeconds) {
    return wxJSONWriter(wxJSONWRITER_NONE).Write(Announcement(gateway, elapsedSeconds));
}

// Each check returns early with its own outcome, and no gateway is touched until all have passed.
// A text that does not parse leaves the result at its default, Malformed.
Result Apply(std::string_view datagram, std::vector<Gateway>* gateways) {
    Result result;
    wxJSONValue cmd;
    const std::string text = announcement::DatagramText(datagram.data(), datagram.size());
    if (!announcement::Parse(text, &cmd)) return result;
    // Read before the check of "cmd", so a NotCommand result can still say which gateway was
    // named.
    if (!cmd.Get("gwkey").IsNull()) result.key = cmd.Get("gwkey").AsString();
    if (!cmd.IsObject() || cmd.Get("cmd").AsString() != "CONF") {
        result.outcome = Outcome::NotCommand;
        return result;
    }
    auto gw = std::find_if(gateways->begin(), gateways->end(),
                           [&](const Gateway& g) { return g.key == result.key; });
    if (gw == gateways->end()) {
        result.outcome = Outcome::NotOurs;
        return result;
    }
    const wxJSONValue& sent = cmd.Get("interfaces");
    // Runs over the gateway's own interfaces, so further elements in the command are ignored. The
    // element's "name" is not consulted: the second element changes eth1 whatever it calls itself.
    for (std::size_t i = 0; i < gw->interfaces.size(); ++i) {
        Interface& itf = gw->interfaces[i];
        const wxJSONValue& element = sent.At(i);
        Take(element, "ipv4", itf.name, &itf.ipv4, &result.changes);
        Take(element, "netmask", itf.name, &itf.netmask, &result.changes);
        Take(element, "gateway", itf.name, &itf.gateway, &result.changes);
    }
    // Applied even when nothing differed; an empty changes list tells that case apart.
    result.outcome = Outcome::Applied;
    return result;
}

const char* OutcomeText(Outcome outcome) {
    switch (outcome) {
        case Outcome::Applied: return "applied";
        case Outcome::Malformed: return "malformed";
        case Outcome::NotCommand: return "not a CONF command";
        case Outcome::NotOurs: return "not one of ours";
    }
    // Reached only by a value outside the enumerators; without a default in the switch, a compiler
    // can warn about an outcome that has no text.
    return "unknown";
}

}  // namespace simulator
