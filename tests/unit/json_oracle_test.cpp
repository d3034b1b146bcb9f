// Our reader against nlohmann::json over strictly valid JSON: the fixtures in
// tests/fixtures/json/ and generated shapes (deep nesting, numbers near the limits, escapes).
#include "json/json.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

/// An empty string when equal, otherwise where and how they differ. Iterative, for deep texts.
std::string Compare(const wxJSONValue& ours, const nlohmann::json& theirs) {
    // Holds the pairs still to be compared, as pointers into the two trees, so depth costs heap
    // and not call stack. The pair pushed last is taken first, so the difference reported need not
    // be the first one in the text.
    std::vector<std::pair<const wxJSONValue*, const nlohmann::json*>> pending{{&ours, &theirs}};
    while (!pending.empty()) {
        auto [a, b] = pending.back();
        pending.pop_back();
        // An array or object is named by its type only, as dump() would print the whole subtree
        // into the message.
        auto shown = [b] { return b->is_structured() ? std::string(b->type_name()) : b->dump(); };
        if (b->is_number_integer()) {
            // nlohmann holds non-negative integers as unsigned, while ours are Int up to
            // 9223372036854775807 and UInt above, so either kind may match. The test for >= 0
            // keeps a negative value such as -1 from passing as 18446744073709551615.
            bool same = b->is_number_unsigned() ? (a->IsInt() && a->AsInt64() >= 0 && a->AsUInt64() == b->get<std::uint64_t>()) ||
                                                      (a->IsUInt() && a->AsUInt64() == b->get<std::uint64_t>())
                                                : a->IsInt() && a->AsInt64() == b->get<std::int64_t>();
            if (!same) return "integer " + shown() + " read as " + a->AsString();
        } else if (b->is_number_float()) {
            if (!a->IsDouble() || !(a->AsDouble() == b->get<double>() || (std::isnan(a->AsDouble()) && std::isnan(b->get<double>()))))
                return "double " + shown() + " read as " + a->AsString();
        } else if (b->is_string()) {
            if (!a->IsString() || a->AsStringRef() != b->get<std::string>()) return "string " + shown();
        } else if (b->is_boolean()) {
            if (!a->IsBool() || a->AsBool() != b->get<bool>()) return "boolean " + shown();
        } else if (b->is_null()) {
            if (!a->IsNull()) return "null read as " + a->AsString();
        } else if (b->is_array()) {
            // The sizes have to agree before the loop runs, as it uses the size of b to index into
            // a.
            if (!a->IsArray() || a->Size() != static_cast<int>(b->size())) return "array of " + std::to_string(b->size());
            for (std::size_t i = 0; i < b->size(); ++i) pending.push_back({&a->At(i), &(*b)[i]});
        } else {
            if (!a->IsObject() || a->Size() != static_cast<int>(b->size())) return "object of " + std::to_string(b->size());
            // Members are looked up by key, because nlohmann::json walks them sorted by key. Their
            // order is therefore not compared.
            for (auto it = b->begin(); it != b->end(); ++it) {
                if (a->Get(it.key()).IsNull() && !it->is_null()) return "member " + it.key() + " missing";
                pending.push_back({&a->Get(it.key()), &*it});
            }
        }
    }
    return "";
}

// Each entry is a name for the failure messages and a text. The texts must be strictly valid JSON,
// since nlohmann::json::parse throws on others. If the fixture folder can't be opened, only the
// four generated texts are returned.
std::vector<std::pair<std::string, std::string>> Corpus() {
    std::vector<std::pair<std::string, std::string>> texts;
    std::string dir = std::string(TARNWICK_FIXTURES) + "/json";
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            // The length is tested first because substr would throw on names shorter than the
            // suffix, such as "." and "..".
            if (name.size() < 5 || name.substr(name.size() - 5) != ".json") continue;
            std::ifstream in(dir + "/" + name, std::ios::binary);
            std::stringstream s;
            s << in.rdbuf();
            texts.push_back({name, s.str()});
        }
        closedir(d);
    }
    texts.push_back({"deep arrays", std::string(5000, '[') + "1" + std::string(5000, ']')});
    std::string deepObjects;
    // Each turn opens an object and an array inside it, so 3000 turns nest 6000 levels deep.
    for (int i = 0; i < 3000; ++i) deepObjects += "{\"k" + std::to_string(i % 7) + "\":[";
    deepObjects += "\"bottom\"";
    for (int i = 0; i < 3000; ++i) deepObjects += "]}";
    texts.push_back({"deep objects", deepObjects});
    std::string numbers = "[";
    std::uint64_t x = 88172645463325252ull;
    for (int i = 0; i < 3000; ++i) {
        // A xorshift generator with a fixed start gives the same numbers on each run. Its state
        // must not be zero, as it would then stay zero.
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        double d;
        std::memcpy(&d, &x, sizeof d);
        char buf[40];
        // The random bits are taken as a double, which spreads the values over the whole range of
        // exponents. Infinities and NaNs cannot be written in JSON, so 1/(i+1) takes their place.
        std::snprintf(buf, sizeof buf, i % 3 ? "%.17g" : "%.6e", std::isfinite(d) ? d : 1.0 / (i + 1));
        numbers += std::string(buf) + "," + std::to_string(static_cast<std::int64_t>(x)) + "," + std::to_string(x) + ",";
    }
    // The closing 0 follows the last comma, which strict JSON would not accept right before the
    // bracket.
    texts.push_back({"random numbers", numbers + "0]"});
    std::string escapes = "[";
    // Takes each code point below 0x800 and then every 97th. Surrogates are left out because a
    // lone one is not valid for nlohmann.
    for (std::uint32_t cp = 1; cp < 0x110000; cp += cp < 0x800 ? 1 : 97) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        char buf[24];
        if (cp < 0x10000) {
            std::snprintf(buf, sizeof buf, "\"\\u%04x\",", cp);
        } else {
            // Splits the code point into a surrogate pair. U+1F600 gives v = 0xF600, so the high
            // half is 0xD800 + 0x3D = 0xD83D and the low half 0xDC00 + 0x200 = 0xDE00.
            std::uint32_t v = cp - 0x10000;
            std::snprintf(buf, sizeof buf, "\"\\u%04X\\u%04X\",", 0xD800 + (v >> 10), 0xDC00 + (v & 0x3FF));
        }
        escapes += buf;
    }
    texts.push_back({"every escape", escapes + "\"\"]"});
    return texts;
}

TEST(JsonOracle, SameValuesAsNlohmann) {
    auto corpus = Corpus();
    // Four texts are generated, so at least four fixtures have to be found as well.
    ASSERT_GE(corpus.size(), 8u) << "fixtures missing from " << TARNWICK_FIXTURES;
    for (const auto& [name, text] : corpus) {
        wxJSONValue ours;
        wxJSONReader reader(wxJSONREADER_STRICT);
        ASSERT_EQ(reader.Parse(text, &ours), 0) << name << ": " << reader.GetErrors()[0];
        nlohmann::json theirs = nlohmann::json::parse(text);
        EXPECT_EQ(Compare(ours, theirs), "") << name;
    }
}

TEST(JsonOracle, OurWrittenTextReadsTheSameInNlohmann) {
    for (const auto& [name, text] : Corpus()) {
        wxJSONValue ours;
        ASSERT_EQ(wxJSONReader(wxJSONREADER_STRICT).Parse(text, &ours), 0) << name;
        std::string written = wxJSONWriter(wxJSONWRITER_NONE).Write(ours);
        wxJSONValue again;
        ASSERT_EQ(wxJSONReader(wxJSONREADER_STRICT).Parse(written, &again), 0) << name;
        // Both readers take the same written text, so this is about what the writer puts out; the
        // test above covers the values of the original texts.
        EXPECT_EQ(Compare(again, nlohmann::json::parse(written)), "") << name;
    }
}

}  // namespace
