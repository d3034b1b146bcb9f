// Sending a datagram out of chosen interfaces: --interface NAME, or each one that can broadcast.
#pragma once

#include <netinet/in.h>

#include <string>
#include <vector>

namespace cli {

/// An interface a datagram leaves by; index 0 is the plain send, by the routing table.
struct Via {
    unsigned index = 0;
    std::string name;
};

/// The interfaces named (each must exist), or with none named and `everyByDefault` every
/// up interface with a broadcast address; the plain send when that leaves none. False with
/// *error for a name that no interface has.
bool ChooseInterfaces(const std::vector<std::string>& names, bool everyByDefault,
                      std::vector<Via>* via, std::string* error);

/// Sends the bytes as one datagram out of each; tries them all. On stderr, "sent N bytes to
/// HOST:PORT" and " on NAME, NAME" for the ones it went out of. False with *error naming
/// every failure.
bool SendOutOf(int fd, const sockaddr_in& to, const std::string& bytes,
               const std::vector<Via>& via, std::string* error);

}  // namespace cli
