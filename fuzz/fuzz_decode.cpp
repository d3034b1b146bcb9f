// The whole intake of one datagram, as `tarnwick-cli decode` runs it: text, tolerant parse,
// list row, panel model and the report; every accepted value must survive a round trip.
#include "config/decode_report.h"
#include "config/panel_model.h"
#include "fuzz/roundtrip.h"
#include "net/announcement.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace {

// The member that the command takes a value control's text back into, by its id.
const wxJSONValue& MemberOfId(const wxJSONValue& record, const panel::FieldRef& ref) {
    if (ref.interfaceIndex < 0) return record.Get(gwFieldKeys[ref.field]);
    return record.Get("interfaces")
        .At(static_cast<std::size_t>(ref.interfaceIndex))
        .Get(ifFieldKeys[ref.field]);
}

// Every value control shows the member that its id names, and the id comes back from that
// member's place; captions and the button have ids that name none.
void CheckIds(const wxJSONValue& record, const panel::Model& model, const std::string& text) {
    for (const panel::Cell& cell : model.cells) {
        const std::optional<panel::FieldRef> ref = panel::DecodeId(cell.id);
        const bool value = cell.kind == panel::ControlKind::StaticText ||
                           cell.kind == panel::ControlKind::CheckBox ||
                           cell.kind == panel::ControlKind::TextCtrl;
        if (ref.has_value() != value) fuzz::Fail("a caption's id names a field, or a value's none", text);
        if (!ref) continue;
        if (ref->interfaceIndex >= model.interfaceCount || ref->field != cell.col ||
            panel::FieldId(ref->interfaceIndex, ref->field) != cell.id)
            fuzz::Fail("a value control's id names another place", text);
        if (MemberOfId(record, *ref).AsString() != cell.text)
            fuzz::Fail("a value control shows another member than its id names", text);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = announcement::IntakeText(reinterpret_cast<const char*>(data), size);
    wxJSONValue record;
    if (!announcement::Parse(text, &record)) return 0;

    CheckIds(record, panel::Build(record), text);
    // What `decode --json` prints must read back as it was written; its record is checked
    // on its own below.
    wxJSONValue report = decode::Report(record);
    report["record"] = wxJSONValue();
    fuzz::CheckRoundTrip(report);
    decode::Text(record);
    fuzz::CheckRoundTrip(record);
    return 0;
}
