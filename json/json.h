// The project's JSON layer: a value type, a tolerant reader and a styled writer.
// Plain C++17, no GUI or toolkit dependency. Every string inside is UTF-8.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum wxJSONType {
    wxJSONTYPE_NULL,
    wxJSONTYPE_BOOL,
    wxJSONTYPE_INT,    ///< signed 64-bit integer
    wxJSONTYPE_UINT,   ///< unsigned 64-bit integer above the signed range
    wxJSONTYPE_DOUBLE,
    wxJSONTYPE_STRING,
    wxJSONTYPE_ARRAY,
    wxJSONTYPE_OBJECT
};

/// A JSON value, copied by value; destruction never recurses, however deep the value.
class wxJSONValue {
public:
    struct Member;

    wxJSONValue() noexcept;  ///< null
    wxJSONValue(bool b) noexcept;
    wxJSONValue(int i) noexcept;
    wxJSONValue(std::int64_t i) noexcept;
    wxJSONValue(std::uint64_t u) noexcept;  ///< stored as INT when it fits the signed range
    wxJSONValue(double d) noexcept;
    wxJSONValue(const char* utf8);
    wxJSONValue(std::string_view utf8);
    wxJSONValue(const std::string& utf8);
    wxJSONValue(std::string&& utf8);
    static wxJSONValue Array();
    static wxJSONValue Object();

    wxJSONValue(const wxJSONValue& other);
    wxJSONValue(wxJSONValue&& other) noexcept;
    wxJSONValue& operator=(const wxJSONValue& other);
    wxJSONValue& operator=(wxJSONValue&& other) noexcept;
    ~wxJSONValue();

    wxJSONType GetType() const noexcept { return static_cast<wxJSONType>(m_type); }
    bool IsNull() const noexcept { return GetType() == wxJSONTYPE_NULL; }
    bool IsBool() const noexcept { return GetType() == wxJSONTYPE_BOOL; }
    bool IsInt() const noexcept { return GetType() == wxJSONTYPE_INT; }
    bool IsUInt() const noexcept { return GetType() == wxJSONTYPE_UINT; }
    bool IsDouble() const noexcept { return GetType() == wxJSONTYPE_DOUBLE; }
    bool IsString() const noexcept { return GetType() == wxJSONTYPE_STRING; }
    bool IsArray() const noexcept { return GetType() == wxJSONTYPE_ARRAY; }
    bool IsObject() const noexcept { return GetType() == wxJSONTYPE_OBJECT; }

    /// Member by key. A value that is no object first becomes an empty object; an absent
    /// member is added as null. Assigning to an existing member keeps its place.
    wxJSONValue& operator[](std::string_view key);
    /// Element by index. A value that is no array first becomes an empty array; the array
    /// is extended with nulls up to the index.
    wxJSONValue& operator[](std::size_t index);
    wxJSONValue& operator[](int index) { return (*this)[static_cast<std::size_t>(index)]; }

    /// Member by key without changing anything: null when absent or when this is no object.
    const wxJSONValue& Get(std::string_view key) const noexcept;
    /// Element by index without changing anything: null when out of range or no array.
    const wxJSONValue& At(std::size_t index) const noexcept;

    /// Elements of an array or members of an object; -1 for any other value.
    int Size() const noexcept;

    /// The text form: a string itself, "true"/"false", "null", integers in decimal,
    /// other numbers by "%.10g" (in every locale), arrays "[n]", objects "{n}".
    std::string AsString() const;

    bool AsBool() const noexcept;             ///< false unless a boolean true
    std::int64_t AsInt64() const noexcept;    ///< 0 unless INT (or UINT, wrapped)
    std::uint64_t AsUInt64() const noexcept;  ///< 0 unless UINT (or INT, wrapped)
    double AsDouble() const noexcept;         ///< any number as a double, else 0
    /// The string of a STRING value, empty for any other value; valid while the value is unchanged.
    std::string_view AsStringRef() const noexcept;

    /// Members in insertion order (the written order is the map order, see wxJSONWriter).
    std::size_t MemberCount() const noexcept;
    std::string_view KeyAt(std::size_t i) const noexcept;
    const wxJSONValue& ValueAt(std::size_t i) const noexcept;

    /// Deep equality: same types and values; object members compared by key.
    bool operator==(const wxJSONValue& other) const noexcept;
    bool operator!=(const wxJSONValue& other) const noexcept { return !(*this == other); }

private:
    struct Node;
    void Release() noexcept;
    friend class wxJSONReader;
    friend class wxJSONWriter;
    friend struct wxJSONAccess;

    // Implementation detail: a tag and a payload; see json/value_impl.h. A string of up to
    // 14 bytes is held inside the value from byte 2 on, across m_chars, m_length and m_data.
    std::uint8_t m_type = wxJSONTYPE_NULL;
    std::uint8_t m_inline = 0;  // 1 + the length of a string held inside, else 0
    char m_chars[2] = {};
    std::uint32_t m_length = 0;  // of a string on the heap
    union {
        bool b;
        std::int64_t i;
        std::uint64_t u;
        double d;
        void* p;
    } m_data{};
};

// Kept inline: the reader and the tree walks create and drop values in bulk.
inline wxJSONValue::wxJSONValue() noexcept = default;
inline wxJSONValue::wxJSONValue(wxJSONValue&& other) noexcept
    : m_type(other.m_type), m_inline(other.m_inline), m_chars{other.m_chars[0], other.m_chars[1]},
      m_length(other.m_length), m_data(other.m_data) {
    other.m_type = wxJSONTYPE_NULL;
    other.m_inline = 0;
    other.m_data.u = 0;
}
inline wxJSONValue::~wxJSONValue() {
    if (m_type >= wxJSONTYPE_STRING && m_inline == 0) Release();
}

namespace json {

/// Frees values a little at a time: each Step frees one level of the trees given to it, whose
/// blocks the Step before asked of memory, and asks for the next level's. Values that lie
/// outside the cache (a registry's replaced records) are freed without waiting on memory.
class Freer {
public:
    Freer() = default;
    Freer(const Freer&) = delete;
    Freer& operator=(const Freer&) = delete;
    ~Freer();

    /// Takes the value (leaving it null) to be freed in the Steps to come.
    void Add(wxJSONValue* value) noexcept;
    /// Frees the level asked for by the last Step.
    void Step() noexcept;
    /// Whether anything is left to free.
    bool Empty() const noexcept { return m_now.empty() && m_next.empty(); }

private:
    struct Block {
        std::uint8_t type;
        void* p;
    };
    std::vector<Block> m_now;       // asked for by the last Step: freed by the next
    std::vector<Block> m_next;      // asked for since
    std::vector<Block> m_children;  // of one block, as it is freed
};

}  // namespace json

/// Reader flags. Each tolerance flag names one departure from JSON that the reader accepts
/// while the flag is set and counts as an error while it is not.
///
/// Accepted whatever the flags, each with a warning: text before the first '{' or '[' (a '/'
/// there must begin a comment), and a comma directly before a closing bracket, as in [1,2,]
/// (a strict reader takes that too). Text after the value's closing bracket is never read.
enum {
    wxJSONREADER_STRICT = 0,
    /// Comments from "/*" to "*/" and from "//" to the end of the line, wherever white space
    /// may stand; accepted without a warning.
    wxJSONREADER_ALLOW_COMMENTS = 1,
    /// Accepted and ignored: comments are never stored.
    wxJSONREADER_STORE_COMMENTS = 2,
    /// true, false and null in any mix of letter case; accepted without a warning.
    wxJSONREADER_CASE = 4,
    /// Brackets left open at the end of the text are closed there, a member that the end of
    /// the text cuts short is left out, and a '}' may close an array and a ']' an object;
    /// each with a warning.
    wxJSONREADER_MISSING = 8,
    /// String literals with nothing but white space or comments between them are joined
    /// into one string; accepted without a warning.
    wxJSONREADER_MULTISTRING = 16,
    /// Every tolerance: what an announcement may rely on.
    wxJSONREADER_TOLERANT =
        wxJSONREADER_ALLOW_COMMENTS | wxJSONREADER_CASE | wxJSONREADER_MISSING | wxJSONREADER_MULTISTRING
};

/// Parses JSON text into a wxJSONValue. Iterative: no input depth can overflow the stack.
class wxJSONReader {
public:
    explicit wxJSONReader(int flags = wxJSONREADER_TOLERANT, int maxErrors = 30);

    /// Parses the UTF-8 text into *val (which is reset first); returns the number of errors,
    /// at most maxErrors. One error or more means the text is to be rejected.
    int Parse(std::string_view text, wxJSONValue* val);

    /// The most warnings that one Parse keeps as text. A text of n open brackets gives n of
    /// them; their count is kept whole, their texts only up to here.
    static constexpr std::size_t WARNINGS_KEPT = 100;

    int GetErrorCount() const noexcept { return static_cast<int>(m_errors.size()); }
    /// Every warning of the last Parse, also those beyond WARNINGS_KEPT.
    int GetWarningCount() const noexcept {
        return m_warningCount < INT_MAX ? static_cast<int>(m_warningCount) : INT_MAX;
    }
    /// "line L, col C: message" for each error of the last Parse, and for its first
    /// WARNINGS_KEPT warnings.
    const std::vector<std::string>& GetErrors() const noexcept { return m_errors; }
    const std::vector<std::string>& GetWarnings() const noexcept { return m_warnings; }

private:
    int m_flags;
    int m_maxErrors;
    std::vector<std::string> m_errors;
    std::vector<std::string> m_warnings;
    std::size_t m_warningCount = 0;
};

/// Writer styles: STYLED is the indented multi-line form; NONE is compact on one line.
enum {
    wxJSONWRITER_NONE = 0,
    wxJSONWRITER_STYLED = 1
};

/// Writes a wxJSONValue as text. Members appear in the object map's order (see json/order.h).
class wxJSONWriter {
public:
    explicit wxJSONWriter(int style = wxJSONWRITER_STYLED, int indent = 0, int step = 3);

    /// Appends the text of val to out, as UTF-8.
    void Write(const wxJSONValue& val, std::string& out) const;
    std::string Write(const wxJSONValue& val) const;

private:
    int m_style;
    int m_indent;
    int m_step;
};

namespace json {

/// Appends utf8 as a JSON string literal, escaped as wxJSONWriter writes strings.
void AppendQuoted(std::string_view utf8, std::string& out);
/// How many bytes from the start of utf8 a string literal holds as they are, unescaped.
std::size_t PlainLength(std::string_view utf8) noexcept;

}  // namespace json
