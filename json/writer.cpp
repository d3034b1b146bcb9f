// wxJSONWriter: iterative, with a stack of the containers being written.
#include "json/value_impl.h"

#include <array>
#include <charconv>
#include <cmath>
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

void WriteString(std::string_view s, std::string& out) {
    static const char hex[] = "0123456789ABCDEF";
    out += '"';
    const char* p = s.data();
    const char* end = p + s.size();
    while (p < end) {
        const char* run = p;
        while (p < end && !needsEscape[static_cast<unsigned char>(*p)]) ++p;
        out.append(run, static_cast<std::size_t>(p - run));
        if (p == end) break;
        unsigned char c = static_cast<unsigned char>(*p++);
        const char* named = c == '"' ? "\\\"" : c == '\\' ? "\\\\" : c == '\b' ? "\\b" : c == '\f' ? "\\f"
                          : c == '\n' ? "\\n" : c == '\r' ? "\\r" : c == '\t' ? "\\t" : nullptr;
        if (named) {
            out += named;
        } else {
            const char escape[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
            out.append(escape, sizeof escape);
        }
    }
    out += '"';
}

void WriteScalar(const wxJSONValue& v, std::string& out) {
    char buf[32];
    switch (A::Type(v)) {
        case wxJSONTYPE_NULL: out += "null"; break;
        case wxJSONTYPE_BOOL: out += A::Bool(v) ? "true" : "false"; break;
        case wxJSONTYPE_INT:
            out.append(buf, static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, A::Int(v)).ptr - buf));
            break;
        case wxJSONTYPE_UINT:
            out.append(buf, static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, A::UInt(v)).ptr - buf));
            break;
        case wxJSONTYPE_DOUBLE: {
            double d = A::Double(v);
            // inf and nan are no JSON: inf reads back from an exponent out of range.
            if (std::isnan(d))
                out += "null";
            else if (std::isinf(d))
                out += d > 0 ? "1e999" : "-1e999";
            else
                out.append(buf, static_cast<std::size_t>(json::detail::FormatDouble(d, buf)));
            break;
        }
        default: WriteString(v.AsStringRef(), out); break;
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
        if (m_styled) m_out.append(static_cast<std::size_t>(m_indent) + level * static_cast<std::size_t>(m_step), ' ');
    }
    void Open(const wxJSONValue& v);
    void WriteItem(Frame& f);
    void CloseTop();

    bool m_styled;
    int m_indent;
    int m_step;
    std::string& m_out;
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
    if (m_styled) m_out += '\n';
}

void Writing::Open(const wxJSONValue& v) {
    bool isObject = v.IsObject();
    m_out += isObject ? '{' : '[';
    if (m_styled) m_out += '\n';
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
    if (c.IsObject()) {
        std::uint32_t i = m_orders[f.orderBase + f.next];
        WriteString(c.KeyAt(i), m_out);
        m_out += m_styled ? " : " : ":";
        item = &c.ValueAt(i);
    } else {
        item = &c.At(f.next);
    }
    ++f.next;
    if (item->IsArray() || item->IsObject()) return Open(*item);  // f is invalid from here on
    WriteScalar(*item, m_out);
    if (!last) m_out += ',';
    if (m_styled) m_out += '\n';
}

void Writing::CloseTop() {
    const Frame f = m_frames.back();
    m_frames.pop_back();
    m_orders.resize(f.orderBase);
    Indent(m_frames.size());
    m_out += f.container->IsObject() ? '}' : ']';
    if (m_frames.empty()) return;
    const Frame& parent = m_frames.back();
    if (parent.next < parent.count) m_out += ',';
    if (m_styled) m_out += '\n';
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
