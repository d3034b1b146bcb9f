// wxJSONWriter: the styled layout to the byte, escapes, numbers in any locale, the member
// order of the map, the compact style, and round trips.
#include "json/json.h"
#include "json/order.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

// A text with errors is reported but does not stop the test, as the ASSERT macros cannot be used
// in a function that returns a value. The caller then goes on with whatever the reader left in v.
wxJSONValue Read(const std::string& text) {
    wxJSONValue v;
    EXPECT_EQ(wxJSONReader(wxJSONREADER_STRICT).Parse(text, &v), 0) << text;
    return v;
}

// The default writer ends its text with a newline, and the compact one below adds none, so the
// expected strings of the two differ in that as well.
std::string Styled(const wxJSONValue& v) { return wxJSONWriter().Write(v); }
std::string Compact(const wxJSONValue& v) { return wxJSONWriter(wxJSONWRITER_NONE).Write(v); }

TEST(JsonWriter, StyledLayout) {
    // Each level is indented by three spaces and a key is followed by " : ". Brackets open on the
    // line of their key or element and close on a line of their own, even when nothing is between
    // them.
    const std::pair<const char*, const char*> cases[] = {
        {"{}", "{\n}\n"},
        {"[]", "[\n]\n"},
        {R"({"a":1})", "{\n   \"a\" : 1\n}\n"},
        {R"([1,"x",null])", "[\n   1,\n   \"x\",\n   null\n]\n"},
        {R"({"list":[1,[],{"k":{}},[true]]})",
         "{\n"
         "   \"list\" : [\n"
         "      1,\n"
         "      [\n"
         "      ],\n"
         "      {\n"
         "         \"k\" : {\n"
         "         }\n"
         "      },\n"
         "      [\n"
         "         true\n"
         "      ]\n"
         "   ]\n"
         "}\n"},
        {R"({"o":{"p":[{"q":false}]}})",
         "{\n   \"o\" : {\n      \"p\" : [\n         {\n            \"q\" : false\n         }\n      ]\n   }\n}\n"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(Styled(Read(text)), expected) << text;
}

TEST(JsonWriter, CompactStyle) {
    // The space after the comma in the source is dropped, while the one inside "a b" belongs to
    // the string and stays.
    EXPECT_EQ(Compact(Read(R"({"list":[1,[],{"k":{}},[true, "a b"]]})")), R"({"list":[1,[],{"k":{}},[true,"a b"]]})");
    EXPECT_EQ(Compact(Read("[]")), "[]");
}

TEST(JsonWriter, StringEscapes) {
    const std::pair<std::string, const char*> cases[] = {
        {"plain", R"("plain")"},
        {"q\"b\\s/", R"("q\"b\\s/")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {std::string("\x00\x01\x1b\x1f", 4), R"("\u0000\u0001\u001B\u001F")"},
        {"\x7f\xc3\xa9\xf0\x9f\x98\x80", "\"\x7f\xc3\xa9\xf0\x9f\x98\x80\""},
    };
    for (const auto& [raw, expected] : cases) {
        wxJSONValue v;
        v[0] = raw;
        EXPECT_EQ(Compact(v), std::string("[") + expected + "]");
        // The same bytes serve as a key too, as keys need the same escapes as values.
        wxJSONValue o;
        o[raw] = 1;
        EXPECT_EQ(Styled(o), std::string("{\n   ") + expected + " : 1\n}\n");
    }
}

// The escapes one byte at a time, as the writer must give them.
std::string Literal(const std::string& raw) {
    std::string out = "\"";
    // The bytes must be unsigned: where char is signed, those from 0x80 up would be negative and
    // be taken for control characters by the test against 0x20.
    for (unsigned char c : raw) {
        // The longest use is a backslash, u, four digits and the closing zero, seven bytes in all.
        char buf[8];
        if (c == '"' || c == '\\') out += {'\\', static_cast<char>(c)};
        else if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c == '\b') out += "\\b";
        else if (c == '\f') out += "\\f";
        else if (c == '\r') out += "\\r";
        else if (c < 0x20) out += (std::snprintf(buf, sizeof buf, "\\u%04X", c), buf);
        else out += static_cast<char>(c);
    }
    return out + "\"";
}

TEST(JsonWriter, EscapesAtEveryPlaceOfShortAndLongStrings) {
    // Lengths on both sides of the longest string held inside a value and of 16-byte blocks.
    const char special[] = {'"', '\\', '\n', '\x01', '\x1f', '\x7f', ' ', '\x80', '\xff'};
    // When `at` equals `length` no byte is replaced, so each length is also written as a plain run
    // of 'a'. Otherwise the special byte visits each position once.
    for (std::size_t length = 0; length <= 40; ++length)
        for (std::size_t at = 0; at <= length; ++at)
            for (char c : special) {
                std::string raw(length, 'a');
                if (at < length) raw[at] = c;
                wxJSONValue v;
                v[0] = raw;
                EXPECT_EQ(Compact(v), "[" + Literal(raw) + "]") << length << " " << at << " " << int(c);
                wxJSONValue o;
                // Key and value hold the same text, so the two must come out alike.
                o[raw] = raw;
                EXPECT_EQ(Compact(o), "{" + Literal(raw) + ":" + Literal(raw) + "}") << length << " " << at;
            }
}

// Texts that end where memory that cannot be read begins, or before bytes that would need
// escaping: the writer looks at short texts in blocks, and must neither read past such an
// end nor take the bytes around a text for part of it.
TEST(JsonWriter, TextsEndingBeforeAnUnreadablePageOrBeforeEscapes) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* mapped = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    // `end` is the border of the two pages. The second one loses all access below, so reading even
    // one byte at or past `end` stops the test with a fault.
    char* const end = static_cast<char*>(mapped) + page;
    ASSERT_EQ(mprotect(end, page, PROT_NONE), 0);
    const char special[] = {'"', '\\', '\n', '\x01', '\x7f'};
    // With 0 the text ends right at the border. With 1 and 16 it is followed by that many quote
    // characters, which must not be taken for part of it.
    for (std::size_t after : {0, 1, 16}) {
        for (std::size_t length = 0; length <= 40; ++length)
            for (std::size_t at = 0; at <= length; ++at)
                for (char c : special) {
                    // The bytes around the text need escaping.
                    std::memset(end - 64, '"', 64);
                    // The text starts at most 16 + 40 = 56 bytes before the border, so of the 64
                    // quotes at least eight remain in front of it.
                    char* const text = end - after - length;
                    std::memset(text, 'a', length);
                    if (at < length) text[at] = c;
                    const std::string_view view(text, length);
                    // 0x7F is written as it is, so a text that holds it counts as plain.
                    const bool escaped = at < length && c != '\x7f';
                    // PlainLength gives the number of leading bytes that need no escape: a quote
                    // at place 2 of a text of five gives 2, and 0x7F there gives 5.
                    EXPECT_EQ(json::PlainLength(view), escaped ? at : length) << length << " " << at;
                    std::string quoted;
                    json::AppendQuoted(view, quoted);
                    EXPECT_EQ(quoted, Literal(std::string(view))) << length << " " << at;
                }
    }
    // One call returns both pages, the protected one included.
    munmap(mapped, 2 * page);
}

TEST(JsonWriter, Numbers) {
    const double inf = std::numeric_limits<double>::infinity();
    // JSON has no spelling for infinity or NaN. Infinity is written as 1e999, a number too large
    // for a double, and NaN as null, so NaN does not come back as a number. The text form of a
    // value differs here: it gives "inf" and "nan".
    const std::pair<wxJSONValue, const char*> cases[] = {
        {wxJSONValue(-5), "-5"},
        {wxJSONValue(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
        {wxJSONValue(1.5), "1.5"},
        {wxJSONValue(1e20), "1e+20"},
        {wxJSONValue(3600.0), "3600"},
        {wxJSONValue(-0.0), "-0"},
        {wxJSONValue(0.1), "0.1"},
        {wxJSONValue(1.0 / 3), "0.3333333333"},
        {wxJSONValue(inf), "1e999"},
        {wxJSONValue(-inf), "-1e999"},
        {wxJSONValue(std::numeric_limits<double>::quiet_NaN()), "null"},
        {wxJSONValue(true), "true"},
        {wxJSONValue(), "null"},
    };
    for (const auto& [value, text] : cases) {
        wxJSONValue v;
        v[0] = value;
        EXPECT_EQ(Compact(v), std::string("[") + text + "]");
    }
    wxJSONValue infinite;
    infinite[0] = inf;
    infinite[1] = -inf;
    // 1e999 overflows when read and becomes infinity again, so both signs survive the round trip.
    EXPECT_TRUE(Read(Compact(infinite)) == infinite);
}

// Ten digits of the largest doubles round up past the largest double: written so, a finite
// value would read back as infinity. Such values are written one step of the tenth digit
// lower; their text form stays "%.10g".
TEST(JsonWriter, DoublesNearTheLargestStayFinite) {
    const double largest = std::numeric_limits<double>::max();
    // The largest double, about 1.79769313486e308, would round to 1.797693135e+308, which is past
    // it. The cases run from there down through the neighbours of the rounding points to values
    // whose ten digits are in range and need no lowering.
    const std::pair<double, const char*> cases[] = {
        {largest, "1.797693134e+308"},
        {std::nextafter(largest, 0.0), "1.797693134e+308"},
        {1.7976931345e308, "1.797693134e+308"},
        {std::nextafter(1.7976931345e308, 0.0), "1.797693134e+308"},
        {1.79769313449e308, "1.797693134e+308"},
        {1.797693134e308, "1.797693134e+308"},
        {std::nextafter(1.797693134e308, 0.0), "1.797693134e+308"},
        {1.7976931335e308, "1.797693134e+308"},
        {1.797693133e308, "1.797693133e+308"},
        {1e308, "1e+308"},
    };
    for (const auto& [magnitude, text] : cases)
        for (double sign : {1.0, -1.0}) {
            const double d = sign * magnitude;
            const std::string expected = (sign < 0 ? "-" : "") + std::string(text);
            SCOPED_TRACE(expected);
            wxJSONValue v;
            v[0] = d;
            const std::string written = Compact(v);
            EXPECT_EQ(written, "[" + expected + "]");
            const wxJSONValue back = Read(written);
            EXPECT_TRUE(std::isfinite(back.At(0).AsDouble()));
            // The value read back is compared with the expected text and not with d, because ten
            // digits do not in general give d back.
            EXPECT_EQ(back.At(0).AsDouble(), std::strtod(expected.c_str(), nullptr));
            // Writing the value again must give the same text, so the lowering does not move it
            // further down with each pass.
            EXPECT_EQ(Compact(back), written);
            char printed[32];
            std::snprintf(printed, sizeof printed, "%.10g", d);
            // For the largest double this is 1.797693135e+308, one step above what the writer
            // gives.
            EXPECT_EQ(v.At(0).AsString(), printed);
        }
}

/// Makes a comma-decimal locale current, compiling one into a temporary folder if need be.
bool UseCommaLocale() {
    // Installed locales are tried first. setlocale returns null and changes nothing when a name is
    // unknown, so the loop can simply go on.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
        if (std::setlocale(LC_ALL, name)) return true;
    std::string dir = ::testing::TempDir() + "tarnwick-locales";
    std::string command = "mkdir -p '" + dir + "' && localedef -i de_DE -f UTF-8 '" + dir +
                          "/de_DE.UTF-8' >/dev/null 2>&1";
    // A missing localedef or a failed compilation ends here, and the caller skips its test.
    if (std::system(command.c_str()) != 0) return false;
    // The C library looks for locales in this folder only if the variable is set before setlocale
    // is called.
    setenv("LOCPATH", dir.c_str(), 1);
    return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

TEST(JsonWriter, DoublesIgnoreTheLocale) {
    if (!UseCommaLocale()) GTEST_SKIP() << "no comma-decimal locale available or creatable";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    // A locale may load and still print a point, in which case the checks below would prove
    // nothing, so the comma itself is checked.
    bool comma = std::string(probe) == "1,5";
    wxJSONValue v;
    v[0] = 1.5;
    v[1] = 1e-7;
    // Writing, text form and reading all run while the comma locale is current. Their results are
    // kept and compared only after "C" is restored, so the locale does not reach the comparisons
    // or later tests.
    std::string written = Compact(v);
    std::string text = v.At(0).AsString();
    wxJSONValue back;
    int errors = wxJSONReader().Parse("[2.25]", &back);
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
    EXPECT_TRUE(comma) << "the locale did not switch the decimal point";
    EXPECT_EQ(written, "[1.5,1e-07]");
    EXPECT_EQ(text, "1.5");
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(back.At(0).AsDouble(), 2.25);
}

wxJSONValue ObjectWithKeys(const std::vector<std::string>& keys) {
    wxJSONValue v = wxJSONValue::Object();
    // The value of each member is its place in the order of insertion, so a written text shows
    // where each key came from. The keys must differ, or a later one overwrites the number of an
    // earlier one.
    for (std::size_t i = 0; i < keys.size(); ++i) v[keys[i]] = static_cast<int>(i);
    return v;
}

std::vector<std::string> WrittenKeys(const wxJSONValue& v) {
    std::vector<std::string> keys;
    // MemberOrder gives positions in the order of insertion, which KeyAt turns back into keys.
    for (std::size_t i : json::MemberOrder(v)) keys.emplace_back(v.KeyAt(i));
    return keys;
}

TEST(JsonWriter, MemberOrderOfTheAnnouncementKeys) {
    const std::vector<std::string> gateway = {"cmd", "gwkey", "sitekey", "gwname", "has_supervisor",
                                              "supervisor_ip", "epgharvester_ip", "interfaces"};
    EXPECT_EQ(WrittenKeys(ObjectWithKeys(gateway)),
              (std::vector<std::string>{"gwname", "sitekey", "interfaces", "cmd", "supervisor_ip", "epgharvester_ip",
                                        "gwkey", "has_supervisor"}));
    const std::vector<std::string> interface = {"name", "dhcp", "ipv4", "netmask", "gateway", "streamingif"};
    EXPECT_EQ(WrittenKeys(ObjectWithKeys(interface)),
              (std::vector<std::string>{"ipv4", "gateway", "name", "dhcp", "netmask", "streamingif"}));
    // "name" and "gateway" fall into the same one of 193 buckets. "gateway" was inserted later, at
    // place 4 against 0, and so is written first.
    EXPECT_EQ(json::KeyHash("name") % 193, 20u);
    EXPECT_EQ(json::KeyHash("gateway") % 193, 20u);
    EXPECT_EQ(Compact(ObjectWithKeys(interface)),
              R"({"ipv4":2,"gateway":4,"name":0,"dhcp":1,"netmask":3,"streamingif":5})");
}

// The compact text of an object of int members, in the order json::MemberOrder gives.
std::string CompactInMemberOrder(const wxJSONValue& v) {
    std::string text = "{";
    // The comma is left out while the text is only the opening brace. AsString serves for the
    // values because an integer has the same text there and in JSON.
    for (std::size_t i : json::MemberOrder(v))
        text += (text.size() > 1 ? "," : "") + Literal(std::string(v.KeyAt(i))) + ":" + v.ValueAt(i).AsString();
    return text + "}";
}

TEST(JsonWriter, RepeatedKeySequencesKeepTheirOrder) {
    // Sequences written again and again, and others that differ from them in one key only:
    // in a short key, in a long one, by one byte past 14, by order, or by one key more.
    const std::string longKey = "epgharvester_ip_of_the_site";
    std::vector<std::vector<std::string>> sequences = {
        {"gwname", "gwkey", "epgharvester_ip", "uptime"},
        {"gwname", "gwkey", "epgharvester_iq", "uptime"},
        {"gwname", "gwkey", longKey, "uptime"},
        {"gwname", "gwkey", longKey + "x", "uptime"},
        {"gwname", "gwkey", "has_supervisor", "uptime"},
        {"gwname", "gwkey", "has_supervisor1", "uptime"},
        {"gwkey", "gwname", "has_supervisor", "uptime"},
        {"gwname", "gwkey", "has_supervisor", "uptime", "a"},
    };
    // n runs from 2 to 65 in steps of 7. Every third key, starting with note0, gets the long
    // ending, so short and long keys alternate within a sequence.
    for (int n = 2; n < 70; n += 7) {
        std::vector<std::string> many;
        for (int k = 0; k < n; ++k) many.push_back("note" + std::to_string(k) + (k % 3 ? "" : "_with_a_long_name"));
        sequences.push_back(many);
    }
    // In the later rounds each sequence returns after all the others were written, so anything
    // kept from an earlier Write has to be matched to the exact keys.
    for (int round = 0; round < 3; ++round)
        for (const auto& keys : sequences) {
            const wxJSONValue v = ObjectWithKeys(keys);
            EXPECT_EQ(Compact(v), CompactInMemberOrder(v)) << keys.size() << " keys, round " << round;
        }
}

TEST(JsonWriter, KeysSharingABucketComeLatestFirst) {
    std::map<std::uint32_t, std::vector<std::string>> buckets;
    for (int i = 0; i < 2000; ++i) {
        std::string key = "key" + std::to_string(i);
        // 2000 keys over 193 buckets put at least eleven into some bucket, so the search for one
        // with three ends.
        buckets[json::KeyHash(key) % 193].push_back(key);
    }
    auto crowded = buckets.begin();
    while (crowded->second.size() < 3) ++crowded;
    // The map is sorted by bucket number, so this is a later bucket and its key must be written
    // last even though it is inserted first.
    auto next = std::next(crowded);
    std::vector<std::string> three(crowded->second.begin(), crowded->second.begin() + 3);
    // Inserted: the later bucket first, then the crowded bucket's keys in turn.
    wxJSONValue v = ObjectWithKeys({next->second[0], three[0], three[1], three[2]});
    EXPECT_EQ(WrittenKeys(v), (std::vector<std::string>{three[2], three[1], three[0], next->second[0]}));
    // Assigning finds the existing member and does not insert it anew, so it does not move to the
    // front of its bucket.
    v[three[0]] = "assigned again";  // keeps its place
    EXPECT_EQ(WrittenKeys(v), (std::vector<std::string>{three[2], three[1], three[0], next->second[0]}));
}

TEST(JsonWriter, KeysHashAsUtf16) {
    // U+1F600 hashes as its surrogate pair D83D DE00, U+00E9 as one unit.
    auto oneAtATime = [](std::vector<std::uint32_t> units) {
        std::uint32_t h = 0;
        for (std::uint32_t u : units) {
            // The unsigned 32-bit sums and shifts are meant to wrap. Each unit is mixed in before
            // the next, and the three closing steps run once at the end.
            h += u;
            h += h << 10;
            h ^= h >> 6;
        }
        h += h << 3;
        h ^= h >> 11;
        h += h << 15;
        return h;
    };
    // The four UTF-8 bytes count as two units; hashing the bytes one by one would give four rounds
    // instead of two.
    EXPECT_EQ(json::KeyHash("\xF0\x9F\x98\x80"), oneAtATime({0xD83D, 0xDE00}));
    EXPECT_EQ(json::KeyHash("a\xC3\xA9"), oneAtATime({'a', 0xE9}));
}

/// The map as described, one key at a time, as the reference for large objects.
std::vector<std::string> ReferenceOrder(const std::vector<std::string>& keys) {
    const std::uint32_t primes[] = {193, 389, 769, 1543};
    int level = 0;
    std::vector<std::vector<std::string>> chains(primes[0]);  // front of each chain first
    for (std::size_t i = 0; i < keys.size(); ++i) {
        auto& chain = chains[json::KeyHash(keys[i]) % primes[level]];
        // Inserting at the front is what makes the latest key of a bucket come first.
        chain.insert(chain.begin(), keys[i]);
        // The table grows once it is more than 85 percent full: 164 * 100 = 16400 is within 193 *
        // 85 = 16405, but 165 gives 16500. The next limits are passed at 331 and 654 keys. At 1312
        // keys the list of primes would run out, so this function takes at most 1311.
        if ((i + 1) * 100 <= primes[level] * 85) continue;
        // The level rises here, before the loop below takes its remainders from the new prime.
        std::vector<std::vector<std::string>> rebuilt(primes[++level]);
        for (const auto& old : chains)
            for (const std::string& k : old) {
                auto& to = rebuilt[json::KeyHash(k) % primes[level]];
                // Old chains are walked from the front and inserted at the front, so keys that
                // share a chain before and after the rebuild change their order: C, B, A becomes
                // A, B, C.
                to.insert(to.begin(), k);
            }
        chains.swap(rebuilt);
    }
    std::vector<std::string> order;
    for (const auto& chain : chains) order.insert(order.end(), chain.begin(), chain.end());
    return order;
}

TEST(JsonWriter, MapIsRebuiltAtThe165thMember) {
    std::vector<std::string> keys;
    // 7919 shares no factor with 1000, so the 700 numbers are all different but scattered: 0, 919,
    // 838 and so on.
    for (int i = 0; i < 700; ++i) keys.push_back("member_" + std::to_string(i * 7919 % 1000));
    // 164 is the last size before the first rebuild and 330 the last before the second, each
    // followed by the size that triggers it. 700 lies past the third.
    for (std::size_t n : {164u, 165u, 166u, 330u, 331u, 700u}) {
        std::vector<std::string> first(keys.begin(), keys.begin() + n);
        EXPECT_EQ(WrittenKeys(ObjectWithKeys(first)), ReferenceOrder(first)) << n << " members";
    }
    std::vector<std::string> at165(keys.begin(), keys.begin() + 165);
    std::vector<std::string> at164(keys.begin(), keys.begin() + 164);
    auto written = WrittenKeys(ObjectWithKeys(at165));
    // keys[164] is the 165th key. If it had merely been added, taking it out would leave the order
    // of the first 164, so a difference shows that the others were rearranged.
    written.erase(std::find(written.begin(), written.end(), keys[164]));
    EXPECT_NE(written, WrittenKeys(ObjectWithKeys(at164))) << "the 165th member changed nothing else";
}

TEST(JsonWriter, RoundTripKeepsTheBytes) {
    const char* texts[] = {
        R"({"gwname":"gw \"one\"","gwkey":"GW-000001","uptime":3600,"load":0.25,"big":18446744073709551615,
            "neg":-9223372036854775808,"exp":1.5e300,"tiny":5e-324,"interfaces":[{"ipv4":"10.0.0.2",
            "dhcp":false},{"name":"w\u00e9\ud83d\ude00","list":[[],{},[null]]}],
            "ctl":"\u0001\t\n","slash":"a/b","inf":1e999})",
        "[1,2,[3,[4,[5]]]]",
        "{}",
    };
    for (const char* text : texts) {
        std::string once = Styled(Read(text));
        // The first pass only settles spacing and member order; from then on the text must stay
        // the same. "name" and "gateway" in one object would fail here, because they swap at each
        // reading.
        EXPECT_EQ(Styled(Read(once)), once);
        // The doubles in these texts are ones that ten digits bring back exactly. One that needs
        // more digits would break this comparison.
        EXPECT_TRUE(Read(once) == Read(text));
    }
}

TEST(JsonWriter, RoundTripSwapsKeysSharingABucket) {
    // Read back, the later of two keys in one bucket is inserted first, so it is written last.
    wxJSONValue v = ObjectWithKeys({"name", "gateway"});
    std::string once = Compact(v);
    EXPECT_EQ(once, R"({"gateway":1,"name":0})");
    // The reader inserts "gateway" first and "name" second, so "name" is now the latest in the
    // bucket and comes first. The two values stay equal because member order does not count.
    EXPECT_EQ(Compact(Read(once)), R"({"name":0,"gateway":1})");
    EXPECT_TRUE(Read(once) == v);
}

TEST(JsonWriter, TopLevelScalarsAndIndent) {
    EXPECT_EQ(Styled(wxJSONValue(5)), "5\n");
    EXPECT_EQ(Compact(wxJSONValue("s")), "\"s\"");
    // The text starts two columns in, on its first line as well, and goes two further at each
    // level.
    EXPECT_EQ(wxJSONWriter(wxJSONWRITER_STYLED, 2, 2).Write(Read(R"({"a":[1]})")), "  {\n    \"a\" : [\n      1\n    ]\n  }\n");
    std::string out = "prefix:";
    // This form of Write appends to the string it is given and keeps what is already there.
    wxJSONWriter(wxJSONWRITER_NONE).Write(Read("[1]"), out);
    EXPECT_EQ(out, "prefix:[1]");
}

}  // namespace
