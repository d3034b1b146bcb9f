// The pieces of tarnwick-cli doctor: its findings, and the checks kept in files of their own.
#pragma once

#include "net/interfaces.h"

#include <string>
#include <vector>

namespace cli {
namespace doctor {

enum class Level { Ok, Note, Problem };

struct Finding {
    std::string topic;
    Level level;
    std::string text;  ///< raw: the text report escapes it, --json writes it as it is
};

using Findings = std::vector<Finding>;

/// The ufw application profile and firewalld service the package brings.
extern const char PROFILE[];

/// The host firewalls: ufw or firewalld where one is active (its own answer per interface
/// decides), else the nftables rule set and iptables-legacy rules, judged for UDP port 8015
/// arriving on each of the interfaces.
void CheckFirewall(const std::vector<netif::Interface>& up, Findings* findings);

/// The first line of a tool's output, or "no output".
std::string FirstLine(const std::string& output);

}  // namespace doctor
}  // namespace cli
