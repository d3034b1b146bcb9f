// Datagram bytes to text, acceptance of announcements, and the list row texts.
#include "net/announcement.h"
#include "registry/gateway_row.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The explicit length keeps NUL bytes inside the text, where construction from the pointer alone
// would stop at the first one.
std::string Bytes(const char* s, std::size_t n) { return std::string(s, n); }

struct TextCase {
    const char* name;
    std::string bytes;
    std::string text;  // UTF-8
};

TEST(DatagramText, DecodesUtf8OrLatin1UpToTheFirstNul) {
    // Bytes that are not valid UTF-8 are converted one by one, each from 0x80 up becoming two. So
    // C3 A9 FF gives C3 83, C2 A9 and C3 BF: the valid pair at its start is not kept as one
    // character.
    const TextCase cases[] = {
        {"ascii", "{\"a\":1}", "{\"a\":1}"},
        {"valid UTF-8 is kept", "Caf\xC3\xA9", "Caf\xC3\xA9"},
        {"a lone 0xE9 is ISO 8859-1", "Caf\xE9", "Caf\xC3\xA9"},
        {"one bad byte makes every byte Latin-1", "\xC3\xA9\xFF", "\xC3\x83\xC2\xA9\xC3\xBF"},
        {"overlong form is no UTF-8", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
        {"encoded surrogate is no UTF-8", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},
        {"truncated sequence is no UTF-8", "ab\xE2\x82", "ab\xC3\xA2\xC2\x82"},
        {"four-byte UTF-8", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"above U+10FFFF is no UTF-8", "\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"},
        {"text ends at NUL", Bytes("{\"a\":1}\0garbage\xFF", 16), "{\"a\":1}"},
        {"validity judged before the NUL only", Bytes("ok\0\xFF", 4), "ok"},
        {"empty", "", ""},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(announcement::DatagramText(c.bytes.data(), c.bytes.size()), c.text) << c.name;
        // The window's intake takes the same text, as a view of the bytes where they are it.
        std::string converted = "left from before";
        // The buffer already holds other text, so a result that still contained any of it would
        // fail the comparison.
        const std::string_view view = announcement::IntakeView(c.bytes.data(), c.bytes.size(), &converted);
        EXPECT_EQ(view, c.text) << c.name;
        // A view that starts at the input's own address was not copied. An empty view may point
        // anywhere and counts as in place.
        const bool inPlace = view.data() == c.bytes.data() || view.empty();
        // In place is expected exactly when the wanted text is a prefix of the input. "Caf" with
        // C3 A9 qualifies; "Caf" with a lone E9 does not, since its text is five bytes and the
        // input four.
        EXPECT_EQ(inPlace, c.bytes.compare(0, c.text.size(), c.text) == 0) << c.name;
    }
}

// Long texts are judged eight bytes at a time while they are ASCII: a sequence is judged the
// same wherever it falls, across a word's edge or in a short tail.
TEST(DatagramText, JudgesASequenceAlikeAtEveryPlaceInALongText) {
    // The first three are valid UTF-8, the other six are not.
    const std::string sequences[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xFF",
                                     "\xC3", "\xE2\x82", "\xED\xA0\x80", "\xC0\xAF", "\x80"};
    for (const std::string& sequence : sequences) {
        // The sequence judged alone sets the verdict for all its placements. Comparing output with
        // input is enough, as conversion changes every byte from 0x80 up.
        const bool valid = announcement::DatagramText(sequence.data(), sequence.size()) == sequence;
        // 0 to 17 bytes before reach past two whole words of eight, so each sequence starts at
        // every offset within a word. With 0 to 9 after, that makes 180 placements per sequence.
        for (std::size_t before = 0; before <= 17; ++before)
            for (std::size_t after = 0; after <= 9; ++after) {
                const std::string bytes = std::string(before, 'a') + sequence + std::string(after, 'b');
                const bool kept = announcement::DatagramText(bytes.data(), bytes.size()) == bytes;
                ASSERT_EQ(kept, valid) << ::testing::PrintToString(sequence) << " after " << before
                                       << " bytes, before " << after;
            }
    }
}

// The ASCII run and the NUL are found sixteen bytes at a time: the text ends at the NUL
// wherever it falls, and what follows it is never judged, even a byte outside ASCII.
TEST(DatagramText, EndsAtTheNulWhereverItFalls) {
    // Lengths up to 40 carry the NUL across the edges at 16 and 32. The three prefixes stand for
    // plain ASCII, valid UTF-8 and a byte that forces conversion.
    for (std::size_t at = 0; at <= 40; ++at)
        for (const char* before : {"", "\xC3\xA9", "\xFF"}) {
            std::string bytes = std::string(before) + std::string(at, 'a');
            const std::string head = bytes;
            // The FF after the NUL would turn the C3 A9 prefix into four bytes if it were judged
            // with the text. The NUL is added as a counted string, since a literal would end
            // there.
            bytes += std::string(1, '\0') + "\xFF tail";
            // The part before the NUL, decoded on its own, is the reference for both functions.
            const std::string expected = announcement::DatagramText(head.data(), head.size());
            ASSERT_EQ(announcement::DatagramText(bytes.data(), bytes.size()), expected) << "NUL after " << at;
            std::string converted;
            ASSERT_EQ(announcement::IntakeView(bytes.data(), bytes.size(), &converted), expected) << "NUL after " << at;
        }
}

// The intake and the reader judge UTF-8 alike: a datagram is kept as it is exactly when
// its bytes make a string that the strict reader takes.
TEST(DatagramText, KeepsExactlyTheBytesThatTheReaderTakesAsUtf8) {
    // Every lead byte from 0x80 with every second byte; longer forms with the continuation
    // bytes at the edges of their range and just outside it.
    const char edges[] = {'\x7F', '\x80', '\xBF', '\xC0'};
    std::vector<std::string> samples;
    // Second bytes start at 0x20 because JSON allows no raw control characters in a string.
    for (int a = 0x80; a < 0x100; ++a)
        for (int b = 0x20; b < 0x100; ++b) {
            // A quote would end the JSON string and a backslash would start an escape, so the
            // reader would be judging syntax instead of UTF-8.
            if (b == '"' || b == '\\') continue;
            const std::string two = {static_cast<char>(a), static_cast<char>(b)};
            samples.push_back(two);
            for (char c : edges) {
                // Third bytes are added only for leads from 0xE0 and fourth bytes only from 0xF0,
                // where UTF-8 has such forms. This keeps the number of samples down.
                if (a >= 0xE0) samples.push_back(two + c);
                for (char d : edges)
                    if (a >= 0xF0) samples.push_back(two + c + d);
            }
        }
    for (const std::string& bytes : samples) {
        const bool kept = announcement::DatagramText(bytes.data(), bytes.size()) == bytes;
        wxJSONValue value;
        // Parse returns the number of errors, so 0 means accepted. The sample sits in a
        // one-element array because the reader wants an array or object outermost.
        const bool read = wxJSONReader(wxJSONREADER_STRICT).Parse("[\"" + bytes + "\"]", &value) == 0;
        ASSERT_EQ(kept, read) << "bytes " << ::testing::PrintToString(bytes);
        if (read) {
            // Accepting the bytes is not enough: the reader must also hand them back unchanged.
            EXPECT_EQ(value.At(0).AsStringRef(), bytes);
        }
    }
}

TEST(IntakeText, OverlongDatagramIsAFailedRead) {
    // Exactly the longest accepted datagram. The extra space added below takes it one byte over,
    // and the result is then empty, not cut short.
    std::string full(DATAGRAM_MAX, ' ');
    full.front() = '{';
    full.back() = '}';
    EXPECT_EQ(announcement::IntakeText(full.data(), full.size()).size(), DATAGRAM_MAX);
    const std::string over = full + " ";
    EXPECT_EQ(announcement::IntakeText(over.data(), over.size()), "");
    std::string converted;
    EXPECT_EQ(announcement::IntakeView(full.data(), full.size(), &converted).size(), DATAGRAM_MAX);
    EXPECT_EQ(announcement::IntakeView(over.data(), over.size(), &converted), "");
}

TEST(IntakeText, CountsTheBytesReadOrNoneForAFailedRead) {
    struct CountCase {
        std::string bytes;
        std::size_t count;  // what the window's "Got %d bytes" line shows
        std::size_t textSize;
    };
    // The count includes what follows a NUL: "{}", NUL and "tail" are 7 bytes read but 2 of text.
    // A datagram that fills the whole read size counts as a failed read, with 0 for both.
    const CountCase cases[] = {
        {"", 0, 0},
        {"{}", 2, 2},
        {Bytes("{}\0tail", 7), 7, 2},
        {std::string(DATAGRAM_MAX, ' '), DATAGRAM_MAX, DATAGRAM_MAX},
        {std::string(INTAKE_READ_SIZE, ' '), 0, 0},
    };
    for (const CountCase& c : cases) {
        // A start value that no case expects shows that the count is written even when it is 0.
        std::size_t count = 12345;
        const std::string text = announcement::IntakeText(c.bytes.data(), c.bytes.size(), &count);
        EXPECT_EQ(count, c.count) << c.bytes.size();
        EXPECT_EQ(text.size(), c.textSize) << c.bytes.size();
    }
}

struct ParseCase {
    const char* text;
    bool accepted;
};

TEST(AnnouncementParse, AcceptsWhatGatewaysMayRelyOn) {
    // Comments, TRUE in capitals, a missing closing brace, text around the object and a bare array
    // are all accepted. Single-quoted, unquoted and empty member names are refused, as is text
    // without any bracket.
    const ParseCase cases[] = {
        {"// gateway announcement\n{\"gwkey\":\"a\"}\n", true},
        {"{\"has_supervisor\":TRUE}", true},
        {"{\"gwkey\":\"a\",\"gwname\":\"b\"", true},
        {"junk before {\"gwkey\":\"a\"} and after", true},
        {"[1, 2]", true},
        {"", false},
        {"no brackets at all", false},
        {"{'gwkey':'a'}", false},
        {"{gwkey:\"a\"}", false},
        {"{\"\":1}", false},
    };
    for (const ParseCase& c : cases) {
        wxJSONValue record;
        EXPECT_EQ(announcement::Parse(c.text, &record), c.accepted) << c.text;
    }
}

struct RowCase {
    const char* text;
    registry::RowTexts row;
};

TEST(RowTexts, ShowTheTextFormOfKeyNameSupervisorAndUptime) {
    // Each row is the key, then name, supervisor and uptime. An absent member reads "null", 3600.0
    // loses its fraction, and the later of two equal names wins. Arrays and objects show only
    // their size: [1,2] as "[2]" and {"a":1} as "{1}".
    const RowCase cases[] = {
        {R"({"gwkey":"K","gwname":"N","has_supervisor":true,"uptime":3600})",
         {"K", {"N", "true", "3600"}}},
        {R"({"gwkey":"K","uptime":3600.0})", {"K", {"null", "null", "3600"}}},
        {R"({"gwkey":"K","uptime":1.5,"has_supervisor":1})", {"K", {"null", "1", "1.5"}}},
        {R"({"gwkey":"K","uptime":"3 days"})", {"K", {"null", "null", "3 days"}}},
        {R"({"gwkey":null})", {"null", {"null", "null", "null"}}},
        {R"({"gwkey":123})", {"123", {"null", "null", "null"}}},
        {R"({"gwkey":""})", {"", {"null", "null", "null"}}},
        {R"({"gwname":"first","gwname":"second"})", {"null", {"second", "null", "null"}}},
        {R"({"gwkey":[1,2],"gwname":{"a":1}})", {"[2]", {"{1}", "null", "null"}}},
        {"[1, 2]", {"null", {"null", "null", "null"}}},
    };
    for (const RowCase& c : cases) {
        wxJSONValue record;
        // Stops here on a failed parse, since the row texts would then say nothing about the case.
        ASSERT_TRUE(announcement::Parse(c.text, &record)) << c.text;
        const registry::RowTexts row = registry::RowTextsOf(record);
        EXPECT_EQ(row.key, c.row.key) << c.text;
        EXPECT_EQ(row.columns, c.row.columns) << c.text;
    }
}

TEST(RowTexts, EachColumnShowsItsOwnMemberAndNoOther) {
    for (int col = 0; col < registry::LIST_COLUMN_COUNT; ++col) {
        // Only one member is set per round, so a column reading its neighbour's member would show
        // "shown" in the wrong place or "null" in its own.
        wxJSONValue record = wxJSONValue::Object();
        record[registry::listColumns[col].key] = "shown";
        const registry::RowTexts row = registry::RowTextsOf(record);
        for (int other = 0; other < registry::LIST_COLUMN_COUNT; ++other)
            EXPECT_EQ(row.columns[other], other == col ? "shown" : "null")
                << registry::listColumns[col].heading << " set, " << registry::listColumns[other].heading;
        // The key is not among the list columns, so it stays absent whichever one is set.
        EXPECT_EQ(row.key, "null");
    }
}

TEST(AnnouncementParse, NulInsideTheObjectKeepsTheCompleteMembers) {
    const char raw[] = "{\"gwkey\":\"K\",\"gwname\":\"N\"\0,\"uptime\":5}";
    // sizeof counts the literal's closing NUL, which - 1 drops, while the NUL inside the text
    // stays.
    const std::string bytes(raw, sizeof raw - 1);
    wxJSONValue record;
    // The intake cuts the text at the NUL, right after "N". Parse accepts the object without its
    // closing brace, so key and name survive and the uptime is never seen.
    ASSERT_TRUE(announcement::Parse(announcement::IntakeText(bytes.data(), bytes.size()), &record));
    const registry::RowTexts row = registry::RowTextsOf(record);
    EXPECT_EQ(row.key, "K");
    EXPECT_EQ(row.columns[0], "N");
    EXPECT_EQ(row.columns[2], "null");
}

TEST(AnnouncementParse, Utf8NameSurvivesWhileLatin1NameIsConverted) {
    // The same name in both encodings, é being C3 A9 in UTF-8 and E9 in Latin-1. Both must end as
    // the same UTF-8 column text.
    for (const char* bytes : {"{\"gwname\":\"Caf\xC3\xA9\"}", "{\"gwname\":\"Caf\xE9\"}"}) {
        wxJSONValue record;
        const std::string text = announcement::DatagramText(bytes, std::char_traits<char>::length(bytes));
        ASSERT_TRUE(announcement::Parse(text, &record));
        EXPECT_EQ(registry::RowTextsOf(record).columns[0], "Caf\xC3\xA9");
    }
}

}  // namespace
