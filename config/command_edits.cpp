/*
 * Turns named edits into a command payload by laying them over the control values that the panel
 * derives from an announcement. ParseFieldName and FieldName convert between text such as "0.ipv4"
 * and an Edit; Build applies the edits and records what each one replaced.
 */
#include "config/command_edits.h"

#include "config/panel_model.h"
#include "net/command.h"

#include <utility>

namespace edits {

std::string FieldName(const Edit& edit) {
    return std::to_string(edit.interfaceIndex) + "." + ifFieldKeys[edit.field];
}

bool ParseFieldName(const std::string& name, Edit* edit) {
    const std::size_t dot = name.find('.');
    // The point may stand at index 7 at most, so the number has one to seven digits and std::stoi
    // below cannot overflow an int.
    if (dot == 0 || dot == std::string::npos || dot > 7) return false;
    const std::string index = name.substr(0, dot);
    if (index.find_first_not_of("0123456789") != std::string::npos) return false;
    const int field = panel::IfFieldIndex(name.substr(dot + 1));
    if (field < 0 || !panel::IfFieldEditable(field)) return false;
    *edit = Edit{std::stoi(index), field, std::string()};
    return true;
}

bool Build(const wxJSONValue& record, const std::vector<Edit>& edits, Built* built,
           std::string* error) {
    const panel::Model model = panel::Build(record);
    // Kept unchanged while values takes the edits: with two edits of one field, both get the
    // announced text as their before, and the later edit's value ends up in the payload.
    const std::vector<std::pair<int, std::string>> announced = panel::ControlValues(model);
    std::vector<std::pair<int, std::string>> values = announced;
    *built = Built();
    built->interfaceCount = model.announcedInterfaces;
    for (const Edit& edit : edits) {
        if (edit.interfaceIndex >= model.interfaceCount) {
            *error = "interface " + std::to_string(edit.interfaceIndex) +
                     " is out of range (the panel shows " + std::to_string(model.interfaceCount) +
                     ")";
            return false;
        }
        // The id links an edit to its control in both lists; before stays empty if no control has
        // it.
        const int id = panel::FieldId(edit.interfaceIndex, edit.field);
        std::string before;
        for (const auto& [valueId, text] : announced)
            if (valueId == id) before = text;
        for (auto& [valueId, text] : values)
            if (valueId == id) text = edit.value;
        built->before.push_back(std::move(before));
        built->fields.push_back(confirmation::SentField{FieldName(edit), id, edit.value});
    }
    built->payload = command::Payload(panel::BuildCommand(record, values));
    return true;
}

}  // namespace edits
