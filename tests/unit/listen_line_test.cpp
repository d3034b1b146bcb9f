// listen's line written from the flat reading of a datagram's text must be, byte for byte,
// the line written from the tolerant reader's tree; what the flat reading does not take it
// must decline, so that the tree writes that line.
#include "config/decode_report.h"
#include "json/flat.h"
#include "net/announcement.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

struct Case {
    const char* name;
    std::string bytes;
    bool flat;  ///< whether the flat reading takes it
};

const char benchShape[] =
    R"({"gwkey":"GW-000042","sitekey":"SITE-7","gwname":"Gateway 42","has_supervisor":false,)"
    R"("supervisor_ip":"10.0.0.5","epgharvester_ip":"10.0.0.6","uptime":3642,)"
    R"("interfaces":[{"name":"eth0","dhcp":false,"ipv4":"10.0.42.2","netmask":"255.255.255.0",)"
    R"("gateway":"10.0.42.1","streamingif":true},{"name":"eth1","dhcp":true,"ipv4":"0.0.0.0",)"
    R"("netmask":"0.0.0.0","gateway":"0.0.0.0","streamingif":false}]})";
// As `tarnwick-cli simulate` writes it: the members in the writer's order.
const char simulatorShape[] =
    R"({"gwname":"Simulated gateway 1","uptime":7200,"sitekey":"SITE-SIM","interfaces":[{"ipv4":"192.168.1.2",)"
    R"("gateway":"192.168.1.1","name":"eth0","dhcp":false,"netmask":"255.255.255.0","streamingif":true}],)"
    R"("supervisor_ip":"10.0.0.5","epgharvester_ip":"10.0.0.6","gwkey":"GW-SIM-0001","has_supervisor":true})";

std::string Nested(int depth) {
    return std::string("{\"gwkey\":\"deep\",\"x\":") + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
}

std::string Members(int n) {
    std::string text = "{\"gwkey\":\"wide\"";
    for (int i = 1; i < n; ++i) text += ",\"m" + std::to_string(i) + "\":" + std::to_string(i);
    return text + "}";
}

// An announcement of `size` bytes: interfaces until it nearly fits, the name filling the rest.
std::string OfSize(std::size_t size) {
    std::string text = R"({"gwkey":"big","interfaces":[)";
    const std::string one = R"({"name":"eth0","dhcp":false,"ipv4":"10.0.0.2","netmask":"255.255.255.0"},)";
    while (text.size() + one.size() + 40 < size) text += one;
    text.pop_back();
    text += R"(],"gwname":")";
    text += std::string(size - text.size() - 2, 'n') + "\"}";
    return text;
}

// Each edge of the plain form, from either side.
const std::vector<Case> cases = {
    {"the bench's announcement", benchShape, true},
    {"the simulator's announcement", simulatorShape, true},
    {"white space between everything", " \t{ \"gwkey\" : \"k\" ,\r\n\"interfaces\" : [ { \"name\" : \"e\" } ] } \n", true},
    {"a plain string", R"({"gwkey":"a/b'c","gwname":"x"})", true},
    {"an escape", R"({"gwkey":"a\/b","gwname":"x"})", false},
    {"an escape in a key", R"({"gw\u006bey":"k"})", false},
    {"a control character in a string", "{\"gwkey\":\"a\tb\"}", false},
    {"an integer", R"({"gwkey":"k","uptime":15,"sitekey":0,"gwname":-1})", true},
    {"a fraction", R"({"gwkey":"k","uptime":1.5})", false},
    {"an exponent", R"({"gwkey":"k","uptime":1e3})", false},
    {"-0", R"({"gwkey":"k","uptime":-0})", false},
    {"a zero in front", R"({"gwkey":"k","uptime":007})", false},
    {"a plus", R"({"gwkey":"k","uptime":+7})", false},
    {"18 digits either sign", R"({"gwkey":999999999999999999,"uptime":-999999999999999999})", true},
    {"2^63", R"({"gwkey":"k","uptime":9223372036854775808})", false},
    {"19 digits below 2^63", R"({"gwkey":"k","uptime":1000000000000000000})", false},
    {"-2^63", R"({"gwkey":"k","uptime":-9223372036854775808})", false},
    {"a key twice", R"({"gwkey":"a","gwname":"n","gwkey":"b"})", false},
    {"keys alike but for their length", R"({"gwkey":"a","gwke":"b","gwkeyy":"c"})", true},
    {"the same keys in another order", R"({"gwname":"n","gwkey":"a","uptime":1})", true},
    {"true, false, null", R"({"gwkey":null,"has_supervisor":true,"gwname":false})", true},
    {"True", R"({"gwkey":"k","has_supervisor":True})", false},
    {"NULL", R"({"gwkey":NULL})", false},
    {"a word run on", R"({"gwkey":"k","has_supervisor":truex})", false},
    {"text after the object", R"({"gwkey":"k"} x)", false},
    {"a second object after it", R"({"gwkey":"k"}{"gwkey":"l"})", false},
    {"text before the object", R"(x {"gwkey":"k"})", false},
    {"a comment", R"({"gwkey":"k" /* c */})", false},
    {"a comma before the bracket", R"({"gwkey":"k","interfaces":[{"name":"e"},]})", false},
    {"a comma before the brace", R"({"gwkey":"k",})", false},
    {"a string in pieces", R"({"gwkey":"a" "b"})", false},
    {"single quotes", R"({"gwkey":'k'})", false},
    {"left open", R"({"gwkey":"k","interfaces":[{"name":"e"})", false},
    {"a bracket closing the brace", R"({"gwkey":"k"])", false},
    {"an empty key", R"({"":"k"})", false},
    {"a missing colon", R"({"gwkey" "k"})", false},
    {"a missing comma", R"({"gwkey":"k" "gwname":"n"})", false},
    {"16 brackets deep", Nested(16), true},
    {"17 brackets deep", Nested(17), false},
    {"an empty object", "{}", true},
    {"an empty object with space", "{ }", true},
    {"a top-level array", R"([{"gwkey":"k"}])", false},
    {"empty interfaces", R"({"gwkey":"k","interfaces":[]})", true},
    {"interfaces as an object", R"({"gwkey":"k","interfaces":{"a":1,"b":{}}})", true},
    {"interfaces as a number", R"({"gwkey":"k","interfaces":3})", true},
    {"interfaces as a string", R"({"gwkey":"k","interfaces":"eth0"})", true},
    {"interfaces of every kind", R"({"gwkey":"k","interfaces":[5,"s",null,[1],{},{"dhcp":null},true]})", true},
    {"interfaces of shapes in turn",
     R"({"gwkey":"k","interfaces":[{"name":"a","ipv4":"1"},{"ipv4":"2","name":"b"},{"name":"c","ipv4":"3"},)"
     R"({"dhcp":true},{"name":"d","ipv4":"4","netmask":"m"},{"ipv4":"5","name":"e"}]})",
     true},
    {"fields that are objects and arrays", R"({"gwkey":{"a":1},"gwname":[1,2,3],"uptime":[],"sitekey":{}})",
     true},
    {"a NUL after the object", std::string("{\"gwkey\":\"k\"}\0{\"gwkey\"", 21), true},
    {"a NUL inside a string", std::string("{\"gwkey\":\"k\0\"}", 13), false},
    {"UTF-8", "{\"gwkey\":\"\xE6\x97\xA5\",\"\xC3\xA9t\xC3\xA9\":\"\xF0\x9F\x98\x80\"}", true},
    {"ISO 8859-1", "{\"gwkey\":\"caf\xE9\",\"gwname\":\"\xFF\"}", true},
    {"ISO 8859-1 in a key", "{\"gwkey\":\"k\",\"\xE9t\xE9\":1}", true},
    {"64 members", Members(64), true},
    {"65 members", Members(65), false},
    {"1,472 bytes", OfSize(1472), true},
    {"1,500 bytes", OfSize(1500), true},
    {"1,501 bytes", OfSize(1501), false},
    {"empty", "", false},
    {"only space", "  ", false},
};

// The line that listen wrote before the flat reading: the tree's.
std::string TreeLine(std::string_view text, std::string_view from) {
    wxJSONValue record;
    const bool accepted = announcement::Parse(text, &record);
    std::string line;
    decode::AppendReportLine(accepted ? &record : nullptr, from, line);
    return line;
}

void ExpectSameLines(const Case& c, const char* round) {
    std::string converted;
    const std::string_view text = announcement::IntakeView(c.bytes.data(), c.bytes.size(), &converted);
    for (const char* from : {"127.0.0.1", "a\"b"}) {
        const std::string tree = TreeLine(text, from);
        std::string flat = "before\n";
        EXPECT_EQ(decode::AppendFlatReportLine(text, from, flat), c.flat) << c.name << round;
        EXPECT_EQ(flat, c.flat ? "before\n" + tree : "before\n") << c.name << round;
        std::string listen;
        decode::AppendListenLine(text, from, listen);
        EXPECT_EQ(listen, tree) << c.name << round;
    }
}

// Each case in turn, then all again: the first time each shape of object is new, the second
// time it is known.
void ExpectSameLinesTwice(const std::vector<Case>& table) {
    for (const char* round : {" (first)", " (again)"})
        for (const Case& c : table) ExpectSameLines(c, round);
}

TEST(ListenLine, FlatLineIsTheTreesOrDeclined) {
    ASSERT_EQ(OfSize(1472).size(), 1472u);
    ExpectSameLinesTwice(cases);
}

TEST(ListenLine, ShapesComeAndGo) {
    // More shapes of objects than are kept, in turns, each with a key that the others have
    // in another place; then the first ones again, long forgotten.
    std::vector<Case> shapes;
    for (int n = 0; n < 40; ++n) {
        std::string text = "{";
        for (int k = 0; k <= n % 7; ++k) text += "\"k" + std::to_string((n + k) % 9) + "\":" + std::to_string(k) + ",";
        text += "\"gwkey\":\"s" + std::to_string(n) + "\",\"interfaces\":[{\"n" + std::to_string(n) + "\":1,\"name\":\"e\"}]}";
        shapes.push_back({"a shape", text, true});
    }
    ExpectSameLinesTwice(shapes);
}

// One kind of gateway: the same keys in the same order, with values of any kind, and its
// interfaces of any number, kind and shape. In the order given, each row after the one
// before it, so that a line written for the shape of one row is tested by the next.
std::string OneKind(const char* gwkey, const char* gwname, const char* uptime, const char* interfaces) {
    return std::string(R"({"gwkey":)") + gwkey + R"(,"gwname":)" + gwname + R"(,"has_supervisor":false,)" +
           R"("uptime":)" + uptime + R"(,"interfaces":)" + interfaces + "}";
}
const char twoInterfaces[] =
    R"([{"name":"eth0","dhcp":false,"ipv4":"10.0.0.2"},{"name":"eth1","dhcp":true,"ipv4":"0.0.0.0"}])";
const std::vector<Case> oneKind = {
    {"strings and integers", OneKind(R"("GW-1")", R"("Gateway 1")", "3642", twoInterfaces), true},
    {"a string become a boolean", OneKind(R"("GW-1")", "true", "3642", twoInterfaces), true},
    {"become null", OneKind(R"("GW-1")", "null", "null", twoInterfaces), true},
    {"become containers", OneKind("{}", "[1,2]", R"({"a":[]})", twoInterfaces), true},
    {"an integer become a string", OneKind("-7", R"("n")", R"("3642")", twoInterfaces), true},
    {"values of interfaces become other kinds",
     OneKind(R"("GW-1")", R"("n")", "1",
             R"([{"name":null,"dhcp":"no","ipv4":5},{"name":[],"dhcp":{},"ipv4":false}])"),
     true},
    {"one interface fewer", OneKind(R"("GW-1")", R"("n")", "1", R"([{"name":"eth0","dhcp":false,"ipv4":"1"}])"), true},
    {"no interfaces", OneKind(R"("GW-1")", R"("n")", "1", "[]"), true},
    {"interfaces of other kinds", OneKind(R"("GW-1")", R"("n")", "1", R"(["eth0",null,7,[],{}])"), true},
    {"interfaces of another shape",
     OneKind(R"("GW-1")", R"("n")", "1", R"([{"ipv4":"1","name":"eth0"},{"name":"eth1","dhcp":false,"ipv4":"2"}])"),
     true},
    {"interfaces as an object", OneKind(R"("GW-1")", R"("n")", "1", R"({"eth0":{"name":"eth0"},"eth1":1})"), true},
    {"interfaces as a string", OneKind(R"("GW-1")", R"("n")", "1", R"("eth0")"), true},
    {"interfaces as null", OneKind(R"("GW-1")", R"("n")", "1", "null"), true},
    {"back to the first", OneKind(R"("GW-1")", R"("Gateway 1")", "3642", twoInterfaces), true},
};

TEST(ListenLine, OneShapeWithValuesOfEveryKind) {
    ExpectSameLinesTwice(oneKind);
}

TEST(ListenLine, InterfaceShapesComeAndGoUnderOneRoot) {
    // Lines of one root shape told apart only by their interfaces' shapes and number, in
    // turns; then the first ones again.
    std::vector<Case> lines;
    for (int n = 0; n < 24; ++n) {
        std::string interfaces = "[";
        for (int i = 0; i <= n % 3; ++i) {
            if (i) interfaces += ",";
            interfaces += "{\"name\":\"e" + std::to_string(i) + "\"" + (n % 8 > i ? ",\"dhcp\":true" : "") +
                          ",\"x" + std::to_string(n % 8) + "\":" + std::to_string(n) + "}";
        }
        lines.push_back({"an interface shape", OneKind(R"("GW-2")", "\"n\"", "1", (interfaces + "]").c_str()), true});
    }
    ExpectSameLinesTwice(lines);
}

TEST(ListenLine, LinesOfShapesKeptByAnotherThread) {
    // Each thread keeps shapes of its own and where the report's keys lie in them; another
    // thread's must never be taken for one.
    std::thread other([] {
        for (const Case& c : oneKind) ExpectSameLines(c, " (another thread)");
        for (const Case& c : cases) ExpectSameLines(c, " (another thread)");
    });
    other.join();
    for (const char* round : {" (after another thread)", " (again)"})
        for (const Case& c : oneKind) ExpectSameLines(c, round);
    std::thread next([] {
        for (auto c = oneKind.rbegin(); c != oneKind.rend(); ++c) ExpectSameLines(*c, " (a third thread)");
    });
    next.join();
}

TEST(ListenLine, FlatReadingHoldsWhatTheTreeHolds) {
    json::FlatText flat;
    ASSERT_TRUE(flat.Read(R"({"a":[1,"two",{"b":null}],"c":{},"d":-12})"));
    const json::FlatValue& root = flat.Root();
    ASSERT_EQ(json::FlatText::Size(root), 3);
    EXPECT_EQ(flat.ValueAt(root, 1).key, "c");
    const json::FlatValue& a = flat.Get(root, "a");
    ASSERT_EQ(a.kind, json::FlatValue::ARRAY);
    EXPECT_EQ(flat.At(a, 1).text, "\"two\"");
    EXPECT_EQ(flat.Get(flat.At(a, 2), "b").kind, json::FlatValue::NUL);
    EXPECT_EQ(flat.At(a, 3).kind, json::FlatValue::NUL);       // past the end
    EXPECT_EQ(flat.At(root, 0).kind, json::FlatValue::NUL);    // no array
    EXPECT_EQ(flat.Get(a, "a").kind, json::FlatValue::NUL);    // no object
    EXPECT_EQ(flat.Get(root, "d").text, "-12");
    std::string written;
    flat.Write(written);
    wxJSONValue tree;
    ASSERT_TRUE(announcement::Parse(R"({"a":[1,"two",{"b":null}],"c":{},"d":-12})", &tree));
    EXPECT_EQ(written, wxJSONWriter(wxJSONWRITER_NONE).Write(tree));
    // Declined text leaves nothing that a later reading depends on.
    EXPECT_FALSE(flat.Read(R"({"a":1,"a":2})"));
    ASSERT_TRUE(flat.Read(R"({"z":true})"));
    written.clear();
    flat.Write(written);
    EXPECT_EQ(written, R"({"z":true})");
}

}  // namespace
