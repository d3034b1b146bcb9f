// The reader's tokens: white space and comments, strings, numbers and the three words.
#include "json/parser.h"

#include <charconv>
#include <cstring>
#include <limits>
#if TARNWICK_JSON_WORDS && defined(__SSE2__)
#include <emmintrin.h>
#endif

using A = wxJSONAccess;

namespace json::detail {

namespace {

/// Bytes that end a plain run inside a string literal.
const std::array<bool, 256> stringStop = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[c] = true;
    for (int c = 0x80; c < 0x100; ++c) t[c] = true;
    t['"'] = t['\\'] = true;
    return t;
}();

/// The first byte at or after p that ends a plain run in a string, or end. Sixteen bytes at
/// a time where SSE2 is there (a signed compare below ' ' catches the bytes from 0x80 too),
/// then eight: the lowest flagged byte of each test below is exact, so their union's is too.
/// The last bytes, and all of them in the portable build, one at a time.
const char* PlainRunEnd(const char* p, const char* end) {
#if TARNWICK_JSON_WORDS && defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), space = _mm_set1_epi8(' ');
    for (; end - p >= 16; p += 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, backslash)),
                                    _mm_cmplt_epi8(x, space));
        if (int mask = _mm_movemask_epi8(stop)) return p + __builtin_ctz(static_cast<unsigned>(mask));
    }
#endif
#if TARNWICK_JSON_WORDS
    constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    auto zeroBytes = [](std::uint64_t v) { return (v - ones) & ~v; };
    for (; end - p >= 8; p += 8) {
        std::uint64_t x;
        std::memcpy(&x, p, 8);
        std::uint64_t stop = ((x - 0x20 * ones) & ~x) | zeroBytes(x ^ ('"' * ones)) | zeroBytes(x ^ ('\\' * ones)) | x;
        stop &= highs;
        if (stop) return p + __builtin_ctzll(stop) / 8;
    }
#endif
    while (p < end && !stringStop[static_cast<unsigned char>(*p)]) ++p;
    return p;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool EqualsNoCase(std::string_view word, std::string_view lower) {
    if (word.size() != lower.size()) return false;
    for (std::size_t i = 0; i < lower.size(); ++i)
        if ((word[i] | 0x20) != lower[i]) return false;
    return true;
}

/// A number too large or too small for a double: +-inf when its decimal magnitude is
/// positive, +-0 otherwise.
double OutOfRange(const char* p, const char* end) {
    bool negative = *p == '-';
    if (negative) ++p;
    long long magnitude = 0;
    bool seenNonZero = false;
    for (; p < end && IsDigit(*p); ++p) {
        seenNonZero = seenNonZero || *p != '0';
        if (seenNonZero) ++magnitude;
    }
    if (p < end && *p == '.')
        for (++p; p < end && IsDigit(*p); ++p) {
            if (!seenNonZero && *p == '0') --magnitude;
            seenNonZero = seenNonZero || *p != '0';
        }
    long long exponent = 0;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negativeExp = p < end && *p == '-';
        if (p < end && (*p == '-' || *p == '+')) ++p;
        for (; p < end && IsDigit(*p) && exponent < 100000000; ++p) exponent = exponent * 10 + (*p - '0');
        if (negativeExp) exponent = -exponent;
    }
    double huge = std::numeric_limits<double>::infinity();
    double result = magnitude + exponent > 0 ? huge : 0.0;
    return negative ? -result : result;
}

}  // namespace

std::string Parser::Where(const char* at) {
    if (at < m_scanned) {
        m_line = 1;
        m_lineStart = m_scanned = m_begin;
    }
    for (const char* p = m_scanned; p < at; ++p) {
        p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(at - p)));
        if (!p) break;
        ++m_line;
        m_lineStart = p + 1;
    }
    m_scanned = at;
    return "line " + std::to_string(m_line) + ", col " + std::to_string(at - m_lineStart + 1) + ": ";
}

void Parser::Error(const char* at, const char* message) {
    if (!Stopped()) m_errors.push_back(Where(at) + message);
}

void Parser::Warning(const char* at, const char* message) {
    if (Stopped()) return;
    ++m_warningCount;
    if (m_warnings.size() < wxJSONReader::WARNINGS_KEPT) m_warnings.push_back(Where(at) + message);
}

// What MISSING lets through changes what the text says (a bracket supplied, a member left
// out), so taking it leaves a warning; the other tolerances read the same value another way.
constexpr int WARNED_TOLERANCES = wxJSONREADER_MISSING;

void Parser::Tolerate(int flag, const char* at, const char* message) {
    if (!Has(flag))
        Error(at, message);
    else if (flag & WARNED_TOLERANCES)
        Warning(at, message);
}

bool Parser::SkipPrefix() {
    bool warned = false;
    for (;;) {
        SkipSpace();
        if (m_p == m_end || Stopped()) return false;
        if (*m_p == '{' || *m_p == '[') return true;
        if (!warned) Warning(m_p, "text before the first bracket is skipped");
        warned = true;
        SkipChar();
    }
}

void Parser::SkipSpaceAndComments() {
    for (;;) {
        while (m_p < m_end && IsSpace(*m_p)) ++m_p;
        if (m_p == m_end || *m_p != '/') return;
        SkipComment();
    }
}

void Parser::SkipComment() {
    const char* start = m_p;
    char kind = m_p + 1 < m_end ? m_p[1] : '\0';
    if (kind != '/' && kind != '*') {
        Error(m_p, "'/' that begins no comment");
        ++m_p;
        return;
    }
    Tolerate(wxJSONREADER_ALLOW_COMMENTS, m_p, "comments need the ALLOW_COMMENTS flag");
    const char* body = m_p + 2;
    const char* stop;
    if (kind == '/') {
        stop = static_cast<const char*>(std::memchr(body, '\n', static_cast<std::size_t>(m_end - body)));
        m_p = stop = stop ? stop : m_end;
    } else {
        std::string_view rest(body, static_cast<std::size_t>(m_end - body));
        std::size_t close = rest.find("*/");
        if (close == std::string_view::npos) Error(start, "unterminated comment");
        stop = close == std::string_view::npos ? m_end : body + close;
        m_p = close == std::string_view::npos ? m_end : stop + 2;
    }
    CheckUtf8(body, stop);
}

void Parser::CheckUtf8(const char* from, const char* to) {
    for (const char* p = from; p < to;) {
        if (static_cast<unsigned char>(*p) < 0x80) {
            ++p;
            continue;
        }
        int len = Utf8Length(p, to);
        if (len == 0) Error(p, "invalid UTF-8");
        p += len ? len : 1;
    }
}

void Parser::SkipChar() {
    int len = Utf8Length(m_p, m_end);
    if (len == 0) Error(m_p, "invalid UTF-8");
    m_p += len ? len : 1;
}

void Parser::SkipToken() {
    const char* start = m_p;
    while (m_p < m_end && IsToken(*m_p)) ++m_p;
    if (m_p == start) SkipChar();
}

void Parser::SkipQuoted() {
    auto rest = static_cast<std::size_t>(m_end - m_p - 1);
    const char* close = static_cast<const char*>(std::memchr(m_p + 1, '\'', rest));
    CheckUtf8(m_p + 1, close ? close : m_p + 1);
    m_p = close ? close + 1 : m_p + 1;
}

/// Appends one literal at m_p to out; returns false when the text ends inside it.
bool Parser::ReadPiece(std::string& out) {
    const char* p = m_p + 1;
    for (;;) {
        const char* run = p;
        p = PlainRunEnd(p, m_end);
        out.append(run, static_cast<std::size_t>(p - run));
        if (p == m_end) break;
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"') {
            m_p = p + 1;
            return true;
        }
        if (c == '\\') {
            p = ReadEscape(p, out);
        } else if (c < 0x20) {
            Error(p, "control character in a string");
            ++p;
        } else {
            int len = Utf8Length(p, m_end);
            if (len == 0) Error(p, "invalid UTF-8");
            if (len) out.append(p, static_cast<std::size_t>(len));
            p += len ? len : 1;
        }
    }
    m_p = m_end;
    return false;
}

/// Decodes the escape at p (a backslash) into out; returns where the string goes on.
const char* Parser::ReadEscape(const char* p, std::string& out) {
    if (m_end - p < 2) return m_end;
    static const char simple[] = "\"\"\\\\//b\bf\fn\nr\rt\t";
    for (const char* s = simple; *s; s += 2)
        if (p[1] == s[0]) {
            out += s[1];
            return p + 2;
        }
    if (p[1] != 'u') {
        Error(p, "unknown escape");
        return p + 2;
    }
    // -1: not hex; -2: the text ends first.
    auto hex4 = [&](const char* q) -> long {
        long v = 0;
        for (int k = 0; k < 4; ++k) {
            if (q + k >= m_end) return -2;
            int d = HexDigit(q[k]);
            if (d < 0) return -1;
            v = v * 16 + d;
        }
        return v;
    };
    long cp = hex4(p + 2);
    if (cp < 0) {
        if (cp == -1) Error(p, "invalid \\u escape");
        return cp == -2 ? m_end : p + 2;
    }
    const char* next = p + 6;
    if (cp >= 0xD800 && cp <= 0xDBFF && m_end - next >= 6 && next[0] == '\\' && next[1] == 'u') {
        long low = hex4(next + 2);
        if (low >= 0xDC00 && low <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((static_cast<std::uint32_t>(cp) - 0xD800) << 10) +
                                (static_cast<std::uint32_t>(low) - 0xDC00));
            return next + 6;
        }
    }
    AppendUtf8(out, cp >= 0xD800 && cp <= 0xDFFF ? 0xFFFD : static_cast<std::uint32_t>(cp));
    return next;
}

/// After a literal: whether another one follows, to be joined to it.
bool Parser::PieceFollows() {
    SkipSpace();
    if (m_p == m_end || *m_p != '"') return false;
    Tolerate(wxJSONREADER_MULTISTRING, m_p, "strings in pieces need the MULTISTRING flag");
    return true;
}

/// Appends the literal at m_p and those that follow it to be joined; false when the text ends inside.
bool Parser::ReadPieces(std::string& out) {
    do {
        if (!ReadPiece(out)) return false;
    } while (PieceFollows());
    return true;
}

/// Reads the string at m_p into result, which points into the text when the string stands
/// there verbatim and into the scratch text otherwise; false when the text ends inside.
bool Parser::ReadString(std::string_view& result) {
    const char* begin = m_p + 1;
    const char* p = PlainRunEnd(begin, m_end);
    m_s.text.clear();
    if (p < m_end && *p == '"') {
        m_p = p + 1;
        result = std::string_view(begin, static_cast<std::size_t>(p - begin));
        if (!PieceFollows()) return true;
        m_s.text.assign(result);
    }
    if (!ReadPieces(m_s.text)) return false;
    result = m_s.text;
    return true;
}

// A string with no escape, control or non-ASCII byte, and no piece or comment after it (as
// nearly every string of an announcement): read in one pass, as ReadString would read it.
const char* Parser::PlainStringEnd() const {
    const char* close = PlainRunEnd(m_p + 1, m_end);
    return close != m_end && *close == '"' ? close : nullptr;
}

void Parser::ParseStringValue() {
    if (const char* close = PlainStringEnd()) {
        const char* p = close + 1;
        while (p < m_end && IsSpace(*p)) ++p;
        if (p == m_end || (*p != '"' && *p != '/')) {
            const char* begin = m_p + 1;
            m_p = p;
            return Store(A::StringRaw(std::string_view(begin, static_cast<std::size_t>(close - begin))));
        }
    }
    const char* start = m_p;
    std::string_view s;
    if (!ReadString(s)) return EndInsideMember(start);
    Store(A::StringRaw(s));
}

void Parser::ParseKey() {
    // The plain key followed by its colon: as below, without the steps between.
    if (const char* close = PlainStringEnd(); close && close != m_p + 1) {
        const char* p = close + 1;
        while (p < m_end && IsSpace(*p)) ++p;
        if (p < m_end && *p == ':' && !Stopped()) {
            m_s.keys.emplace_back(m_p + 1, static_cast<std::size_t>(close - m_p - 1));
            m_p = p + 1;
            Top().state = AFTER_COLON;
            // The value, as the next turn of Run would take it.
            SkipSpace();
            if (m_p != m_end && !Stopped()) OnValue();
            return;
        }
    }
    const char* start = m_p;
    std::string_view key;
    if (!ReadString(key)) return EndInsideMember(start);
    if (key.empty()) Error(start, "empty key");
    if (key.data() == m_s.text.data()) key = m_s.ownedKeys.emplace_back(key);
    // Pointer and length apart, as Store does with a value.
    m_s.keys.emplace_back(key.data(), key.size());
    Top().state = Follows(':') ? AFTER_COLON : AFTER_KEY;
}

void Parser::ParseNumber() {
    const char* start = m_p;
    const char* p = m_p;
    bool negative = *p == '-';
    if (negative) ++p;
    if (p == m_end || !IsDigit(*p)) return BadNumber(start);
    std::uint64_t u = 0;
    bool overflow = false;
    if (*p == '0' && ++p < m_end && IsDigit(*p)) return BadNumber(start);
    for (; p < m_end && IsDigit(*p); ++p) {
        unsigned d = static_cast<unsigned>(*p - '0');
        overflow = overflow || u > (std::numeric_limits<std::uint64_t>::max() - d) / 10;
        u = u * 10 + d;
    }
    bool integer = true;
    if (p < m_end && *p == '.') {
        integer = false;
        if (++p == m_end || !IsDigit(*p)) return BadNumber(start);
        while (p < m_end && IsDigit(*p)) ++p;
    }
    if (p < m_end && (*p == 'e' || *p == 'E')) {
        integer = false;
        if (++p < m_end && (*p == '+' || *p == '-')) ++p;
        if (p == m_end || !IsDigit(*p)) return BadNumber(start);
        while (p < m_end && IsDigit(*p)) ++p;
    }
    if (p < m_end && IsToken(*p)) return BadNumber(start);  // "1.2.3", "1a"
    m_p = p;
    constexpr auto int64Max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    Raw v{wxJSONTYPE_INT};
    if (integer && !overflow && !negative) {
        v.head = u <= int64Max ? wxJSONTYPE_INT : wxJSONTYPE_UINT;
        v.data.u = u;
    } else if (integer && !overflow && u <= int64Max + 1) {
        v.data.u = 0 - u;  // two's complement: -2^63 included
    } else {
        v.head = wxJSONTYPE_DOUBLE;
        auto result = std::from_chars(start, p, v.data.d);
        if (result.ec == std::errc::result_out_of_range) v.data.d = OutOfRange(start, p);
    }
    Store(v);
}

void Parser::BadNumber(const char* start) {
    Error(start, "invalid number");
    m_p = start;
    SkipToken();
    FailValue();
}

void Parser::ParseWord() {
    const char* start = m_p;
    while (m_p < m_end && IsToken(*m_p)) ++m_p;
    std::string_view word(start, static_cast<std::size_t>(m_p - start));
    static constexpr std::string_view words[] = {"null", "true", "false"};
    // Nearly always in small letters: an exact match first.
    int which = -1;
    for (int k = 0; k < 3 && which < 0; ++k)
        if (word == words[k]) which = k;
    const bool exact = which >= 0;
    for (int k = 0; k < 3 && which < 0; ++k)
        if (EqualsNoCase(word, words[k])) which = k;
    if (which < 0) {
        Error(start, "unknown word");
        return FailValue();
    }
    if (!exact) Tolerate(wxJSONREADER_CASE, start, "literals in capitals need the CASE flag");
    Raw v{wxJSONTYPE_NULL};
    if (which > 0) {
        v.head = wxJSONTYPE_BOOL;
        v.data.b = which == 1;
    }
    Store(v);
}

}  // namespace json::detail
