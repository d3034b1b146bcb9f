/*
 * Rewrites text so that control and hidden characters show as escapes. VisibleText walks the bytes
 * once: printable ASCII is copied, a byte that begins no longer character gets a byte escape, and
 * a longer character is decoded by CodePoint, then copied whole or escaped by its code as Hidden
 * decides.
 */
#include "registry/visible_text.h"

#include "json/utf8.h"

namespace registry {
namespace {

const char hex[] = "0123456789abcdef";

// Characters that are printable but change or hide what is around them.
bool Hidden(unsigned code) {
    return (code >= 0x80 && code <= 0x9F) || (code >= 0x200B && code <= 0x200F) ||
           code == 0x2028 || code == 0x2029 || (code >= 0x202A && code <= 0x202E) ||
           code == 0x2060 || (code >= 0x2066 && code <= 0x2069) || code == 0xFEFF;
}

unsigned CodePoint(const char* p, int len) {
    auto byte = [p](int k) { return static_cast<unsigned char>(p[k]); };
    // For example 0xC2 0x85 gives 2 << 6 | 5 = 0x85, a C1 control that Hidden catches.
    if (len == 2) return (byte(0) & 0x1Fu) << 6 | (byte(1) & 0x3Fu);
    if (len == 3) return (byte(0) & 0x0Fu) << 12 | (byte(1) & 0x3Fu) << 6 | (byte(2) & 0x3Fu);
    return 0x10000;  // four bytes: nothing hidden there
}

void AppendUnicodeEscape(std::string* out, unsigned code) {
    *out += "\\u";
    // Four digits are enough, because the highest code Hidden accepts is 0xFEFF.
    for (int shift = 12; shift >= 0; shift -= 4) *out += hex[(code >> shift) & 0xF];
}

void AppendByteEscape(std::string* out, unsigned char c) {
    switch (c) {
        case '\t': *out += "\\t"; return;
        case '\n': *out += "\\n"; return;
        case '\r': *out += "\\r"; return;
        case 0x1B: *out += "\\e"; return;
        default:
            *out += "\\x";
            *out += hex[c >> 4];
            *out += hex[c & 15];
    }
}

}  // namespace

std::string VisibleText(std::string_view text, bool keepLineFeeds) {
    std::string out;
    out.reserve(text.size());
    const char* end = text.data() + text.size();
    for (const char* p = text.data(); p < end;) {
        const auto c = static_cast<unsigned char>(*p);
        if ((c >= 0x20 && c < 0x7F) || (c == '\n' && keepLineFeeds)) {
            // Doubling keeps a backslash and an "n" in the input distinct from the escape of a
            // real line feed.
            if (c == '\\') out += '\\';
            out += *p++;
            continue;
        }
        const int len = c < 0x80 ? 1 : json::Utf8Length(p, end);
        if (len <= 1) {
            AppendByteEscape(&out, c);
            // One byte is consumed, so the next one is tried again as the start of a character.
            ++p;
            continue;
        }
        const unsigned code = CodePoint(p, len);
        if (Hidden(code))
            AppendUnicodeEscape(&out, code);
        else
            out.append(p, static_cast<std::size_t>(len));
        p += len;
    }
    return out;
}

}  // namespace registry
