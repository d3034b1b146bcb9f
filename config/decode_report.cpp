#include "config/decode_report.h"

#include "config/panel_model.h"
#include "json/flat.h"
#include "json/order.h"
#include "net/announcement.h"
#include "registry/gateway_row.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

namespace decode {
namespace {

// The report is described once, member by member (Describe below), from the record as a
// tree (TreeRecord) or as the flat reading of its text (FlatRecord), and made either into a
// tree of values (TreeOutput) or straight into text (TextOutput); the text writes each
// object's members in the order in which wxJSONWriter would write the tree.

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

template <std::size_t N>
Keys KeysOf(const std::array<const char*, N>& keys) {
    return Keys(std::vector<const char*>(keys.begin(), keys.end()));
}

// The report's members, in the order they are added.
enum Member { ACCEPTED, KEY, COLUMNS, GATEWAY, FIELDS, INTERFACES, INTERFACE_FIELDS, RECORD, FROM };
const Keys& ReportKeys(bool accepted, bool from) {
    static const Keys full({"accepted", "key", "columns", "gateway", "fields", "interfaces",
                            "interface_fields", "record"});
    static const Keys fullFrom({"accepted", "key", "columns", "gateway", "fields", "interfaces",
                                "interface_fields", "record", "from"});
    static const Keys rejected({"accepted"});
    static const Keys rejectedFrom({"accepted", "from"});
    if (accepted) return from ? fullFrom : full;
    return from ? rejectedFrom : rejected;
}
// Member k of ReportKeys(accepted, from) as a Member.
Member MemberAt(bool accepted, std::uint32_t k) {
    return accepted ? static_cast<Member>(k) : k == 0 ? ACCEPTED : FROM;
}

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
    // Puts the first n of the BLOCK bytes at p, all of them readable: a copy of fixed size.
    static constexpr std::size_t BLOCK = 32;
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

// The record as Describe reads it: the tolerant reader's tree.
struct TreeRecord {
    using Value = wxJSONValue;
    const wxJSONValue& root;

    const wxJSONValue& Whole() const { return root; }
    static const Value& Get(const Value& object, std::string_view key) { return object.Get(key); }
    static const Value& At(const Value& array, std::size_t i) { return array.At(i); }
    static int Size(const Value& v) { return v.Size(); }
    static bool IsNull(const Value& v) { return v.IsNull(); }
    static std::size_t MemberCount(const Value& object) { return object.MemberCount(); }
    static std::string_view KeyAt(const Value& object, std::size_t i) { return object.KeyAt(i); }
    static const Value& ValueAt(const Value& object, std::size_t i) { return object.ValueAt(i); }
};

// The same of the flat reading of the record's text.
struct FlatRecord {
    using Value = json::FlatValue;
    const json::FlatText& flat;

    const json::FlatText& Whole() const { return flat; }
    const Value& Get(const Value& object, std::string_view key) const { return flat.Get(object, key); }
    const Value& At(const Value& array, std::size_t i) const { return flat.At(array, i); }
    static int Size(const Value& v) { return json::FlatText::Size(v); }
    static bool IsNull(const Value& v) { return v.kind == json::FlatValue::NUL; }
    static std::size_t MemberCount(const Value& object) { return json::FlatText::MemberCount(object); }
    std::string_view KeyAt(const Value& object, std::size_t i) const { return flat.ValueAt(object, i).key; }
    const Value& ValueAt(const Value& object, std::size_t i) const { return flat.ValueAt(object, i); }
};

// The member of object under key, looked for first where guess says it lay in the last
// object of its kind: announcements of one kind of gateway repeat their members' order. An
// object's keys are unique (the reader keeps one member of a repeated key), so the key found
// there is the member Get finds.
template <typename Source>
const typename Source::Value& Find(const Source& record, const typename Source::Value& object,
                                   std::size_t members, std::string_view key, std::uint8_t& guess) {
    if (guess < members && json::SameText(record.KeyAt(object, guess), key)) return record.ValueAt(object, guess);
    for (std::size_t i = 0; i < members; ++i) {
        if (!json::SameText(record.KeyAt(object, i), key)) continue;
        if (i <= UINT8_MAX) guess = static_cast<std::uint8_t>(i);
        return record.ValueAt(object, i);
    }
    return record.Get(object, key);
}

constexpr std::size_t MOST_VALUES =
    std::max({GW_FIELD_COUNT, IF_FIELD_COUNT, registry::LIST_COLUMN_COUNT});
// Where each key was found in the last object of its kind (the tree's); for flat objects,
// where it lies in every object of that object's shape.
struct Guesses {
    static constexpr std::uint8_t ABSENT = UINT8_MAX;
    std::array<std::uint8_t, MOST_VALUES> at{};
    std::uint64_t shape = 0;  ///< the flat shape that `at` tells of; 0: none
};
static_assert(json::FlatText::MOST_MEMBERS < Guesses::ABSENT, "a member's place fits beside ABSENT");

// The members of source under keys, each looked up once for both forms below, and where the
// text form of each was last put (TextOutput: the arrays and the named texts show the same).
template <typename Value>
struct Values {
    template <typename Source>
    Values(const Keys& keys, const Source& record, const Value& source, Guesses& guesses) : n(keys.names.size()) {
        const std::size_t members = Source::MemberCount(source);
        if constexpr (std::is_same_v<Value, json::FlatValue>) {
            static const json::FlatValue none;
            if (source.shape == 0 || source.shape != guesses.shape) Place(keys, record, source, members, guesses);
            for (std::size_t k = 0; k < n; ++k)
                at[k] = guesses.at[k] == Guesses::ABSENT ? &none : &record.ValueAt(source, guesses.at[k]);
        } else {
            for (std::size_t k = 0; k < n; ++k) at[k] = &Find(record, source, members, keys.names[k], guesses.at[k]);
        }
    }
    // Finds where each key lies in the flat object source, for every object of its shape.
    template <typename Source>
    static void Place(const Keys& keys, const Source& record, const Value& source, std::size_t members,
                      Guesses& guesses) {
        for (std::size_t k = 0; k < keys.names.size(); ++k) {
            guesses.at[k] = Guesses::ABSENT;
            for (std::size_t i = 0; i < members && guesses.at[k] == Guesses::ABSENT; ++i)
                if (json::SameText(record.KeyAt(source, i), keys.names[k])) guesses.at[k] = static_cast<std::uint8_t>(i);
        }
        guesses.shape = source.shape;
    }
    std::size_t n;
    std::array<const Value*, MOST_VALUES> at{};
    struct Put {
        std::size_t at = 0, size = 0;  ///< in the output; size 0: not put yet
    };
    std::array<Put, MOST_VALUES> put{};
};

// The panel's texts by their announcement members; a member the source lacks (or holds as
// null) is null here, where the arrays show the text "null".
template <typename Output, typename Source, typename Value>
void Named(Output& out, const Source&, const Keys& keys, Values<Value>& values) {
    out.Object(keys, [&](std::uint32_t k) {
        if (Source::IsNull(*values.at[k])) out.Null();
        else out.TextAt(values, k);
    });
}

// The members' text forms, by place.
template <typename Output, typename Value>
void Texts(Output& out, Values<Value>& values) {
    out.Array(values.n, [&](std::size_t k) { out.TextAt(values, k); });
}

// The list's columns by their announcement members.
const Keys& ColumnKeys() {
    static const Keys keys = [] {
        std::vector<const char*> names;
        for (const registry::ListColumn& column : registry::listColumns) names.push_back(column.key);
        return Keys(names);
    }();
    return keys;
}

// The report of the record r (of record; rejected unless accepted), with "from" when from is
// given: the list row as registry::RowTextsOf reads it, the panel's texts as panel::Build
// shows them.
template <typename Output, typename Source>
void Describe(Output& out, const Source& record, const typename Source::Value& r, bool accepted,
              const std::string_view* from) {
    using Value = typename Source::Value;
    static const Keys gatewayFields = KeysOf(gwFieldKeys), interfaceFields = KeysOf(ifFieldKeys);
    thread_local std::uint8_t interfacesGuess = 0, keyGuess = 0;
    const std::size_t members = Source::MemberCount(r);
    const Value& interfaces = Find(record, r, members, "interfaces", interfacesGuess);
    // As panel::AnnouncedInterfaces counts them.
    const int size = accepted ? Source::Size(interfaces) : 0;
    const std::size_t count = size > 0 ? static_cast<std::size_t>(size) : 0;
    thread_local Guesses gatewayGuesses{}, columnGuesses{}, interfaceGuesses{};
    Values<Value> gateway(gatewayFields, record, r, gatewayGuesses);
    thread_local std::vector<Values<Value>> ifValues;
    ifValues.clear();
    for (std::size_t i = 0; i < count; ++i)
        ifValues.emplace_back(interfaceFields, record, record.At(interfaces, i), interfaceGuesses);
    out.Object(ReportKeys(accepted, from != nullptr), [&](std::uint32_t k) {
        switch (MemberAt(accepted, k)) {
            case ACCEPTED: return out.Bool(accepted);
            case KEY: return out.TextOf(Find(record, r, members, "gwkey", keyGuess));
            case COLUMNS: {
                Values<Value> columns(ColumnKeys(), record, r, columnGuesses);
                return Texts(out, columns);
            }
            case GATEWAY: return Texts(out, gateway);
            case FIELDS: return Named(out, record, gatewayFields, gateway);
            case INTERFACES: return out.Array(count, [&](std::size_t i) { Texts(out, ifValues[i]); });
            case INTERFACE_FIELDS:
                return out.Array(count, [&](std::size_t i) { Named(out, record, interfaceFields, ifValues[i]); });
            case RECORD: return out.Record(record.Whole());
            case FROM: return out.Text(*from);
        }
    });
}

// The tree's report of record (nullptr: rejected).
template <typename Output>
void Describe(Output& out, const wxJSONValue* record, const std::string_view* from) {
    static const wxJSONValue none;
    const wxJSONValue& r = record ? *record : none;
    Describe(out, TreeRecord{r}, r, record != nullptr, from);
}

}  // namespace

wxJSONValue Report(const wxJSONValue& record) {
    wxJSONValue report;
    TreeOutput out(report, nullptr);
    Describe(out, &record, nullptr);
    return report;
}

wxJSONValue Report(wxJSONValue&& record) {
    wxJSONValue report;
    TreeOutput out(report, &record);
    Describe(out, &record, nullptr);
    return report;
}

void AppendReportLine(const wxJSONValue* record, std::string_view from, std::string& out) {
    {
        TextOutput text(out);
        Describe(text, record, &from);
    }
    out += '\n';
}

bool AppendFlatReportLine(std::string_view text, std::string_view from, std::string& out) {
    thread_local json::FlatText flat;
    if (!flat.Read(text)) return false;
    {
        TextOutput written(out);
        Describe(written, FlatRecord{flat}, flat.Root(), true, &from);
    }
    out += '\n';
    return true;
}

void AppendListenLine(std::string_view text, std::string_view from, std::string& out) {
    if (AppendFlatReportLine(text, from, out)) return;
    wxJSONValue record;
    const bool accepted = announcement::Parse(text, &record);
    AppendReportLine(accepted ? &record : nullptr, from, out);
}

std::string Text(const wxJSONValue& record, std::string (*shown)(std::string_view)) {
    if (!shown) shown = [](std::string_view text) { return std::string(text); };
    const registry::RowTexts row = registry::RowTextsOf(record);
    const panel::PanelTexts texts = panel::PanelTextsOf(record);
    std::string out = "accepted\nkey: " + shown(row.key) + "\n\nlist row\n";
    for (int c = 0; c < registry::LIST_COLUMN_COUNT; ++c)
        out += std::string("  ") + registry::listColumns[c].heading + ": " + shown(row.columns[c]) +
               "\n";
    out += "\npanel\n";
    for (int c = 0; c < GW_FIELD_COUNT; ++c)
        out += std::string("  ") + gwFieldLabels[c] + ": " + shown(texts.gateway[c]) + "\n";
    for (std::size_t i = 0; i < texts.interfaces.size(); ++i) {
        out += "  interface " + std::to_string(i) + "\n";
        for (int k = 0; k < IF_FIELD_COUNT; ++k)
            out += std::string("    ") + ifFieldLabels[k] + ": " + shown(texts.interfaces[i][k]) +
                   "\n";
    }
    return out;
}

}  // namespace decode
