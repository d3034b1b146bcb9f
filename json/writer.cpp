// wxJSONWriter: iterative, with a stack of the containers being written.
#include "json/value_impl.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using A = wxJSONAccess;

namespace {

/// Bytes that a string literal cannot hold as they are.
const std::array<bool, 256> needsEscape = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[c] = true;
    t['"'] = t['\\'] = true;
    return t;
}();

/// Collects the text in a buffer of its own and hands it to the string in large pieces,
/// so that the many short pieces cost a copy each and no string growth checks.
class Output {
public:
    explicit Output(std::string& out) : m_out(out) {}

    void Put(char c) {
        if (m_used == SIZE) Flush();
        m_buf[m_used++] = c;
    }
    void Put(const char* p, std::size_t n) {
        if (n > SIZE - m_used) {
            Flush();
            if (n > SIZE) return (void)m_out.append(p, n);
        }
        std::memcpy(m_buf + m_used, p, n);
        m_used += n;
    }
    void Put(std::string_view s) { Put(s.data(), s.size()); }
    /// Puts the first n of the 16 bytes at p (all of them readable): a copy of fixed size.
    void PutShort(const char* p, std::size_t n) {
        if (SIZE - m_used < 16) Flush();
        std::memcpy(m_buf + m_used, p, 16);
        m_used += n;
    }
#if defined(__SSE2__)
    /// Puts the first n of the 16 bytes in x.
    void PutShort(__m128i x, std::size_t n) {
        if (SIZE - m_used < 16) Flush();
        _mm_storeu_si128(reinterpret_cast<__m128i*>(m_buf + m_used), x);
        m_used += n;
    }
#endif
    void Spaces(std::size_t n) {
        static const char spaces[] = "                                                                ";
        if (n > sizeof spaces - 1) {
            Flush();
            return (void)m_out.append(n, ' ');
        }
        if (SIZE - m_used < sizeof spaces) Flush();
        std::memcpy(m_buf + m_used, spaces, sizeof spaces);
        m_used += n;
    }

    void Flush() {
        m_out.append(m_buf, m_used);
        m_used = 0;
    }

private:
    static constexpr std::size_t SIZE = 4096;

    std::string& m_out;
    std::size_t m_used = 0;
    char m_buf[SIZE];
};

#if defined(__SSE2__)
/// The bytes of x that a string literal cannot hold as they are, as a bit mask.
int EscapeMask(__m128i x) {
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), control = _mm_set1_epi8(0x1F);
    const __m128i isControl = _mm_cmpeq_epi8(_mm_min_epu8(x, control), x);
    return _mm_movemask_epi8(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, backslash)), isControl));
}

/// For a string of n bytes at 1 to n: the quotes' places 0 and n + 1 as bytes of all ones.
struct QuotePlaces {
    alignas(16) unsigned char at[A::INLINE_MAX + 1][16];
};
const QuotePlaces quotePlaces = [] {
    QuotePlaces q{};
    for (std::size_t n = 0; n <= A::INLINE_MAX; ++n) q.at[n][0] = q.at[n][n + 1] = 0xFF;
    return q;
}();
#endif

#if defined(__SSE2__)
#if defined(__SANITIZE_ADDRESS__)
#define TARNWICK_NO_READ_PAST 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARNWICK_NO_READ_PAST 1
#endif
#endif

/// Whether the 16 bytes from p on lie in one page: read together they can fault no more
/// than p itself (the bytes past the text are only looked at, never used).
bool SamePage16(const char* p) {
#if defined(TARNWICK_NO_READ_PAST)
    (void)p;
    return false;
#else
    constexpr std::uintptr_t PAGE = 4096;
    return (reinterpret_cast<std::uintptr_t>(p) & (PAGE - 1)) <= PAGE - 16;
#endif
}
#endif

/// How many bytes from p on need no escaping.
std::size_t PlainRun(const char* p, const char* end) {
    const char* start = p;
#if defined(__SSE2__)
    for (; end - p >= 16; p += 16)
        if (int mask = EscapeMask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))))
            return static_cast<std::size_t>(p - start) + static_cast<unsigned>(__builtin_ctz(static_cast<unsigned>(mask)));
    // The short rest (most texts are shorter than 16 bytes) in one look, its end marked.
    if (p < end && SamePage16(p)) {
        const unsigned past = ~0u << static_cast<unsigned>(end - p);
        const unsigned mask = static_cast<unsigned>(EscapeMask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)))) | past;
        return static_cast<std::size_t>(p - start) + static_cast<unsigned>(__builtin_ctz(mask));
    }
#endif
    while (p < end && !needsEscape[static_cast<unsigned char>(*p)]) ++p;
    return static_cast<std::size_t>(p - start);
}

template <typename Out>
void WriteEscaped(std::string_view s, Out& out) {
    static const char hex[] = "0123456789ABCDEF";
    const char* p = s.data();
    const char* end = p + s.size();
    while (p < end) {
        const std::size_t run = PlainRun(p, end);
        out.Put(p, run);
        p += run;
        if (p == end) break;
        unsigned char c = static_cast<unsigned char>(*p++);
        const char* named = c == '"' ? "\\\"" : c == '\\' ? "\\\\" : c == '\b' ? "\\b" : c == '\f' ? "\\f"
                          : c == '\n' ? "\\n" : c == '\r' ? "\\r" : c == '\t' ? "\\t" : nullptr;
        if (named) {
            out.Put(named, 2);
        } else {
            const char escape[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
            out.Put(escape, sizeof escape);
        }
    }
}

/// Writes s as a literal, escaped where it needs it. Kept out of line: its callers' common
/// paths then need few registers saved.
[[gnu::noinline]] void WriteQuoted(std::string_view s, Output& out) {
    out.Put('"');
    WriteEscaped(s, out);
    out.Put('"');
}

/// Writes the STRING v as a literal. A string inside the value, with nothing to escape, is
/// written from the 16 bytes of the value, its bytes moved one place down and the quotes
/// put around them in a register (bytes stored one by one and then read as 16 would wait
/// for the stores to finish).
void WriteString(const wxJSONValue& v, Output& out) {
    std::string_view s = A::String(v);
    if (s.size() <= A::INLINE_MAX) {
#if defined(__SSE2__)
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(static_cast<const void*>(&v)));
        const int inString = ((1 << s.size()) - 1) << 2;  // the string lies at bytes 2 on
        if ((EscapeMask(bytes) & inString) == 0) {
            const __m128i places = _mm_load_si128(reinterpret_cast<const __m128i*>(quotePlaces.at[s.size()]));
            const __m128i moved = _mm_srli_si128(bytes, 1);
            const __m128i quoted = _mm_or_si128(_mm_andnot_si128(places, moved),
                                                _mm_and_si128(places, _mm_set1_epi8('"')));
            return out.PutShort(quoted, s.size() + 2);
        }
#else
        std::size_t i = 0;
        while (i < s.size() && !needsEscape[static_cast<unsigned char>(s[i])]) ++i;
        if (i == s.size()) {
            char quoted[17];
            std::memcpy(quoted, static_cast<const void*>(&v), 16);
            quoted[16] = '"';
            quoted[1] = '"';
            quoted[2 + s.size()] = '"';
            return out.PutShort(quoted + 1, s.size() + 2);
        }
#endif
    }
    WriteQuoted(s, out);
}

/// "%.10g", except near the largest double: ten digits of a finite value above 1.797693134e308
/// may round up to 1.797693135e308, which is past the largest double and reads back as
/// infinity; such a value is written as the nearest ten-digit text that stays finite.
std::size_t FormatFiniteDouble(double d, char* buf) {
    constexpr double LARGEST_TEN_DIGITS = 1.797693134e308;
    if (std::fabs(d) <= LARGEST_TEN_DIGITS) return static_cast<std::size_t>(json::detail::FormatDouble(d, buf));
    const std::string_view text = d > 0 ? "1.797693134e+308" : "-1.797693134e+308";
    std::memcpy(buf, text.data(), text.size());
    return text.size();
}

/// Writes the number v (INT, UINT or DOUBLE); out of line as WriteQuoted is.
[[gnu::noinline]] void WriteNumber(const wxJSONValue& v, Output& out) {
    char buf[32];
    switch (A::Type(v)) {
        case wxJSONTYPE_INT:
            out.Put(buf, static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, A::Int(v)).ptr - buf));
            break;
        case wxJSONTYPE_UINT:
            out.Put(buf, static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, A::UInt(v)).ptr - buf));
            break;
        case wxJSONTYPE_DOUBLE: {
            double d = A::Double(v);
            // inf and nan are no JSON: inf reads back from an exponent out of range.
            if (std::isnan(d))
                out.Put("null", 4);
            else if (std::isinf(d))
                out.Put(d > 0 ? std::string_view("1e999") : std::string_view("-1e999"));
            else
                out.Put(buf, FormatFiniteDouble(d, buf));
            break;
        }
        default: break;
    }
}

void WriteScalar(const wxJSONValue& v, Output& out) {
    switch (A::Type(v)) {
        case wxJSONTYPE_NULL: out.Put("null", 4); break;
        case wxJSONTYPE_BOOL: out.Put(A::Bool(v) ? std::string_view("true") : std::string_view("false")); break;
        case wxJSONTYPE_INT:
        case wxJSONTYPE_UINT:
        case wxJSONTYPE_DOUBLE: WriteNumber(v, out); break;
        default: WriteString(v, out); break;
    }
}

/// The number of items of an ARRAY or OBJECT: both block kinds start with the count.
std::uint32_t ItemCount(const wxJSONValue& container) {
    const A::ArrayBlock* block = A::Array(container);
    return block ? block->size : 0;
}

/// The written order of the objects whose key sequences were seen lately. The order depends
/// on the keys alone and announcements repeat theirs, so most objects need no key hashed. A
/// key inside its value compares as its 16 bytes, a longer one by its text.
class OrderMemo {
public:
    /// The written order of the object's members: kept here, or worked out into order.
    const std::vector<std::uint32_t>& Find(const wxJSONValue& object, std::vector<std::uint32_t>& order,
                                           std::vector<std::uint32_t>& scratch) {
        const std::size_t n = ItemCount(object);
        if (n < 2 || n > MAX_MEMBERS) {
            json::detail::MemberOrder(object, order, scratch);
            return order;
        }
        const wxJSONValue::Member* members = A::Object(object)->Items();
        for (const Entry& e : m_entries)
            if (e.order.size() == n && SameKeys(e, members, n)) return e.order;
        json::detail::MemberOrder(object, order, scratch);
        Entry& e = m_entries[m_next++ % ENTRIES];
        e.keys.resize(n);
        e.longKeys.clear();
        for (std::size_t i = 0; i < n; ++i) {
            const wxJSONValue& key = members[i].key;
            e.keys[i] = A::HasHeap(key) ? LONG_KEY : A::Bits(key);
            if (A::HasHeap(key)) e.longKeys.emplace_back(A::String(key));
        }
        e.order = order;
        return order;
    }

private:
    static constexpr std::size_t ENTRIES = 64;
    static constexpr std::size_t MAX_MEMBERS = 64;
    /// Stands for a key held outside its value; no value has these bytes.
    static constexpr A::Raw LONG_KEY{~std::uint64_t(0), {}};
    struct Entry {
        std::vector<A::Raw> keys;
        std::vector<std::string> longKeys;  ///< the texts of the LONG_KEY places, in order
        std::vector<std::uint32_t> order;
    };

    static bool SameKeys(const Entry& e, const wxJSONValue::Member* members, std::size_t n) {
        std::size_t nextLong = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const wxJSONValue& key = members[i].key;
            if (!A::HasHeap(key)) {
                if (!SameBits(e.keys[i], A::Bits(key))) return false;
            } else if (e.keys[i].head != LONG_KEY.head || A::String(key) != e.longKeys[nextLong++]) {
                return false;
            }
        }
        return true;
    }

    static bool SameBits(const A::Raw& a, const A::Raw& b) {
        std::uint64_t x, y;
        std::memcpy(&x, &a.data, sizeof x);
        std::memcpy(&y, &b.data, sizeof y);
        return a.head == b.head && x == y;
    }

    Entry m_entries[ENTRIES];
    std::size_t m_next = 0;
};

struct Frame {
    const wxJSONValue* container;
    std::size_t orderBase;  // into Writing::orders, objects only
    std::uint32_t count;
    std::uint32_t next;
};

/// The room a writing works in, kept by each thread from one writing to the next: most
/// values are written one after another, each needing the room the last one did.
struct Room {
    std::vector<Frame> frames;
    std::vector<std::uint32_t> orders;
    std::vector<std::uint32_t> order;
    std::vector<std::uint32_t> scratch;
};

class Writing {
public:
    Writing(bool styled, int indent, int step, std::string& out)
        : m_styled(styled), m_indent(indent), m_step(step), m_out(out), m_room(TakeRoom()),
          m_frames(m_room.frames), m_orders(m_room.orders), m_order(m_room.order),
          m_scratch(m_room.scratch) {}
    ~Writing() { GiveRoom(std::move(m_room)); }
    Writing(const Writing&) = delete;
    Writing& operator=(const Writing&) = delete;

    void Run(const wxJSONValue& root);

private:
    void Indent(std::size_t level) {
        if (m_styled) m_out.Spaces(static_cast<std::size_t>(m_indent) + level * static_cast<std::size_t>(m_step));
    }
    void Open(const wxJSONValue& v);
    void WriteItem(Frame& f);
    void CloseTop();

    // The thread's kept room (empty when a writing on this thread already holds it).
    static Room& Kept() {
        thread_local Room kept;
        return kept;
    }
    static Room TakeRoom() {
        Room room = std::move(Kept());
        room.frames.clear();
        room.orders.clear();
        return room;
    }
    static void GiveRoom(Room&& room) { Kept() = std::move(room); }

    bool m_styled;
    int m_indent;
    int m_step;
    Output m_out;
    Room m_room;
    std::vector<Frame>& m_frames;
    std::vector<std::uint32_t>& m_orders;
    std::vector<std::uint32_t>& m_order;
    std::vector<std::uint32_t>& m_scratch;
};

void Writing::Run(const wxJSONValue& root) {
    if (!root.IsArray() && !root.IsObject()) {
        Indent(0);
        WriteScalar(root, m_out);
    } else {
        Indent(0);
        Open(root);
        while (!m_frames.empty()) {
            Frame& f = m_frames.back();
            if (f.next == f.count)
                CloseTop();
            else
                WriteItem(f);
        }
    }
    if (m_styled) m_out.Put('\n');
    m_out.Flush();
}

void Writing::Open(const wxJSONValue& v) {
    bool isObject = v.IsObject();
    m_out.Put(isObject ? '{' : '[');
    if (m_styled) m_out.Put('\n');
    Frame f{&v, m_orders.size(), ItemCount(v), 0};
    if (isObject) {
        thread_local OrderMemo memo;
        const std::vector<std::uint32_t>& order = memo.Find(v, m_order, m_scratch);
        m_orders.insert(m_orders.end(), order.begin(), order.end());
    }
    m_frames.push_back(f);
}

void Writing::WriteItem(Frame& f) {
    const wxJSONValue& c = *f.container;
    std::size_t level = m_frames.size();
    bool last = f.next + 1 == f.count;
    Indent(level);
    const wxJSONValue* item;
    if (A::Type(c) == wxJSONTYPE_OBJECT) {
        const wxJSONValue::Member& m = A::Object(c)->Items()[m_orders[f.orderBase + f.next]];
        WriteString(m.key, m_out);
        m_out.Put(m_styled ? std::string_view(" : ") : std::string_view(":"));
        item = &m.value;
    } else {
        item = &A::Array(c)->Items()[f.next];
    }
    ++f.next;
    if (item->IsArray() || item->IsObject()) return Open(*item);  // f is invalid from here on
    WriteScalar(*item, m_out);
    if (!last) m_out.Put(',');
    if (m_styled) m_out.Put('\n');
}

void Writing::CloseTop() {
    const Frame f = m_frames.back();
    m_frames.pop_back();
    m_orders.resize(f.orderBase);
    Indent(m_frames.size());
    m_out.Put(f.container->IsObject() ? '}' : ']');
    if (m_frames.empty()) return;
    const Frame& parent = m_frames.back();
    if (parent.next < parent.count) m_out.Put(',');
    if (m_styled) m_out.Put('\n');
}

/// Puts straight into a string, for a few short pieces where Output's buffer costs more.
struct StringOutput {
    std::string& out;
    void Put(const char* p, std::size_t n) { out.append(p, n); }
};

}  // namespace

std::size_t json::PlainLength(std::string_view utf8) noexcept {
    return PlainRun(utf8.data(), utf8.data() + utf8.size());
}

void json::AppendQuoted(std::string_view utf8, std::string& out) {
    if (PlainLength(utf8) == utf8.size()) {
        out += '"';
        out.append(utf8);
        out += '"';
        return;
    }
    out += '"';
    StringOutput to{out};
    WriteEscaped(utf8, to);
    out += '"';
}

wxJSONWriter::wxJSONWriter(int style, int indent, int step) : m_style(style), m_indent(indent), m_step(step) {}

void wxJSONWriter::Write(const wxJSONValue& val, std::string& out) const {
    Writing((m_style & wxJSONWRITER_STYLED) != 0, m_indent < 0 ? 0 : m_indent, m_step < 0 ? 0 : m_step, out).Run(val);
}

std::string wxJSONWriter::Write(const wxJSONValue& val) const {
    std::string out;
    Write(val, out);
    return out;
}
