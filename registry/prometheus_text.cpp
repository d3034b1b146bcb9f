/*
 * Writes a list of gateways as Prometheus gauges into one string. Inventory goes through the
 * families in turn, writing a header with Family and then the samples with Sample, which passes
 * each label's text through LabelValue.
 */
#include "registry/prometheus_text.h"

#include "json/utf8.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace prometheus {

namespace {

const char REPLACEMENT[] = "\xEF\xBF\xBD";

void Family(std::string* out, const char* name, const char* help) {
    *out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " gauge\n";
}

// name{label="value",...} value
void Sample(std::string* out, const char* name,
            std::initializer_list<std::pair<const char*, std::string_view>> labels,
            const std::string& value) {
    *out += name;
    // The separator also tells whether a label was written: it is still an opening brace after an
    // empty list, so no braces appear, as in "tarnwick_gateways 12".
    char separator = '{';
    for (const auto& [label, text] : labels) {
        *out += separator;
        *out += label;
        *out += "=\"" + LabelValue(text) + "\"";
        separator = ',';
    }
    if (separator == ',') *out += '}';
    *out += " " + value + "\n";
}

// Whole-number arithmetic keeps the milliseconds exact, and the fraction is padded to three
// digits: 1700000000005 becomes "1700000000.005".
std::string Seconds(std::int64_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%" PRId64 ".%03" PRId64, ms / 1000, ms % 1000);
    return text;
}

}  // namespace

std::string LabelValue(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const char* end = text.data() + text.size();
    for (const char* p = text.data(); p < end;) {
        const int length = json::Utf8Length(p, end);
        // Going on by a single byte gives one replacement for each bad byte and finds the next
        // valid character right after it.
        if (length == 0) {
            out += REPLACEMENT;
            ++p;
            continue;
        }
        // Only single-byte characters are escaped; a longer sequence starts with none of these
        // bytes and is copied whole.
        if (*p == '\\') out += "\\\\";
        else if (*p == '"') out += "\\\"";
        else if (*p == '\n') out += "\\n";
        else out.append(p, static_cast<std::size_t>(length));
        p += length;
    }
    return out;
}

// One loop for each family and not one for each gateway, because the format wants a family's
// samples together under its header. With no gateways the headers are still written, and the count
// is 0.
std::string Inventory(const std::vector<Gateway>& gateways) {
    std::string out;
    Family(&out, "tarnwick_gateway_last_heard_timestamp_seconds",
           "When the gateway's newest announcement arrived (Unix time), and on which local "
           "interface.");
    for (const Gateway& g : gateways)
        Sample(&out, "tarnwick_gateway_last_heard_timestamp_seconds",
               {{"gwkey", g.key}, {"name", g.name}, {"interface", g.interfaceName}},
               Seconds(g.lastHeardMs));
    Family(&out, "tarnwick_gateway_quiet",
           "1 when the gateway is quiet (not heard for three times the median of its last "
           "five gaps, 5 s at least, or for list's --quiet-after), else 0.");
    for (const Gateway& g : gateways)
        Sample(&out, "tarnwick_gateway_quiet", {{"gwkey", g.key}}, g.quiet ? "1" : "0");
    Family(&out, "tarnwick_gateway_duplicate_ipv4",
           "1 for each interface address of the gateway that another live gateway heard on "
           "the same local interface announces too.");
    for (const Gateway& g : gateways) {
        std::vector<std::string_view> written;  // one sample per address: a repeat breaks the file
        for (const std::string& address : g.duplicateIpv4) {
            if (std::find(written.begin(), written.end(), address) != written.end()) continue;
            written.push_back(address);
            Sample(&out, "tarnwick_gateway_duplicate_ipv4", {{"gwkey", g.key}, {"ipv4", address}},
                   "1");
        }
    }
    Family(&out, "tarnwick_gateways", "How many gateways were heard.");
    Sample(&out, "tarnwick_gateways", {}, std::to_string(gateways.size()));
    return out;
}

}  // namespace prometheus
