// The inventory in the Prometheus text format: its families, its label escapes, and label
// values that read back as the texts they came from.
#include "registry/prometheus_text.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using prometheus::Gateway;

TEST(PrometheusText, LabelValuesEscapeWhatTheFormatNeedsAndKeepTheRest) {
    // Only the backslash, the quote and the line break are escaped; tabs, escape characters,
    // carriage returns and NULs pass through. Bytes that are not valid UTF-8 become U+FFFD one by
    // one: a sequence cut after two bytes gives two of them, an encoded surrogate three. The
    // members are std::string so that a NUL inside a text survives.
    const struct {
        std::string text, written;
    } cases[] = {
        {"GW-1", "GW-1"},
        {"a\\b", "a\\\\b"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"two\nlines", "two\\nlines"},
        {"\\n", "\\\\n"},  // a backslash and an n stay two characters
        {"Caf\xC3\xA9 \xE2\x80\xAE \xF0\x9F\x9B\xB0", "Caf\xC3\xA9 \xE2\x80\xAE \xF0\x9F\x9B\xB0"},
        {"tab\tesc\x1b[31m cr\r", "tab\tesc\x1b[31m cr\r"},
        {std::string("nul\0end", 7), std::string("nul\0end", 7)},
        {"latin1 \xE9", "latin1 \xEF\xBF\xBD"},
        {"cut \xE2\x82", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
        {"surrogate \xED\xA0\x80", "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(prometheus::LabelValue(c.text), c.written) << c.text;
}

TEST(PrometheusText, EachFamilyHasHelpAndTypeOnceAndNoSampleHasATimeStamp) {
    std::vector<Gateway> gateways = {
        {"GW-1", "Caf\xC3\xA9", "eth1", 1797811200123, false, {"192.168.1.2"}},
        {"GW-2", "Second", "eth1", 1797811201000, true, {}},
        {"7", "Third", "", 5, false, {"10.0.0.9", "192.168.1.2", "10.0.0.9"}},
    };
    // Comparing the whole text also fixes the order: each family is complete before the next
    // begins, and the gateways keep the order of the vector within it.
    EXPECT_EQ(prometheus::Inventory(gateways),
              "# HELP tarnwick_gateway_last_heard_timestamp_seconds When the gateway's newest "
              "announcement arrived (Unix time), and on which local interface.\n"
              "# TYPE tarnwick_gateway_last_heard_timestamp_seconds gauge\n"
              "tarnwick_gateway_last_heard_timestamp_seconds{gwkey=\"GW-1\",name=\"Caf\xC3\xA9\","
              "interface=\"eth1\"} 1797811200.123\n"
              "tarnwick_gateway_last_heard_timestamp_seconds{gwkey=\"GW-2\",name=\"Second\","
              "interface=\"eth1\"} 1797811201.000\n"
              "tarnwick_gateway_last_heard_timestamp_seconds{gwkey=\"7\",name=\"Third\","
              "interface=\"\"} 0.005\n"
              "# HELP tarnwick_gateway_quiet 1 when the gateway is quiet (not heard for three "
              "times the median of its last five gaps, 5 s at least, or for list's "
              "--quiet-after), else 0.\n"
              "# TYPE tarnwick_gateway_quiet gauge\n"
              "tarnwick_gateway_quiet{gwkey=\"GW-1\"} 0\n"
              "tarnwick_gateway_quiet{gwkey=\"GW-2\"} 1\n"
              "tarnwick_gateway_quiet{gwkey=\"7\"} 0\n"
              "# HELP tarnwick_gateway_duplicate_ipv4 1 for each interface address of the "
              "gateway that another live gateway heard on the same local interface announces "
              "too.\n"
              "# TYPE tarnwick_gateway_duplicate_ipv4 gauge\n"
              "tarnwick_gateway_duplicate_ipv4{gwkey=\"GW-1\",ipv4=\"192.168.1.2\"} 1\n"
              "tarnwick_gateway_duplicate_ipv4{gwkey=\"7\",ipv4=\"10.0.0.9\"} 1\n"
              "tarnwick_gateway_duplicate_ipv4{gwkey=\"7\",ipv4=\"192.168.1.2\"} 1\n"
              "# HELP tarnwick_gateways How many gateways were heard.\n"
              "# TYPE tarnwick_gateways gauge\n"
              "tarnwick_gateways 3\n");
}

TEST(PrometheusText, NoGatewaysIsACountOfNothing) {
    const std::string text = prometheus::Inventory({});
    // The line break in front ties the match to the start of a line, so the HELP and TYPE lines
    // that name the same family cannot satisfy it.
    EXPECT_NE(text.find("\ntarnwick_gateways 0\n"), std::string::npos) << text;
    for (const char* family : {"last_heard_timestamp_seconds", "quiet", "duplicate_ipv4"})
        EXPECT_NE(text.find(std::string("# TYPE tarnwick_gateway_") + family + " gauge\n"),
                  std::string::npos) << family;
    // Only samples with labels have a brace, so none at all means that no gateway sample was
    // written.
    EXPECT_EQ(text.find("{"), std::string::npos) << text;
}

// Reads the label values of each sample line back as the format defines them (a reader of
// its own, not the writer's code), keyed by the sample's name and labels in order.
std::vector<std::map<std::string, std::string>> ReadLabels(const std::string& text) {
    std::vector<std::map<std::string, std::string>> samples;
    std::istringstream lines(text);
    // Splitting at line breaks works only because the writer escapes them inside label values; a
    // raw one would tear a sample in two.
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::map<std::string, std::string> labels;
        std::size_t p = line.find('{');
        // A sample without labels has no brace, so p is npos and the minimum picks the space
        // before the value. With labels the brace comes first, and spaces inside label values do
        // not matter.
        labels["__name__"] = line.substr(0, std::min(p, line.find(' ')));
        // At the top of each round p stands on the '{' or on the ',' between two labels, so the
        // label's name starts one further on.
        while (p != std::string::npos && line[p] != '}') {
            const std::size_t eq = line.find("=\"", p + 1);
            const std::string name = line.substr(p + 1, eq - p - 1);
            std::string value;
            // Ends at the first quote that no backslash precedes as an escape, so a brace, a comma
            // or an equals sign inside the value does not end it.
            for (p = eq + 2; line[p] != '"'; ++p) {
                if (line[p] != '\\') {
                    value += line[p];
                    continue;
                }
                // Steps over the escaped character too; otherwise an escaped quote would end the
                // value. For a\\nb the first backslash takes the second with it, and the n stays a
                // plain n.
                const char next = line[++p];
                EXPECT_TRUE(next == '\\' || next == '"' || next == 'n') << line;
                value += next == 'n' ? '\n' : next;
            }
            labels[name] = value;
            ++p;  // to the ',' or '}'
        }
        // The rest of the line still begins with the space before the number. The search below
        // therefore starts at 1, and a further space would mean that a time stamp follows.
        const std::string value = p == std::string::npos ? line.substr(line.find(' ')) : line.substr(p + 1);
        EXPECT_EQ(value.find(' ', 1), std::string::npos) << "a time stamp: " << line;
        samples.push_back(labels);
    }
    return samples;
}

TEST(PrometheusText, LabelsReadBackAsTheTextsTheyCameFrom) {
    // Texts that would mislead a careless reader: quotes and backslashes, a backslash with an n
    // beside a real line break, and two that imitate the end of a label or a whole sample.
    const std::string names[] = {"quote\" and \\ back\\slash", "a\\nb\nc", "}\",x=\"y",
                                 "Caf\xC3\xA9 \x1b[2J", " {gwkey=\"x\"} 1"};
    std::vector<Gateway> gateways;
    // The same text goes into every label, the address included although it is no address, so each
    // label is tested with it. The "-key" and "if\" additions tell the labels apart should the
    // writer mix them up.
    for (const std::string& name : names)
        gateways.push_back({name + "-key", name, "if\\" + name, 1000, false, {name}});
    const auto samples = ReadLabels(prometheus::Inventory(gateways));
    // Three families of one sample per gateway, and the count.
    ASSERT_EQ(samples.size(), 3 * std::size(names) + 1);
    for (std::size_t i = 0; i < std::size(names); ++i) {
        const auto& heard = samples[i];
        EXPECT_EQ(heard.at("__name__"), "tarnwick_gateway_last_heard_timestamp_seconds");
        EXPECT_EQ(heard.at("gwkey"), names[i] + "-key");
        EXPECT_EQ(heard.at("name"), names[i]);
        EXPECT_EQ(heard.at("interface"), "if\\" + names[i]);
        // The families follow one another, each with one sample per gateway in the same order.
        // With five names, gateway i is at i, 5 + i and 10 + i.
        EXPECT_EQ(samples[std::size(names) + i].at("gwkey"), names[i] + "-key");
        const auto& duplicate = samples[2 * std::size(names) + i];
        EXPECT_EQ(duplicate.at("__name__"), "tarnwick_gateway_duplicate_ipv4");
        EXPECT_EQ(duplicate.at("ipv4"), names[i]);
    }
}

}  // namespace
