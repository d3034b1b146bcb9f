#include "config/panel_model.h"

#include <algorithm>
#include <iterator>

const bool gwFieldIsCheckBox[] = {false, true, false, false};
const bool gwFieldReadOnly[] = {true, true, true, true};
const bool ifFieldIsCheckBox[] = {false, true, false, false, false, true};
const bool ifFieldReadOnly[] = {true, true, false, false, false, true};
static_assert(std::size(gwFieldIsCheckBox) == GW_FIELD_COUNT &&
              std::size(gwFieldReadOnly) == GW_FIELD_COUNT);
static_assert(std::size(ifFieldIsCheckBox) == IF_FIELD_COUNT &&
              std::size(ifFieldReadOnly) == IF_FIELD_COUNT);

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
    for (int c = 0; c < GW_FIELD_COUNT; ++c) {
        model.cells.push_back(Caption(0, c, labelId++, gwFieldLabels[c]));
        model.cells.push_back(ValueControl(1, c, FieldId(-1, c), record.Get(gwFieldKeys[c]),
                                           gwFieldIsCheckBox[c], gwFieldReadOnly[c]));
    }
    for (int k = 0; k < IF_FIELD_COUNT; ++k)
        model.cells.push_back(Caption(3, k, labelId++, ifFieldLabels[k]));
    for (int i = 0; i < n; ++i) {
        // An element that is no object (or an "interfaces" object) shows "null" throughout.
        const wxJSONValue& element = interfaces.At(static_cast<std::size_t>(i));
        for (int k = 0; k < IF_FIELD_COUNT; ++k)
            model.cells.push_back(ValueControl(4 + i, k, FieldId(i, k), element.Get(ifFieldKeys[k]),
                                               ifFieldIsCheckBox[k], ifFieldReadOnly[k]));
    }
    Cell button = Caption(5 + n, IF_FIELD_COUNT - 1, labelId, "Reconfigure");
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

int FieldId(int interfaceIndex, int field) {
    if (interfaceIndex < 0) return FIELD_ID_BASE + field;
    return IF_FIELD_ID_BASE + IF_FIELD_COUNT * interfaceIndex + field;
}

int IfFieldIndex(std::string_view key) {
    for (int k = 0; k < IF_FIELD_COUNT; ++k)
        if (key == ifFieldKeys[k]) return k;
    return -1;
}

bool IfFieldEditable(int field) { return !ifFieldIsCheckBox[field] && !ifFieldReadOnly[field]; }

std::string EditableIfFieldKeys() {
    std::string keys;
    for (int k = 0; k < IF_FIELD_COUNT; ++k)
        if (IfFieldEditable(k)) keys += (keys.empty() ? "" : ", ") + std::string(ifFieldKeys[k]);
    return keys;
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

PanelTexts PanelTextsOf(const wxJSONValue& record) {
    const Model model = Build(record);
    PanelTexts texts;
    texts.gateway.resize(GW_FIELD_COUNT);
    texts.interfaces.assign(model.interfaceCount, std::vector<std::string>(IF_FIELD_COUNT));
    for (const Cell& cell : model.cells) {
        const std::optional<FieldRef> ref = DecodeId(cell.id);
        if (!ref) continue;
        if (ref->interfaceIndex < 0)
            texts.gateway[ref->field] = cell.text;
        else
            texts.interfaces[ref->interfaceIndex][ref->field] = cell.text;
    }
    return texts;
}

}  // namespace panel
