// The configuration command: its object and its payload bytes.
#pragma once

#include "json/json.h"

#include <cstddef>
#include <string>

namespace command {

/// The most bytes that one UDP datagram over IPv4 can carry (65535 less the IP and UDP headers).
constexpr std::size_t DATAGRAM_PAYLOAD_MAX = 65507;

/// The exact payload of a command object: styled text (indent 0, step 3), UTF-8, no NUL.
std::string Payload(const wxJSONValue& command);

/// Why a payload of this many bytes cannot go out as one datagram; empty when it can.
std::string OversizeReason(std::size_t payloadBytes);

}  // namespace command
