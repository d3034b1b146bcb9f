/*
 * Picks out the panel texts an operator changed and checks them against an announcement rendered
 * through the same panel model, so text is compared with text. EditedFields names the changed
 * controls through FieldName; Compare takes such a list, and FirstDifference words its result.
 */
#include "config/confirmation.h"

#include "config/panel_model.h"

#include <map>
#include <optional>

namespace confirmation {

const char ABSENT[] = "(absent)";

Check Compare(const wxJSONValue& record, const std::vector<SentField>& fields) {
    std::map<int, std::string> shown;
    for (auto& [id, text] : panel::ControlValues(panel::Build(record))) shown[id] = std::move(text);
    Check check;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto found = shown.find(fields[i].id);
        // Added for matching fields too, so announced[i] belongs to fields[i]; FirstDifference
        // indexes both alike.
        check.announced.push_back(found == shown.end() ? ABSENT : found->second);
        if (check.announced.back() == fields[i].value) continue;
        // The old count is zero only at the first mismatch: if fields 1 and 3 differ,
        // firstDiffering stays 1 and differing ends at 2.
        if (check.differing++ == 0) check.firstDiffering = static_cast<int>(i);
    }
    return check;
}

std::string FieldName(int id) {
    const std::optional<panel::FieldRef> ref = panel::DecodeId(id);
    if (!ref) return std::string();
    if (ref->interfaceIndex < 0) return gwFieldKeys[ref->field];
    return std::to_string(ref->interfaceIndex) + "." + ifFieldKeys[ref->field];
}

std::vector<SentField> EditedFields(const std::vector<std::pair<int, std::string>>& shown,
                                    const std::vector<std::pair<int, std::string>>& now) {
    std::map<int, std::string> before(shown.begin(), shown.end());
    std::vector<SentField> edited;
    for (const auto& [id, text] : now) {
        const auto found = before.find(id);
        // An id not shown before counts as edited; one missing from now goes unreported.
        if (found == before.end() || found->second != text)
            edited.push_back(SentField{FieldName(id), id, text});
    }
    return edited;
}

std::string FirstDifference(const std::vector<SentField>& fields, const Check& check) {
    if (check.firstDiffering < 0) return std::string();
    const std::size_t i = static_cast<std::size_t>(check.firstDiffering);
    return fields[i].name + " is " + check.announced[i] + ", sent " + fields[i].value;
}

}  // namespace confirmation
