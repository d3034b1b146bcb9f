// wxJSONWriter: iterative, with a stack of the containers being written.
#include "json/value_impl.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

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

void WriteEscaped(std::string_view s, Output& out) {
    static const char hex[] = "0123456789ABCDEF";
    const char* p = s.data();
    const char* end = p + s.size();
    while (p < end) {
        const char* run = p;
        while (p < end && !needsEscape[static_cast<unsigned char>(*p)]) ++p;
        out.Put(run, static_cast<std::size_t>(p - run));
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

/// Writes the STRING v as a literal. A string inside the value, with nothing to escape, is
/// copied with the 16 bytes of the value: the quote before it is the byte before it there.
void WriteString(const wxJSONValue& v, Output& out) {
    std::string_view s = A::String(v);
    if (s.size() <= A::INLINE_MAX) {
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
    }
    out.Put('"');
    WriteEscaped(s, out);
    out.Put('"');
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

void WriteScalar(const wxJSONValue& v, Output& out) {
    char buf[32];
    switch (A::Type(v)) {
        case wxJSONTYPE_NULL: out.Put("null", 4); break;
        case wxJSONTYPE_BOOL: out.Put(A::Bool(v) ? std::string_view("true") : std::string_view("false")); break;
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
        default: WriteString(v, out); break;
    }
}

struct Frame {
    const wxJSONValue* container;
    std::size_t orderBase;  // into Writing::orders, objects only
    std::uint32_t count;
    std::uint32_t next;
};

class Writing {
public:
    Writing(bool styled, int indent, int step, std::string& out)
        : m_styled(styled), m_indent(indent), m_step(step), m_out(out) {}

    void Run(const wxJSONValue& root);

private:
    void Indent(std::size_t level) {
        if (m_styled) m_out.Spaces(static_cast<std::size_t>(m_indent) + level * static_cast<std::size_t>(m_step));
    }
    void Open(const wxJSONValue& v);
    void WriteItem(Frame& f);
    void CloseTop();

    bool m_styled;
    int m_indent;
    int m_step;
    Output m_out;
    std::vector<Frame> m_frames;
    std::vector<std::uint32_t> m_orders;
    std::vector<std::uint32_t> m_order;
    std::vector<std::uint32_t> m_scratch;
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
    Frame f{&v, m_orders.size(), static_cast<std::uint32_t>(v.Size()), 0};
    if (isObject) {
        json::detail::MemberOrder(v, m_order, m_scratch);
        m_orders.insert(m_orders.end(), m_order.begin(), m_order.end());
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

}  // namespace

wxJSONWriter::wxJSONWriter(int style, int indent, int step) : m_style(style), m_indent(indent), m_step(step) {}

void wxJSONWriter::Write(const wxJSONValue& val, std::string& out) const {
    Writing((m_style & wxJSONWRITER_STYLED) != 0, m_indent < 0 ? 0 : m_indent, m_step < 0 ? 0 : m_step, out).Run(val);
}

std::string wxJSONWriter::Write(const wxJSONValue& val) const {
    std::string out;
    Write(val, out);
    return out;
}
