#include "net/announcement.h"

#include "json/utf8.h"

#include <cstring>

#if !defined(TARNWICK_PORTABLE_JSON) && defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#define ANNOUNCEMENT_SSE2 1
#include <emmintrin.h>
#else
#define ANNOUNCEMENT_SSE2 0
#endif

namespace announcement {

namespace {

// Every byte as one ISO 8859-1 character, in UTF-8.
std::string Latin1Text(const char* data, std::size_t n) {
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

// The first byte from p on that is a NUL or not ASCII, or end: sixteen at a time where SSE2
// is there (a byte's high bit is set when it is 0x80 or more, and by the compare when it is 0).
const char* AsciiRunEnd(const char* p, const char* end) {
#if ANNOUNCEMENT_SSE2
    const __m128i zero = _mm_setzero_si128();
    for (; end - p >= 16; p += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if (const int mask = _mm_movemask_epi8(_mm_or_si128(x, _mm_cmpeq_epi8(x, zero))))
            return p + __builtin_ctz(static_cast<unsigned>(mask));
    }
#endif
    while (p < end && *p != 0 && static_cast<unsigned char>(*p) < 0x80) ++p;
    return p;
}

// The bytes up to the first NUL, and whether they are UTF-8. An announcement is nearly
// always plain ASCII without a NUL: one pass over it tells both.
std::string_view TextBytes(const char* data, std::size_t size, bool* utf8) {
    const char* end = data + size;
    const char* plain = AsciiRunEnd(data, end);
    const void* nul = plain == end ? nullptr : std::memchr(plain, 0, size - static_cast<std::size_t>(plain - data));
    const char* stop = nul ? static_cast<const char*>(nul) : end;
    // The ASCII run holds whole characters: the rest is judged from where it ends.
    *utf8 = json::IsValidUtf8(std::string_view(plain, static_cast<std::size_t>(stop - plain)));
    return std::string_view(data, static_cast<std::size_t>(stop - data));
}

}  // namespace

std::string DatagramText(const char* data, std::size_t size) {
    bool utf8 = false;
    const std::string_view bytes = TextBytes(data, size, &utf8);
    return utf8 ? std::string(bytes) : Latin1Text(bytes.data(), bytes.size());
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

std::string_view IntakeView(const char* data, std::size_t size, std::string* converted) {
    if (size > DATAGRAM_MAX) size = 0;
    bool utf8 = false;
    const std::string_view bytes = TextBytes(data, size, &utf8);
    if (utf8) return bytes;
    *converted = Latin1Text(bytes.data(), bytes.size());
    return *converted;
}

}  // namespace announcement
