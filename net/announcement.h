// Gateway announcements: datagram bytes to text, the tolerant parse, the field tables.
#pragma once

#include "json/json.h"

#include <array>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

constexpr int LISTEN_PORT = 8015;
constexpr int CONFIG_PORT = 8016;
/// The most that one announcement datagram may carry.
constexpr std::size_t DATAGRAM_MAX = 1500;
/// What the intake reads of one datagram: a byte more than it may carry, so that a longer
/// one shows as such.
constexpr std::size_t INTAKE_READ_SIZE = DATAGRAM_MAX + 1;

/// One field of the panel: its announcement member, its caption, its kind, and the words
/// that name it to a screen reader.
struct FieldSpec {
    const char* key;
    const char* label;
    bool isCheckBox;
    bool readOnly;
    const char* spoken;
};

/// The fields in panel order: each is one entry here, and every table below follows.
inline constexpr FieldSpec gwFields[] = {
    {"gwname", "GW Name", false, true, "gateway name"},
    {"has_supervisor", "Has supervisor", true, true, "has supervisor"},
    {"supervisor_ip", "Supervisor IP", false, true, "supervisor IP address"},
    {"epgharvester_ip", "EPG Harvester IP", false, true, "EPG harvester IP address"},
};
inline constexpr FieldSpec ifFields[] = {
    {"name", "Interface", false, true, "name"},
    {"dhcp", "DHCP", true, true, "DHCP"},
    {"ipv4", "IPv4", false, false, "IPv4 address"},
    {"netmask", "Netmask", false, false, "netmask"},
    {"gateway", "Gateway", false, false, "default gateway"},
    {"streamingif", "Stream IF", true, true, "streaming interface"},
};
constexpr int GW_FIELD_COUNT = static_cast<int>(std::size(gwFields));
constexpr int IF_FIELD_COUNT = static_cast<int>(std::size(ifFields));

/// One column of a field table, as an array of its own.
template <typename T, std::size_t N>
constexpr std::array<T, N> FieldColumn(const FieldSpec (&fields)[N], T FieldSpec::*member) {
    std::array<T, N> column{};
    for (std::size_t i = 0; i < N; ++i) column[i] = fields[i].*member;
    return column;
}

/// The keys and captions of the gateway-level and per-interface fields, in panel order.
inline constexpr auto gwFieldKeys = FieldColumn(gwFields, &FieldSpec::key);
inline constexpr auto gwFieldLabels = FieldColumn(gwFields, &FieldSpec::label);
inline constexpr auto ifFieldKeys = FieldColumn(ifFields, &FieldSpec::key);
inline constexpr auto ifFieldLabels = FieldColumn(ifFields, &FieldSpec::label);

namespace announcement {

/// The text of a datagram, as UTF-8: the bytes up to the first NUL, decoded as UTF-8 when
/// they are valid UTF-8 and otherwise read one byte per ISO 8859-1 character.
std::string DatagramText(const char* data, std::size_t size);

/// Parses an announcement text with the tolerant reader (at most 30 errors).
/// Returns true when accepted; *record then holds the value as read.
bool Parse(std::string_view text, wxJSONValue* record);

/// The text that the intake makes of one received datagram of `size` bytes. A datagram over
/// DATAGRAM_MAX bytes counts as a failed read: the empty text, and a *count of 0 bytes
/// (otherwise *count is `size`), which the window's log line shows.
std::string IntakeText(const char* data, std::size_t size, std::size_t* count = nullptr);

/// IntakeText without a copy where none is needed: a view of `data` itself when it is the
/// text already, otherwise of *converted, which then holds the text.
std::string_view IntakeView(const char* data, std::size_t size, std::string* converted);

}  // namespace announcement
