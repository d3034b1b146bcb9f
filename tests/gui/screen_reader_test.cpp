// The window with a screen reader: the events that a reader follows on the accessibility bus
// (at-spi) as the keyboard moves through the list, the panel and Reconfigure, the list's
// Table and Selection interfaces, no flood at 10,000 gateways, and Orca's own speech.
#include "harness.h"

#include "../shell_output.h"

#include <wx/filename.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char WINDOW_TITLE[] = "Tarnwick Toolkit v1.0";

// One event as tools/accessible_events.py prints it.
struct Event {
    double time = 0;
    std::string type, role, name;
    int detail = 0;
    std::string childRole, childName;
};

struct Heard {
    std::vector<Event> events;
    std::vector<std::vector<std::string>> table;  // the "table" lines, before and after
    std::vector<double> marks;                   // when each key of the script was pressed
    std::vector<std::string> button;             // its name and description, at the end
};

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    return fields;
}

Heard Parse(const std::string& text) {
    Heard heard;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> f = Fields(line);
        if (f[0] == "table") heard.table.emplace_back(f.begin() + 1, f.end());
        else if (f[0] == "button") heard.button.assign(f.begin() + 1, f.end());
        else if (f[0] == "mark" && f.size() == 2) heard.marks.push_back(std::stod(f[1]));
        else if (f.size() == 7)
            heard.events.push_back({std::stod(f[0]), f[1], f[2], f[3], std::stoi(f[4]), f[5], f[6]});
    }
    return heard;
}

// The events between two marks (the end of the events after the last).
std::vector<Event> Between(const Heard& heard, std::size_t mark) {
    std::vector<Event> out;
    const double from = heard.marks.at(mark);
    const double to = mark + 1 < heard.marks.size() ? heard.marks[mark + 1] : 1e300;
    for (const Event& e : heard.events)
        if (e.time >= from && e.time < to) out.push_back(e);
    return out;
}

bool StartsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

int Count(const std::vector<Event>& events, const std::string& type, const std::string& role,
          const std::string& childNameStart = std::string()) {
    int n = 0;
    for (const Event& e : events)
        if (StartsWith(e.type, type) && (role.empty() || e.role == role) && StartsWith(e.childName, childNameStart))
            ++n;
    return n;
}

std::string WriteTemp(const std::string& bytes) {
    const std::string path = wxFileName::CreateTempFileName("tarnwick-reader").utf8_string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// What every script starts with: a scratch folder, the window, and a wait for something.
std::string ScriptStart() {
    return std::string("set -u\nD=$(mktemp -d)\n") +
           "wait_for() { n=0; until eval \"$1\"; do n=$((n+1)); [ $n -gt $2 ] && { echo \"timed out: $1\" >&2; exit 5; }; sleep 0.05; done; }\n"
           "mark() { printf 'mark\\t%s\\n' \"$(date +%s.%N)\"; }\n" TARNWICK_TOOLKIT " >/dev/null 2>&1 & p=$!\n"
           "trap 'kill $p ${s:-} ${o:-} ${b:-} 2>/dev/null; rm -rf \"$D\"' EXIT\n"
           "wait_for \"xdotool search --onlyvisible --name '^" +
           std::string(WINDOW_TITLE) + "$' >/dev/null 2>&1\" 200\n";
}

// The listener, started once the window is there; it has asked for the table when "ready".
std::string StartListening() {
    return "/usr/bin/python3 " TARNWICK_GUI_TOOLS "/accessible_events.py '" + std::string(WINDOW_TITLE) +
           "' $D/stop > $D/events & e=$!\nwait_for 'grep -q ready $D/events 2>/dev/null' 400\n";
}

std::string StopListening() { return "touch $D/stop; wait $e\ncat $D/events\n"; }

ShellOutput RunOnOwnBus(const std::string& script) {
    const std::string path = WriteTemp(script);
    // A session bus of its own, which starts the accessibility bus for the window.
    const ShellOutput out = RunShell("dbus-run-session -- sh " + path + " 2>/dev/null");
    std::remove(path.c_str());
    return out;
}

std::string Announcement(const std::string& key, const std::string& name, const std::string& net) {
    return "{\"gwkey\":\"" + key + "\",\"gwname\":\"" + name + "\",\"sitekey\":\"s\",\"has_supervisor\":true,"
           "\"uptime\":1,\"interfaces\":[{\"name\":\"eth0\",\"dhcp\":false,\"ipv4\":\"10." + net +
           ".0.2\",\"netmask\":\"255.255.255.0\",\"gateway\":\"10." + net + ".0.1\",\"streamingif\":true},"
           "{\"name\":\"eth1\",\"dhcp\":false,\"ipv4\":\"10.9.0.2\",\"netmask\":\"255.255.255.0\","
           "\"gateway\":\"10.9.0.1\",\"streamingif\":false}]}";
}

}  // namespace

// Two gateways of the same shape (two interfaces) and a simulated one with one interface that
// takes commands: Down three times, then Tab, an edit of the address and Alt+R.
TEST(ScreenReaderEvents, EachSelectionIsToldThePanelIsReusedOrRebuiltAndTheVerdictIsShownOnce) {
    const std::string alpha = WriteTemp(Announcement("a", "Alpha", "1"));
    const std::string beta = WriteTemp(Announcement("b", "Beta", "2"));
    const ShellOutput out = RunOnOwnBus(
        ScriptStart() + TARNWICK_CLI " announce " + alpha + " >/dev/null\n" TARNWICK_CLI " announce " + beta +
        " >/dev/null\n" TARNWICK_CLI " simulate --gateways 1 --interval 500 >/dev/null & s=$!\n"
        "sleep 1\nxdotool search --onlyvisible --name '^" + WINDOW_TITLE + "$' windowfocus --sync\n" +
        StartListening() +
        "for k in Down Down Down; do mark; xdotool key $k; sleep 0.8; done\n"
        "mark; xdotool key Tab End BackSpace 9 alt+r; sleep 2.5\n" + StopListening());
    std::remove(alpha.c_str());
    std::remove(beta.c_str());
    ASSERT_EQ(out.status, 0) << out.out;
    const Heard heard = Parse(out.out);
    ASSERT_EQ(heard.marks.size(), 4u) << out.out;

    // The table's interfaces, before the keys and after: counts, headers, "true" tied to its
    // column, and the selection.
    ASSERT_EQ(heard.table.size(), 8u) << out.out;
    EXPECT_EQ(heard.table[0], (std::vector<std::string>{"size", "3", "3"}));
    EXPECT_EQ(heard.table[1], (std::vector<std::string>{"headers", "GW Name", "Has supervisor", "Uptime"}));
    EXPECT_EQ(heard.table[2], (std::vector<std::string>{"cell", "true", "Has supervisor"}));
    EXPECT_EQ(heard.table[3], (std::vector<std::string>{"selected", "0", ""}));
    ASSERT_EQ(heard.table[7].size(), 3u);
    EXPECT_TRUE(StartsWith(heard.table[7][2], "Simulated gateway 1, true, ")) << heard.table[7][2];

    // Each Down: the new row gets the focus and the selection, as the table's active descendant.
    const char* rows[] = {"Alpha, true, 1", "Beta, true, 1", "Simulated gateway 1, true, "};
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(rows[k]);
        const std::vector<Event> events = Between(heard, k);
        EXPECT_EQ(Count(events, "object:active-descendant-changed", "table", rows[k]), 1) << out.out;
        EXPECT_EQ(Count(events, "object:selection-changed", "table"), 1);
        int focused = 0;
        for (const Event& e : events)
            if (e.type == "object:state-changed:focused" && e.role == "table row" && e.detail == 1) {
                EXPECT_TRUE(StartsWith(e.name, rows[k])) << e.name;
                ++focused;
            }
        EXPECT_EQ(focused, 1);
    }
    // The first panel's controls are announced as they come; Beta has Alpha's shape and keeps
    // them; the simulated gateway has one interface less, and eth1's controls go, announced.
    EXPECT_GE(Count(Between(heard, 0), "object:children-changed:add", "", "eth0 IPv4 address"), 1);
    EXPECT_EQ(Count(Between(heard, 1), "object:children-changed", ""), 0) << out.out;
    const std::vector<Event> third = Between(heard, 2);
    EXPECT_EQ(Count(third, "object:children-changed:remove", "grouping", "eth1 "), 5) << out.out;
    for (const Event& e : third) {
        if (StartsWith(e.type, "object:children-changed")) {
            EXPECT_EQ(e.name, "Settings of Beta");
        }
    }
    EXPECT_EQ(Count(third, "object:children-changed:add", ""), 0);

    // The verdict reaches the reader by itself, once, as a notification that shows.
    std::vector<std::string> notes;
    for (const Event& e : Between(heard, 3))
        if (e.type == "object:state-changed:showing" && e.role == "notification" && e.detail == 1)
            notes.push_back(e.name);
    ASSERT_EQ(notes.size(), 2u) << out.out;
    EXPECT_EQ(notes[0], "Sent to Simulated gateway 1 on lo");
    EXPECT_TRUE(StartsWith(notes[1], "Simulated gateway 1 took the new settings (")) << notes[1];
}

// A gateway with more interfaces than the panel shows: the note that says so is spoken when
// the gateway is selected, Tab takes the focus to it, and the disabled button says why.
TEST(ScreenReaderEvents, WhyReconfigureIsOffIsSpokenAndReachedByTheKeyboard) {
    std::string interfaces = "{}";
    for (int i = 1; i < 33; ++i) interfaces += ",{}";
    const std::string big = WriteTemp("{\"gwkey\":\"big\",\"gwname\":\"Big\",\"interfaces\":[" + interfaces + "]}");
    const ShellOutput out = RunOnOwnBus(
        ScriptStart() + TARNWICK_CLI " announce " + big + " >/dev/null\nsleep 0.3\n"
        "xdotool search --onlyvisible --name '^" + WINDOW_TITLE + "$' windowfocus --sync\n" + StartListening() +
        "mark; xdotool key Down; sleep 0.8\nmark; xdotool key Tab; sleep 0.8\n" + StopListening());
    std::remove(big.c_str());
    ASSERT_EQ(out.status, 0) << out.out;
    const Heard heard = Parse(out.out);
    ASSERT_EQ(heard.marks.size(), 2u) << out.out;
    std::vector<std::string> notes, focused;
    for (const Event& e : Between(heard, 0))
        if (e.type == "object:state-changed:showing" && e.role == "notification" && e.detail == 1)
            notes.push_back(e.name);
    for (const Event& e : Between(heard, 1))
        if (e.type == "object:state-changed:focused" && e.detail == 1) focused.push_back(e.role + ": " + e.name);
    ASSERT_EQ(notes.size(), 1u) << out.out;
    EXPECT_TRUE(StartsWith(notes[0], "1 more interface")) << notes[0];
    ASSERT_FALSE(focused.empty()) << out.out;
    // The note as shown, wrapped to the panel's width.
    std::string shown = focused.back();
    for (std::size_t at; (at = shown.find("\\n")) != std::string::npos;) shown.replace(at, 2, " ");
    EXPECT_EQ(shown, "label: " + notes[0]) << out.out;
    EXPECT_EQ(heard.button, (std::vector<std::string>{"Reconfigure",
                                                      "This gateway announces more interfaces than the panel "
                                                      "shows: build its command with tarnwick-cli command"}));
}

// 10,000 gateways announce twice: the rows come in and change in many list updates, and a
// reader hears of each update once, not of each row.
TEST(ScreenReaderEvents, TenThousandGatewaysMakeOneEventPerListUpdate) {
    const ShellOutput out = RunOnOwnBus(
        ScriptStart() + StartListening() +
        TARNWICK_CLI " simulate --gateways 10000 --count 2 --interval 1500 >/dev/null\nsleep 1\n" + StopListening());
    ASSERT_EQ(out.status, 0) << out.out;
    const Heard heard = Parse(out.out);
    ASSERT_FALSE(heard.table.empty());
    EXPECT_EQ(heard.table.back(), (std::vector<std::string>{"selected", "0", ""}));
    ASSERT_GE(heard.table.size(), 5u);
    EXPECT_EQ(heard.table[heard.table.size() - 4], (std::vector<std::string>{"size", "10000", "3"}));
    for (const char* type : {"object:children-changed:add", "object:visible-data-changed"}) {
        SCOPED_TRACE(type);
        std::vector<double> times;
        for (const Event& e : heard.events)
            if (e.type == type && e.role == "table") times.push_back(e.time);
        ASSERT_FALSE(times.empty()) << out.out;
        // The list updates at most every 33 ms: one event each (a little slack for the clock).
        const double span = times.back() - times.front();
        EXPECT_LE(times.size(), 2 + span / 0.030) << times.size() << " events in " << span << " s";
        std::printf("%s: %zu events in %.2f s\n", type, times.size(), span);
    }
}

// Orca itself, as Debian ships it, its speech read from its debug log: keyboard only, each
// Down speaks the newly selected gateway, and after Tab, an edit and Enter, Orca speaks
// unasked that the gateway took the new settings.
TEST(ScreenReader, OrcaSpeaksEachSelectedGatewayAndTheVerdictUnasked) {
    const ShellOutput out = RunOnOwnBus(
        std::string("set -u\nD=$(mktemp -d)\n") +
        "wait_for() { n=0; until eval \"$1\"; do n=$((n+1)); [ $n -gt $2 ] && { echo \"timed out: $1\"; said; exit 5; }; sleep 0.05; done; }\n"
        "said() { grep -a \"SPEECH OUTPUT: '\" $D/orca.log 2>/dev/null; }\n"
        "rows() { said | grep -c \"'Simulated gateway\"; }\n"
        "trap 'kill ${p:-} ${s:-} ${o:-} ${b:-} 2>/dev/null; rm -rf \"$D\"' EXIT\n"
        "export HOME=$D XDG_RUNTIME_DIR=$D XDG_CONFIG_HOME=$D/config XDG_DATA_HOME=$D/data\n"
        "openbox >/dev/null 2>&1 & b=$!\nmkdir -p $D/prefs\n"
        // Orca's log is written line by line, so that it can be read while Orca runs.
        "printf 'from orca import debug\\nif debug.debugFile: debug.debugFile.reconfigure(line_buffering=True)\\n'"
        " > $D/prefs/orca-customizations.py\n"
        "orca -u $D/prefs --debug-file=$D/orca.log >/dev/null 2>&1 & o=$!\n"
        "wait_for 'said | grep -q \"Screen reader on\"' 600\n" TARNWICK_TOOLKIT " >/dev/null 2>&1 & p=$!\n"
        "wait_for 'said | grep -q \"table with\"' 400\n" TARNWICK_CLI
        " simulate --gateways 2 --interval 1000 >/dev/null & s=$!\nsleep 2.5\n"
        "xdotool key Down\nwait_for '[ $(rows) -ge 1 ]' 200\n"
        "xdotool key Down\nwait_for '[ $(rows) -ge 2 ]' 200\n"
        "xdotool key Tab\nwait_for 'said | grep -q \"192.168\"' 200\n"
        "xdotool key End BackSpace 9 Return\n"
        "wait_for 'said | grep -q \"took the new settings\"' 300\nsleep 1\nsaid\n");
    ASSERT_EQ(out.status, 0) << out.out;
    std::vector<std::string> spoken;
    std::istringstream lines(out.out);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.find("SPEECH OUTPUT: '");
        if (at == std::string::npos) continue;
        const std::string text = line.substr(at + 16);
        spoken.push_back(text.substr(0, text.find("'{")));
    }
    std::vector<std::string> gateways, verdicts;
    for (const std::string& text : spoken) {
        if (StartsWith(text, "Simulated gateway ")) gateways.push_back(text);
        if (text.find("took the new settings") != std::string::npos) verdicts.push_back(text);
    }
    // Two different rows, each spoken once, by name.
    ASSERT_EQ(gateways.size(), 2u) << out.out;
    EXPECT_NE(gateways[0].substr(0, 19), gateways[1].substr(0, 19)) << out.out;
    ASSERT_EQ(verdicts.size(), 1u) << out.out;
    EXPECT_TRUE(StartsWith(verdicts[0], "notification Simulated gateway ")) << verdicts[0];
}
