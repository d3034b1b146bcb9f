// wxJSONReader: each tolerance with its flag on and off, the errors with their positions,
// numbers, escapes, recovery, and texts nested far deeper than any call stack allows.
#include "json/json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Puts texts through wxJSONReader and checks the value, the number of messages and where they
// point. Many tests are tables of ReadCase given to Check, which parses each text with ParseExact
// and compares the value with strict JSON read by Strict. The expected values thus come from the
// same reader, and a fault in plain reading shows up in many tests at once. The other tests look
// directly at warnings, number types, escapes, recovery after errors, cut or random texts and very
// deep nesting.
constexpr int TOL = wxJSONREADER_TOLERANT;
constexpr int STRICT = wxJSONREADER_STRICT;
// Each NO_ constant is the tolerant set less one flag. A text accepted under TOL and refused under
// one of these therefore depends on that flag alone.
constexpr int NO_COMMENTS = TOL & ~wxJSONREADER_ALLOW_COMMENTS;
constexpr int NO_CASE = TOL & ~wxJSONREADER_CASE;
constexpr int NO_MISSING = TOL & ~wxJSONREADER_MISSING;
constexpr int NO_MULTI = TOL & ~wxJSONREADER_MULTISTRING;

struct ReadCase {
    std::string text;
    int flags;
    bool accepted;
    const char* value;  ///< the expected value as strict JSON, for accepted texts
    const char* where;  ///< the first error (rejected) or warning (accepted) starts so
};

/// Parses a copy of the text in a heap buffer of its exact size, so that a read past the end
/// is a fault under AddressSanitizer.
int ParseExact(const std::string& text, int flags, wxJSONValue* value, wxJSONReader* reader = nullptr) {
    // An empty text still gets a buffer of one byte, so that there is something to point to; the
    // view handed to Parse has length 0 all the same.
    std::unique_ptr<char[]> buffer(new char[text.size() ? text.size() : 1]);
    std::copy(text.begin(), text.end(), buffer.get());
    wxJSONReader local(flags);
    // With a reader given, flags plays no part here, since only the local reader is built from it.
    // Callers pass their own reader when they want its messages afterwards.
    wxJSONReader& r = reader ? *reader : local;
    // The buffer is freed on return, before the caller looks at the value, so the strings in the
    // value have to be copies and not views of the text.
    return r.Parse(std::string_view(buffer.get(), text.size()), value);
}

// Reads the expected values. The text needs an array or object at the top, as the reader refuses a
// bare value.
wxJSONValue Strict(const char* text) {
    wxJSONValue v;
    EXPECT_EQ(wxJSONReader(STRICT).Parse(text, &v), 0) << text;
    return v;
}

void Check(const std::vector<ReadCase>& cases) {
    for (const ReadCase& c : cases) {
        SCOPED_TRACE("text: " + c.text + "  flags: " + std::to_string(c.flags));
        wxJSONReader reader(c.flags);
        wxJSONValue value;
        int errors = ParseExact(c.text, c.flags, &value, &reader);
        // The streamed message is evaluated only when the check fails, and GetErrors()[0] is read
        // only when there were errors.
        EXPECT_EQ(errors == 0, c.accepted) << (errors ? reader.GetErrors()[0] : std::string("no error"));
        if (c.accepted && c.value) {
            EXPECT_TRUE(value == Strict(c.value)) << wxJSONWriter(wxJSONWRITER_NONE).Write(value);
        }
        // For an accepted text, where points at its first warning; for a refused one, at its first
        // error.
        const auto& messages = c.accepted ? reader.GetWarnings() : reader.GetErrors();
        if (c.where) {
            ASSERT_FALSE(messages.empty());
            EXPECT_EQ(messages[0].rfind(std::string(c.where) + ": ", 0), 0u) << messages[0];
        }
    }
}

TEST(JsonReader, TextAroundTheValue) {
    // Text before the first bracket is skipped with a warning, but invalid UTF-8 in it is an
    // error, and so is a slash that starts no comment. Text after the closing bracket does not
    // matter, so the \xff there passes even under STRICT. Without a bracket there is no value to
    // read.
    Check({
        {"garbage here [1]", TOL, true, "[1]", "line 1, col 1"},
        {"// note\n{\"a\":1}", TOL, true, "{\"a\":1}", nullptr},
        {"/* c */ [1]", NO_COMMENTS, false, nullptr, "line 1, col 1"},
        {"x / y [1]", TOL, false, nullptr, "line 1, col 3"},
        {"[1] ] } trailing \xff", STRICT, true, "[1]", nullptr},
        {"\xff [1]", TOL, false, nullptr, "line 1, col 1"},
        {"", TOL, false, nullptr, nullptr},
        {" \n\t ", TOL, false, nullptr, nullptr},
        {"no brackets: 1, \"two\"", TOL, false, nullptr, nullptr},
    });
}

TEST(JsonReader, NoValueLeavesNull) {
    // Starts as 5, so that the null afterwards shows that a failed Parse overwrites the old value
    // too.
    wxJSONValue v(5);
    EXPECT_GE(wxJSONReader().Parse("42", &v), 1);
    EXPECT_TRUE(v.IsNull());
}

TEST(JsonReader, Comments) {
    Check({
        {"[1, /* two */ 2]", TOL, true, "[1,2]", nullptr},
        {"[1, /* two */ 2]", NO_COMMENTS, false, nullptr, "line 1, col 5"},
        {"[1 // one\n, 2]", TOL, true, "[1,2]", nullptr},
        {"[1 // one\n, 2]", NO_COMMENTS, false, nullptr, "line 1, col 4"},
        {"{\"a\" /*x*/ : /*y*/ 1 /*z*/}", TOL, true, "{\"a\":1}", nullptr},
        {"[\"a/*b*/c\"]", STRICT, true, "[\"a/*b*/c\"]", nullptr},
        {"[1 /* open", TOL, false, nullptr, "line 1, col 4"},
        {"[1, / 2]", TOL, false, nullptr, "line 1, col 5"},
        {"[1, /* \xff */ 2]", TOL, false, nullptr, "line 1, col 8"},
        {"[\t1,\r\n 2 ]", STRICT, true, "[1,2]", nullptr},
        {"[1,\f2]", TOL, false, nullptr, "line 1, col 4"},
    });
}

TEST(JsonReader, LiteralCase) {
    // A word is judged as a whole and reported at its first letter, so "nulll" is one error at
    // column 2 and not a null with something behind it.
    Check({
        {"[true, false, null]", STRICT, true, "[true,false,null]", nullptr},
        {"[TRUE, False, nUlL]", TOL, true, "[true,false,null]", nullptr},
        {"[TRUE]", NO_CASE, false, nullptr, "line 1, col 2"},
        {"[1, Null]", NO_CASE, false, nullptr, "line 1, col 5"},
        {"[tru]", TOL, false, nullptr, "line 1, col 2"},
        {"[nulll]", TOL, false, nullptr, "line 1, col 2"},
        {"[undefined]", TOL, false, nullptr, "line 1, col 2"},
    });
}

TEST(JsonReader, MissingClosingBrackets) {
    // A missing bracket is reported one past the last byte: {"a":1 has six bytes, which gives
    // column 7. A member whose value is absent or cut off is left out, and so is an unfinished
    // string in an array. A bracket of the wrong kind closes the innermost level, so in {"a":[1,2}
    // the brace ends the array and the object is then closed by the end of the text.
    Check({
        {"{\"a\":1", TOL, true, "{\"a\":1}", "line 1, col 7"},
        {"{\"a\":1", NO_MISSING, false, nullptr, "line 1, col 7"},
        {"[[1,2],[3", TOL, true, "[[1,2],[3]]", nullptr},
        {"[[1,2],[3", NO_MISSING, false, nullptr, nullptr},
        {"[1,", TOL, true, "[1]", nullptr},
        {"{\"a\":1,\"b\"", TOL, true, "{\"a\":1}", nullptr},
        {"{\"a\":1,\"b\"", NO_MISSING, false, nullptr, nullptr},
        {"{\"a\":1,\"b\":", TOL, true, "{\"a\":1}", nullptr},
        {"{\"a\":1,\"b\":\"unterminated", TOL, true, "{\"a\":1}", "line 1, col 12"},
        {"{\"a\":1,\"b\":\"unterminated", NO_MISSING, false, nullptr, "line 1, col 12"},
        {"{\"a\":1,\"unterminated", TOL, true, "{\"a\":1}", nullptr},
        {"[1,\"abc\\", TOL, true, "[1]", nullptr},
        {"{\"a\":[1,{\"b\":[true", TOL, true, "{\"a\":[1,{\"b\":[true]}]}", nullptr},
        {"{\"a\":[1,2}", TOL, true, "{\"a\":[1,2]}", "line 1, col 10"},
        {"[1,2}", TOL, true, "[1,2]", "line 1, col 5"},
        {"[1,2}", NO_MISSING, false, nullptr, "line 1, col 5"},
        {"{\"a\":1]", TOL, true, "{\"a\":1}", "line 1, col 7"},
    });
}

TEST(JsonReader, StringsInPieces) {
    // The pieces are joined with nothing between them, for keys as well as values, and also across
    // comments and line breaks. Without the flag, the error points at the start of the second
    // piece.
    Check({
        {"[\"ab\" \"cd\"]", TOL, true, "[\"abcd\"]", nullptr},
        {"[\"ab\" \"cd\"]", NO_MULTI, false, nullptr, "line 1, col 7"},
        {"{\"k\" \"ey\":1}", TOL, true, "{\"key\":1}", nullptr},
        {"{\"k\" \"ey\":1}", NO_MULTI, false, nullptr, "line 1, col 6"},
        {"[\"a\" /*c*/ \"b\"\n\"c\"]", TOL, true, "[\"abc\"]", nullptr},
        {"[\"a\\n\" \"\\u00e9\"]", TOL, true, "[\"a\\n\\u00e9\"]", nullptr},
        {"[\"a\", \"b\"]", STRICT, true, "[\"a\",\"b\"]", nullptr},
    });
}

// A key or string with nothing unusual in or after it is read in one pass; each thing that
// ends that pass (a comment, a piece, an escape, a byte outside ASCII, the end of the text)
// right beside a plain token, read as everywhere else.
TEST(JsonReader, PlainTokensBesideWhatEndsThem) {
    // Blanks before the end of the text count towards the position: {"a":"b" with two blanks
    // behind it is ten bytes long, so the missing brace is at column 11. A key with no value yet
    // is dropped, which leaves {}. An empty key is an error even under TOL.
    Check({
        {"{\"a\":\"b\" /*c*/ ,\"c\":1}", TOL, true, "{\"a\":\"b\",\"c\":1}", nullptr},
        {"{\"a\":\"b\" /*c*/ ,\"c\":1}", NO_COMMENTS, false, nullptr, "line 1, col 10"},
        {"{\"a\":\"b\"/*c*/}", NO_COMMENTS, false, nullptr, "line 1, col 9"},
        {"{\"a\"/*c*/:1}", NO_COMMENTS, false, nullptr, "line 1, col 5"},
        {"{\"a\":\"b\"\"c\"}", TOL, true, "{\"a\":\"bc\"}", nullptr},
        {"{\"a\":\"b\" \"c\"}", NO_MULTI, false, nullptr, "line 1, col 10"},
        {"{\"a\" :\t\"b\" , \"c\" : true }", STRICT, true, "{\"a\":\"b\",\"c\":true}", nullptr},
        {"{\"\":1,\"b\":2}", TOL, false, nullptr, "line 1, col 2"},
        {"{\"a\":\"b\"", TOL, true, "{\"a\":\"b\"}", "line 1, col 9"},
        {"{\"a\":\"b\"  ", NO_COMMENTS, true, "{\"a\":\"b\"}", "line 1, col 11"},
        {"{\"a\" ", TOL, true, "{}", "line 1, col 6"},
        {"{\"a\":", TOL, true, "{}", "line 1, col 6"},
        {"{\"a\\u0062\":\"c\\nd\"}", STRICT, true, "{\"ab\":\"c\\nd\"}", nullptr},
        {"{\"\xc3\xa9\":\"\xc3\xa9\"}", STRICT, true, "{\"\xc3\xa9\":\"\xc3\xa9\"}", nullptr},
        {"{\"a\":\"b\",\"a\":\"c\"}", STRICT, true, "{\"a\":\"c\"}", nullptr},
        {"{\"a\":\"tab\there\"}", TOL, false, nullptr, "line 1, col 10"},
        {"{\"a\":True,\"b\":false}", NO_CASE, false, nullptr, "line 1, col 6"},
        {"{\"a\":True,\"b\":false}", NO_COMMENTS, true, "{\"a\":true,\"b\":false}", nullptr},
    });
}

TEST(JsonReader, CommaBeforeClosingBracket) {
    // One comma before the closing bracket passes even under STRICT, but it has to follow a value.
    // In [,] and [1,,] the error is at the comma that has no value in front of it.
    Check({
        {"[1,2,]", STRICT, true, "[1,2]", nullptr},
        {"{\"a\":1,}", STRICT, true, "{\"a\":1}", nullptr},
        {"[[],{},]", STRICT, true, "[[],{}]", nullptr},
        {"[,]", TOL, false, nullptr, "line 1, col 2"},
        {"[1,,]", TOL, false, nullptr, "line 1, col 4"},
    });
}

// Which departures leave a warning when they are taken: those that change what the text
// says (a bracket supplied, a member left out) and those accepted whatever the flags.
TEST(JsonReader, WarningsOfTheDeparturesTaken) {
    struct WarningCase {
        const char* text;
        int flags;
        std::vector<std::string> warnings;
    };
    // The lists are compared whole, so both the wording and the order count. For an unfinished
    // text the member left out comes first, followed by the missing brackets from the innermost
    // outwards. Comments, letter case and strings in pieces are accepted under their flags without
    // a warning.
    const WarningCase cases[] = {
        {"x [1]", STRICT, {"line 1, col 1: text before the first bracket is skipped"}},
        {"[1,2,]", STRICT, {"line 1, col 6: comma before a closing bracket"}},
        {"{\"a\":1,}", STRICT, {"line 1, col 8: comma before a closing bracket"}},
        {"[[1}]", TOL, {"line 1, col 4: '}' closes an array"}},
        {"{\"a\":1", TOL, {"line 1, col 7: missing '}' at the end"}},
        {"[{\"a\":1,\"b\":", TOL,
         {"line 1, col 13: the text ends inside a member, which is left out", "line 1, col 13: missing '}' at the end",
          "line 1, col 13: missing ']' at the end"}},
        {"[1, /* c */ 2]", TOL, {}},
        {"[TRUE, Null]", TOL, {}},
        {"[\"a\" \"b\"]", TOL, {}},
        {"{\"a\":[1,2]}", STRICT, {}},
    };
    for (const WarningCase& c : cases) {
        wxJSONReader reader(c.flags);
        // The value pointer may be null when only the messages are wanted.
        ASSERT_EQ(ParseExact(c.text, c.flags, nullptr, &reader), 0) << c.text;
        EXPECT_EQ(reader.GetWarnings(), c.warnings) << c.text;
        EXPECT_EQ(reader.GetWarningCount(), static_cast<int>(c.warnings.size())) << c.text;
    }
}

// 10 MB of "[" once kept 10 million warning texts (1.6 GB): the count stays whole, the
// texts stop at WARNINGS_KEPT.
TEST(JsonReader, WarningsAreCountedInFullButKeptOnlyUpToTheBound) {
    const std::size_t kept = wxJSONReader::WARNINGS_KEPT;
    // The sizes lie just below, at and just above the bound, where a mistake by one would show,
    // and then at 200000.
    for (std::size_t open : {kept - 1, kept, kept + 1, std::size_t{200000}}) {
        wxJSONReader reader(TOL);
        wxJSONValue v;
        ASSERT_EQ(reader.Parse(std::string(open, '['), &v), 0);
        EXPECT_EQ(reader.GetWarningCount(), static_cast<int>(open));
        ASSERT_EQ(reader.GetWarnings().size(), std::min(open, kept));
        // The brackets are all missing at the same place, one past the last byte, so the first and
        // the last message kept have the same text.
        const std::string at = "line 1, col " + std::to_string(open + 1) + ": ";
        EXPECT_EQ(reader.GetWarnings().front(), at + "missing ']' at the end");
        EXPECT_EQ(reader.GetWarnings().back(), at + "missing ']' at the end");
    }
    // A reader used again starts from nothing.
    wxJSONReader reader(TOL);
    reader.Parse(std::string(3 * kept, '['), nullptr);
    reader.Parse("[1,]", nullptr);
    EXPECT_EQ(reader.GetWarningCount(), 1);
    EXPECT_EQ(reader.GetWarnings().size(), 1u);
}

TEST(JsonReader, RepeatedKeyKeepsFirstPlaceAndLastValue) {
    wxJSONValue v;
    ASSERT_EQ(wxJSONReader(STRICT).Parse(R"({"a":1,"b":[2],"a":{"x":3},"c":4,"b":5})", &v), 0);
    // Were a repeated key moved to its latest place, the order would be a, c, b. The last value
    // replaces the earlier one whole, even one of another type: b goes from an array to 5.
    ASSERT_EQ(v.Size(), 3);
    const char* keys[] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(v.KeyAt(i), keys[i]);
    EXPECT_TRUE(v.Get("a") == Strict(R"({"x":3})"));
    EXPECT_EQ(v.Get("b").AsInt64(), 5);

    // Past the small-object path: a hundred members, every one written twice.
    std::string text = "{";
    // The first round writes i and the second 1000 + i, so m7 has to read 1007; a 7 would mean
    // that the first value had stayed.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 100; ++i) text += "\"m" + std::to_string(i) + "\":" + std::to_string(round * 1000 + i) + ",";
    // Turns the comma after the last member into the closing brace.
    text.back() = '}';
    ASSERT_EQ(wxJSONReader(STRICT).Parse(text, &v), 0);
    ASSERT_EQ(v.Size(), 100);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(v.KeyAt(i), "m" + std::to_string(i));
        EXPECT_EQ(v.ValueAt(i).AsInt64(), 1000 + i);
    }
}

TEST(JsonReader, WhatJsonForbids) {
    // The refused texts run under TOL, so it is not a missing flag that refuses them. A malformed
    // number is reported at its first character, wherever in it the fault lies: [1.5e+] gives
    // column 2. A bad escape is reported at its backslash and a bad UTF-8 sequence at its first
    // byte. The last row is the counterpart, with well-formed sequences of three and four bytes
    // that equal their escapes.
    Check({
        {"{a:1}", TOL, false, nullptr, "line 1, col 2"},
        {"['a']", TOL, false, nullptr, "line 1, col 2"},
        {"{'a':1}", TOL, false, nullptr, "line 1, col 2"},
        {"[\"\\x41\"]", TOL, false, nullptr, "line 1, col 3"},
        {"[\"\\u12G4\"]", TOL, false, nullptr, "line 1, col 3"},
        {"[1 2]", TOL, false, nullptr, "line 1, col 4"},
        {"[1 \"a\"]", TOL, false, nullptr, "line 1, col 4"},
        {"[[1] [2]]", TOL, false, nullptr, "line 1, col 6"},
        {"{\"a\":1 \"b\":2}", TOL, false, nullptr, "line 1, col 8"},
        {"{1:2}", TOL, false, nullptr, "line 1, col 2"},
        {"{[1]:2}", TOL, false, nullptr, "line 1, col 2"},
        {"{\"\":1}", TOL, false, nullptr, "line 1, col 2"},
        {"{\"a\" 1}", TOL, false, nullptr, "line 1, col 6"},
        {"{\"a\":}", TOL, false, nullptr, "line 1, col 6"},
        {"{\"a\":,\"b\":1}", TOL, false, nullptr, "line 1, col 6"},
        {"[1,,2]", TOL, false, nullptr, "line 1, col 4"},
        {"[\"a\x01z\"]", TOL, false, nullptr, "line 1, col 4"},
        {"[\"tab\there\"]", TOL, false, nullptr, "line 1, col 6"},
        {"[01]", TOL, false, nullptr, "line 1, col 2"},
        {"[-01]", TOL, false, nullptr, "line 1, col 2"},
        {"[+1]", TOL, false, nullptr, "line 1, col 2"},
        {"[.5]", TOL, false, nullptr, "line 1, col 2"},
        {"[1.]", TOL, false, nullptr, "line 1, col 2"},
        {"[1.e5]", TOL, false, nullptr, "line 1, col 2"},
        {"[-]", TOL, false, nullptr, "line 1, col 2"},
        {"[1e]", TOL, false, nullptr, "line 1, col 2"},
        {"[1.5e+]", TOL, false, nullptr, "line 1, col 2"},
        {"[0x10]", TOL, false, nullptr, "line 1, col 2"},
        {"[1.2.3]", TOL, false, nullptr, "line 1, col 2"},
        {"[Infinity, NaN]", TOL, false, nullptr, "line 1, col 2"},
        {"[1, @]", TOL, false, nullptr, "line 1, col 5"},
        {"[1 : 2]", TOL, false, nullptr, "line 1, col 4"},
        {"[\"\xC0\xAF\"]", TOL, false, nullptr, "line 1, col 3"},          // overlong '/'
        {"[\"\xED\xA0\x80\"]", TOL, false, nullptr, "line 1, col 3"},      // a surrogate
        {"[\"\xF4\x90\x80\x80\"]", TOL, false, nullptr, "line 1, col 3"},  // above U+10FFFF
        {"[\"\xE2\x82\"]", TOL, false, nullptr, "line 1, col 3"},          // cut short
        {"[\"\x80\"]", TOL, false, nullptr, "line 1, col 3"},
        {"[1,\n  \xff 2]", TOL, false, nullptr, "line 2, col 3"},
        {"[\"\xE2\x82\xAC \xF0\x9F\x98\x80\"]", STRICT, true, "[\"\\u20ac \\ud83d\\ude00\"]", nullptr},
    });
}

TEST(JsonReader, NumberKinds) {
    // Only the member that belongs to type is compared; the other two are filled with 0.
    struct NumberCase {
        const char* text;
        wxJSONType type;
        std::int64_t i;
        std::uint64_t u;
        double d;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // An integer is INT as long as it fits 64 signed bits, UINT up to 18446744073709551615, and
    // DOUBLE beyond that or below the signed minimum. A point or an exponent makes it DOUBLE even
    // when the value is whole, as in 3600.0 and 1e2. An exponent too large gives an infinity and
    // one too small gives 0, neither being an error.
    const NumberCase cases[] = {
        {"0", wxJSONTYPE_INT, 0, 0, 0},
        {"-0", wxJSONTYPE_INT, 0, 0, 0},
        {"123456", wxJSONTYPE_INT, 123456, 0, 0},
        {"9223372036854775807", wxJSONTYPE_INT, std::numeric_limits<std::int64_t>::max(), 0, 0},
        {"-9223372036854775808", wxJSONTYPE_INT, std::numeric_limits<std::int64_t>::min(), 0, 0},
        {"9223372036854775808", wxJSONTYPE_UINT, 0, 9223372036854775808ull, 0},
        {"18446744073709551615", wxJSONTYPE_UINT, 0, std::numeric_limits<std::uint64_t>::max(), 0},
        {"18446744073709551616", wxJSONTYPE_DOUBLE, 0, 0, 18446744073709551616.0},
        {"-9223372036854775809", wxJSONTYPE_DOUBLE, 0, 0, -9223372036854775808.0},
        {"3600.0", wxJSONTYPE_DOUBLE, 0, 0, 3600.0},
        {"1e2", wxJSONTYPE_DOUBLE, 0, 0, 100.0},
        {"1E+2", wxJSONTYPE_DOUBLE, 0, 0, 100.0},
        {"-2.5e-3", wxJSONTYPE_DOUBLE, 0, 0, -0.0025},
        {"0.1", wxJSONTYPE_DOUBLE, 0, 0, 0.1},
        {"1e999", wxJSONTYPE_DOUBLE, 0, 0, inf},
        {"-1e999", wxJSONTYPE_DOUBLE, 0, 0, -inf},
        {"123456789e99999999999", wxJSONTYPE_DOUBLE, 0, 0, inf},
        {"1e-999", wxJSONTYPE_DOUBLE, 0, 0, 0.0},
        {"0.000001e-320", wxJSONTYPE_DOUBLE, 0, 0, 0.0},
        {"4.9e-324", wxJSONTYPE_DOUBLE, 0, 0, 4.9e-324},
        {"2.2250738585072014e-308", wxJSONTYPE_DOUBLE, 0, 0, 2.2250738585072014e-308},
        {"1.7976931348623157e308", wxJSONTYPE_DOUBLE, 0, 0, 1.7976931348623157e308},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.text);
        wxJSONValue v;
        ASSERT_EQ(wxJSONReader(STRICT).Parse(std::string("[") + c.text + "]", &v), 0);
        const wxJSONValue& n = v.At(0);
        ASSERT_EQ(n.GetType(), c.type);
        if (c.type == wxJSONTYPE_INT) {
            EXPECT_EQ(n.AsInt64(), c.i);
        } else if (c.type == wxJSONTYPE_UINT) {
            EXPECT_EQ(n.AsUInt64(), c.u);
        } else {
            // Compared exactly and not within a tolerance, so the reader has to arrive at the same
            // nearest double as the compiler.
            EXPECT_EQ(n.AsDouble(), c.d);
        }
    }
    wxJSONValue v;
    ASSERT_EQ(wxJSONReader(STRICT).Parse("[-0.0]", &v), 0);
    // -0.0 == 0.0 holds, so only the sign bit shows that the minus was kept. The integer -0 above
    // reads as plain 0.
    EXPECT_TRUE(std::signbit(v.At(0).AsDouble()));
}

TEST(JsonReader, Escapes) {
    const std::pair<const char*, std::string> cases[] = {
        {R"(["\"\\\/\b\f\n\r\t"])", "\"\\/\b\f\n\r\t"},
        {R"(["\u0041\u00e9\u20AC"])", "A\xC3\xA9\xE2\x82\xAC"},
        {R"(["\ud83d\ude00"])", "\xF0\x9F\x98\x80"},
        {R"(["\uD83D\uDE00"])", "\xF0\x9F\x98\x80"},
        {R"(["\ud83d"])", "\xEF\xBF\xBD"},
        {R"(["\ude00"])", "\xEF\xBF\xBD"},
        {R"(["\ud83dx"])", "\xEF\xBF\xBDx"},
        {R"(["\ud83d\u0041"])", "\xEF\xBF\xBD" "A"},
        {R"(["\ud83d\ud83d\ude00"])", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {R"(["a\u0000b"])", std::string("a\0b", 3)},
    };
    for (const auto& [text, expected] : cases) {
        wxJSONValue v;
        ASSERT_EQ(wxJSONReader(STRICT).Parse(text, &v), 0) << text;
        EXPECT_EQ(v.At(0).AsStringRef(), expected) << text;
    }
}

// The string scan takes sixteen bytes at a time, then eight, then one (one throughout in the
// portable build): each byte that ends a plain run is found wherever it stands.
TEST(JsonReader, StringScanFindsEachStopAtEveryPosition) {
    struct Stop {
        std::string bytes;
        std::string value;  ///< what the stop reads as, for accepted texts
        const char* error;
    };
    // The space and \x7F end no run. They stand next to bytes that do, \x1F and \x80, so a range
    // check that is off by one would fail here.
    const Stop stops[] = {
        {"\\n", "\n", nullptr},
        {"\\\"", "\"", nullptr},
        {"\xC3\xA9", "\xC3\xA9", nullptr},
        {"\x7F", "\x7F", nullptr},
        {" ", " ", nullptr},
        {"\x1F", "", "control character in a string"},
        {"\x01", "", "control character in a string"},
        {"\xFF", "", "invalid UTF-8"},
        {"\x80", "", "invalid UTF-8"},
    };
    // The letters run in order, small before the stop and capital after it, so a byte lost,
    // doubled or moved changes the result.
    auto plain = [](std::size_t n, char first) {
        std::string run;
        for (std::size_t k = 0; k < n; ++k) run += static_cast<char>(first + k % 26);
        return run;
    };
    // Lengths up to 39 cover the different ways of splitting a run: 31 is 16 + 8 + 7 single bytes,
    // and 39 is 16 + 16 + 7. With at equal to length, the stop is right before the closing quote.
    for (std::size_t length = 0; length < 40; ++length)
        for (std::size_t at = 0; at <= length; ++at) {
            const std::string before = plain(at, 'a'), after = plain(length - at, 'A');
            SCOPED_TRACE("stop after " + std::to_string(at) + " of " + std::to_string(length) + " bytes");
            wxJSONValue v;
            ASSERT_EQ(ParseExact("[\"" + before + "\"]", STRICT, &v), 0);
            EXPECT_EQ(v.At(0).AsStringRef(), before);
            for (const Stop& stop : stops) {
                wxJSONReader reader(STRICT);
                int errors = ParseExact("[\"" + before + stop.bytes + after + "\"]", STRICT, &v, &reader);
                if (!stop.error) {
                    ASSERT_EQ(errors, 0) << ::testing::PrintToString(stop.bytes);
                    EXPECT_EQ(v.At(0).AsStringRef(), before + stop.value + after);
                } else {
                    // Exactly one error: after the bad byte the reader still finds the end of the
                    // string and adds nothing for the rest.
                    ASSERT_EQ(errors, 1) << ::testing::PrintToString(stop.bytes);
                    // The bracket and the quote take columns 1 and 2, so the first byte of the
                    // string is at 3; a stop after 20 bytes is at column 23.
                    EXPECT_EQ(reader.GetErrors()[0], "line 1, col " + std::to_string(3 + at) + ": " + stop.error);
                }
            }
        }
}

TEST(JsonReader, RecoveryCountsSeveralErrorsUpToTheLimit) {
    EXPECT_EQ(wxJSONReader().Parse("[1 2 3]", nullptr), 2);
    // One error for each member: a missing colon, a key without quotes and a missing value.
    EXPECT_EQ(wxJSONReader().Parse("{\"a\" 1, b:2, \"c\":}", nullptr), 3);
    std::string many = "[";
    // Each x is an error of its own, a hundred in all, but the count ends at 30 by default or at
    // the limit given as the second argument.
    for (int i = 0; i < 100; ++i) many += "x,";
    many += "1]";
    EXPECT_EQ(wxJSONReader().Parse(many, nullptr), 30);
    EXPECT_EQ(wxJSONReader(TOL, 5).Parse(many, nullptr), 5);
    wxJSONValue v;
    wxJSONReader reader;
    EXPECT_EQ(reader.Parse("[1, x, 3, 'q', 5]", &v), 2);
    // Even with errors the value keeps the elements that could be read, and the bad ones leave no
    // gap or null behind.
    EXPECT_TRUE(v == Strict("[1,3,5]"));
}

TEST(JsonReader, ArbitraryBytesEndWithinTheLimit) {
    std::uint32_t state = 12345;
    // Mostly characters that mean something to the reader, along with letters of the literals and
    // bytes that are broken UTF-8 unless they happen to pair up.
    const char alphabet[] = "{}[]\":,/*\\ \nabtrue01-.e\xff\xc3\xa9'";
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        int length = 1 + round % 60;
        for (int i = 0; i < length; ++i) {
            state = state * 1103515245u + 12345u;
            // The upper bits are used because the low bits of such a generator repeat after a
            // short period. Subtracting 1 keeps the terminating zero of the array out of the
            // choice.
            text += alphabet[(state >> 16) % (sizeof alphabet - 1)];
        }
        for (int flags : {STRICT, TOL}) {
            wxJSONValue v;
            int errors = ParseExact(text, flags, &v);
            ASSERT_LE(errors, 30) << text;
            if (errors == 0) {
                // An accepted text has to give an array or an object, however odd it looks, since
                // the reader takes nothing else at the top.
                EXPECT_TRUE(v.IsArray() || v.IsObject()) << text;
            }
        }
    }
}

TEST(JsonReader, TextsCutAnywhereStayInsideTheBuffer) {
    const std::string full = R"(// c
{"a":[1,-2.5e3,"x\"y\u00e9\ud83d\ude00",true,null],"b":{"c":"d" "e"},/* z */"f":[]})";
    for (std::size_t n = 0; n <= full.size(); ++n) {
        wxJSONValue v;
        // The results do not matter here. The cuts fall inside comments, numbers, escapes and the
        // surrogate pair, and the buffer of exact size in ParseExact is what makes a read past the
        // end visible.
        ParseExact(full.substr(0, n), TOL, &v);
        ParseExact(full.substr(0, n), STRICT, &v);
    }
    wxJSONValue v;
    // The whole text has to pass under TOL; otherwise the loop might have stopped at an early
    // error and never got to the later cuts.
    EXPECT_EQ(ParseExact(full, TOL, &v), 0);
}

TEST(JsonReader, LineAndColumnCountFromOne) {
    wxJSONReader reader(STRICT);
    reader.Parse("{\n  \"a\": 1,\n  \"b\" 2,\n\t\"c\": x\n}", nullptr);
    ASSERT_EQ(reader.GetErrorCount(), 2);
    EXPECT_EQ(reader.GetErrors()[0], "line 3, col 7: missing colon");
    // The tab counts as one column: tab, "c", colon and blank fill columns 1 to 6, so the x is at
    // 7.
    EXPECT_EQ(reader.GetErrors()[1].rfind("line 4, col 7: ", 0), 0u);
}

TEST(JsonReader, DeepNesting) {
    const int depth = 100000;
    struct DeepCase {
        std::string text;
        int flags;
    };
    // Two of the texts are never closed, so the reader supplies the missing brackets at this depth
    // too. The last one opens an object and an array in each turn and is 200000 levels deep.
    const DeepCase cases[] = {
        {std::string(depth, '['), TOL},
        {std::string(depth, '[') + std::string(depth, ']'), STRICT},
        {[&] {
             std::string s;
             for (int i = 0; i < depth; ++i) s += "{\"a\":";
             return s + "1" + std::string(depth, '}');
         }(),
         STRICT},
        {[&] {
             std::string s;
             for (int i = 0; i < depth; ++i) s += "{\"k\":[";
             return s;
         }(),
         TOL},
    };
    for (const DeepCase& c : cases) {
        wxJSONValue v;
        wxJSONReader reader(c.flags);
        ASSERT_EQ(reader.Parse(c.text, &v), 0);
        int levels = 0;
        // Follows the first child down until a value has no children. The unclosed arrays end in
        // an empty one, which is not counted, so they give depth - 1; the objects around the 1
        // give depth.
        for (const wxJSONValue* p = &v; p->Size() > 0; ++levels) p = p->IsArray() ? &p->At(0) : &p->ValueAt(0);
        EXPECT_GE(levels, depth - 1);
        wxJSONValue copy = v;
        EXPECT_TRUE(copy == v);
        // Drops the copied tree while v lives on. Releasing it must not need call stack for each
        // level, and v has to stay whole, as it is written out next.
        copy = wxJSONValue();
        std::string compact = wxJSONWriter(wxJSONWRITER_NONE).Write(v);
        wxJSONValue again;
        EXPECT_EQ(wxJSONReader(STRICT).Parse(compact, &again), 0);
        EXPECT_TRUE(again == v);
    }
}

TEST(JsonReader, StoreCommentsFlagChangesNothing) {
    wxJSONValue a, b;
    const char* text = "/* head */ {\"a\": 1 // tail\n}";
    EXPECT_EQ(wxJSONReader(TOL | wxJSONREADER_STORE_COMMENTS).Parse(text, &a), 0);
    EXPECT_EQ(wxJSONReader(TOL).Parse(text, &b), 0);
    // Comments before and inside the object leave no trace in the value, with the flag or without
    // it.
    EXPECT_TRUE(a == b);
}

}  // namespace
