#include "cli.h"

#include "config/panel_model.h"
#include "registry/gateway_row.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace cli {

bool IsHelp(const std::string& arg) { return arg == "-h" || arg == "--help"; }

bool ParseNumber(const std::string& text, double min, double max, double* value) {
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return false;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (*end != '\0' || !(v >= min && v <= max)) return false;
    *value = v;
    return true;
}

void PrintUsageError(const char* subcommand, const std::string& message, const char* usage) {
    std::fprintf(stderr, "tarnwick-cli %s: %s\n\n%s", subcommand, message.c_str(), usage);
}

bool OptionValue(const std::vector<std::string>& args, std::size_t* i, double min, double max,
                 double* value, const char* subcommand, const char* usage) {
    const std::string& option = args[*i];
    if (*i + 1 < args.size() && ParseNumber(args[*i + 1], min, max, value)) {
        ++*i;
        return true;
    }
    char range[64];
    std::snprintf(range, sizeof range, " needs a number from %g to %g", min, max);
    PrintUsageError(subcommand, option + range, usage);
    return false;
}

bool ReadInput(const std::string& path, std::string* bytes, std::string* error) {
    const bool useStdin = path.empty() || path == "-";
    std::FILE* in = useStdin ? stdin : std::fopen(path.c_str(), "rb");
    if (!in) {
        *error = "cannot open '" + path + "': " + std::strerror(errno);
        return false;
    }
    char buf[65536];
    std::size_t n;
    bytes->clear();
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) bytes->append(buf, n);
    const bool failed = std::ferror(in) != 0;
    if (!useStdin) std::fclose(in);
    if (failed) *error = "cannot read '" + (useStdin ? std::string("standard input") : path) + "'";
    return !failed;
}

namespace {

wxJSONValue TextArray(const std::vector<std::string>& texts) {
    wxJSONValue array = wxJSONValue::Array();
    for (std::size_t i = 0; i < texts.size(); ++i) array[i] = texts[i];
    return array;
}

// Value-control texts of the panel: row 1 is the gateway, rows from 4 the interfaces.
struct PanelTexts {
    std::vector<std::string> gateway;
    std::vector<std::vector<std::string>> interfaces;
};

PanelTexts PanelTextsOf(const wxJSONValue& record) {
    const panel::Model model = panel::Build(record);
    PanelTexts texts;
    texts.interfaces.resize(model.interfaceCount);
    for (const panel::Cell& cell : model.cells) {
        if (cell.id < FIELD_ID_BASE) continue;
        if (cell.row == 1)
            texts.gateway.push_back(cell.text);
        else
            texts.interfaces[cell.row - 4].push_back(cell.text);
    }
    return texts;
}

}  // namespace

wxJSONValue DecodeReport(const wxJSONValue& record) { return DecodeReport(wxJSONValue(record)); }

wxJSONValue DecodeReport(wxJSONValue&& record) {
    const registry::RowTexts row = registry::RowTextsOf(record);
    const PanelTexts texts = PanelTextsOf(record);
    wxJSONValue report = wxJSONValue::Object();
    report["accepted"] = true;
    report["key"] = row.key;
    report["columns"] = TextArray({row.columns.begin(), row.columns.end()});
    report["gateway"] = TextArray(texts.gateway);
    wxJSONValue interfaces = wxJSONValue::Array();
    for (std::size_t i = 0; i < texts.interfaces.size(); ++i)
        interfaces[i] = TextArray(texts.interfaces[i]);
    report["interfaces"] = std::move(interfaces);
    report["record"] = std::move(record);
    return report;
}

std::string DecodeText(const wxJSONValue& record) {
    const registry::RowTexts row = registry::RowTextsOf(record);
    const PanelTexts texts = PanelTextsOf(record);
    std::string out = "accepted\nkey: " + row.key + "\n\nlist row\n";
    for (int c = 0; c < registry::LIST_COLUMN_COUNT; ++c)
        out += std::string("  ") + registry::listColumns[c].heading + ": " + row.columns[c] + "\n";
    out += "\npanel\n";
    for (int c = 0; c < GW_FIELD_COUNT; ++c)
        out += std::string("  ") + gwFieldLabels[c] + ": " + texts.gateway[c] + "\n";
    for (std::size_t i = 0; i < texts.interfaces.size(); ++i) {
        out += "  interface " + std::to_string(i) + "\n";
        for (int k = 0; k < IF_FIELD_COUNT; ++k)
            out += std::string("    ") + ifFieldLabels[k] + ": " + texts.interfaces[i][k] + "\n";
    }
    return out;
}

}  // namespace cli
