// A flat reading of JSON text of the plain form that gateways announce themselves in: one
// pass into an array of values that point into the text, for writing a report straight from
// the text without building a tree. It takes only what wxJSONReader reads without an error,
// a warning or a second thought, so that what it gives is exactly what that reader's tree
// holds; anything else it declines, and the caller reads the text with wxJSONReader instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace json {

/// One value of a FlatText. A container's items are found through FlatText.
struct FlatValue {
    enum Kind : std::uint8_t { NUL, FALSE, TRUE, INT, STRING, ARRAY, OBJECT };
    Kind kind = NUL;
    std::uint32_t count = 0;  ///< ARRAY, OBJECT: how many items
    std::uint32_t items = 0;  ///< ARRAY, OBJECT: where its items lie in FlatText's item list
    /// OBJECT: one number for objects with the same keys in the same order, never given to
    /// another sequence of keys (by any FlatText); 0 for none.
    std::uint64_t shape = 0;
    std::string_view key;     ///< as an object's member: its key, without quotes
    /// Scalars: the text as it stands, a string with its quotes (nothing in it is escaped),
    /// an integer in the decimal form that wxJSONWriter writes of it.
    std::string_view text;
};

/// Whether a and b hold the same bytes: short texts (keys) compared a word at a time.
inline bool SameText(std::string_view a, std::string_view b) noexcept {
    const std::size_t n = a.size();
    if (n != b.size()) return false;
    if (n > 16) return std::memcmp(a.data(), b.data(), n) == 0;
    // Words that overlap, never past either text; any length covered whole.
    auto word = [](const char* p, std::size_t at, std::size_t size) {
        std::uint64_t w = 0;
        std::memcpy(&w, p + at, size);
        return w;
    };
    if (n >= 8) return word(a.data(), 0, 8) == word(b.data(), 0, 8) && word(a.data(), n - 8, 8) == word(b.data(), n - 8, 8);
    if (n >= 4) return word(a.data(), 0, 4) == word(b.data(), 0, 4) && word(a.data(), n - 4, 4) == word(b.data(), n - 4, 4);
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

/// The values of one text, read by Read; valid while the text is.
class FlatText {
public:
    /// The most containers open at once in a text taken.
    static constexpr int MOST_DEPTH = 16;
    /// The most members of one object in a text taken.
    static constexpr std::uint32_t MOST_MEMBERS = 64;

    /// Reads text when it has the plain form (an object; objects, arrays, strings without
    /// escapes or control characters and of well-formed UTF-8, integers of up to 18 digits
    /// as wxJSONWriter writes them, true, false, null; no key twice in an object; white
    /// space; nothing after the end); false, and nothing to use, otherwise.
    bool Read(std::string_view text);

    /// The object read.
    const FlatValue& Root() const noexcept { return m_values[0]; }
    /// Members of an object (0 for any other value), by their place in the text.
    static std::size_t MemberCount(const FlatValue& v) noexcept { return v.kind == FlatValue::OBJECT ? v.count : 0; }
    const FlatValue& ValueAt(const FlatValue& object, std::size_t i) const noexcept {
        return m_values[m_items[object.items + i]];
    }
    /// Member by key: null when absent or when v is no object.
    const FlatValue& Get(const FlatValue& v, std::string_view key) const noexcept;
    /// Element by index: null when out of range or when v is no array.
    const FlatValue& At(const FlatValue& v, std::size_t i) const noexcept;
    /// Elements of an array or members of an object; -1 for any other value.
    static int Size(const FlatValue& v) noexcept {
        return v.kind >= FlatValue::ARRAY ? static_cast<int>(v.count) : -1;
    }

    /// Appends the text that wxJSONWriter(wxJSONWRITER_NONE) writes of the value read.
    void Write(std::string& out) const;

private:
    template <typename Open>
    bool Close(const Open& open, std::size_t pending, int depth);
    bool Order(std::uint32_t object, int depth);

    /// The written order of the objects of the key sequences seen lately: one kind of
    /// gateway repeats its members' order, and each order is worked out once.
    struct Shape {
        std::uint64_t id = 0;
        std::vector<std::string> keys;
        std::vector<std::uint32_t> order;
    };
    static constexpr std::size_t SHAPES = 16;

    std::string_view m_text;  // the text read
    // Sized for the longest text read so far; the counts say how much of them is this text's.
    std::vector<FlatValue> m_values;
    std::vector<std::uint32_t> m_items;    // each container's items; then an object's in written order
    std::vector<std::uint32_t> m_pending;  // the items of the containers still open
    std::size_t m_valueCount = 0;
    std::size_t m_itemCount = 0;
    Shape m_shapes[SHAPES];
    std::size_t m_nextShape = 0;
    std::size_t m_lastShape[MOST_DEPTH] = {};  // where each depth's last object's shape was
};

}  // namespace json
