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
#include "json/parser.h"

#include <cstring>
#include <functional>

using A = wxJSONAccess;

namespace json::detail {

namespace {

bool StartsValue(char c) { return c == '"' || c == '{' || c == '[' || c == '\'' || IsToken(c); }

/// A hash for spotting repeated keys: of all the bytes of a key up to 16 bytes long, of the
/// first and last 8 of a longer one. Whole-word loads that overlap, never past the key.
std::uint64_t KeyTag(std::string_view key) {
    const char* p = key.data();
    std::uint64_t n = key.size(), a = 0, b = 0;
    if (n >= 8) {
        std::memcpy(&a, p, 8);
        std::memcpy(&b, p + n - 8, 8);
    } else if (n >= 4) {
        std::uint32_t x, y;
        std::memcpy(&x, p, 4);
        std::memcpy(&y, p + n - 4, 4);
        a = x;
        b = y;
    } else if (n > 0) {
        auto at = [p](std::uint64_t i) { return static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])); };
        a = at(0) | at(n / 2) << 8 | at(n - 1) << 16;
    }
    std::uint64_t h = (a ^ 0x9E3779B97F4A7C15ull) * 0xBF58476D1CE4E5B9ull ^ (b + n) * 0x94D049BB133111EBull;
    return h ^ (h >> 31);
}

void Free(const wxJSONAccess::Raw& raw) {
    wxJSONValue doomed;
    A::Put(doomed, raw);
}

}  // namespace

void Scratch::Clear() {
    frames.clear();
    values.clear();
    keys.clear();
    // A deque's clear costs even when empty, and nearly every key lies in the text itself.
    if (!ownedKeys.empty()) ownedKeys.clear();
}

void Scratch::Trim() {
    if (tags.capacity() > 4096) std::vector<std::uint64_t>().swap(tags);
    if (values.capacity() > 4096) std::vector<wxJSONAccess::Raw>().swap(values);
    if (keys.capacity() > 4096) std::vector<std::string_view>().swap(keys);
    if (frames.capacity() > 4096) std::vector<Frame>().swap(frames);
    if (keep.capacity() > 4096) std::vector<std::uint32_t>().swap(keep);
    if (table.capacity() > 8192) std::vector<std::int32_t>().swap(table);
    if (text.capacity() > 65536) std::string().swap(text);
    if (!ownedKeys.empty()) ownedKeys.clear();
}

Parser::Parser(std::string_view text, int flags, int maxErrors, std::vector<std::string>& errors,
               std::vector<std::string>& warnings, std::size_t& warningCount, Scratch& scratch)
    : m_begin(text.data()), m_p(text.data()), m_end(text.data() + text.size()), m_flags(flags),
      m_maxErrors(static_cast<std::size_t>(maxErrors < 1 ? 1 : maxErrors)), m_errors(errors),
      m_warnings(warnings), m_warningCount(warningCount), m_s(scratch), m_lineStart(text.data()),
      m_scanned(text.data()) {}

void Parser::Run(wxJSONValue& root) {
    m_s.Clear();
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
    }
    Close();
}

void Parser::OnKey() {
    char c = *m_p;
    Frame& f = Top();
    if (c == '"') {
        ParseKey();
    } else if (c == '}' || c == ']') {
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
    // Whatever the flags (see json.h).
    if (f.state == AFTER_COMMA) Warning(m_p, "comma before a closing bracket");
    if (f.isObject != (*m_p == '}')) {
        Tolerate(wxJSONREADER_MISSING, m_p, f.isObject ? "']' closes an object" : "'}' closes an array");
    }
    ++m_p;
    m_s.frames.pop_back();
    Store(f.isObject ? BuildObject(f) : BuildArray(f));
}

void Parser::CloseAllAtEnd() {
    Frame& f = Top();
    if (f.isObject && (f.state == AFTER_KEY || f.state == AFTER_COLON)) EndInsideMember(m_end);
    while (!m_done) {
        Frame top = Top();
        Tolerate(wxJSONREADER_MISSING, m_end, top.isObject ? "missing '}' at the end" : "missing ']' at the end");
        m_s.frames.pop_back();
        Store(top.isObject ? BuildObject(top) : BuildArray(top));
    }
}

void Parser::EndInsideMember(const char* at) {
    Tolerate(wxJSONREADER_MISSING, at, "the text ends inside a member, which is left out");
    FailValue();
    m_p = m_end;
}

wxJSONAccess::Raw Parser::BuildArray(const Frame& f) {
    Raw result{wxJSONTYPE_ARRAY};
    result.data.p = nullptr;
    auto n = static_cast<std::uint32_t>(m_s.values.size() - f.valueBase);
    if (n == 0) return result;
    ArrayBlock* block = ArrayBlock::Create(n);
    const Raw* from = m_s.values.data() + f.valueBase;
    for (std::uint32_t i = 0; i < n; ++i) A::Put(*new (&block->Items()[i]) wxJSONValue(), from[i]);
    block->size = n;
    result.data.p = block;
    m_s.values.resize(f.valueBase);
    return result;
}

wxJSONAccess::Raw Parser::BuildObject(const Frame& f) {
    Raw result{wxJSONTYPE_OBJECT};
    result.data.p = nullptr;
    auto n = static_cast<std::uint32_t>(m_s.values.size() - f.valueBase);
    Deduplicate(f, n);
    auto kept = static_cast<std::uint32_t>(m_s.keep.size());
    if (kept > 0) {
        ObjectBlock* block = ObjectBlock::Create(kept);
        for (std::uint32_t k = 0; k < kept; ++k) {
            std::uint32_t i = m_s.keep[k];
            auto* m = new (&block->Items()[k]) wxJSONValue::Member();
            A::SetString(m->key, m_s.keys[f.keyBase + i]);
            A::Put(m->value, m_s.values[f.valueBase + i]);
        }
        block->size = kept;
        result.data.p = block;
    }
    m_s.values.resize(f.valueBase);
    m_s.keys.resize(f.keyBase);
    return result;
}

/// Fills keep with the members to store, in order. A member with an empty key (one left out
/// after an error) is dropped; a repeated key's later value moves into the first one's place.
void Parser::Deduplicate(const Frame& f, std::uint32_t n) {
    const std::string_view* keys = m_s.keys.data() + f.keyBase;
    Raw* values = m_s.values.data() + f.valueBase;
    // Room for every member up front: the loop below writes without a check at each one.
    m_s.keep.resize(n);
    m_s.tags.resize(n);
    std::uint32_t* keep = m_s.keep.data();
    std::uint64_t* tags = m_s.tags.data();
    std::uint32_t kept = 0;
    // Small objects: a 256-bit filter spares the search for most keys. Large ones: a table.
    std::uint64_t filter[4] = {};
    std::size_t mask = 0;
    if (n > 64) {
        std::size_t size = 16;
        while (size < 2 * n) size *= 2;
        m_s.table.assign(size, -1);
        mask = size - 1;
    }
    for (std::uint32_t i = 0; i < n; ++i) {
        if (keys[i].empty()) {
            Free(values[i]);
            continue;
        }
        std::uint64_t tag = KeyTag(keys[i]);
        auto same = [&](std::int32_t k) { return tags[k] == tag && keys[keep[k]] == keys[i]; };
        std::int32_t* slot = nullptr;
        std::int32_t found = -1;
        std::uint64_t bit = 1ull << (tag >> 58), &word = filter[(tag >> 56) & 3];
        if (mask) {
            std::size_t h = tag & mask;
            while (m_s.table[h] >= 0 && !same(m_s.table[h])) h = (h + 1) & mask;
            slot = &m_s.table[h];
            found = *slot;
        } else if (word & bit) {
            for (std::uint32_t k = 0; k < kept && found < 0; ++k)
                if (same(static_cast<std::int32_t>(k))) found = static_cast<std::int32_t>(k);
        }
        word |= bit;
        if (found >= 0) {
            Free(values[keep[found]]);
            values[keep[found]] = values[i];
            continue;
        }
        if (slot) *slot = static_cast<std::int32_t>(kept);
        keep[kept] = i;
        tags[kept] = tag;
        ++kept;
    }
    m_s.keep.resize(kept);
}

void Parser::Store(std::uint64_t head, std::uint64_t data) {
    if (m_s.frames.empty()) {
        Raw root{head, {}};
        root.data.u = data;
        A::Put(m_root, root);
        m_done = true;
        return;
    }
    // Word by word: a value spilled as two words and read back as one 16-byte load waits
    // for both stores to retire (a store-forwarding stall at every value).
    Raw& slot = m_s.values.emplace_back();
    slot.head = head;
    slot.data.u = data;
    Top().state = Follows(',') ? AFTER_COMMA : AFTER_VALUE;
}

/// The current member or element is left out (its key, if any, is discarded).
void Parser::FailValue() {
    Frame& f = Top();
    if (f.isObject && m_s.keys.size() - f.keyBase > m_s.values.size() - f.valueBase) m_s.keys.pop_back();
    f.state = AFTER_VALUE;
}

namespace {
thread_local Scratch threadScratch;
}

}  // namespace json::detail

wxJSONReader::wxJSONReader(int flags, int maxErrors) : m_flags(flags), m_maxErrors(maxErrors) {}

int wxJSONReader::Parse(std::string_view text, wxJSONValue* val) {
    m_errors.clear();
    m_warnings.clear();
    m_warningCount = 0;
    wxJSONValue result;
    json::detail::Scratch& scratch = json::detail::threadScratch;
    json::detail::Parser(text, m_flags, m_maxErrors, m_errors, m_warnings, m_warningCount, scratch).Run(result);
    scratch.Trim();
    if (val) *val = std::move(result);
    return GetErrorCount();
}
