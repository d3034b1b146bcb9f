// Gateway announcements: datagram bytes to text, the tolerant parse, the field tables.
#pragma once

#include "json/json.h"

#include <cstddef>
#include <string>
#include <string_view>

constexpr int LISTEN_PORT = 8015;
constexpr int CONFIG_PORT = 8016;
/// The most that one announcement datagram may carry.
constexpr std::size_t DATAGRAM_MAX = 1500;
/// What the intake reads of one datagram: a byte more than it may carry, so that a longer
/// one shows as such.
constexpr std::size_t INTAKE_READ_SIZE = DATAGRAM_MAX + 1;

/// The field tables: GW_FIELD_COUNT gateway-level and IF_FIELD_COUNT per-interface fields,
/// in panel order. Every table of a level has exactly its count of entries (checked where
/// each is defined).
constexpr int GW_FIELD_COUNT = 4;
constexpr int IF_FIELD_COUNT = 6;
extern const char* const gwFieldKeys[];
extern const char* const gwFieldLabels[];
extern const char* const ifFieldKeys[];
extern const char* const ifFieldLabels[];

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

}  // namespace announcement
