// The flat reading. Each rule below keeps the text within what wxJSONReader reads as it
// stands: an escape, a comment, a number with a fraction, an exponent, a sign or a zero in
// front, a word in capitals, a key given twice, a string in pieces, a comma before a closing
// bracket, text before or after the object, anything the reader would skip, mend or warn
// about, is declined rather than read.
#include "json/flat.h"

#include "json/order.h"
#include "json/utf8.h"
#include "json/value_impl.h"

#include <atomic>
#include <cstring>

#if TARNWICK_JSON_WORDS && defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace json {

namespace {

// Space, tab, line feed, carriage return: the reader's white space. One compare for the
// bytes above the space, nearly every byte looked at.
constexpr std::uint64_t SPACES = 1ull << ' ' | 1ull << '\t' | 1ull << '\n' | 1ull << '\r';
bool IsSpace(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= ' ' && (SPACES >> u & 1);
}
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
[[gnu::always_inline]] inline const char* RunEnd(const char* p, const char* end) {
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
[[gnu::always_inline]] inline const char* StringEnd(const char* p, const char* end) {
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
    auto four = [](const char* at) {
        std::uint32_t word;
        std::memcpy(&word, at, 4);
        return word;
    };
    static const std::uint32_t TRUE = four("true"), NUL = four("null"), ALSE = four("alse");
    if (end - p < 4) return nullptr;
    const std::uint32_t word = four(p);
    if (word == TRUE || word == NUL) {
        *kind = word == TRUE ? FlatValue::TRUE : FlatValue::NUL;
        return p + 4;
    }
    if (end - p < 5 || *p != 'f' || four(p + 1) != ALSE) return nullptr;
    *kind = FlatValue::FALSE;
    return p + 5;
}

const FlatValue nullValue;

}  // namespace

bool FlatText::Read(std::string_view text) {
    m_text = text;
    // Each value takes a byte of the text at least; an object's items are listed twice.
    // Grown in steps that take any datagram at once, so that texts a little longer than
    // the last do not each grow them again.
    if (m_values.size() < text.size() + 1) {
        std::size_t size = 2048;
        while (size < text.size() + 1) size *= 2;
        m_values.resize(size);
        m_items.resize(2 * size);
        m_pending.resize(size);
    }
    m_valueCount = m_itemCount = 0;
    std::size_t pending = 0;
    const char* const end = text.data() + text.size();
    const char* p = SkipSpace(text.data(), end);
    if (p == end || *p != '{') return false;
    struct Open {
        std::uint32_t value;
        std::uint32_t pendingBase;
        bool object;
    } open[MOST_DEPTH];
    m_values[m_valueCount++] = FlatValue{};
    m_values[0].kind = FlatValue::OBJECT;
    Open* top = open;
    *top = {0, 0, true};
    ++p;
    bool first = true;  // just after the opening bracket
    for (;;) {
        p = SkipSpace(p, end);
        if (p == end) return false;
        if (first && *p == (top->object ? '}' : ']')) {
            // An empty container.
        } else {
            first = false;
            std::string_view key;
            if (top->object) {
                const char* close = *p == '"' ? StringEnd(p + 1, end) : nullptr;
                if (!close || close == p + 1) return false;
                key = std::string_view(p + 1, static_cast<std::size_t>(close - p - 1));
                p = SkipSpace(close + 1, end);
                if (p == end || *p != ':') return false;
                p = SkipSpace(p + 1, end);
                if (p == end) return false;
            }
            const auto index = static_cast<std::uint32_t>(m_valueCount++);
            m_pending[pending++] = index;
            FlatValue& v = m_values[index];
            v.count = v.items = 0;
            v.shape = 0;
            v.key = key;
            const char* start = p;
            if (*p == '{' || *p == '[') {
                if (top == open + MOST_DEPTH - 1) return false;
                v.kind = *p == '{' ? FlatValue::OBJECT : FlatValue::ARRAY;
                *++top = {index, static_cast<std::uint32_t>(pending), *p == '{'};
                ++p;
                first = true;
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
            p = SkipSpace(p, end);
            if (p == end) return false;
        }
        // After an item, or at the end of an empty container: a comma, or the closing bracket.
        for (;;) {
            if (*p == ',' && !first) {
                ++p;
                first = false;
                break;
            }
            if (*p != (top->object ? '}' : ']') || !Close(*top, pending, static_cast<int>(top - open))) return false;
            pending = top->pendingBase;
            if (top == open) return SkipSpace(p + 1, end) == end;
            --top;
            first = false;
            p = SkipSpace(p + 1, end);
            if (p == end) return false;
        }
    }
}

// Gives the container its items, those pending since its base; an object also its written
// order. False when an object is too large or has a key twice.
template <typename Open>
bool FlatText::Close(const Open& open, std::size_t pending, int depth) {
    const std::size_t n = pending - open.pendingBase;
    FlatValue& v = m_values[open.value];
    if (open.object && n > MOST_MEMBERS) return false;
    v.count = static_cast<std::uint32_t>(n);
    v.items = static_cast<std::uint32_t>(m_itemCount);
    std::memcpy(&m_items[m_itemCount], &m_pending[open.pendingBase], n * sizeof(std::uint32_t));
    m_itemCount += n;
    return !open.object || Order(open.value, depth);
}

// Appends the object's members in written order after its items.
bool FlatText::Order(std::uint32_t object, int depth) {
    const FlatValue& v = m_values[object];
    const std::uint32_t n = v.count;
    const std::uint32_t* items = m_items.data() + v.items;
    auto sameKeys = [&](const Shape& shape) {
        if (shape.keys.size() != n) return false;
        for (std::uint32_t i = 0; i < n; ++i)
            if (!SameText(m_values[items[i]].key, shape.keys[i])) return false;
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
        static std::atomic<std::uint64_t> lastId{0};
        shape.id = ++lastId;
        shape.keys.assign(keys.begin(), keys.end());
        shape.order.clear();
        for (std::size_t k : KeyOrder(keys)) shape.order.push_back(static_cast<std::uint32_t>(k));
        found = &shape;
    }
    m_values[object].shape = found->id;
    for (std::uint32_t k : found->order) m_items[m_itemCount++] = items[k];
    return true;
}
const FlatValue& FlatText::Get(const FlatValue& v, std::string_view key) const noexcept {
    for (std::size_t i = 0; i < MemberCount(v); ++i)
        if (SameText(ValueAt(v, i).key, key)) return ValueAt(v, i);
    return nullValue;
}

const FlatValue& FlatText::At(const FlatValue& v, std::size_t i) const noexcept {
    if (v.kind != FlatValue::ARRAY || i >= v.count) return nullValue;
    return m_values[m_items[v.items + i]];
}

void FlatText::Write(std::string& out) const {
    // The written text is the text read without its white space: never longer. Room for a
    // block more, so that short pieces are copied as blocks of one size.
    constexpr std::size_t BLOCK = 32;
    const char* const textEnd = m_text.data() + m_text.size();
    const std::size_t start = out.size();
    out.resize(start + m_text.size() + BLOCK);
    char* to = &out[start];
    auto copy = [&](const char* p, std::size_t n) {
        if (n <= BLOCK && BLOCK <= static_cast<std::size_t>(textEnd - p))
            std::memcpy(to, p, BLOCK);
        else
            std::memcpy(to, p, n);
        to += n;
    };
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
        const bool container = v.kind >= FlatValue::ARRAY;
        if (f.object) {
            // The key in its quotes, as it stands in the text; with its colon and the
            // scalar value when nothing stands between them.
            const char* quote = v.key.data() - 1;
            const char* colon = v.key.data() + v.key.size() + 1;
            if (*colon == ':' && !container && v.text.data() == colon + 1) {
                copy(quote, static_cast<std::size_t>(v.text.data() + v.text.size() - quote));
                continue;
            }
            copy(quote, v.key.size() + 2);
            *to++ = ':';
        }
        if (container)
            open(v);
        else
            copy(v.text.data(), v.text.size());
    }
    out.resize(static_cast<std::size_t>(to - out.data()));
}

}  // namespace json
