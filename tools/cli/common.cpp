#include "cli.h"

#include "config/panel_model.h"
#include "net/announcement.h"
#include "registry/gateway_row.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace cli {

bool ParseNumber(const std::string& text, double min, double max, double* value) {
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return false;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (*end != '\0' || !(v >= min && v <= max)) return false;
    *value = v;
    return true;
}

bool ReadInput(const std::string& path, std::size_t limit, std::string* bytes,
               std::string* error) {
    const bool useStdin = path.empty() || path == "-";
    std::FILE* in = useStdin ? stdin : std::fopen(path.c_str(), "rb");
    if (!in) {
        *error = "cannot open '" + path + "': " + std::strerror(errno);
        return false;
    }
    bytes->resize(limit);
    std::size_t got = 0;
    while (got < limit) {
        const std::size_t n = std::fread(&(*bytes)[got], 1, limit - got, in);
        if (n == 0) break;
        got += n;
    }
    bytes->resize(got);
    const bool failed = std::ferror(in) != 0;
    if (!useStdin) std::fclose(in);
    if (failed) *error = "cannot read '" + (useStdin ? std::string("standard input") : path) + "'";
    return !failed;
}

bool ReadDatagram(const std::string& path, std::string* bytes, std::string* error) {
    return ReadInput(path, DATAGRAM_MAX + 1, bytes, error);
}

bool WriteOutput(const std::string& bytes) {
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
    return std::fflush(stdout) == 0 && written && std::ferror(stdout) == 0;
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
    static const char* const columnNames[] = {"GW Name", "Has supervisor", "Uptime"};
    const registry::RowTexts row = registry::RowTextsOf(record);
    const PanelTexts texts = PanelTextsOf(record);
    std::string out = "accepted\nkey: " + row.key + "\n\nlist row\n";
    for (int c = 0; c < 3; ++c) out += std::string("  ") + columnNames[c] + ": " + row.columns[c] + "\n";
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
