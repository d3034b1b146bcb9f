/*
 * Turns a configuration command into the bytes to send, and words the refusal for a byte count
 * above the limit; 65507 itself still passes.
 */
#include "net/command.h"

namespace command {

std::string Payload(const wxJSONValue& command) {
    return wxJSONWriter(wxJSONWRITER_STYLED, 0, 3).Write(command);
}

std::string OversizeReason(std::size_t payloadBytes) {
    if (payloadBytes <= DATAGRAM_PAYLOAD_MAX) return std::string();
    return "the command is " + std::to_string(payloadBytes) +
           " bytes, more than one UDP datagram can carry (" +
           std::to_string(DATAGRAM_PAYLOAD_MAX) + " bytes); nothing was sent";
}

}  // namespace command
