/*
 * Turns a gateway's record into a description of the panel's cells, and the values of its controls
 * back into a command. Build lays out captions, values and the button, and gives each value
 * control an id that encodes its interface and field. That id is the only link on the way back:
 * ControlValues pairs it with a text, and BuildCommand decodes it to find the member to fill.
 * PanelTextsOf takes the same route to sort a record's texts by field. Nothing is kept between
 * calls.
 */
#include "config/panel_model.h"

#include "registry/visible_text.h"

#include <algorithm>
#include <iterator>

namespace panel {
namespace {

Cell Caption(int row, int col, int id, const char* label, int colSpan = 1) {
    Cell cell;
    cell.row = row;
    cell.col = col;
    cell.id = id;
    cell.kind = ControlKind::Caption;
    cell.text = label;
    cell.shown = label;
    cell.colSpan = colSpan;
    return cell;
}

Cell ValueControl(int row, int col, int id, const wxJSONValue& value, const FieldSpec& field,
                  bool editable) {
    Cell cell;
    cell.row = row;
    cell.col = col;
    cell.id = id;
    cell.text = value.AsString();
    cell.shown = Visible(cell.text);
    if (field.isCheckBox) {
        cell.kind = ControlKind::CheckBox;
        // Only the exact text "true" ticks the box; "True", "1" or "null" leave it empty.
        cell.checked = cell.text == "true";
        cell.enabled = !field.readOnly;
    } else {
        cell.kind = field.readOnly ? ControlKind::StaticText : ControlKind::TextCtrl;
        // Static text stays enabled even in a truncated panel; only a text field follows editable.
        cell.enabled = field.readOnly || editable;
    }
    return cell;
}

// How a screen reader tells the interfaces apart: by name, or by place when it has none.
std::string InterfaceName(const std::string& shown, int index) {
    // The place counts from one: index 0 without a name becomes "interface 1".
    if (shown.empty() || shown == "null") return "interface " + std::to_string(index + 1);
    return shown;
}

}  // namespace

std::string Visible(std::string_view text) { return registry::VisibleText(text); }

std::string FieldText(std::string_view text) {
    return std::string(text.substr(0, text.find('\0')));
}

bool Cell::operator==(const Cell& other) const {
    // The shown text is left out because it follows from text, which is compared.
    return row == other.row && col == other.col && id == other.id && kind == other.kind &&
           text == other.text && checked == other.checked && enabled == other.enabled &&
           colSpan == other.colSpan && accessibleName == other.accessibleName;
}

bool Model::operator==(const Model& other) const {
    // The growable columns are left out: Build lists the same ones for each record.
    return interfaceCount == other.interfaceCount &&
           announcedInterfaces == other.announcedInterfaces && cells == other.cells &&
           button == other.button && note == other.note;
}

std::string TruncationNote(const Model& model) {
    const int more = model.announcedInterfaces - model.interfaceCount;
    return std::to_string(more) + (more == 1 ? " more interface" : " more interfaces") +
           " announced than shown: this panel cannot reconfigure the gateway "
           "and its fields are read-only. Build its command with: tarnwick-cli command FILE "
           "N.FIELD=VALUE";
}

Model Build(const wxJSONValue& record, int maxInterfaceRows) {
    Model model;
    const wxJSONValue& interfaces = record.Get("interfaces");
    model.announcedInterfaces = AnnouncedInterfaces(record);
    // A negative limit counts as zero. With 40 interfaces announced and a limit of 32, n is 32 and
    // editable below becomes false.
    const int n = std::min(model.announcedInterfaces, std::max(maxInterfaceRows, 0));
    model.interfaceCount = n;
    for (int col = 0; col < COLUMNS; ++col) model.growableCols.push_back(col);
    model.cells.reserve(2 * GW_FIELD_COUNT + IF_FIELD_COUNT * (n + 1));
    const bool editable = n == model.announcedInterfaces;

    // The name first, over the columns that the other gateway fields leave; they take the
    // last, a box in the last column (where the interfaces have theirs, narrower than text).
    int gatewayCol[GW_FIELD_COUNT] = {0};
    int nextCol = NAME_SPAN;
    // Pass 0 places the fields that are no check boxes, pass 1 the boxes, each in field order.
    // NAME_SPAN is 3, so the three fields after the name get columns 3 to 5.
    for (int pass = 0; pass < 2; ++pass)
        for (int c = 1; c < GW_FIELD_COUNT; ++c)
            if (gwFields[c].isCheckBox == (pass == 1)) gatewayCol[c] = nextCol++;
    // One counter runs through the four gateway captions and the six interface captions, 3333 to
    // 3342, which leaves 3343 for the button. Another caption, or another order, would move these
    // fixed ids.
    int labelId = LABEL_ID_BASE;
    for (int c = 0; c < GW_FIELD_COUNT; ++c) {
        const int col = gatewayCol[c];
        const int span = c == 0 ? NAME_SPAN : 1;
        model.cells.push_back(Caption(GW_CAPTION_ROW, col, labelId++, gwFieldLabels[c], span));
        Cell value = ValueControl(GW_VALUE_ROW, col, FieldId(-1, c), record.Get(gwFieldKeys[c]),
                                  gwFields[c], editable);
        value.colSpan = span;
        value.accessibleName = gwFieldLabels[c];
        model.cells.push_back(std::move(value));
    }
    for (int k = 0; k < IF_FIELD_COUNT; ++k)
        model.cells.push_back(Caption(IF_CAPTION_ROW, k, labelId++, ifFieldLabels[k]));
    for (int i = 0; i < n; ++i) {
        // An element that is no object (or an "interfaces" object) shows "null" throughout.
        const wxJSONValue& element = interfaces.At(static_cast<std::size_t>(i));
        const std::size_t first = model.cells.size();
        for (int k = 0; k < IF_FIELD_COUNT; ++k)
            model.cells.push_back(ValueControl(FIRST_IF_ROW + i, k, FieldId(i, k),
                                               element.Get(ifFieldKeys[k]), ifFields[k], editable));
        // The name comes from the interface's field 0, so its cells must exist before any of them
        // can be named.
        const std::string name = InterfaceName(model.cells[first].shown, i);
        for (int k = 0; k < IF_FIELD_COUNT; ++k)
            model.cells[first + k].accessibleName = name + " " + ifFields[k].spoken;
    }
    // One row stays free above the button: two interfaces fill rows 4 and 5, and the button gets
    // row 7.
    model.button = Caption(FIRST_IF_ROW + n + 1, COLUMNS - 1, labelId, "Reconfigure");
    model.button.kind = ControlKind::Button;
    model.button.enabled = editable;
    if (model.Truncated()) model.note = TruncationNote(model);
    return model;
}

int AnnouncedInterfaces(const wxJSONValue& record) {
    const int size = record.Get("interfaces").Size();
    return size > 0 ? size : 0;
}

std::optional<FieldRef> DecodeId(int id) {
    if (id < FIELD_ID_BASE) return std::nullopt;
    FieldRef ref;
    if (id < IF_FIELD_ID_BASE) {
        ref.field = id - FIELD_ID_BASE;
    } else {
        // For example, 4253 lies 7 above the base: 7 / 6 is interface 1 and 7 % 6 is field 1.
        ref.interfaceIndex = (id - IF_FIELD_ID_BASE) / IF_FIELD_COUNT;
        ref.field = (id - IF_FIELD_ID_BASE) % IF_FIELD_COUNT;
    }
    return ref;
}

int IfFieldIndex(std::string_view key) {
    for (int k = 0; k < IF_FIELD_COUNT; ++k)
        if (key == ifFieldKeys[k]) return k;
    return -1;
}

// The field indexes the tables unchecked, so the -1 of IfFieldIndex must be ruled out first.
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
        // Every value goes in as a string, a check box's too. Without interface controls the
        // command gets no "interfaces" member.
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
        // A box gives back its tick, not the record's text: a value of "null" comes back as
        // "false".
        if (cell.kind == ControlKind::CheckBox)
            values.emplace_back(cell.id, cell.checked ? "true" : "false");
        else if (cell.kind == ControlKind::TextCtrl)
            values.emplace_back(cell.id, FieldText(cell.text));
        else
            values.emplace_back(cell.id, cell.text);
    }
    return values;
}

PanelTexts PanelTextsOf(const wxJSONValue& record) {
    // Built without a row limit, so no interface is left out.
    const Model model = Build(record);
    PanelTexts texts;
    texts.gateway.resize(GW_FIELD_COUNT);
    texts.interfaces.assign(model.interfaceCount, std::vector<std::string>(IF_FIELD_COUNT));
    for (const Cell& cell : model.cells) {
        // Captions decode to nothing and are skipped. The texts are the record's own, so a box
        // with "null" keeps it here, unlike in ControlValues.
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
