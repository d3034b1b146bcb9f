// The row states (registry::RowStates: the ageing pass and the duplicate marks, as the window
// and `tarnwick-cli list` use them) at 10,000 gateways announcing once a second and at
// 100,000 rows, beside what every announcement already costs the window without a widget:
// its parse and its registry update (announcement::Parse, registry::Gateways::Heard).
#include "perf_common.h"

#include "net/announcement.h"
#include "registry/gateways.h"
#include "registry/row_state.h"
#include "registry/row_state_text.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using registry::Millis;

// Gateway g in groups of ten that announce one address on eth0 (factory defaults), and
// 0.0.0.0 on eth1.
std::string Text(int g, int uptime) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "{\"gwkey\":\"GW-%06d\",\"gwname\":\"Gateway %d\",\"has_supervisor\":true,\"uptime\":%d,"
                  "\"interfaces\":[{\"name\":\"eth0\",\"dhcp\":false,\"ipv4\":\"10.%d.%d.2\","
                  "\"netmask\":\"255.255.255.0\",\"gateway\":\"10.%d.%d.1\"},"
                  "{\"name\":\"eth1\",\"dhcp\":true,\"ipv4\":\"0.0.0.0\",\"netmask\":\"0.0.0.0\"}]}",
                  g, g, uptime, g / 10 / 250, g / 10 % 250, g / 10 / 250, g / 10 % 250);
    return text;
}

std::vector<wxJSONValue> Records(int count, int uptime) {
    std::vector<wxJSONValue> records(count);
    for (int g = 0; g < count; ++g) announcement::Parse(Text(g, uptime), &records[g]);
    return records;
}

// Seconds of announcements of `count` gateways, once a second each, spread over the second:
// the marks' time per announcement and per ageing pass, and the parse and registry update of
// the same announcements as the reference.
void OnceASecond(int count, int seconds) {
    std::vector<std::string> texts;
    for (int g = 0; g < count; ++g) texts.push_back(Text(g, 3600));
    std::vector<wxJSONValue> records = Records(count, 3600);
    registry::RowStates states;
    registry::Gateways gateways;
    std::vector<std::size_t> changed;
    double marks = 0, reference = 0, ageing = 0, worstAgeing = 0;
    long changes = 0;
    for (int s = 0; s < seconds; ++s) {
        const double t0 = perf::Now();
        for (int g = 0; g < count; ++g) {
            wxJSONValue record;
            announcement::Parse(texts[g], &record);
            gateways.Heard(std::move(record), registry::Arrival{});
        }
        const double t1 = perf::Now();
        for (int g = 0; g < count; ++g)
            states.Heard(static_cast<std::size_t>(g), s * 1000LL + g * 1000LL / count, 2, records[g]);
        const double t2 = perf::Now();
        states.Age((s + 1) * 1000LL);
        states.TakeChanged(&changed);
        const double t3 = perf::Now();
        reference += t1 - t0;
        if (s > 0) {  // the first second adds every row
            marks += t2 - t1;
            ageing += t3 - t2;
            worstAgeing = std::max(worstAgeing, t3 - t2);
            changes += static_cast<long>(changed.size());
        }
        changed.clear();
    }
    const double announcements = static_cast<double>(count) * (seconds - 1);
    const std::string label = std::to_string(count) + " gateways at 1/s: ";
    perf::Report(label + "marks per announcement", marks / announcements * 1e9, "ns",
                 "parse + registry update", reference / (static_cast<double>(count) * seconds) * 1e9);
    perf::Report(label + "ageing pass", ageing / (seconds - 1) * 1e6, "us a second", "one second", 1e6);
    perf::Figure(label + "slowest ageing pass", worstAgeing * 1e6, "us");
    perf::Figure(label + "rows changed after the first second", static_cast<double>(changes), "rows");
}

// 100,000 rows: the ageing pass when nothing changes, when a tenth turn quiet at once (and
// their duplicates with them), and the announcements that make them live again.
void ManyRows(int count) {
    const std::vector<wxJSONValue> records = Records(count, 3600);
    const long before = perf::RssKiB();
    registry::RowStates states;
    for (int round = 0; round < 3; ++round)
        for (int g = 0; g < count; ++g) states.Heard(static_cast<std::size_t>(g), round * 1000LL, 2, records[g]);
    const long after = perf::RssKiB();
    std::vector<std::size_t> changed;
    states.TakeChanged(&changed);
    const std::string label = std::to_string(count) + " rows: ";
    std::vector<double> still;
    for (int i = 0; i < 9; ++i) {
        const double t0 = perf::Now();
        states.Age(2000 + 100 * i);
        still.push_back((perf::Now() - t0) * 1e6);
    }
    perf::ReportRange(label + "ageing pass, nothing changes", still, "us", "one second", 1e6);
    // All but every tenth gateway announce again; the tenth turn quiet 5 s after their last.
    for (int g = 0; g < count; ++g)
        if (g % 10 != 0) states.Heard(static_cast<std::size_t>(g), 6000, 2, records[g]);
    states.TakeChanged(&changed);
    changed.clear();
    double t0 = perf::Now();
    states.Age(7000);
    states.TakeChanged(&changed);
    perf::Report(label + "ageing pass, a tenth turn quiet", (perf::Now() - t0) * 1e6, "us", "one second", 1e6);
    perf::Figure(label + "rows changed by it", static_cast<double>(changed.size()), "rows");
    t0 = perf::Now();
    for (int g = 0; g < count; g += 10) states.Heard(static_cast<std::size_t>(g), 7100, 2, records[g]);
    perf::Figure(label + "a quiet row live again", (perf::Now() - t0) / (count / 10) * 1e9, "ns");
    // What a drawn row asks for: its icon, and its description for a screen reader.
    const registry::WhoText who = [](std::size_t row) { return registry::GatewayWho("Gateway", std::to_string(row)); };
    t0 = perf::Now();
    int marked = 0;
    for (int g = 0; g < count; ++g) marked += states.Duplicate(static_cast<std::size_t>(g));
    perf::Figure(label + "icon of a row (duplicate or not)", (perf::Now() - t0) / count * 1e9, "ns");
    t0 = perf::Now();
    std::size_t length = 0;
    for (int g = 0; g < 1000; ++g) length += registry::RowDescription(states, g, 7200, who).size();
    perf::Figure(label + "description of a row", (perf::Now() - t0) / 1000 * 1e9, "ns");
    perf::Figure(label + "rows marked duplicate", marked, "rows");
    perf::Figure(label + "memory of the row states", static_cast<double>(after - before) * 1024 / count, "bytes a row");
    (void)length;
}

}  // namespace

int main() {
    OnceASecond(10000, 30);
    ManyRows(100000);
    return 0;
}
