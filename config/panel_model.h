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

/// The field-kind tables, indexed as the field tables (a check box, or not changeable).
extern const bool gwFieldIsCheckBox[];
extern const bool gwFieldReadOnly[];
extern const bool ifFieldIsCheckBox[];
extern const bool ifFieldReadOnly[];

namespace panel {

enum class ControlKind { Caption, StaticText, CheckBox, TextCtrl, Button, Note };

/// No limit on the interface rows that a build makes.
constexpr int ALL_INTERFACES = INT_MAX;

/// The window's limit: a panel of more rows takes too long to build for one announcement.
constexpr int WINDOW_MAX_INTERFACE_ROWS = 32;

/// The id of a control that needs none of its own (the toolkit picks one below any caption).
constexpr int ANY_ID = -1;

/// One control of the panel, in creation order.
struct Cell {
    int row = 0;
    int col = 0;
    int id = 0;
    ControlKind kind = ControlKind::Caption;
    std::string text;      ///< label, initial value, or the text that decides a tick
    bool checked = false;  ///< check boxes: text == "true"
    bool enabled = true;   ///< check boxes: !ReadOnly; the button starts disabled
    int colSpan = 1;

    bool operator==(const Cell& other) const;
    bool operator!=(const Cell& other) const { return !(*this == other); }
};

/// The whole grid for one stored announcement.
struct Model {
    std::vector<Cell> cells;  ///< creation order: the order of the panel's children
    int interfaceCount = 0;       ///< N, the interface rows built
    int announcedInterfaces = 0;  ///< as many as the record has; more than N when cut short
    int growableRow = 0;          ///< 4 + N; columns 0 to 5 grow too

    /// Some announced interfaces have no row: a command from this panel would lack them.
    bool Truncated() const { return announcedInterfaces > interfaceCount; }
    /// Whether both show the same controls with the same texts, ids and states.
    bool operator==(const Model& other) const;
    bool operator!=(const Model& other) const { return !(*this == other); }
};

/// Builds the grid from a copy of the record (the record itself is never changed), with at
/// most maxInterfaceRows interface rows; a record with more gets a note cell that says so
/// after the button.
Model Build(const wxJSONValue& record, int maxInterfaceRows = ALL_INTERFACES);

/// The note under the rows of a truncated panel.
std::string TruncationNote(const Model& model);

/// Where a value control's id puts its text in the command.
struct FieldRef {
    int interfaceIndex = -1;  ///< -1 for a gateway-level field
    int field = 0;            ///< index into gwFieldKeys or ifFieldKeys
};
/// Decodes a window id; nothing for ids below FIELD_ID_BASE (captions and the button).
std::optional<FieldRef> DecodeId(int id);
/// The window id of a value control: gateway field `field` (interfaceIndex -1) or field
/// `field` of interface interfaceIndex. DecodeId turns it back.
int FieldId(int interfaceIndex, int field);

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

/// The (id, text) pairs that an untouched panel of this model gives back.
std::vector<std::pair<int, std::string>> ControlValues(const Model& model);

/// The texts of the value controls, placed by their ids: the gateway's fields, and those of
/// each interface, in field order.
struct PanelTexts {
    std::vector<std::string> gateway;
    std::vector<std::vector<std::string>> interfaces;
};
PanelTexts PanelTextsOf(const wxJSONValue& record);

}  // namespace panel
