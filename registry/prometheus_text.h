// The gateways heard in the Prometheus text format (version 0.0.4), as node_exporter's
// textfile collector reads it: each family's HELP and TYPE once, then its samples, without
// time stamps (the collector refuses a file that has them).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace prometheus {

/// One gateway as the metrics describe it.
struct Gateway {
    std::string key;            ///< the text form of its "gwkey"
    std::string name;           ///< the text form of its "gwname"
    std::string interfaceName;  ///< the local interface its newest announcement arrived on
    std::int64_t lastHeardMs = 0;  ///< when that was, in milliseconds since 1970 (UTC)
    bool quiet = false;
    std::vector<std::string> duplicateIpv4;  ///< addresses another live gateway announces too
};

/// A label value as the format writes it between its quotes: backslash, double quote and
/// line feed escaped, and every byte that is not UTF-8 replaced by U+FFFD.
std::string LabelValue(std::string_view text);

/// The families tarnwick_gateway_last_heard_timestamp_seconds {gwkey, name, interface},
/// tarnwick_gateway_quiet {gwkey}, tarnwick_gateway_duplicate_ipv4 {gwkey, ipv4} and
/// tarnwick_gateways, the gateways in the order given.
std::string Inventory(const std::vector<Gateway>& gateways);

}  // namespace prometheus
