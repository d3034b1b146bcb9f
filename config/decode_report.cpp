#include "config/decode_report.h"

#include "config/panel_model.h"
#include "config/report_output.h"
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

using detail::Keys;
using detail::TextOutput;
using detail::TreeOutput;

// The report is described once, member by member (Describe below), from the record as a
// tree (TreeRecord) or as the flat reading of its text (FlatRecord), and made either into a
// tree of values (TreeOutput) or straight into text (TextOutput); the text writes each
// object's members in the order in which wxJSONWriter would write the tree.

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
    out.Object(keys, [&](std::uint32_t k) { out.NamedAt(values, k); });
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
            case FROM: return out.From(*from);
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

// The line of a flat record as a program: one kind of gateway repeats its shape, and for a
// kept shape the line is runs of constant bytes (keys, brackets, the report's fixed parts)
// between its values' texts. A program is made by running Describe once over a record with
// an output that records instead of writing, and holds for every record whose root and
// interfaces' elements have the same shapes, and whose interfaces have the same kind and
// size; the values' kinds are chosen by at run time.
struct LineProgram {
    enum Code : std::uint8_t { TEXT, NAMED, RECORD, FROM, END };
    /// The constant run before it, then the value's text (TEXT: as TextOf puts it; NAMED:
    /// null where it is null), the record, "from", or nothing (END, the last).
    struct Op {
        std::uint32_t at, size;  // of the run, in constants
        Code code;
        std::uint8_t place;     // the value's place among its object's members
        std::uint16_t object;   // its object: 0 the root, i + 1 the ith interface
    };
    struct Element {
        json::FlatValue::Kind kind;
        std::uint64_t shape;
    };
    static constexpr std::uint8_t ABSENT = UINT8_MAX;

    std::uint64_t root = 0;  ///< the root's shape; 0: no program
    std::uint8_t interfacesPlace = ABSENT;
    json::FlatValue::Kind interfacesKind = json::FlatValue::NUL;
    int interfacesSize = -1;
    std::vector<Element> elements;  ///< the interfaces' elements, as At gives them
    std::string constants;          ///< the runs, then TextOutput::BLOCK bytes of room
    std::vector<Op> ops;

    /// Whether it holds for flat; the objects its values lie in, in objects, when it does.
    bool Holds(const json::FlatText& flat, std::vector<const json::FlatValue*>& objects) const {
        static const json::FlatValue none;
        const json::FlatValue& r = flat.Root();
        if (r.shape != root) return false;
        const json::FlatValue& interfaces = interfacesPlace == ABSENT ? none : flat.ValueAt(r, interfacesPlace);
        if (interfaces.kind != interfacesKind || json::FlatText::Size(interfaces) != interfacesSize) return false;
        objects.resize(elements.size() + 1);
        objects[0] = &r;
        for (std::size_t i = 0; i < elements.size(); ++i) {
            const json::FlatValue& element = flat.At(interfaces, i);
            if (element.kind != elements[i].kind || element.shape != elements[i].shape) return false;
            objects[i + 1] = &element;
        }
        return true;
    }

    void Run(TextOutput& out, const json::FlatText& flat, const json::FlatValue* const* objects,
             std::string_view from) const {
        for (const Op& op : ops) {
            out.Constant(constants.data() + op.at, op.size);
            switch (op.code) {
                case TEXT: out.TextOf(flat.ValueAt(*objects[op.object], op.place)); break;
                case NAMED: {
                    const json::FlatValue& v = flat.ValueAt(*objects[op.object], op.place);
                    if (v.kind == json::FlatValue::NUL) out.Null();
                    else out.TextOf(v);
                    break;
                }
                case RECORD: out.Record(flat); break;
                case FROM: out.From(from); break;
                case END: break;
            }
        }
    }
};

// Records what Describe puts, as a program: the fixed text as constant runs, each value of
// the record as an op that finds it by its object and place.
class ProgramOutput {
public:
    ProgramOutput(LineProgram& program, const json::FlatText& flat,
                  const std::vector<const json::FlatValue*>& objects)
        : m_program(program), m_flat(flat), m_objects(objects) {
        m_program.constants.clear();
        m_program.ops.clear();
    }
    /// Ends the program with the run after the last value.
    void Finish() {
        Op(LineProgram::END, 0, 0);
        m_program.constants.append(TextOutput::BLOCK, '\0');
    }

    void Bool(bool b) { m_run += b ? "true" : "false"; }
    void Null() { m_run += "null"; }
    void From(std::string_view) { Op(LineProgram::FROM, 0, 0); }
    // A value that none of the objects holds is an absent one: null.
    void TextOf(const json::FlatValue& value) {
        if (!Value(LineProgram::TEXT, value)) m_run += "\"null\"";
    }
    template <typename Values>
    void TextAt(Values& values, std::size_t k) { TextOf(*values.at[k]); }
    template <typename Values>
    void NamedAt(Values& values, std::size_t k) {
        if (!Value(LineProgram::NAMED, *values.at[k])) Null();
    }
    void Record(const json::FlatText&) { Op(LineProgram::RECORD, 0, 0); }
    template <typename Item>
    void Array(std::size_t n, Item item) {
        m_run += '[';
        for (std::size_t i = 0; i < n; ++i) {
            if (i) m_run += ',';
            item(i);
        }
        m_run += ']';
    }
    template <typename Item>
    void Object(const Keys& keys, Item item) {
        m_run += '{';
        for (std::size_t j = 0; j < keys.written.size(); ++j) {
            const Keys::Lead& lead = keys.leads[j];
            if (lead.size <= Keys::Lead::ROOM) m_run.append(lead.text, lead.size);
            else m_run += lead.longer;
            item(keys.written[j]);
        }
        m_run += '}';
    }

private:
    bool Value(LineProgram::Code code, const json::FlatValue& value) {
        for (std::size_t o = 0; o < m_objects.size(); ++o)
            for (std::size_t i = 0; i < json::FlatText::MemberCount(*m_objects[o]); ++i)
                if (&m_flat.ValueAt(*m_objects[o], i) == &value) {
                    Op(code, static_cast<std::uint8_t>(i), static_cast<std::uint16_t>(o));
                    return true;
                }
        return false;
    }
    void Op(LineProgram::Code code, std::uint8_t place, std::uint16_t object) {
        const auto at = static_cast<std::uint32_t>(m_program.constants.size());
        m_program.constants += m_run;
        m_program.ops.push_back({at, static_cast<std::uint32_t>(m_run.size()), code, place, object});
        m_run.clear();
    }

    LineProgram& m_program;
    const json::FlatText& m_flat;
    const std::vector<const json::FlatValue*>& m_objects;
    std::string m_run;  // the constant bytes since the last op
};

// Makes into program the program of flat's line, and gives in objects where its values lie.
void MakeProgram(LineProgram& program, const json::FlatText& flat, std::vector<const json::FlatValue*>& objects) {
    const json::FlatValue& r = flat.Root();
    program.root = r.shape;
    program.interfacesPlace = LineProgram::ABSENT;
    for (std::size_t i = 0; i < json::FlatText::MemberCount(r); ++i)
        if (json::SameText(flat.ValueAt(r, i).key, "interfaces")) program.interfacesPlace = static_cast<std::uint8_t>(i);
    static const json::FlatValue none;
    const json::FlatValue& interfaces =
        program.interfacesPlace == LineProgram::ABSENT ? none : flat.ValueAt(r, program.interfacesPlace);
    program.interfacesKind = interfaces.kind;
    program.interfacesSize = json::FlatText::Size(interfaces);
    program.elements.clear();
    for (int i = 0; i < program.interfacesSize; ++i) {
        const json::FlatValue& element = flat.At(interfaces, static_cast<std::size_t>(i));
        program.elements.push_back({element.kind, element.shape});
    }
    program.Holds(flat, objects);
    ProgramOutput recorder(program, flat, objects);
    const std::string_view from;
    Describe(recorder, FlatRecord{flat}, r, true, &from);
    recorder.Finish();
}

// The program of flat's line, made once for each of the last few kinds of line.
const LineProgram& ProgramFor(const json::FlatText& flat, std::vector<const json::FlatValue*>& objects) {
    constexpr std::size_t PROGRAMS = 8;
    thread_local LineProgram programs[PROGRAMS];
    thread_local std::size_t last = 0, next = 0;
    if (programs[last].Holds(flat, objects)) return programs[last];
    for (std::size_t s = 0; s < PROGRAMS; ++s)
        if (programs[s].Holds(flat, objects)) return programs[last = s];
    last = next++ % PROGRAMS;
    MakeProgram(programs[last], flat, objects);
    return programs[last];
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
        thread_local std::vector<const json::FlatValue*> objects;
        const LineProgram& program = ProgramFor(flat, objects);
        TextOutput written(out);
        program.Run(written, flat, objects.data(), from);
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
