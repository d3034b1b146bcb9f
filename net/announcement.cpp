#include "net/announcement.h"

#include <cstring>
#include <iterator>

const char* const gwFieldKeys[] = {"gwname", "has_supervisor", "supervisor_ip",
                                   "epgharvester_ip"};
const char* const gwFieldLabels[] = {"GW Name", "Has supervisor", "Supervisor IP",
                                     "EPG Harvester IP"};
const char* const ifFieldKeys[] = {"name", "dhcp", "ipv4", "netmask", "gateway", "streamingif"};
const char* const ifFieldLabels[] = {"Interface", "DHCP",    "IPv4",
                                     "Netmask",   "Gateway", "Stream IF"};
static_assert(std::size(gwFieldKeys) == GW_FIELD_COUNT && std::size(gwFieldLabels) == GW_FIELD_COUNT);
static_assert(std::size(ifFieldKeys) == IF_FIELD_COUNT && std::size(ifFieldLabels) == IF_FIELD_COUNT);

namespace announcement {
namespace {

// Length of the well-formed UTF-8 sequence at s (no overlongs, no surrogates, at most
// U+10FFFF), or 0 when it is malformed.
std::size_t Utf8SequenceLength(const unsigned char* s, std::size_t avail) {
    const unsigned char c = s[0];
    if (c < 0x80) return 1;
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (avail < len || s[1] < lo || s[1] > hi) return 0;
    for (std::size_t k = 2; k < len; ++k)
        if ((s[k] & 0xC0) != 0x80) return 0;
    return len;
}

bool IsValidUtf8(const unsigned char* s, std::size_t n) {
    for (std::size_t i = 0; i < n;) {
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        const std::size_t len = Utf8SequenceLength(s + i, n - i);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

}  // namespace

std::string DatagramText(const char* data, std::size_t size) {
    const void* nul = std::memchr(data, 0, size);
    const std::size_t n = nul ? static_cast<const char*>(nul) - data : size;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    if (IsValidUtf8(bytes, n)) return std::string(data, n);

    // Not UTF-8: every byte is one ISO 8859-1 character.
    std::string text;
    text.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = bytes[i];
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

std::string IntakeText(const char* data, std::size_t size, std::size_t* count) {
    if (size > DATAGRAM_MAX) size = 0;
    if (count) *count = size;
    return DatagramText(data, size);
}

}  // namespace announcement
