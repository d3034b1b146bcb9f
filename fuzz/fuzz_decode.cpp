// The whole intake of one datagram, as `tarnwick-cli decode` runs it: text, tolerant parse,
// list row, panel model and the report; every accepted value must survive a round trip.
#include "config/panel_model.h"
#include "fuzz/roundtrip.h"
#include "net/announcement.h"
#include "registry/gateway_row.h"
#include "tools/cli/cli.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = announcement::IntakeText(reinterpret_cast<const char*>(data), size);
    wxJSONValue record;
    if (!announcement::Parse(text, &record)) return 0;

    const registry::RowTexts row = registry::RowTextsOf(record);
    const panel::Model model = panel::Build(record);
    if (model.interfaceCount < 0 || model.growableRow != 4 + model.interfaceCount)
        fuzz::Fail("the panel model is inconsistent", text);
    if (row.key != record.Get("gwkey").AsString()) fuzz::Fail("the row key is not gwkey's text", text);

    const wxJSONValue report = cli::DecodeReport(record);
    wxJSONWriter(wxJSONWRITER_NONE).Write(report);
    cli::DecodeText(record);
    fuzz::CheckRoundTrip(record);
    return 0;
}
