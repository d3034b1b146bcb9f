// The settings panel's content, without any window: which cell shows which control, with
// which window id and text, and the decoding of value ids back into command members.
#pragma once

#include "json/json.h"
#include "net/announcement.h"

#include <climits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

constexpr int LABEL_ID_BASE = 3333;
constexpr int FIELD_ID_BASE = 4242;
constexpr int IF_FIELD_ID_BASE = FIELD_ID_BASE + GW_FIELD_COUNT;  // 4246
constexpr int RECONFIGURE_BUTTON_ID = LABEL_ID_BASE + GW_FIELD_COUNT + IF_FIELD_COUNT;  // 3343
// Captions and the button must stay below the value ids, which the command decodes.
static_assert(RECONFIGURE_BUTTON_ID < FIELD_ID_BASE);
// The numbers themselves are fixed: tests, tools and the accessible tree find the controls
// by them, so a change of a field table must not move them.
static_assert(LABEL_ID_BASE == 3333 && FIELD_ID_BASE == 4242);
static_assert(IF_FIELD_ID_BASE == 4246 && RECONFIGURE_BUTTON_ID == 3343);
static_assert(GW_FIELD_COUNT == 4 && IF_FIELD_COUNT == 6, "the ids of every interface move");

/// The field-kind tables, indexed as the field tables (a check box, or not changeable).
inline constexpr auto gwFieldIsCheckBox = FieldColumn(gwFields, &FieldSpec::isCheckBox);
inline constexpr auto gwFieldReadOnly = FieldColumn(gwFields, &FieldSpec::readOnly);
inline constexpr auto ifFieldIsCheckBox = FieldColumn(ifFields, &FieldSpec::isCheckBox);
inline constexpr auto ifFieldReadOnly = FieldColumn(ifFields, &FieldSpec::readOnly);

namespace panel {

enum class ControlKind { Caption, StaticText, CheckBox, TextCtrl, Button };

/// No limit on the interface rows that a build makes.
constexpr int ALL_INTERFACES = INT_MAX;

/// The window's limit: a panel of more rows takes too long to build for one announcement.
constexpr int WINDOW_MAX_INTERFACE_ROWS = 32;

/// The grid's columns: one per interface field.
constexpr int COLUMNS = IF_FIELD_COUNT;
/// The rows of the gateway's captions and values, and of the interface captions; the
/// interface rows follow.
constexpr int GW_CAPTION_ROW = 0;
constexpr int GW_VALUE_ROW = 1;
constexpr int IF_CAPTION_ROW = 3;
constexpr int FIRST_IF_ROW = IF_CAPTION_ROW + 1;
/// The gateway's name spans the columns that its row does not need for the other fields.
constexpr int NAME_SPAN = COLUMNS - (GW_FIELD_COUNT - 1);
static_assert(NAME_SPAN >= 1, "every gateway field needs a column of its own");

/// The id of a value control: gateway field `field` (interfaceIndex -1) or field `field` of
/// interface interfaceIndex.
constexpr int FieldId(int interfaceIndex, int field) {
    return interfaceIndex < 0 ? FIELD_ID_BASE + field
                              : IF_FIELD_ID_BASE + IF_FIELD_COUNT * interfaceIndex + field;
}
/// The highest id that a panel of the window's size gives a control.
constexpr int WINDOW_MAX_ID = FieldId(WINDOW_MAX_INTERFACE_ROWS - 1, IF_FIELD_COUNT - 1);

/// One control of the panel, in creation order.
struct Cell {
    int row = 0;
    int col = 0;
    int id = 0;
    ControlKind kind = ControlKind::Caption;
    std::string text;      ///< the value's text form: what a command carries; decides a tick
    std::string shown;     ///< what the control shows: text with its control characters escaped
    bool checked = false;  ///< check boxes: text == "true"
    bool enabled = true;   ///< check boxes: !ReadOnly; text fields: editable; the button: offered
    int colSpan = 1;
    std::string accessibleName;  ///< what a screen reader calls a field or box

    bool operator==(const Cell& other) const;
    bool operator!=(const Cell& other) const { return !(*this == other); }
};

/// The whole panel for one stored announcement: the grid's cells and shape, the button
/// under it and the note above it.
struct Model {
    std::vector<Cell> cells;      ///< the grid, in creation order: the order of its controls
    int interfaceCount = 0;       ///< N, the interface rows built
    int announcedInterfaces = 0;  ///< as many as the record has; more than N when cut short
    std::vector<int> growableCols;  ///< the columns that share the width beyond their needs
    Cell button;                  ///< Reconfigure, outside the grid
    std::string note;             ///< above the grid; empty unless the panel is cut short

    /// Some announced interfaces have no row: a command from this panel would lack them.
    bool Truncated() const { return announcedInterfaces > interfaceCount; }
    /// Whether both show the same controls with the same texts, ids and states.
    bool operator==(const Model& other) const;
    bool operator!=(const Model& other) const { return !(*this == other); }
};

/// A text as the window shows it: as the command line shows it (registry::VisibleText), so
/// that each value stays on one line and hides nothing.
std::string Visible(std::string_view text);
/// What a one-line text field holds of a text: everything before its first NUL.
std::string FieldText(std::string_view text);

/// Builds the panel from the record (which is never changed), with at most maxInterfaceRows
/// interface rows; a record with more gets a note that says so, read-only fields and a
/// button that is never offered.
Model Build(const wxJSONValue& record, int maxInterfaceRows = ALL_INTERFACES);

/// How many interfaces a record announces: the size of its "interfaces" (the members of an
/// object there count too, each showing "null" throughout).
int AnnouncedInterfaces(const wxJSONValue& record);

/// The note above the rows of a truncated panel.
std::string TruncationNote(const Model& model);

/// Where a value control's id puts its text in the command.
struct FieldRef {
    int interfaceIndex = -1;  ///< -1 for a gateway-level field
    int field = 0;            ///< index into gwFieldKeys or ifFieldKeys
};
/// Decodes a window id (FieldId turns it back); nothing for ids below FIELD_ID_BASE
/// (captions and the button).
std::optional<FieldRef> DecodeId(int id);

/// The index of the interface field with that key in ifFieldKeys; -1 when there is none.
int IfFieldIndex(std::string_view key);
/// True for an interface field that the user may change: a text control.
bool IfFieldEditable(int field);
/// The keys of the editable interface fields, in field order, joined by ", ".
std::string EditableIfFieldKeys();

/// The command object from the stored record ("gwkey", "sitekey") and the value controls
/// read back in creation order as (window id, text) pairs; ids below FIELD_ID_BASE are skipped.
wxJSONValue BuildCommand(const wxJSONValue& record,
                         const std::vector<std::pair<int, std::string>>& controls);

/// The (id, text) pairs that an untouched panel of this model gives back: what each control
/// holds (a text field nothing from a NUL on).
std::vector<std::pair<int, std::string>> ControlValues(const Model& model);

/// The texts of the value controls, placed by their ids: the gateway's fields, and those of
/// each interface, in field order.
struct PanelTexts {
    std::vector<std::string> gateway;
    std::vector<std::vector<std::string>> interfaces;
};
PanelTexts PanelTextsOf(const wxJSONValue& record);

}  // namespace panel
