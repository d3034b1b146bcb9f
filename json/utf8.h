// Well-formed UTF-8, as the reader, the key hash and the datagram intake all judge it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace json {

/// The length of the well-formed UTF-8 sequence at p (1 to 4), or 0 when it is malformed or
/// cut short by end: overlong forms, surrogates and code points above U+10FFFF are malformed.
inline int Utf8Length(const char* p, const char* end) noexcept {
    auto byte = [&](int k) { return static_cast<unsigned char>(p[k]); };
    unsigned char c = byte(0);
    if (c < 0x80) return 1;
    int len = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (len == 0 || end - p < len) return 0;
    unsigned char lo = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
    unsigned char hi = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
    if (byte(1) < lo || byte(1) > hi) return 0;
    for (int k = 2; k < len; ++k)
        if ((byte(k) & 0xC0) != 0x80) return 0;
    return len;
}

/// True when every byte of text belongs to a well-formed UTF-8 sequence (see Utf8Length).
inline bool IsValidUtf8(std::string_view text) noexcept {
    const char* end = text.data() + text.size();
    for (const char* p = text.data(); p < end;) {
        // Announcements are nearly all ASCII: eight bytes are judged at once while none has
        // its high bit set.
        std::uint64_t word;
        if (end - p >= 8 && (std::memcpy(&word, p, 8), (word & 0x8080808080808080ull) == 0)) {
            p += 8;
            continue;
        }
        if (static_cast<unsigned char>(*p) < 0x80) {
            ++p;
            continue;
        }
        int len = Utf8Length(p, end);
        if (len == 0) return false;
        p += len;
    }
    return true;
}

}  // namespace json
