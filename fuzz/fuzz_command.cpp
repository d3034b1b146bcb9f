// The Reconfigure path without a window: the panel of an accepted announcement, random edits
// of its text controls, the command and its payload.
//
// Input: the announcement datagram up to the first NUL (where the intake stops reading);
// after it, edits separated by '\x01', each one byte that picks an editable field of an
// interface and the new text.
#include "config/panel_model.h"
#include "fuzz/roundtrip.h"
#include "net/announcement.h"
#include "net/command.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// The (index into the editable ids, new text) pairs of the tail; texts are valid UTF-8, as
// a text control gives them back.
std::vector<std::pair<std::size_t, std::string>> Edits(std::string_view tail, std::size_t count) {
    std::vector<std::pair<std::size_t, std::string>> edits;
    while (!tail.empty() && count > 0) {
        const std::size_t end = std::min(tail.find('\x01'), tail.size());
        const std::string_view piece = tail.substr(0, end);
        if (!piece.empty()) {
            const std::size_t pick = static_cast<unsigned char>(piece[0]) % count;
            edits.emplace_back(pick, announcement::DatagramText(piece.data() + 1, piece.size() - 1));
        }
        tail.remove_prefix(std::min(end + 1, tail.size()));
    }
    return edits;
}

// The ids that `tarnwick-cli command` edits: each editable field of each interface. They
// must be the model's text controls, no more and no fewer, in creation order.
std::vector<int> EditableIds(const panel::Model& model, const std::string& text) {
    std::vector<int> ids, textControls;
    for (int i = 0; i < model.interfaceCount; ++i)
        for (int k = 0; k < IF_FIELD_COUNT; ++k)
            if (panel::IfFieldEditable(k)) ids.push_back(panel::FieldId(i, k));
    for (const panel::Cell& cell : model.cells)
        if (cell.kind == panel::ControlKind::TextCtrl) textControls.push_back(cell.id);
    if (ids != textControls) fuzz::Fail("the editable fields are not the text controls", text);
    return ids;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    const void* nul = std::memchr(bytes, 0, size);
    const std::size_t head = nul ? static_cast<const char*>(nul) - bytes : size;
    wxJSONValue record;
    if (!announcement::Parse(announcement::IntakeText(bytes, head), &record)) return 0;

    const panel::Model model = panel::Build(record);
    std::vector<std::pair<int, std::string>> values = panel::ControlValues(model);
    const std::vector<int> editable = EditableIds(model, std::string(bytes, head));
    const std::string_view tail(bytes + head, size - head);
    for (const auto& [pick, text] : Edits(tail.empty() ? tail : tail.substr(1), editable.size()))
        for (auto& [id, shown] : values)
            if (id == editable[pick]) shown = text;

    const wxJSONValue cmd = panel::BuildCommand(record, values);
    const std::string payload = command::Payload(cmd);
    if (payload.find('\0') != std::string::npos) fuzz::Fail("the payload holds a NUL", payload);
    if (announcement::DatagramText(payload.data(), payload.size()) != payload)
        fuzz::Fail("the payload is not UTF-8", payload);
    fuzz::CheckRoundTrip(cmd);
    return 0;
}
