// The whole intake of one datagram, as `tarnwick-cli decode` runs it: text, tolerant parse,
// list row, panel model and the report (as a tree and as listen's line); every accepted value
// must survive a round trip.
#include "config/decode_report.h"
#include "config/panel_model.h"
#include "fuzz/roundtrip.h"
#include "net/announcement.h"
#include "registry/gateway_row.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace {

/// The announced member that a value cell of the panel shows, found from the record alone.
const wxJSONValue& Announced(const wxJSONValue& record, const panel::FieldRef& ref) {
    if (ref.interfaceIndex < 0) return record.Get(gwFieldKeys[ref.field]);
    return record.Get("interfaces").At(static_cast<std::size_t>(ref.interfaceIndex)).Get(ifFieldKeys[ref.field]);
}

/// The member of the command that the window id of a value cell fills.
const wxJSONValue& Sent(const wxJSONValue& command, const panel::FieldRef& ref) {
    if (ref.interfaceIndex < 0) return command.Get(gwFieldKeys[ref.field]);
    return command.Get("interfaces").At(static_cast<std::size_t>(ref.interfaceIndex)).Get(ifFieldKeys[ref.field]);
}

/// An untouched panel sends back what it shows: each value cell's id decodes to the member
/// that the cell was built from, and the command carries the cell's text there. Only value
/// cells have ids that name a field, and FieldId gives each its id back.
void CheckPanelSendsWhatItShows(const wxJSONValue& record, const panel::Model& model, const std::string& text) {
    const wxJSONValue command = panel::BuildCommand(record, panel::ControlValues(model));
    int values = 0;
    for (const panel::Cell& cell : model.cells) {
        const std::optional<panel::FieldRef> ref = panel::DecodeId(cell.id);
        const bool value = cell.kind == panel::ControlKind::StaticText ||
                           cell.kind == panel::ControlKind::CheckBox ||
                           cell.kind == panel::ControlKind::TextCtrl;
        if (ref.has_value() != value) fuzz::Fail("a caption's id names a field, or a value's none", text);
        if (!ref) continue;
        ++values;
        // Interface fields sit in their field's column; the gateway's row places its own.
        if ((ref->interfaceIndex >= 0 && ref->field != cell.col) ||
            panel::FieldId(ref->interfaceIndex, ref->field) != cell.id)
            fuzz::Fail("a value id names another place than its cell's", text);
        if (ref->interfaceIndex >= model.interfaceCount) fuzz::Fail("a value id decodes past the interfaces", text);
        if (cell.text != Announced(record, *ref).AsString()) fuzz::Fail("a cell shows another member", text);
        const bool checkBox = cell.kind == panel::ControlKind::CheckBox;
        const std::string shown = checkBox ? (cell.checked ? "true" : "false")
                                  : cell.kind == panel::ControlKind::TextCtrl ? panel::FieldText(cell.text)
                                                                              : cell.text;
        if (Sent(command, *ref).AsString() != shown) fuzz::Fail("the command does not carry what a cell shows", text);
    }
    if (values != GW_FIELD_COUNT + IF_FIELD_COUNT * model.interfaceCount)
        fuzz::Fail("the panel has not one value cell per field", text);
    const int sentInterfaces = command.Get("interfaces").Size();
    if ((sentInterfaces < 0 ? 0 : sentInterfaces) != model.interfaceCount)
        fuzz::Fail("the command has not one object per interface row", text);
    // The list row and the command it leads to name the same gateway.
    if (registry::RowTextsOf(record).key != command.Get("gwkey").AsString())
        fuzz::Fail("the command's gwkey is not the row's key", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = announcement::IntakeText(reinterpret_cast<const char*>(data), size);
    wxJSONValue record;
    if (!announcement::Parse(text, &record)) return 0;

    CheckPanelSendsWhatItShows(record, panel::Build(record), text);

    // What `listen --json` writes straight from the record is the report tree written.
    wxJSONValue report = decode::Report(record);
    report["from"] = "127.0.0.1";
    std::string line;
    decode::AppendReportLine(&record, "127.0.0.1", line);
    if (line != wxJSONWriter(wxJSONWRITER_NONE).Write(report) + "\n")
        fuzz::Fail("listen's line differs from the report tree written", text);

    // What `decode --json` prints must read back as it was written; its record is checked
    // on its own below.
    report = decode::Report(record);
    report["record"] = wxJSONValue();
    fuzz::CheckRoundTrip(report);
    decode::Text(record);
    fuzz::CheckRoundTrip(record);
    return 0;
}
