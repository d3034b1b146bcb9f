#include "fuzz/roundtrip.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace fuzz {
namespace {

bool IsNumber(const wxJSONValue& v) { return v.IsInt() || v.IsUInt() || v.IsDouble(); }

bool SameMembers(const wxJSONValue& a, const wxJSONValue& b) {
    if (a.MemberCount() != b.MemberCount()) return false;
    for (std::size_t i = 0; i < a.MemberCount(); ++i)
        if (!SameValue(a.ValueAt(i), b.Get(a.KeyAt(i)))) return false;
    return true;
}

// "%.10g" writes -0.0 as "-0", which reads back as the integer 0: the one number whose
// value the text does not carry back.
bool IsNegativeZero(const wxJSONValue& v) { return v.IsDouble() && v.AsString() == "-0"; }

// Ten significant digits are all that the writer keeps of a double, and 2.0 may come back
// as the integer 2. A finite value past 1.797693134e308, whose ten digits would round past
// the largest double, comes back as that value.
bool SameNumber(const wxJSONValue& a, const wxJSONValue& b) {
    constexpr double LARGEST_TEN_DIGITS = 1.797693134e308;
    const double x = a.AsDouble();
    if (std::isfinite(x) && std::fabs(x) > LARGEST_TEN_DIGITS)
        return b.IsDouble() && b.AsDouble() == std::copysign(LARGEST_TEN_DIGITS, x);
    return a.AsString() == b.AsString() || (IsNegativeZero(a) && b.AsString() == "0");
}

bool EndsWithNegativeZero(const std::string& line) {
    const std::size_t n = line.size();
    return n >= 3 && line.compare(n - 3, 3, " -0") == 0;
}

// The lines of a styled text, sorted, without the commas that only mark "not the last".
std::vector<std::string> SortedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = std::min(text.find('\n', start), text.size());
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == ',') line.pop_back();
        if (EndsWithNegativeZero(line)) line.erase(line.size() - 2, 1);
        lines.push_back(line);
        start = end + 1;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

}  // namespace

void Fail(const char* what, const std::string& text) {
    std::fprintf(stderr, "%s\n--- text (%zu bytes) ---\n%s\n---\n", what, text.size(), text.c_str());
    std::abort();
}

bool SameValue(const wxJSONValue& a, const wxJSONValue& b) {
    if ((a.IsDouble() || b.IsDouble()) && IsNumber(a) && IsNumber(b)) return SameNumber(a, b);
    if (a.GetType() != b.GetType()) return false;
    switch (a.GetType()) {
    case wxJSONTYPE_ARRAY:
        if (a.Size() != b.Size()) return false;
        for (int i = 0; i < a.Size(); ++i)
            if (!SameValue(a.At(i), b.At(i))) return false;
        return true;
    case wxJSONTYPE_OBJECT:
        return SameMembers(a, b);
    default:
        return a == b;
    }
}

void CheckRoundTrip(const wxJSONValue& value) {
    const wxJSONWriter writer(wxJSONWRITER_STYLED);
    const std::string text = writer.Write(value);
    wxJSONValue back;
    wxJSONReader reader(wxJSONREADER_STRICT);
    if (reader.Parse(text, &back) != 0) Fail("the written text does not read back", text);
    if (!SameValue(value, back)) Fail("the text reads back as another value", text);
    // Members that share a bucket of the order map come back in reverse, so only the order
    // of the lines may differ.
    const std::string again = writer.Write(back);
    if (SortedLines(again) != SortedLines(text))
        Fail("writing the value read back gives other bytes", text + "\n---\n" + again);
}

}  // namespace fuzz
