#include "net/announcement.h"

#include "json/utf8.h"

#include <cstring>

const char* const gwFieldKeys[GW_FIELD_COUNT] = {"gwname", "has_supervisor", "supervisor_ip",
                                                 "epgharvester_ip"};
const char* const gwFieldLabels[GW_FIELD_COUNT] = {"GW Name", "Has supervisor", "Supervisor IP",
                                                   "EPG Harvester IP"};
const char* const ifFieldKeys[IF_FIELD_COUNT] = {"name",    "dhcp",    "ipv4",
                                                 "netmask", "gateway", "streamingif"};
const char* const ifFieldLabels[IF_FIELD_COUNT] = {"Interface", "DHCP",    "IPv4",
                                                   "Netmask",   "Gateway", "Stream IF"};

namespace announcement {

std::string DatagramText(const char* data, std::size_t size) {
    const void* nul = std::memchr(data, 0, size);
    const std::size_t n = nul ? static_cast<const char*>(nul) - data : size;
    if (json::IsValidUtf8(std::string_view(data, n))) return std::string(data, n);

    // Not UTF-8: every byte is one ISO 8859-1 character.
    std::string text;
    text.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        if (c < 0x80) {
            text += static_cast<char>(c);
        } else {
            text += static_cast<char>(0xC0 | (c >> 6));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return text;
}

bool Parse(std::string_view text, wxJSONValue* record) {
    wxJSONReader reader(wxJSONREADER_TOLERANT, 30);
    return reader.Parse(text, record) == 0;
}

}  // namespace announcement

namespace announcement {

std::string IntakeText(const char* data, std::size_t size) {
    if (size > DATAGRAM_MAX) return std::string();
    return DatagramText(data, size);
}

}  // namespace announcement
