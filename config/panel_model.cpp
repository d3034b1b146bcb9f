#include "config/panel_model.h"

#include <algorithm>

const bool gwFieldIsCheckBox[GW_FIELD_COUNT] = {false, true, false, false};
const bool gwFieldReadOnly[GW_FIELD_COUNT] = {true, true, true, true};
const bool ifFieldIsCheckBox[IF_FIELD_COUNT] = {false, true, false, false, false, true};
const bool ifFieldReadOnly[IF_FIELD_COUNT] = {true, true, false, false, false, true};

namespace panel {
namespace {

Cell Caption(int row, int col, int id, const char* label) {
    Cell cell;
    cell.row = row;
    cell.col = col;
    cell.id = id;
    cell.kind = ControlKind::Caption;
    cell.text = label;
    return cell;
}

Cell ValueControl(int row, int col, int id, const wxJSONValue& value, bool isCheckBox,
                  bool readOnly) {
    Cell cell;
    cell.row = row;
    cell.col = col;
    cell.id = id;
    cell.text = value.AsString();
    if (isCheckBox) {
        cell.kind = ControlKind::CheckBox;
        cell.checked = cell.text == "true";
        cell.enabled = !readOnly;
    } else {
        cell.kind = readOnly ? ControlKind::StaticText : ControlKind::TextCtrl;
    }
    return cell;
}

}  // namespace

bool Cell::operator==(const Cell& other) const {
    return row == other.row && col == other.col && id == other.id && kind == other.kind &&
           text == other.text && checked == other.checked && enabled == other.enabled &&
           colSpan == other.colSpan;
}

bool Model::operator==(const Model& other) const {
    return interfaceCount == other.interfaceCount &&
           announcedInterfaces == other.announcedInterfaces && cells == other.cells;
}

std::string TruncationNote(const Model& model) {
    return std::to_string(model.announcedInterfaces - model.interfaceCount) +
           " more interfaces announced, not shown; use tarnwick-cli command for this gateway";
}

Model Build(const wxJSONValue& record, int maxInterfaceRows) {
    Model model;
    const wxJSONValue& interfaces = record.Get("interfaces");
    model.announcedInterfaces = interfaces.Size() > 0 ? interfaces.Size() : 0;
    const int n = std::min(model.announcedInterfaces, std::max(maxInterfaceRows, 0));
    model.interfaceCount = n;
    model.growableRow = 4 + n;
    model.cells.reserve(2 * GW_FIELD_COUNT + IF_FIELD_COUNT * (n + 1) + 1);

    int labelId = LABEL_ID_BASE;
    int fieldId = FIELD_ID_BASE;
    for (int c = 0; c < GW_FIELD_COUNT; ++c) {
        model.cells.push_back(Caption(0, c, labelId++, gwFieldLabels[c]));
        model.cells.push_back(ValueControl(1, c, fieldId++, record.Get(gwFieldKeys[c]),
                                           gwFieldIsCheckBox[c], gwFieldReadOnly[c]));
    }
    for (int k = 0; k < IF_FIELD_COUNT; ++k)
        model.cells.push_back(Caption(3, k, labelId++, ifFieldLabels[k]));
    for (int i = 0; i < n; ++i) {
        // An element that is no object (or an "interfaces" object) shows "null" throughout.
        const wxJSONValue& element = interfaces.At(static_cast<std::size_t>(i));
        for (int k = 0; k < IF_FIELD_COUNT; ++k)
            model.cells.push_back(ValueControl(4 + i, k, fieldId++, element.Get(ifFieldKeys[k]),
                                               ifFieldIsCheckBox[k], ifFieldReadOnly[k]));
    }
    Cell button = Caption(5 + n, 5, labelId, "Reconfigure");
    button.kind = ControlKind::Button;
    button.enabled = false;
    model.cells.push_back(button);
    if (model.Truncated()) {
        Cell note = Caption(5 + n, 0, ANY_ID, "");
        note.kind = ControlKind::Note;
        note.text = TruncationNote(model);
        note.colSpan = IF_FIELD_COUNT - 1;
        model.cells.push_back(note);
    }
    return model;
}

std::optional<FieldRef> DecodeId(int id) {
    if (id < FIELD_ID_BASE) return std::nullopt;
    FieldRef ref;
    if (id < IF_FIELD_ID_BASE) {
        ref.field = id - FIELD_ID_BASE;
    } else {
        ref.interfaceIndex = (id - IF_FIELD_ID_BASE) / IF_FIELD_COUNT;
        ref.field = (id - IF_FIELD_ID_BASE) % IF_FIELD_COUNT;
    }
    return ref;
}

wxJSONValue BuildCommand(const wxJSONValue& record,
                         const std::vector<std::pair<int, std::string>>& controls) {
    wxJSONValue cmd = wxJSONValue::Object();
    cmd["cmd"] = "CONF";
    cmd["gwkey"] = record.Get("gwkey");
    cmd["sitekey"] = record.Get("sitekey");
    for (const auto& [id, text] : controls) {
        const std::optional<FieldRef> ref = DecodeId(id);
        if (!ref) continue;
        if (ref->interfaceIndex < 0)
            cmd[gwFieldKeys[ref->field]] = text;
        else
            cmd["interfaces"][static_cast<std::size_t>(ref->interfaceIndex)]
               [ifFieldKeys[ref->field]] = text;
    }
    return cmd;
}

std::vector<std::pair<int, std::string>> ControlValues(const Model& model) {
    std::vector<std::pair<int, std::string>> values;
    for (const Cell& cell : model.cells) {
        if (cell.id < FIELD_ID_BASE) continue;
        if (cell.kind == ControlKind::CheckBox)
            values.emplace_back(cell.id, cell.checked ? "true" : "false");
        else
            values.emplace_back(cell.id, cell.text);
    }
    return values;
}

}  // namespace panel
