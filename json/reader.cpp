// wxJSONReader: an iterative parser with an explicit stack of open containers.
//
// Each container collects its items on scratch stacks and is allocated once, at its exact
// size, when it closes. After an error the parser records it and carries on:
// - a character that starts nothing is skipped; a bad word or number is skipped as a whole
//   token (letters, digits, '.', '+', '-', '_'), text in single quotes up to the next quote;
// - a missing comma or colon is assumed, a missing value leaves the member out;
// - a key that is no string, or an empty key, leaves its member out;
// - inside a string, bad escapes, control characters and invalid UTF-8 bytes are dropped.
// Parsing stops at maxErrors. Columns in the messages count bytes from 1.
#include "json/value_impl.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using A = wxJSONAccess;
using json::detail::ArrayBlock;
using json::detail::ObjectBlock;

namespace {

enum State : std::uint8_t { AFTER_OPEN, AFTER_COMMA, AFTER_KEY, AFTER_COLON, AFTER_VALUE };

struct Frame {
    std::uint32_t valueBase;
    std::uint32_t keyBase;
    bool isObject;
    State state;
};

/// Bytes that end a plain run inside a string literal.
const std::array<bool, 256> stringStop = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[c] = true;
    for (int c = 0x80; c < 0x100; ++c) t[c] = true;
    t['"'] = t['\\'] = true;
    return t;
}();

/// Bytes of a bare token (a number or a word), skipped together after an error.
const std::array<bool, 256> tokenChar = [] {
    std::array<bool, 256> t{};
    for (int c = '0'; c <= '9'; ++c) t[c] = true;
    for (int c = 'a'; c <= 'z'; ++c) t[c] = t[c - 'a' + 'A'] = true;
    t['.'] = t['+'] = t['-'] = t['_'] = true;
    return t;
}();

bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsToken(char c) { return tokenChar[static_cast<unsigned char>(c)]; }
bool StartsValue(char c) {
    return c == '"' || c == '{' || c == '[' || c == '\'' || IsToken(c);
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

bool EqualsNoCase(std::string_view word, const char* lower) {
    std::size_t n = std::strlen(lower);
    if (word.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i)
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

/// Scratch stacks, kept per thread so that parsing many small texts allocates little.
struct Scratch {
    std::vector<Frame> frames;
    std::vector<wxJSONValue> values;
    std::vector<std::string> keys;
    std::vector<std::uint32_t> keep;
    std::vector<std::int32_t> table;
    std::string text;

    void Trim() {
        if (values.capacity() > 4096) std::vector<wxJSONValue>().swap(values);
        if (keys.capacity() > 4096) std::vector<std::string>().swap(keys);
        if (frames.capacity() > 4096) std::vector<Frame>().swap(frames);
        if (keep.capacity() > 4096) std::vector<std::uint32_t>().swap(keep);
        if (table.capacity() > 8192) std::vector<std::int32_t>().swap(table);
        if (text.capacity() > 65536) std::string().swap(text);
    }
};

class Parser {
public:
    Parser(std::string_view text, int flags, int maxErrors, std::vector<std::string>& errors,
           std::vector<std::string>& warnings, Scratch& scratch)
        : m_begin(text.data()), m_p(text.data()), m_end(text.data() + text.size()), m_flags(flags),
          m_maxErrors(static_cast<std::size_t>(maxErrors < 1 ? 1 : maxErrors)), m_errors(errors),
          m_warnings(warnings), m_s(scratch), m_lineStart(text.data()), m_scanned(text.data()) {}

    void Run(wxJSONValue& root);

private:
    bool Has(int flag) const { return (m_flags & flag) != 0; }
    bool Stopped() const { return m_errors.size() >= m_maxErrors; }
    std::string Where(const char* at);
    void Error(const char* at, const char* message);
    void Warning(const char* at, const char* message);

    bool SkipPrefix();
    void SkipSpace();
    void SkipComment();
    void CheckUtf8(const char* from, const char* to);
    void SkipChar();
    void SkipToken();
    void SkipQuoted();

    void Step();
    void OnValue();
    void OnKey();
    void OnColon();
    void OnSeparator();
    void OnCloseForValue();

    void Open(bool isObject);
    void Close();
    void CloseAllAtEnd();
    wxJSONValue BuildArray(const Frame& f);
    wxJSONValue BuildObject(const Frame& f);
    void Deduplicate(const Frame& f, std::uint32_t n);
    void Store(wxJSONValue&& v);
    void FailValue();
    void EndInsideMember(const char* at);

    bool ReadPiece(std::string& out);
    const char* ReadEscape(const char* p, std::string& out);
    bool ParseString(std::string& out);
    void ParseStringValue();
    void ParseKey();
    void ParseNumber();
    void BadNumber(const char* start);
    void ParseWord();

    Frame& Top() { return m_s.frames.back(); }

    const char* m_begin;
    const char* m_p;
    const char* m_end;
    int m_flags;
    std::size_t m_maxErrors;
    std::vector<std::string>& m_errors;
    std::vector<std::string>& m_warnings;
    Scratch& m_s;
    wxJSONValue m_root;
    bool m_done = false;
    // Where() counts lines incrementally from the last position it was asked for.
    int m_line = 1;
    const char* m_lineStart;
    const char* m_scanned;
};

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
    if (!Stopped()) m_warnings.push_back(Where(at) + message);
}

void Parser::Run(wxJSONValue& root) {
    if (!SkipPrefix()) {
        Error(m_p, "no object or array in the text");
        return;
    }
    Open(*m_p == '{');
    ++m_p;
    while (!m_done) {
        SkipSpace();
        if (m_p == m_end || Stopped()) {
            CloseAllAtEnd();
            break;
        }
        Step();
    }
    root = std::move(m_root);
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

void Parser::SkipSpace() {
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
    if (!Has(wxJSONREADER_ALLOW_COMMENTS)) Error(m_p, "comments need the ALLOW_COMMENTS flag");
    const char* body = m_p + 2;
    const char* stop;
    if (kind == '/') {
        stop = static_cast<const char*>(std::memchr(body, '\n', static_cast<std::size_t>(m_end - body)));
        m_p = stop ? stop : m_end;
        stop = m_p;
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
        int len = json::detail::Utf8Length(p, to);
        if (len == 0) Error(p, "invalid UTF-8");
        p += len ? len : 1;
    }
}

void Parser::SkipChar() {
    int len = json::detail::Utf8Length(m_p, m_end);
    if (len == 0) Error(m_p, "invalid UTF-8");
    m_p += len ? len : 1;
}

void Parser::SkipToken() {
    const char* start = m_p;
    while (m_p < m_end && IsToken(*m_p)) ++m_p;
    if (m_p == start) SkipChar();
}

void Parser::SkipQuoted() {
    const char* close = static_cast<const char*>(std::memchr(m_p + 1, '\'', static_cast<std::size_t>(m_end - m_p - 1)));
    const char* stop = close ? close : m_p + 1;
    CheckUtf8(m_p + 1, stop);
    m_p = close ? close + 1 : m_p + 1;
}

void Parser::Step() {
    Frame& f = Top();
    switch (f.state) {
        case AFTER_OPEN:
        case AFTER_COMMA:
            if (f.isObject)
                OnKey();
            else
                OnValue();
            break;
        case AFTER_KEY: OnColon(); break;
        case AFTER_COLON: OnValue(); break;
        case AFTER_VALUE: OnSeparator(); break;
    }
}

void Parser::OnValue() {
    char c = *m_p;
    if (c == '"') {
        ParseStringValue();
    } else if (c == '-' || IsDigit(c)) {
        ParseNumber();
    } else if (c == '{' || c == '[') {
        Open(c == '{');
        ++m_p;
    } else if (c == '}' || c == ']') {
        OnCloseForValue();
    } else if (c == ',') {
        Error(m_p, "missing value");
        ++m_p;
        FailValue();
        Top().state = AFTER_COMMA;
    } else if (c == '\'') {
        Error(m_p, "text in single quotes");
        SkipQuoted();
        FailValue();
    } else if (c == '+' || c == '.') {
        BadNumber(m_p);
    } else if (IsToken(c)) {
        ParseWord();
    } else {
        Error(m_p, "unexpected character");
        SkipChar();
    }
}

void Parser::OnCloseForValue() {
    Frame& f = Top();
    if (f.isObject) {
        Error(m_p, "missing value");
        FailValue();
    } else if (f.state == AFTER_COMMA) {
        Warning(m_p, "comma before a closing bracket");
    }
    Close();
}

void Parser::OnKey() {
    char c = *m_p;
    Frame& f = Top();
    if (c == '"') {
        ParseKey();
    } else if (c == '}' || c == ']') {
        if (f.state == AFTER_COMMA) Warning(m_p, "comma before a closing bracket");
        Close();
    } else if (c == ',') {
        Error(m_p, "missing member");
        ++m_p;
        f.state = AFTER_COMMA;
    } else if (c == '{' || c == '[' || c == ':' || c == '\'' || IsToken(c)) {
        // The member is read as usual and then left out.
        Error(m_p, c == '\'' ? "text in single quotes" : "key is not a string");
        if (c == '\'') SkipQuoted();
        if (IsToken(c)) SkipToken();
        m_s.keys.emplace_back();
        f.state = AFTER_KEY;
    } else {
        Error(m_p, "unexpected character");
        SkipChar();
    }
}

void Parser::OnColon() {
    if (*m_p == ':')
        ++m_p;
    else
        Error(m_p, "missing colon");
    Top().state = AFTER_COLON;
}

void Parser::OnSeparator() {
    char c = *m_p;
    if (c == ',') {
        ++m_p;
        Top().state = AFTER_COMMA;
    } else if (c == '}' || c == ']') {
        Close();
    } else if (StartsValue(c)) {
        Error(m_p, "missing comma");
        Top().state = AFTER_COMMA;
    } else {
        Error(m_p, "unexpected character");
        SkipChar();
    }
}

void Parser::Open(bool isObject) {
    m_s.frames.push_back({static_cast<std::uint32_t>(m_s.values.size()),
                          static_cast<std::uint32_t>(m_s.keys.size()), isObject, AFTER_OPEN});
}

void Parser::Close() {
    Frame f = Top();
    char c = *m_p;
    if (f.isObject != (c == '}')) Warning(m_p, f.isObject ? "']' closes an object" : "'}' closes an array");
    ++m_p;
    m_s.frames.pop_back();
    Store(f.isObject ? BuildObject(f) : BuildArray(f));
}

void Parser::CloseAllAtEnd() {
    Frame& f = Top();
    if (f.isObject && (f.state == AFTER_KEY || f.state == AFTER_COLON)) EndInsideMember(m_end);
    while (!m_done) {
        Frame top = Top();
        const char* message = top.isObject ? "missing '}' at the end" : "missing ']' at the end";
        if (Has(wxJSONREADER_MISSING))
            Warning(m_end, message);
        else
            Error(m_end, message);
        m_s.frames.pop_back();
        Store(top.isObject ? BuildObject(top) : BuildArray(top));
    }
}

void Parser::EndInsideMember(const char* at) {
    const char* message = "the text ends inside a member, which is left out";
    if (Has(wxJSONREADER_MISSING))
        Warning(at, message);
    else
        Error(at, message);
    FailValue();
    m_p = m_end;
}

wxJSONValue Parser::BuildArray(const Frame& f) {
    wxJSONValue result = wxJSONValue::Array();
    std::uint32_t n = static_cast<std::uint32_t>(m_s.values.size()) - f.valueBase;
    if (n == 0) return result;
    ArrayBlock* block = ArrayBlock::Create(n);
    wxJSONValue* from = m_s.values.data() + f.valueBase;
    for (std::uint32_t i = 0; i < n; ++i) A::Steal(*new (&block->Items()[i]) wxJSONValue(), from[i]);
    block->size = n;
    A::Adopt(result, wxJSONTYPE_ARRAY, block);
    m_s.values.resize(f.valueBase);
    return result;
}

wxJSONValue Parser::BuildObject(const Frame& f) {
    wxJSONValue result = wxJSONValue::Object();
    std::uint32_t n = static_cast<std::uint32_t>(m_s.values.size()) - f.valueBase;
    Deduplicate(f, n);
    std::uint32_t kept = static_cast<std::uint32_t>(m_s.keep.size());
    if (kept > 0) {
        ObjectBlock* block = ObjectBlock::Create(kept);
        for (std::uint32_t k = 0; k < kept; ++k) {
            std::uint32_t i = m_s.keep[k];
            auto* m = new (&block->Items()[k]) wxJSONValue::Member{std::move(m_s.keys[f.keyBase + i]), {}};
            A::Steal(m->value, m_s.values[f.valueBase + i]);
        }
        block->size = kept;
        A::Adopt(result, wxJSONTYPE_OBJECT, block);
    }
    m_s.values.resize(f.valueBase);
    m_s.keys.resize(f.keyBase);
    return result;
}

/// Fills keep with the members to store, in order. A member with an empty key (one left out
/// after an error) is dropped; a repeated key's later value moves into the first one's place.
void Parser::Deduplicate(const Frame& f, std::uint32_t n) {
    std::string* keys = m_s.keys.data() + f.keyBase;
    wxJSONValue* values = m_s.values.data() + f.valueBase;
    m_s.keep.clear();
    std::size_t mask = 0;
    if (n > 8) {
        std::size_t size = 16;
        while (size < 2 * n) size *= 2;
        m_s.table.assign(size, -1);
        mask = size - 1;
    }
    for (std::uint32_t i = 0; i < n; ++i) {
        if (keys[i].empty()) continue;
        std::int32_t* slot = nullptr;
        std::int32_t found = -1;
        if (mask) {
            std::size_t h = std::hash<std::string>()(keys[i]) & mask;
            while (m_s.table[h] >= 0 && keys[m_s.keep[m_s.table[h]]] != keys[i]) h = (h + 1) & mask;
            slot = &m_s.table[h];
            found = *slot;
        } else {
            for (std::size_t k = 0; k < m_s.keep.size() && found < 0; ++k)
                if (keys[m_s.keep[k]] == keys[i]) found = static_cast<std::int32_t>(k);
        }
        if (found >= 0) {
            values[m_s.keep[found]] = std::move(values[i]);
            continue;
        }
        if (slot) *slot = static_cast<std::int32_t>(m_s.keep.size());
        m_s.keep.push_back(i);
    }
}

void Parser::Store(wxJSONValue&& v) {
    if (m_s.frames.empty()) {
        m_root = std::move(v);
        m_done = true;
        return;
    }
    m_s.values.push_back(std::move(v));
    Top().state = AFTER_VALUE;
}

/// The current member or element is left out (its key, if any, is discarded).
void Parser::FailValue() {
    Frame& f = Top();
    if (f.isObject && m_s.keys.size() > f.keyBase + (m_s.values.size() - f.valueBase)) m_s.keys.pop_back();
    f.state = AFTER_VALUE;
}

/// Appends one literal at m_p to out; returns false when the text ends inside it.
bool Parser::ReadPiece(std::string& out) {
    const char* p = m_p + 1;
    for (;;) {
        const char* run = p;
        while (p < m_end && !stringStop[static_cast<unsigned char>(*p)]) ++p;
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
            int len = json::detail::Utf8Length(p, m_end);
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

/// Reads a string and the literals that follow it to join it; false when the text ends inside.
bool Parser::ParseString(std::string& out) {
    for (;;) {
        if (!ReadPiece(out)) return false;
        SkipSpace();
        if (m_p == m_end || *m_p != '"') return true;
        if (!Has(wxJSONREADER_MULTISTRING)) Error(m_p, "strings in pieces need the MULTISTRING flag");
    }
}

void Parser::ParseStringValue() {
    const char* start = m_p;
    m_s.text.clear();
    if (!ParseString(m_s.text)) return EndInsideMember(start);
    wxJSONValue v;
    A::Adopt(v, wxJSONTYPE_STRING, new std::string(m_s.text));
    Store(std::move(v));
}

void Parser::ParseKey() {
    const char* start = m_p;
    m_s.keys.emplace_back();
    if (!ParseString(m_s.keys.back())) return EndInsideMember(start);
    if (m_s.keys.back().empty()) Error(start, "empty key");
    Top().state = AFTER_KEY;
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
    if (p < m_end && IsToken(*p)) return BadNumber(start);  // "01", "1.2.3", "1a"
    m_p = p;
    wxJSONValue v;
    constexpr std::uint64_t int64Max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (integer && !overflow && !negative) {
        if (u <= int64Max)
            A::SetInt(v, static_cast<std::int64_t>(u));
        else
            A::SetUInt(v, u);
    } else if (integer && !overflow && u <= int64Max + 1) {
        A::SetInt(v, u == int64Max + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(u));
    } else {
        double d = 0;
        auto result = std::from_chars(start, p, d);
        if (result.ec == std::errc::result_out_of_range) d = OutOfRange(start, p);
        A::SetDouble(v, d);
    }
    Store(std::move(v));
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
    static const char* const words[] = {"null", "true", "false"};
    int which = -1;
    for (int k = 0; k < 3 && which < 0; ++k)
        if (EqualsNoCase(word, words[k])) which = k;
    if (which < 0) {
        Error(start, "unknown word");
        return FailValue();
    }
    if (word != words[which] && !Has(wxJSONREADER_CASE)) Error(start, "literals in capitals need the CASE flag");
    wxJSONValue v;
    if (which > 0) A::SetBool(v, which == 1);
    Store(std::move(v));
}

thread_local Scratch threadScratch;

}  // namespace

wxJSONReader::wxJSONReader(int flags, int maxErrors) : m_flags(flags), m_maxErrors(maxErrors) {}

int wxJSONReader::Parse(std::string_view text, wxJSONValue* val) {
    m_errors.clear();
    m_warnings.clear();
    wxJSONValue result;
    Scratch& scratch = threadScratch;
    Parser(text, m_flags, m_maxErrors, m_errors, m_warnings, scratch).Run(result);
    scratch.Trim();
    if (val) *val = std::move(result);
    return GetErrorCount();
}
