#include "config/decode_report.h"

#include "config/panel_model.h"
#include "registry/gateway_row.h"

#include <array>
#include <utility>
#include <vector>

namespace decode {
namespace {

template <typename Texts>
wxJSONValue TextArray(const Texts& texts) {
    wxJSONValue array = wxJSONValue::Array();
    std::size_t i = 0;
    for (const std::string& text : texts) array[i++] = text;
    return array;
}

// The panel's texts by their announcement members; a member the record lacks (or holds as
// null) is null here, where the arrays show the text "null".
template <std::size_t N>
wxJSONValue Named(const std::array<const char*, N>& keys, const std::vector<std::string>& texts,
                  const wxJSONValue& source) {
    wxJSONValue named = wxJSONValue::Object();
    for (std::size_t k = 0; k < N; ++k) {
        if (source.Get(keys[k]).IsNull()) named[keys[k]] = wxJSONValue();
        else named[keys[k]] = texts[k];
    }
    return named;
}

}  // namespace

wxJSONValue Report(const wxJSONValue& record) { return Report(wxJSONValue(record)); }

wxJSONValue Report(wxJSONValue&& record) {
    const registry::RowTexts row = registry::RowTextsOf(record);
    const panel::PanelTexts texts = panel::PanelTextsOf(record);
    wxJSONValue report = wxJSONValue::Object();
    report["accepted"] = true;
    report["key"] = row.key;
    report["columns"] = TextArray(row.columns);
    report["gateway"] = TextArray(texts.gateway);
    report["fields"] = Named(gwFieldKeys, texts.gateway, record);
    wxJSONValue interfaces = wxJSONValue::Array();
    wxJSONValue interfaceFields = wxJSONValue::Array();
    const wxJSONValue& announced = record.Get("interfaces");
    for (std::size_t i = 0; i < texts.interfaces.size(); ++i) {
        interfaces[i] = TextArray(texts.interfaces[i]);
        interfaceFields[i] = Named(ifFieldKeys, texts.interfaces[i], announced.At(i));
    }
    report["interfaces"] = std::move(interfaces);
    report["interface_fields"] = std::move(interfaceFields);
    report["record"] = std::move(record);
    return report;
}

std::string Text(const wxJSONValue& record, std::string (*shown)(std::string_view)) {
    if (!shown) shown = [](std::string_view text) { return std::string(text); };
    const registry::RowTexts row = registry::RowTextsOf(record);
    const panel::PanelTexts texts = panel::PanelTextsOf(record);
    std::string out = "accepted\nkey: " + shown(row.key) + "\n\nlist row\n";
    for (int c = 0; c < registry::LIST_COLUMN_COUNT; ++c)
        out += std::string("  ") + registry::listColumns[c].heading + ": " + shown(row.columns[c]) +
               "\n";
    out += "\npanel\n";
    for (int c = 0; c < GW_FIELD_COUNT; ++c)
        out += std::string("  ") + gwFieldLabels[c] + ": " + shown(texts.gateway[c]) + "\n";
    for (std::size_t i = 0; i < texts.interfaces.size(); ++i) {
        out += "  interface " + std::to_string(i) + "\n";
        for (int k = 0; k < IF_FIELD_COUNT; ++k)
            out += std::string("    ") + ifFieldLabels[k] + ": " + shown(texts.interfaces[i][k]) +
                   "\n";
    }
    return out;
}

}  // namespace decode
