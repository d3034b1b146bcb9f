/*
 * Turns interface names into a list of ways out, then sends the same bytes once by each.
 * ChooseInterfaces fills the list and SendOutOf walks it, taking index 0 as no particular
 * interface. Both return false with an error text on failure.
 */
#include "interface_send.h"

#include "net/interfaces.h"

#include <cstdio>

namespace cli {

bool ChooseInterfaces(const std::vector<std::string>& names, bool everyByDefault,
                      std::vector<Via>* via, std::string* error) {
    via->clear();
    for (const std::string& name : names) {
        const unsigned index = netif::IndexOf(name);
        if (index == 0) {
            *error = "no interface '" + name + "' on this host";
            return false;
        }
        via->push_back(Via{index, name});
    }
    if (names.empty() && everyByDefault)
        for (const netif::Interface& i : netif::BroadcastInterfaces())
            via->push_back(Via{i.index, i.name});
    // With nothing named or found, one default entry keeps the list from being empty, so SendOutOf
    // still tries once.
    if (via->empty()) via->push_back(Via{});
    return true;
}

bool SendOutOf(int fd, const sockaddr_in& to, const std::string& bytes,
               const std::vector<Via>& via, std::string* error) {
    std::string used, failures;
    bool anySent = false;
    for (const Via& v : via) {
        std::string failure;
        if (netif::SendVia(fd, to, bytes, v.index, &failure)) {
            anySent = true;
            if (v.index != 0) used += (used.empty() ? "" : ", ") + v.name;
        } else {
            failures += (failures.empty() ? "" : "; ") + std::string("cannot send to ") +
                        netif::HostText(to) + ":" + std::to_string(ntohs(to.sin_port)) +
                        (v.index ? " on " + v.name : std::string()) + ": " + failure;
        }
    }
    if (anySent)
        std::fprintf(stderr, "sent %zu bytes to %s:%d%s%s\n", bytes.size(),
                     netif::HostText(to).c_str(), ntohs(to.sin_port), used.empty() ? "" : " on ",
                     used.c_str());
    // The loop goes on past a failure, so a partly successful send prints the stderr line and
    // still returns false.
    if (failures.empty()) return true;
    *error = failures;
    return false;
}

}  // namespace cli
