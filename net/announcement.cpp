#include "net/announcement.h"

#include "json/utf8.h"

#include <cstring>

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

std::string IntakeText(const char* data, std::size_t size, std::size_t* count) {
    if (size > DATAGRAM_MAX) size = 0;
    if (count) *count = size;
    return DatagramText(data, size);
}

}  // namespace announcement
