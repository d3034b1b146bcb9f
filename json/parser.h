// The reader's parser, private to json/: the structure is in reader.cpp, the tokens
// (white space, comments, strings, numbers, words) in reader_tokens.cpp.
#pragma once

#include "json/value_impl.h"

#include <array>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace json::detail {

enum State : std::uint8_t { AFTER_OPEN, AFTER_COMMA, AFTER_KEY, AFTER_COLON, AFTER_VALUE };

/// An open container: where its items start on the scratch stacks, and what comes next.
struct Frame {
    std::uint32_t valueBase;
    std::uint32_t keyBase;
    bool isObject;
    State state;
};

/// Scratch stacks, kept per thread so that parsing many small texts allocates little.
struct Scratch {
    std::vector<Frame> frames;
    std::vector<wxJSONAccess::Raw> values;
    std::vector<std::string_view> keys;   ///< an empty key marks a member left out
    std::deque<std::string> ownedKeys;    ///< keys that are not verbatim in the text
    std::vector<std::uint32_t> keep;
    std::vector<std::uint64_t> tags;      ///< KeyTag of each kept key
    std::vector<std::int32_t> table;
    std::string text;

    void Clear();
    void Trim();
};

inline bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
/// Bytes of a bare token (a number or a word), skipped together after an error.
inline bool IsToken(char c) {
    char lower = static_cast<char>(c | 0x20);
    return IsDigit(c) || (lower >= 'a' && lower <= 'z') || c == '.' || c == '+' || c == '-' || c == '_';
}

class Parser {
public:
    Parser(std::string_view text, int flags, int maxErrors, std::vector<std::string>& errors,
           std::vector<std::string>& warnings, std::size_t& warningCount, Scratch& scratch);

    void Run(wxJSONValue& root);

private:
    using Raw = wxJSONAccess::Raw;

    bool Has(int flag) const { return (m_flags & flag) != 0; }
    /// The one place where a tolerance flag decides (see json.h): the departure at `at` is an
    /// error without the flag; with it, a warning for MISSING and nothing for the others.
    void Tolerate(int flag, const char* at, const char* message);
    bool Stopped() const { return m_errors.size() >= m_maxErrors; }
    std::string Where(const char* at);
    void Error(const char* at, const char* message);
    void Warning(const char* at, const char* message);

    // reader_tokens.cpp
    bool SkipPrefix();
    void SkipSpace() {
        if (m_p < m_end && !IsSpace(*m_p) && *m_p != '/') return;
        SkipSpaceAndComments();
    }
    void SkipSpaceAndComments();
    /// Takes the separator c when it comes next after plain white space, as the next step
    /// would, sparing the trip through Step.
    bool Follows(char c) {
        while (m_p < m_end && IsSpace(*m_p)) ++m_p;
        if (m_p == m_end || *m_p != c || Stopped()) return false;
        ++m_p;
        return true;
    }
    void SkipComment();
    void CheckUtf8(const char* from, const char* to);
    void SkipChar();
    void SkipToken();
    void SkipQuoted();
    bool ReadPiece(std::string& out);
    const char* ReadEscape(const char* p, std::string& out);
    bool PieceFollows();
    bool ReadPieces(std::string& out);
    bool ReadString(std::string_view& result);
    /// The closing quote of the string at m_p when it is plain, else nullptr.
    const char* PlainStringEnd() const;
    void ParseStringValue();
    void ParseKey();
    void ParseNumber();
    void BadNumber(const char* start);
    void ParseWord();

    // reader.cpp
    void Step();
    void OnValue();
    void OnKey();
    void OnColon();
    void OnSeparator();
    void OnCloseForValue();
    void Open(bool isObject);
    void Close();
    void CloseAllAtEnd();
    Raw BuildArray(const Frame& f);
    Raw BuildObject(const Frame& f);
    void Deduplicate(const Frame& f, std::uint32_t n);
    void Store(const Raw& v) { Store(v.head, v.data.u); }
    void Store(std::uint64_t head, std::uint64_t data);
    void FailValue();
    void EndInsideMember(const char* at);

    Frame& Top() { return m_s.frames.back(); }

    const char* m_begin;
    const char* m_p;
    const char* m_end;
    int m_flags;
    std::size_t m_maxErrors;
    std::vector<std::string>& m_errors;
    std::vector<std::string>& m_warnings;  ///< the first WARNINGS_KEPT of them
    std::size_t& m_warningCount;
    Scratch& m_s;
    wxJSONValue m_root;
    bool m_done = false;
    // Where() counts lines incrementally from the last position it was asked for.
    int m_line = 1;
    const char* m_lineStart;
    const char* m_scanned;
};

}  // namespace json::detail
