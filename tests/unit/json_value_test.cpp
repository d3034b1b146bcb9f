// wxJSONValue: kinds, the inserting and the non-inserting accessors, the text form, equality
// and copies that are independent of their source.
#include "json/json.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// The kind follows the number and not the C++ type passed in: 5 and 2^63-1 are given unsigned yet
// report IsInt, while 2^64-1 has no signed 64-bit form and stays unsigned.
TEST(JsonValue, UnsignedFittingTheSignedRangeIsInt) {
    EXPECT_TRUE(wxJSONValue(std::uint64_t{5}).IsInt());
    EXPECT_TRUE(wxJSONValue(static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())).IsInt());
    wxJSONValue big(std::numeric_limits<std::uint64_t>::max());
    EXPECT_TRUE(big.IsUInt());
    EXPECT_EQ(big.AsUInt64(), std::numeric_limits<std::uint64_t>::max());
}

TEST(JsonValue, KeyAccessTurnsAnythingIntoAnObject) {
    wxJSONValue v = wxJSONValue::Array();
    v[0] = 1;
    v[1] = 2;
    // This line alone changes v: the key converts the array in place and inserts the member before
    // the reference comes back, so nothing has to be assigned through it.
    wxJSONValue& member = v["a"];
    EXPECT_TRUE(v.IsObject());
    EXPECT_EQ(v.Size(), 1);  // the elements are gone, "a" is there as null
    EXPECT_TRUE(member.IsNull());

    // A string is converted in the same way and its text is lost, so the size counts the new
    // member only.
    wxJSONValue s("text");
    s["k"] = "v";
    EXPECT_EQ(s.Size(), 1);
    EXPECT_EQ(s.Get("k").AsString(), "v");
}

TEST(JsonValue, AssigningAnExistingKeyKeepsItsPlace) {
    wxJSONValue v;
    v["a"] = 1;
    v["b"] = 2;
    // The key is found, not appended, so the slot at position 0 changes from a number to a string
    // and "b" stays at position 1.
    v["a"] = "again";
    ASSERT_EQ(v.Size(), 2);
    EXPECT_EQ(v.KeyAt(0), "a");
    EXPECT_EQ(v.ValueAt(0).AsString(), "again");
    EXPECT_EQ(v.KeyAt(1), "b");
}

TEST(JsonValue, IndexAccessExtendsWithNulls) {
    wxJSONValue v("not an array");
    // The string is dropped and the array grows to the index plus one: 3 gives four elements, with
    // nulls at 0 to 2.
    v[3] = true;
    ASSERT_TRUE(v.IsArray());
    EXPECT_EQ(v.Size(), 4);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(v.At(i).IsNull());
    EXPECT_TRUE(v.At(3).AsBool());
    // An index inside the present range replaces the null there and must not change the size.
    v[1] = 7;
    EXPECT_EQ(v.Size(), 4);
}

TEST(JsonValue, ConstAccessNeverInserts) {
    wxJSONValue v;
    v["a"] = 1;
    // The const reference views the same value, so an insertion made by a lookup through it would
    // show in v.Size() below.
    const wxJSONValue& c = v;
    EXPECT_TRUE(c.Get("missing").IsNull());
    // At counts array elements only: on an object it gives null, not the first member, which is
    // what ValueAt reads.
    EXPECT_TRUE(c.At(0).IsNull());
    // "a" holds a number, and Get on a number gives null too, so a chain of lookups needs no check
    // of the kind at each link.
    EXPECT_TRUE(c.Get("a").Get("deeper").IsNull());
    EXPECT_EQ(v.Size(), 1);
    // A value that is no container answers -1, which keeps it apart from an empty container, whose
    // size is 0.
    EXPECT_EQ(wxJSONValue(3).Size(), -1);
    EXPECT_EQ(wxJSONValue::Object().Size(), 0);
}

TEST(JsonValue, TextForm) {
    wxJSONValue array;
    // Writing index 2 makes three elements, two of them null. The text form of a container is its
    // count in brackets, so "[3]" is expected here and "{1}" for the object.
    array[2] = 0;
    wxJSONValue object;
    object["x"] = 1;
    const std::pair<wxJSONValue, const char*> cases[] = {
        {wxJSONValue("as is"), "as is"},
        {wxJSONValue(true), "true"},
        {wxJSONValue(false), "false"},
        {wxJSONValue(), "null"},
        {wxJSONValue(-42), "-42"},
        {wxJSONValue(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
        {wxJSONValue(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
        {wxJSONValue(1.5), "1.5"},
        {wxJSONValue(3600.0), "3600"},
        {wxJSONValue(1e20), "1e+20"},
        {wxJSONValue(-0.0), "-0"},
        {wxJSONValue(1.0 / 3), "0.3333333333"},
        {wxJSONValue(std::numeric_limits<double>::infinity()), "inf"},
        {wxJSONValue(-std::numeric_limits<double>::infinity()), "-inf"},
        {wxJSONValue(std::numeric_limits<double>::quiet_NaN()), "nan"},
        {array, "[3]"},
        {object, "{1}"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(value.AsString(), text);
}

TEST(JsonValue, DoublesReadAsPrintfDoes) {
    // snprintf takes its decimal point from the current locale, so the expected texts need "C".
    // The setting is process-wide and stays in force after this test.
    std::setlocale(LC_NUMERIC, "C");
    // The samples lie on both sides of the points where "%.10g" changes notation: 1e-4 prints as
    // 0.0001 but 1e-5 as 1e-05, and 9999999999 prints in full while 12345678901 becomes
    // 1.23456789e+10. The smallest and the largest double are here too.
    const double samples[] = {0.1, 123456789.123, 1e-5, 1e-4, 9999999999.0, 12345678901.0, 5e-324,
                              1.7976931348623157e308, -2.5, 1e15, 0.000123456789012, 100, 1e100};
    for (double d : samples) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.10g", d);
        EXPECT_EQ(wxJSONValue(d).AsString(), expected);
    }
}

// Strings of up to 14 bytes are packed into the value (by whole words, or byte by byte in
// the portable build), longer ones go to the heap: every length keeps its bytes.
TEST(JsonValue, StringsOfEveryLengthKeepTheirBytes) {
    for (std::size_t n = 0; n <= 40; ++n) {
        std::string bytes, text;
        for (std::size_t k = 0; k < n; ++k) {
            // The pattern reaches zero bytes and bytes above 0x7F. With n = 34 and k = 6 the sum
            // is 222 + 34 = 256, which gives a zero byte in the middle, so a string that stopped
            // at a zero would fail.
            bytes += static_cast<char>((k * 37 + n) % 256);
            text += static_cast<char>('#' + (k * 7 + n) % 57);  // from '#' to '[': no quote, no backslash
        }
        SCOPED_TRACE(std::to_string(n) + " bytes");
        const wxJSONValue raw(bytes), copy = raw;
        EXPECT_EQ(raw.AsStringRef(), bytes);
        EXPECT_EQ(copy.AsStringRef(), bytes);
        EXPECT_TRUE(copy == raw);
        // One byte more must make the values differ, also at n = 14, where the one is packed and
        // the other is on the heap.
        EXPECT_TRUE(wxJSONValue(bytes + "x") != raw);

        wxJSONValue array;
        array[0] = text;
        // The key is one byte longer than the string beside it, so key and string pass 14 bytes at
        // different n.
        array[1]["k" + text] = static_cast<int>(n);
        const std::string written = wxJSONWriter(wxJSONWRITER_NONE).Write(array);
        // With n = 2 the text is "%," and the whole line reads ["%,",{"k%,":2}].
        EXPECT_EQ(written, "[\"" + text + "\",{\"k" + text + "\":" + std::to_string(n) + "}]");
        wxJSONValue back;
        ASSERT_EQ(wxJSONReader(wxJSONREADER_STRICT).Parse(written, &back), 0);
        EXPECT_TRUE(back == array);
    }
}

TEST(JsonValue, EqualityIsDeepAndIgnoresMemberOrder) {
    wxJSONValue a, b;
    a["x"] = 1;
    a["y"][0] = "s";
    // b gets its members in the opposite order to a, so a comparison by position would fail below.
    b["y"][0] = "s";
    b["x"] = 1;
    EXPECT_TRUE(a == b);
    b["y"][0] = "t";
    EXPECT_TRUE(a != b);
    // The kind takes part in equality: an integer 1 and a double 1.0 differ, and so do null, an
    // empty array and an empty object.
    EXPECT_TRUE(wxJSONValue(1) != wxJSONValue(1.0));
    EXPECT_TRUE(wxJSONValue() != wxJSONValue::Object());
    EXPECT_TRUE(wxJSONValue::Array() != wxJSONValue::Object());
    wxJSONValue c = a;
    // A member that is present and null is not the same as a missing one, although Get answers
    // null for both.
    c["z"] = wxJSONValue();
    EXPECT_TRUE(a != c);
}

TEST(JsonValue, CopiesAreIndependent) {
    wxJSONValue a;
    a["list"][0]["name"] = "eth0";
    wxJSONValue b = a;
    // The write goes three levels down, so a copy that shared any container on this path with its
    // source would change a as well.
    b["list"][0]["name"] = "eth1";
    EXPECT_EQ(a.Get("list").At(0).Get("name").AsString(), "eth0");
    a = b;
    EXPECT_TRUE(a == b);
    // The source lies inside the value being replaced and has to survive the release of the rest.
    // Afterwards a is the list itself, which is why At(0) is applied to it directly.
    a = a.Get("list");  // assigning a part of itself
    EXPECT_TRUE(a.IsArray());
    EXPECT_EQ(a.At(0).Get("name").AsString(), "eth1");
}

TEST(JsonValue, DeepValuesBuiltByHandCopyAndDestroy) {
    wxJSONValue root;
    wxJSONValue* p = &root;
    // Even steps add an object member and odd steps an array element, and p moves to the new child
    // each time. At 200000 levels, copying, comparing or destroying with one call per level could
    // exhaust the stack.
    for (int i = 0; i < 200000; ++i) p = i % 2 ? &(*p)[0] : &(*p)["k"];
    *p = "bottom";
    wxJSONValue copy(root);
    EXPECT_TRUE(copy == root);
    // The long chain under root is released here, while the copy keeps its own until the end of
    // the test.
    root = wxJSONValue();
    EXPECT_TRUE(root.IsNull());
}

// A Freer frees what it was given whole, a level per step or at its end, however deep, and
// the copies keep every part (the sanitizer build sees a leak or a double free).
TEST(JsonValue, FreedALevelAtATimeWholeAndApartFromCopies) {
    wxJSONValue deep;
    wxJSONValue* p = &deep;
    for (int i = 0; i < 2000; ++i) p = i % 2 ? &(*p)[0] : &(*p)["a key longer than fourteen bytes"];
    *p = "bottom, a string longer than fourteen bytes";
    wxJSONValue record;
    ASSERT_EQ(wxJSONReader().Parse(R"({"gwkey":"GW-000001","interfaces":[{"ipv4":"255.255.255.255",
        "epgharvester_ip":"a value of more than fourteen bytes"},{}],"empty":{},"none":[],"n":1.5})", &record), 0);
    // The checks at the end pick their values by position: 3 is the long string, 4 the record and
    // 5 the deep value. Keep those places when adding a kind.
    const std::vector<wxJSONValue> kinds = {wxJSONValue(), wxJSONValue(7), wxJSONValue("short"),
                                            wxJSONValue("a string that lives on the heap"), record, deep,
                                            wxJSONValue::Array(), wxJSONValue::Object()};
    for (const bool stepped : {true, false}) {
        SCOPED_TRACE(stepped ? "stepped to the end" : "left to its destructor");
        std::vector<wxJSONValue> values = kinds;
        {
            // The inner scope ends the Freer before the copies are checked, so in the second pass
            // its destructor has already freed everything by then.
            json::Freer freer;
            for (wxJSONValue& value : values) {
                freer.Add(&value);
                // Add takes the contents at once and leaves null behind, before any step is made.
                EXPECT_TRUE(value.IsNull());
                // Stepping between the additions hands the Freer new values while it may still be
                // busy with earlier ones.
                if (stepped) freer.Step();
            }
            int steps = 0;
            // The bound turns a Freer that never becomes empty into a failed check instead of an
            // endless loop.
            while (stepped && !freer.Empty() && steps < 10000) {
                freer.Step();
                ++steps;
            }
            // Without steps the values must still be waiting, so that the second pass really tests
            // the destructor.
            EXPECT_EQ(freer.Empty(), stepped);
        }
        EXPECT_TRUE(kinds[4] == record);
        EXPECT_EQ(kinds[4].Get("interfaces").At(0).Get("epgharvester_ip").AsString(), "a value of more than fourteen bytes");
        EXPECT_TRUE(kinds[5] == deep);
        EXPECT_EQ(kinds[3].AsString(), "a string that lives on the heap");
    }
}

// Each part of a parsed text lives as long as whoever holds it: moved out, copied, grown, kept
// in another value, freed by a Freer, while the reader reads the next text (the sanitizer
// build sees a leak, a double free or a use after free).
TEST(JsonValue, PartsOfAParsedTextOutliveItWhoeverHoldsThem) {
    const std::string text = R"({"gwkey":"GW-000001","epgharvester_ip":"10.0.0.6","dup":"a first value to be dropped",
        "dup":"the value that a repeated key keeps","interfaces":[{"name":"eth0","gateway":"a gateway of many bytes"},
        {"name":"eth1"}],"none":[],"n":-1.5})";
    wxJSONValue expected;
    // The expected value is built without the reader, with "dup" given only its second text, so it
    // also checks how the reader treats a repeated key.
    expected["gwkey"] = "GW-000001";
    expected["epgharvester_ip"] = "10.0.0.6";
    expected["dup"] = "the value that a repeated key keeps";
    expected["interfaces"][0]["name"] = "eth0";
    expected["interfaces"][0]["gateway"] = "a gateway of many bytes";
    expected["interfaces"][1]["name"] = "eth1";
    expected["none"] = wxJSONValue::Array();
    expected["n"] = -1.5;
    // Each case takes the parsed record, drops it in its own way and returns what it kept,
    // which must equal `expect` of the value built by hand.
    struct Case {
        const char* what;
        // The record comes by non-const reference because a case may move from it or overwrite it;
        // `expect` gets a const value, since all cases share the one built by hand.
        std::function<wxJSONValue(wxJSONValue&)> keep;
        std::function<wxJSONValue(const wxJSONValue&)> expect;
    };
    const Case cases[] = {
        {"an object moved out",
         [](wxJSONValue& r) { wxJSONValue part = std::move(r["interfaces"][0]); r = wxJSONValue(); return part; },
         [](const wxJSONValue& e) { return e.Get("interfaces").At(0); }},
        {"a long string moved out",
         [](wxJSONValue& r) { wxJSONValue part = std::move(r["dup"]); r = wxJSONValue(); return part; },
         [](const wxJSONValue& e) { return e.Get("dup"); }},
        {"a copy", [](wxJSONValue& r) { wxJSONValue copy = r; r = wxJSONValue(); return copy; },
         [](const wxJSONValue& e) { return e; }},
        {"grown past its size",
         [](wxJSONValue& r) {
             r["added"] = "a member that the object had no room for";
             // The parsed array has two elements, so index 3 makes it four long, with a null at 2.
             r["interfaces"][3] = 3;
             r["interfaces"][0]["dhcp"] = true;
             // r is a reference, so a plain return would copy; std::move hands on the parsed
             // storage itself, which is what this case is about.
             return std::move(r);
         },
         [](const wxJSONValue& e) {
             wxJSONValue g = e;
             g["added"] = "a member that the object had no room for";
             g["interfaces"][3] = 3;
             g["interfaces"][0]["dhcp"] = true;
             return g;
         }},
        {"held inside another value, the rest dropped",
         [](wxJSONValue& r) {
             wxJSONValue holder;
             // The array leaves the record for a container that was not parsed. The record is then
             // overwritten, and the write to "eth9" shows that the moved part can still be
             // changed.
             holder["list"][0] = std::move(r["interfaces"]);
             r = "a string in place of the record";
             holder["list"][0][1]["name"] = "eth9";
             return holder;
         },
         [](const wxJSONValue& e) {
             wxJSONValue h;
             h["list"][0] = e.Get("interfaces");
             h["list"][0][1]["name"] = "eth9";
             return h;
         }},
        {"the record freed by a Freer",
         [](wxJSONValue& r) {
             // The part has to be taken before Add, which leaves the record null.
             wxJSONValue part = std::move(r["interfaces"]);
             json::Freer freer;
             freer.Add(&r);
             while (!freer.Empty()) freer.Step();
             return part;
         },
         [](const wxJSONValue& e) { return e.Get("interfaces"); }},
        {"assigned a part of itself",
         [](wxJSONValue& r) {
             r = r.Get("interfaces").At(0);
             return std::move(r);
         },
         [](const wxJSONValue& e) { return e.Get("interfaces").At(0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wxJSONValue record;
        ASSERT_EQ(wxJSONReader().Parse(text, &record), 0);
        // Checked before `keep` runs, so that a reading error is not mistaken for a fault in
        // ownership.
        ASSERT_TRUE(record == expected);
        wxJSONValue kept = c.keep(record);
        wxJSONValue again;  // the next text reuses the reader's working space
        ASSERT_EQ(wxJSONReader().Parse(R"({"other":"a text that reuses the space","x":[1,2,3]})", &again), 0);
        // The comparison comes after the second text was read: a part that still pointed into the
        // working space would show changed bytes here.
        EXPECT_TRUE(kept == c.expect(expected)) << wxJSONWriter(wxJSONWRITER_NONE).Write(kept);
    }
}

// The parts of many records freed at once on two threads, and a text of many values.
TEST(JsonValue, ParsedValuesFreedOnTwoThreadsAndLargeTexts) {
    std::vector<wxJSONValue> records(2000), parts(2000);
    for (std::size_t i = 0; i < records.size(); ++i) {
        ASSERT_EQ(wxJSONReader().Parse(R"({"a":{"b":"a string of more than fourteen bytes"},"c":[1,{"d":2}]})", &records[i]), 0);
        // Each text is now split between two owners: "a" with its long string in `parts`, and the
        // rest in `records`.
        parts[i] = std::move(records[i]["a"]);
    }
    // The two vectors are separate, so each thread clears its own, but what they free came from
    // the same texts. The thread must be joined before `records` goes out of scope.
    std::thread other([&records] { records.clear(); });
    parts.clear();
    other.join();

    std::string big = "[";
    wxJSONValue expected = wxJSONValue::Array();
    for (int i = 0; i < 5000; ++i) {
        const std::string item = "item number " + std::to_string(i) + " of the long array";
        big += (i ? ",[\"" : "[\"") + item + "\"]";
        // The new element starts as null and the inner [0] makes it an array of one string,
        // matching the ["..."] added to the text.
        expected[static_cast<std::size_t>(i)][0] = item;
    }
    big += "]";
    wxJSONValue parsed;
    ASSERT_EQ(wxJSONReader().Parse(big, &parsed), 0);
    EXPECT_TRUE(parsed == expected);
    // The last of the 5000 elements is kept while the whole is dropped, and its string must still
    // be readable.
    wxJSONValue part = std::move(parsed[4999]);
    parsed = wxJSONValue();
    EXPECT_EQ(part.At(0).AsString(), "item number 4999 of the long array");
}

// Accessors do not convert freely. An integer reads as a double, but the string "7" is not parsed,
// 1 does not count as true, and -1 read as unsigned wraps to 2^64-1. AsStringRef gives only a
// string's own bytes, so a number yields an empty text there.
TEST(JsonValue, AccessorsOfOtherKinds) {
    EXPECT_EQ(wxJSONValue(7).AsDouble(), 7.0);
    EXPECT_EQ(wxJSONValue("7").AsInt64(), 0);
    EXPECT_EQ(wxJSONValue(7).AsStringRef(), "");
    EXPECT_FALSE(wxJSONValue(1).AsBool());
    EXPECT_EQ(wxJSONValue(-1).AsUInt64(), std::numeric_limits<std::uint64_t>::max());
    // MemberCount answers 0 for a number, where Size answers -1.
    EXPECT_EQ(wxJSONValue(3).MemberCount(), 0u);
    EXPECT_EQ(wxJSONValue(3).KeyAt(0), "");
}

}  // namespace
