// The outputs that the report's one description (config/decode_report.cpp) is made into: a
// tree of values, or text as wxJSONWriter(wxJSONWRITER_NONE) writes the tree.
#pragma once

#include "json/flat.h"
#include "json/json.h"
#include "json/order.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace decode::detail {


/// The keys of an object in the order they are added, the order they are written in, and
/// the text that begins each member in the written order: the comma before it, but for the
/// first, and its key.
struct Keys {
    /// A member's beginning, with room past it so that it can be copied as a whole block.
    struct Lead {
        static constexpr std::size_t ROOM = 32;
        char text[ROOM] = {};
        std::size_t size = 0;
        std::string longer;  ///< the text instead, when it does not fit
    };

    explicit Keys(const std::vector<const char*>& added) : names(added.begin(), added.end()) {
        for (std::size_t k : json::KeyOrder(names)) written.push_back(static_cast<std::uint32_t>(k));
        for (std::size_t j = 0; j < written.size(); ++j) {
            std::string text = j ? "," : "";
            json::AppendQuoted(names[written[j]], text);
            text += ':';
            Lead& lead = leads.emplace_back();
            lead.size = text.size();
            if (text.size() <= Lead::ROOM) std::memcpy(lead.text, text.data(), text.size());
            else lead.longer = std::move(text);
        }
    }
    std::vector<std::string_view> names;
    std::vector<std::uint32_t> written;
    std::vector<Lead> leads;
};

inline bool IsNullValue(const wxJSONValue& v) { return v.IsNull(); }
inline bool IsNullValue(const json::FlatValue& v) { return v.kind == json::FlatValue::NUL; }

class TreeOutput {
public:
    /// Makes the report in root; moves the record out of *movable when given.
    TreeOutput(wxJSONValue& root, wxJSONValue* movable) : m_at(&root), m_movable(movable) {}

    void Bool(bool b) { *m_at = b; }
    void Null() { *m_at = wxJSONValue(); }
    void Text(std::string_view text) { *m_at = text; }
    void TextOf(const wxJSONValue& value) { *m_at = value.AsString(); }
    template <typename Values>
    void TextAt(Values& values, std::size_t k) { TextOf(*values.at[k]); }
    template <typename Values>
    void NamedAt(Values& values, std::size_t k) {
        if (IsNullValue(*values.at[k])) Null();
        else TextAt(values, k);
    }
    void From(std::string_view from) { Text(from); }
    void Record(const wxJSONValue& record) {
        if (m_movable) *m_at = std::move(*m_movable);
        else *m_at = record;
    }
    template <typename Item>
    void Array(std::size_t n, Item item) {
        wxJSONValue* self = m_at;
        *self = wxJSONValue::Array();
        for (std::size_t i = 0; i < n; ++i) {
            m_at = &(*self)[i];
            item(i);
        }
        m_at = self;
    }
    template <typename Item>
    void Object(const Keys& keys, Item item) {
        wxJSONValue* self = m_at;
        *self = wxJSONValue::Object();
        for (std::uint32_t k = 0; k < keys.names.size(); ++k) {
            m_at = &(*self)[keys.names[k]];
            item(k);
        }
        m_at = self;
    }

private:
    wxJSONValue* m_at;
    wxJSONValue* m_movable;
};

// Collects the text in a buffer of its own and hands it on in large pieces: the many short
// pieces then cost a copy each, without a string's growth checks.
class TextOutput {
public:
    explicit TextOutput(std::string& out) : m_out(out) {}
    ~TextOutput() { Flush(); }

    void Bool(bool b) { Put(b ? std::string_view("true") : std::string_view("false")); }
    void Null() { Put("null"); }
    void Text(std::string_view text) {
        if (json::PlainLength(text) != text.size() || text.size() + 2 > SIZE) {
            Flush();
            return json::AppendQuoted(text, m_out);
        }
        Room(text.size() + 2);
        m_buf[m_used] = '"';
        std::memcpy(m_buf + m_used + 1, text.data(), text.size());
        m_buf[m_used + 1 + text.size()] = '"';
        m_used += text.size() + 2;
    }
    /// value.AsString() as a literal; the text forms of null, booleans and integers need no
    /// escaping and are put without a string made of them.
    void TextOf(const wxJSONValue& value) {
        switch (value.GetType()) {
            case wxJSONTYPE_STRING: return Text(value.AsStringRef());
            case wxJSONTYPE_NULL: return Put("\"null\"");
            case wxJSONTYPE_BOOL: return Put(value.AsBool() ? std::string_view("\"true\"") : std::string_view("\"false\""));
            case wxJSONTYPE_INT: return Quoted(value.AsInt64());
            case wxJSONTYPE_UINT: return Quoted(value.AsUInt64());
            default: return Text(value.AsString());
        }
    }
    /// The text form of a flat value, as AsString gives it of the value read into a tree.
    void TextOf(const json::FlatValue& value) {
        switch (value.kind) {
            case json::FlatValue::STRING: return Put(value.text);  // nothing in it is escaped
            case json::FlatValue::NUL: return Put("\"null\"");
            case json::FlatValue::TRUE: return Put("\"true\"");
            case json::FlatValue::FALSE: return Put("\"false\"");
            case json::FlatValue::INT: return Enclosed('"', value.text, '"');
            case json::FlatValue::ARRAY: return Counted('[', value.count, ']');
            case json::FlatValue::OBJECT: return Counted('{', value.count, '}');
        }
    }
    /// The text form of values.at[k], copied from where it was put before; a flat value's
    /// from the text itself, as cheap to copy from there.
    template <typename Values>
    void TextAt(Values& values, std::size_t k) {
        if constexpr (std::is_same_v<decltype(values.at[k]), const json::FlatValue*&>) return TextOf(*values.at[k]);
        auto& put = values.put[k];
        if (put.size && put.size <= SIZE) {
            Room(put.size);
            // Earlier text of this line lies in the buffer or, once handed on, in m_out.
            const std::size_t handed = m_out.size();
            const char* from = put.at >= handed ? m_buf + (put.at - handed) : m_out.data() + put.at;
            // Within the buffer, short texts are copied as a block (the room past them is
            // ours; the block may reach into the place it is copied to, hence memmove).
            if (put.at >= handed && put.size <= BLOCK && from + BLOCK <= m_buf + SIZE &&
                BLOCK <= SIZE - m_used)
                std::memmove(m_buf + m_used, from, BLOCK);
            else
                std::memcpy(m_buf + m_used, from, put.size);
            m_used += put.size;
            return;
        }
        const std::size_t start = Position();
        TextOf(*values.at[k]);
        put = {start, Position() - start};
    }
    /// values.at[k]'s text form, or null where it is absent or null.
    template <typename Values>
    void NamedAt(Values& values, std::size_t k) {
        if (IsNullValue(*values.at[k])) Null();
        else TextAt(values, k);
    }
    void From(std::string_view from) { Text(from); }
    /// The n bytes at p, of which BLOCK from p on are readable.
    void Constant(const char* p, std::size_t n) {
        if (n <= BLOCK) PutBlock(p, n);
        else Put(std::string_view(p, n));
    }
    void Record(const wxJSONValue& record) {
        Flush();
        wxJSONWriter(wxJSONWRITER_NONE).Write(record, m_out);
    }
    void Record(const json::FlatText& record) {
        Flush();
        record.Write(m_out);
    }
    template <typename Item>
    void Array(std::size_t n, Item item) {
        Put('[');
        for (std::size_t i = 0; i < n; ++i) {
            if (i) Put(',');
            item(i);
        }
        Put(']');
    }
    template <typename Item>
    void Object(const Keys& keys, Item item) {
        Put('{');
        for (std::size_t j = 0; j < keys.written.size(); ++j) {
            const Keys::Lead& lead = keys.leads[j];
            if (lead.size <= Keys::Lead::ROOM) PutBlock(lead.text, lead.size);
            else Put(lead.longer);
            item(keys.written[j]);
        }
        Put('}');
    }

private:
    static constexpr std::size_t SIZE = 4096;

    void Room(std::size_t n) {
        if (n > SIZE - m_used) Flush();
    }
    // An integer's decimal text, as std::to_string writes it, in quotes.
    template <typename Integer>
    void Quoted(Integer n) {
        constexpr std::size_t MOST = 24;  // 20 digits, a sign and the quotes
        Room(MOST);
        char* at = m_buf + m_used;
        *at = '"';
        char* end = std::to_chars(at + 1, at + MOST - 1, n).ptr;
        *end = '"';
        m_used += static_cast<std::size_t>(end + 1 - at);
    }
    // text between two characters, in quotes: text is short (an integer's digits).
    void Enclosed(char first, std::string_view text, char last) {
        Room(text.size() + 2);
        m_buf[m_used] = first;
        std::memcpy(m_buf + m_used + 1, text.data(), text.size());
        m_buf[m_used + 1 + text.size()] = last;
        m_used += text.size() + 2;
    }
    // "[n]" or "{n}" as AsString gives a container's text, in quotes.
    void Counted(char open, std::uint32_t n, char close) {
        char digits[16];
        const char* end = std::to_chars(digits, digits + sizeof digits, n).ptr;
        Put('"');
        Enclosed(open, std::string_view(digits, static_cast<std::size_t>(end - digits)), close);
        Put('"');
    }
    void Put(char c) {
        Room(1);
        m_buf[m_used++] = c;
    }
public:
    static constexpr std::size_t BLOCK = 32;

private:
    // Puts the first n of the BLOCK bytes at p, all of them readable: a copy of fixed size.
    void PutBlock(const char* p, std::size_t n) {
        Room(BLOCK);
        std::memcpy(m_buf + m_used, p, BLOCK);
        m_used += n;
    }
    void Put(std::string_view s) {
        if (s.size() > SIZE) {
            Flush();
            return (void)m_out.append(s);
        }
        Room(s.size());
        std::memcpy(m_buf + m_used, s.data(), s.size());
        m_used += s.size();
    }
    void Flush() {
        m_out.append(m_buf, m_used);
        m_used = 0;
    }
    // Where the next byte goes in m_out, counting what the buffer holds.
    std::size_t Position() const { return m_out.size() + m_used; }

    std::string& m_out;
    std::size_t m_used = 0;
    char m_buf[SIZE];
};

}  // namespace decode::detail
