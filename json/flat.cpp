// The flat reading. Each rule below keeps the text within what wxJSONReader reads as it
// stands: an escape, a comment, a number with a fraction, an exponent, a sign or a zero in
// front, a word in capitals, a key given twice, a string in pieces, a comma before a closing
// bracket, text before or after the object, anything the reader would skip, mend or warn
// about, is declined rather than read.
#include "json/flat.h"

#include "json/order.h"
#include "json/utf8.h"
#include "json/value_impl.h"

#include <cstring>

#if TARNWICK_JSON_WORDS && defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace json {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

const char* SkipSpace(const char* p, const char* end) {
    while (p < end && IsSpace(*p)) ++p;
    return p;
}

/// Bytes that end a plain run inside a string: a quote, a backslash, a control character,
/// or a byte of a longer UTF-8 sequence.
bool StopsRun(unsigned char c) { return c < 0x20 || c == '"' || c == '\\' || c >= 0x80; }

/// The first byte from p on that StopsRun, or end; sixteen at a time where SSE2 is there
/// (a signed compare below ' ' catches the bytes from 0x80 too).
const char* RunEnd(const char* p, const char* end) {
#if TARNWICK_JSON_WORDS && defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), space = _mm_set1_epi8(' ');
    for (; end - p >= 16; p += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, backslash)),
                                          _mm_cmplt_epi8(x, space));
        if (const int mask = _mm_movemask_epi8(stop)) return p + __builtin_ctz(static_cast<unsigned>(mask));
    }
#endif
    while (p < end && !StopsRun(static_cast<unsigned char>(*p))) ++p;
    return p;
}

/// The closing quote of the plain string whose first byte is at p, or nullptr when it holds
/// an escape or a control character, is not well-formed UTF-8, or is not closed.
const char* StringEnd(const char* p, const char* end) {
    for (;;) {
        p = RunEnd(p, end);
        if (p == end) return nullptr;
        if (*p == '"') return p;
        if (static_cast<unsigned char>(*p) < 0x80) return nullptr;
        const int len = Utf8Length(p, end);
        if (len == 0) return nullptr;
        p += len;
    }
}

/// The end of the integer at p in the form the writer gives it (no sign but a minus, no
/// zero in front, not -0, at most 18 digits: well within 64 bits), or nullptr.
const char* IntegerEnd(const char* p, const char* end) {
    const bool negative = *p == '-';
    if (negative) ++p;
    if (p == end || !IsDigit(*p)) return nullptr;
    if (*p == '0') return negative ? nullptr : p + 1;
    const char* digits = p;
    while (p < end && IsDigit(*p)) ++p;
    return p - digits <= 18 ? p : nullptr;
}

/// The end of the word (true, false or null) at p, and its kind; nullptr for any other.
const char* WordEnd(const char* p, const char* end, FlatValue::Kind* kind) {
    static constexpr struct {
        std::string_view text;
        FlatValue::Kind kind;
    } words[] = {{"true", FlatValue::TRUE}, {"false", FlatValue::FALSE}, {"null", FlatValue::NUL}};
    for (const auto& w : words)
        if (static_cast<std::size_t>(end - p) >= w.text.size() && std::memcmp(p, w.text.data(), w.text.size()) == 0) {
            *kind = w.kind;
            return p + w.text.size();
        }
    return nullptr;
}

const FlatValue nullValue;

}  // namespace

bool FlatText::Read(std::string_view text) {
    m_size = text.size();
    m_values.clear();
    m_items.clear();
    m_pending.clear();
    const char* p = SkipSpace(text.data(), text.data() + text.size());
    const char* const end = text.data() + text.size();
    if (p == end || *p != '{') return false;
    struct Open {
        std::uint32_t value;
        std::uint32_t pendingBase;
    } open[MOST_DEPTH];
    int depth = 0;
    m_values.emplace_back().kind = FlatValue::OBJECT;
    open[depth++] = {0, 0};
    ++p;
    enum { AFTER_OPEN, AFTER_COMMA, AFTER_VALUE } state = AFTER_OPEN;
    for (;;) {
        p = SkipSpace(p, end);
        if (p == end) return false;
        const Open top = open[depth - 1];
        const bool object = m_values[top.value].kind == FlatValue::OBJECT;
        if (state != AFTER_COMMA && *p == (object ? '}' : ']')) {
            if (!Close(top.value, top.pendingBase, depth - 1)) return false;
            if (--depth == 0) return SkipSpace(p + 1, end) == end;
            ++p;
            state = AFTER_VALUE;
            continue;
        }
        if (state == AFTER_VALUE) {
            if (*p != ',') return false;
            ++p;
            state = AFTER_COMMA;
            continue;
        }
        std::string_view key;
        if (object) {
            const char* close = *p == '"' ? StringEnd(p + 1, end) : nullptr;
            if (!close || close == p + 1) return false;
            key = std::string_view(p + 1, static_cast<std::size_t>(close - p - 1));
            p = SkipSpace(close + 1, end);
            if (p == end || *p != ':') return false;
            p = SkipSpace(p + 1, end);
            if (p == end) return false;
        }
        const auto index = static_cast<std::uint32_t>(m_values.size());
        m_pending.push_back(index);
        FlatValue& v = m_values.emplace_back();
        v.key = key;
        const char* start = p;
        if (*p == '{' || *p == '[') {
            if (depth == MOST_DEPTH) return false;
            v.kind = *p == '{' ? FlatValue::OBJECT : FlatValue::ARRAY;
            open[depth++] = {index, static_cast<std::uint32_t>(m_pending.size())};
            ++p;
            state = AFTER_OPEN;
            continue;
        }
        if (*p == '"') {
            p = StringEnd(p + 1, end);
            if (p) ++p;
            v.kind = FlatValue::STRING;
        } else if (*p == '-' || IsDigit(*p)) {
            p = IntegerEnd(p, end);
            v.kind = FlatValue::INT;
        } else {
            p = WordEnd(p, end, &v.kind);
        }
        if (!p) return false;
        v.text = std::string_view(start, static_cast<std::size_t>(p - start));
        state = AFTER_VALUE;
    }
}

// Gives the container its items, those pending since pendingBase; an object also its
// written order. False when an object is too large or has a key twice.
bool FlatText::Close(std::uint32_t value, std::size_t pendingBase, int depth) {
    const std::size_t n = m_pending.size() - pendingBase;
    FlatValue& v = m_values[value];
    if (v.kind == FlatValue::OBJECT && n > MOST_MEMBERS) return false;
    v.count = static_cast<std::uint32_t>(n);
    v.items = static_cast<std::uint32_t>(m_items.size());
    m_items.insert(m_items.end(), m_pending.begin() + static_cast<std::ptrdiff_t>(pendingBase), m_pending.end());
    m_pending.resize(pendingBase);
    return v.kind != FlatValue::OBJECT || Order(value, depth);
}

// Appends the object's members in written order after its items.
bool FlatText::Order(std::uint32_t object, int depth) {
    const FlatValue& v = m_values[object];
    const std::uint32_t n = v.count;
    const std::uint32_t* items = m_items.data() + v.items;
    auto sameKeys = [&](const Shape& shape) {
        if (shape.keys.size() != n) return false;
        for (std::uint32_t i = 0; i < n; ++i)
            if (m_values[items[i]].key != shape.keys[i]) return false;
        return true;
    };
    const Shape* found = nullptr;
    std::size_t& last = m_lastShape[depth];
    if (sameKeys(m_shapes[last])) found = &m_shapes[last];
    for (std::size_t s = 0; s < SHAPES && !found; ++s)
        if (sameKeys(m_shapes[s])) found = &m_shapes[last = s];
    if (!found) {
        std::vector<std::string_view> keys;
        for (std::uint32_t i = 0; i < n; ++i) {
            keys.push_back(m_values[items[i]].key);
            for (std::uint32_t k = 0; k < i; ++k)
                if (keys[k] == keys[i]) return false;
        }
        last = m_nextShape++ % SHAPES;
        Shape& shape = m_shapes[last];
        shape.keys.assign(keys.begin(), keys.end());
        shape.order.clear();
        for (std::size_t k : KeyOrder(keys)) shape.order.push_back(static_cast<std::uint32_t>(k));
        found = &shape;
    }
    // items may have moved as m_items grows: only indices are kept.
    const std::uint32_t base = v.items;
    for (std::uint32_t k : found->order) m_items.push_back(m_items[base + k]);
    return true;
}

const FlatValue& FlatText::Get(const FlatValue& v, std::string_view key) const noexcept {
    for (std::size_t i = 0; i < MemberCount(v); ++i)
        if (ValueAt(v, i).key == key) return ValueAt(v, i);
    return nullValue;
}

const FlatValue& FlatText::At(const FlatValue& v, std::size_t i) const noexcept {
    if (v.kind != FlatValue::ARRAY || i >= v.count) return nullValue;
    return m_values[m_items[v.items + i]];
}

void FlatText::Write(std::string& out) const {
    // The written text is the text read without its white space: never longer.
    const std::size_t start = out.size();
    out.resize(start + m_size);
    char* to = &out[start];
    struct Frame {
        const std::uint32_t* begin;
        const std::uint32_t* at;
        const std::uint32_t* end;
        bool object;
    } frames[MOST_DEPTH];
    int depth = 0;
    auto open = [&](const FlatValue& v) {
        const bool object = v.kind == FlatValue::OBJECT;
        *to++ = object ? '{' : '[';
        const std::uint32_t* items = m_items.data() + v.items + (object ? v.count : 0);
        frames[depth++] = {items, items, items + v.count, object};
    };
    open(Root());
    while (depth > 0) {
        Frame& f = frames[depth - 1];
        if (f.at == f.end) {
            *to++ = f.object ? '}' : ']';
            --depth;
            continue;
        }
        if (f.at != f.begin) *to++ = ',';
        const FlatValue& v = m_values[*f.at++];
        if (f.object) {
            *to++ = '"';
            std::memcpy(to, v.key.data(), v.key.size());
            to += v.key.size();
            *to++ = '"';
            *to++ = ':';
        }
        if (v.kind >= FlatValue::ARRAY) {
            open(v);
            continue;
        }
        std::memcpy(to, v.text.data(), v.text.size());
        to += v.text.size();
    }
    out.resize(static_cast<std::size_t>(to - out.data()));
}

}  // namespace json
