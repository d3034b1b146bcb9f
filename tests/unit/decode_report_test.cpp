// The decode report: the tree that `decode --json` writes and the line that `listen --json`
// writes straight from the record must be the same text, and show what the window shows.
#include "config/decode_report.h"

#include "config/panel_model.h"
#include "net/announcement.h"
#include "registry/gateway_row.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A datagram to decode and whether it should parse. Accepted is the default, so the rejected ones
// alone have to say so.
struct Datagram {
    const char* name;
    std::string bytes;
    bool accepted = true;
};

// Builds a gateway with n interfaces named e0, e1 and so on. DHCP is true for odd numbers, and the
// number is also the third part of the address: e3 has true and 10.0.3.2.
std::string Interfaces(int n) {
    std::string list;
    for (int i = 0; i < n; ++i)
        list += (i ? "," : "") + std::string("{\"name\":\"e") + std::to_string(i) +
                "\",\"dhcp\":" + (i % 2 ? "true" : "false") + ",\"ipv4\":\"10.0." +
                std::to_string(i) + ".2\"}";
    return "{\"gwkey\":\"many\",\"interfaces\":[" + list + "]}";
}

// Datagrams whose reports exercise every rule: escapes, non-ASCII, ISO 8859-1, NULs, texts
// of every length around the 14 bytes a value holds inside itself, types that are no string,
// interfaces that are no objects, and rejected ones.
const std::vector<Datagram> datagrams = {
    {"escapes", R"({"gwkey":"a\"b\\c\n\t\u0001\u001f\u007f","gwname":"x\u0000y","uptime":"\r\b\f",)"
                R"("interfaces":[{"name":"tab\there","ipv4":"\"q\""}]})"},
    {"non-ASCII", "{\"gwkey\":\"\xE6\x97\xA5\xE6\x9C\xAC\",\"gwname\":\"\xF0\x9F\x98\x80 \xE2\x80\xA8\","
                  "\"\xC3\xA9t\xC3\xA9\":\"key\",\"supervisor_ip\":\"\xC2\x9B\"}"},
    {"ISO 8859-1", "{\"gwkey\":\"caf\xE9\",\"gwname\":\"\xFF\xFE\",\"sitekey\":\"\xA0\"}"},
    {"NUL ends the text", std::string("{\"gwkey\":\"cut\"}\0,\"gwname\":\"after\"}", 34)},
    {"NUL inside a string", R"({"gwkey":"k\u0000v","interfaces":[{"name":"\u0000"}]})"},
    {"lengths around 14",
     R"({"gwkey":"abcdefghijklm","gwname":"abcdefghijklmn","supervisor_ip":"abcdefghijklmno",)"
     R"("epgharvester_ip":"","uptime":"abcdefghijklmnopqrstuvwxyz0123456789"})"},
    {"no strings", R"({"gwkey":12345678901234567890,"gwname":[1,2],"has_supervisor":{"x":1},)"
                   R"("uptime":-1.25e-7,"supervisor_ip":null,"epgharvester_ip":true})"},
    {"integers at their ends", R"({"gwkey":-9223372036854775808,"gwname":9223372036854775807,)"
                               R"("uptime":18446744073709551615,"sitekey":-1,"supervisor_ip":0,)"
                               R"("interfaces":[{"name":false,"ipv4":-42,"dhcp":7}]})"},
    {"interfaces of every kind", R"({"gwkey":"k","interfaces":[5,"s",null,[1],{},{"dhcp":null}]})"},
    {"interfaces as an object", R"({"gwkey":"k","interfaces":{"a":1,"b":2}})"},
    {"interfaces as a number", R"({"gwkey":"k","interfaces":3})"},
    {"many interfaces", Interfaces(24)},
    {"tolerated syntax", R"({"gwkey":"t", /*c*/ "gwname": TRUE, "uptime": 1e999, "a" "b": 1,)"
                         R"("supervisor_ip":"ab" // x
                           "cd",})"},
    {"left open", R"({"gwkey":"open","interfaces":[{"name":"e0")"},
    {"duplicate keys and a from", R"({"gwkey":"a","gwkey":"b","from":"elsewhere","accepted":1})"},
    {"an array", "[1,2,3]"},
    {"empty object", "{}"},
    {"malformed", "{\"gwkey\": ,,, }", false},
    {"empty", "", false},
    {"over-long", "{\"gwkey\":\"" + std::string(1500, 'x') + "\"}", false},
    {"lab gateway",
     R"({"gwkey":"GW-LAB-1","sitekey":"SITE-7","gwname":"Lab gateway","has_supervisor":false,)"
     R"("supervisor_ip":"10.0.0.5","epgharvester_ip":"10.0.0.6","uptime":3601,"interfaces":[)"
     R"({"name":"eth0","dhcp":false,"ipv4":"10.0.1.2","netmask":"255.255.255.0",)"
     R"("gateway":"10.0.1.1","streamingif":true}]})"},
};

// The report as the list row and the settings panel of the window give it, built apart from
// the report's own code: what both outputs must equal.
wxJSONValue WindowReport(const wxJSONValue& record) {
    // The texts come from the same functions that fill the window's list row and settings panel;
    // the code below merely arranges them under the report's names.
    const registry::RowTexts row = registry::RowTextsOf(record);
    const panel::PanelTexts texts = panel::PanelTextsOf(record);
    // Assigning to the index just past the end adds an element, so the order of the texts is kept.
    auto array = [](const auto& list) {
        wxJSONValue a = wxJSONValue::Array();
        for (const std::string& text : list) a[a.Size()] = text;
        return a;
    };
    // Pairs key k with text k, so the list needs a text for each key, in the same order. A key
    // that is missing or null in `from` becomes null, which keeps it apart from a value that
    // happens to show the same text.
    auto named = [](const auto& keys, const std::vector<std::string>& list, const wxJSONValue& from) {
        wxJSONValue o = wxJSONValue::Object();
        for (std::size_t k = 0; k < keys.size(); ++k)
            o[keys[k]] = from.Get(keys[k]).IsNull() ? wxJSONValue() : wxJSONValue(list[k]);
        return o;
    };
    wxJSONValue report = wxJSONValue::Object();
    report["accepted"] = true;
    report["key"] = row.key;
    report["columns"] = array(row.columns);
    report["gateway"] = array(texts.gateway);
    report["fields"] = named(gwFieldKeys, texts.gateway, record);
    // Both lists are set before the loop, so a gateway without interfaces reports two empty arrays
    // and not two missing members.
    report["interfaces"] = wxJSONValue::Array();
    report["interface_fields"] = wxJSONValue::Array();
    // The texts and the record's interfaces are read with the same index, so element i of both
    // lists describes the same interface.
    for (std::size_t i = 0; i < texts.interfaces.size(); ++i) {
        report["interfaces"][i] = array(texts.interfaces[i]);
        report["interface_fields"][i] =
            named(ifFieldKeys, texts.interfaces[i], record.Get("interfaces").At(i));
    }
    // The record goes in whole, so members that have no column or field still appear in the
    // report.
    report["record"] = record;
    return report;
}

// No indentation and no line feeds, so that a report fits on one line.
std::string Written(const wxJSONValue& value) { return wxJSONWriter(wxJSONWRITER_NONE).Write(value); }

TEST(DecodeReport, ListenLineIsTheReportTreeWrittenWithItsSender) {
    for (const Datagram& d : datagrams) {
        wxJSONValue record;
        // The size is passed along with the pointer because a datagram may hold a NUL. The one
        // named "NUL ends the text" is 34 bytes long, with the NUL after the first 15.
        const bool ok = announcement::Parse(announcement::IntakeText(d.bytes.data(), d.bytes.size()), &record);
        // Fatal, since what is expected below depends on the outcome of the parse.
        ASSERT_EQ(ok, d.accepted) << d.name;
        wxJSONValue expected = wxJSONValue::Object();
        if (ok) {
            expected = WindowReport(record);
            EXPECT_EQ(decode::Report(record), expected) << d.name;
            // The trees are equal by the check above; the text is compared as well, because it
            // also shows the order of the members and the form of the numbers.
            EXPECT_EQ(Written(decode::Report(record)), Written(expected)) << d.name;
            // The same report from a temporary copy. The record itself must stay whole, because
            // AppendReportLine reads it below.
            EXPECT_EQ(Written(decode::Report(wxJSONValue(record))), Written(expected)) << d.name;
        } else {
            // A rejected datagram reports just this and its sender: no key, no columns and no
            // record.
            expected["accepted"] = false;
        }
        // An ordinary address, an empty one that must still be written, and one with a quote that
        // must be escaped.
        for (const char* from : {"127.0.0.1", "", "a\"b"}) {
            wxJSONValue withFrom = expected;
            // The sender goes at the top level. A datagram that has a "from" of its own keeps it
            // inside the record, so the two do not collide.
            withFrom["from"] = from;
            // Text already in the buffer must survive: both functions add a line at the end and do
            // not replace what is there.
            std::string line = "earlier\n";
            // A null record stands for a datagram that was rejected.
            decode::AppendReportLine(ok ? &record : nullptr, from, line);
            EXPECT_EQ(line, "earlier\n" + Written(withFrom) + "\n") << d.name << " from " << from;
            // listen's own line, from the datagram's text: written from a flat reading where
            // it can be, the same bytes.
            std::string listen = "earlier\n";
            // This one takes the text and not a record, so it has to decide for itself whether the
            // datagram is accepted, and must agree with Parse on the malformed, empty and
            // over-long ones too.
            decode::AppendListenLine(announcement::IntakeText(d.bytes.data(), d.bytes.size()), from, listen);
            EXPECT_EQ(listen, line) << d.name << " from " << from;
        }
    }
}

}  // namespace
