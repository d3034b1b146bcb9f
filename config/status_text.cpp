#include "config/status_text.h"

namespace statustext {

namespace {

const char ELLIPSIS[] = "\xE2\x80\xA6";  // "…"

// The byte offset of each character of a UTF-8 text, so that a cut never splits one.
std::vector<std::size_t> CharacterStarts(const std::string& text) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
    return starts;
}

}  // namespace

std::string Shortened(const std::string& text, const std::vector<std::string>& parts,
                      const std::function<bool(const std::string&)>& fits) {
    std::string result = text;
    std::size_t from = 0;
    for (const std::string& part : parts) {
        if (fits(result)) return result;
        const std::size_t at = part.empty() ? std::string::npos : result.find(part, from);
        if (at == std::string::npos) continue;
        const std::vector<std::size_t> starts = CharacterStarts(part);
        const auto with = [&](std::size_t kept) {
            return result.substr(0, at) + part.substr(0, starts[kept]) + ELLIPSIS +
                   result.substr(at + part.size());
        };
        // The most characters of the part that still fit, found by halving.
        std::size_t low = 0, high = starts.size() - 1;
        while (low < high) {
            const std::size_t mid = (low + high + 1) / 2;
            if (fits(with(mid))) low = mid;
            else high = mid - 1;
        }
        result = with(low);
        from = at + starts[low] + sizeof ELLIPSIS - 1;
    }
    return result;
}

}  // namespace statustext
