#include "net/announcement.h"

#include "json/utf8.h"

#include <cstring>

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

// The bytes up to the first NUL, and whether they are UTF-8.
std::string_view TextBytes(const char* data, std::size_t size, bool* utf8) {
    const void* nul = std::memchr(data, 0, size);
    const std::string_view bytes(data, nul ? static_cast<const char*>(nul) - data : size);
    *utf8 = json::IsValidUtf8(bytes);
    return bytes;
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
