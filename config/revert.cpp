/*
 * Turns a logged command into the one that undoes it. Each field the command altered becomes an
 * edit back to its earlier value, and the edits are built on the newest announcement, not on the
 * logged one. On the way, present values and the interface count are compared with those of the
 * command; differences are noted for the caller but do not stop the build.
 */
#include "config/revert.h"

#include "config/panel_model.h"
#include "net/announcement.h"

namespace revert {

std::string Plan::MismatchText() const {
    std::string text;
    for (const Mismatch& m : mismatches) text += (text.empty() ? "" : "; ") + m.field + " " + m.how;
    return text;
}

bool Build(const commandlog::Entry& command, const wxJSONValue& newest, Plan* plan,
           std::string* error) {
    *plan = Plan();
    if (!command.IsCommand()) {
        *error = "entry " + command.id + " is no command but a " + command.action;
        return false;
    }
    std::vector<confirmation::SentField> sent;
    for (const commandlog::Change& change : command.changes) {
        edits::Edit edit;
        if (!edits::ParseFieldName(change.field, &edit)) {
            *error = "entry " + command.id + " changes '" + change.field +
                     "', which is no editable field";
            return false;
        }
        // Sent with its old value, the field was not altered; a command of only such fields leaves
        // edits empty.
        if (change.before == change.sent) continue;
        // sent and plan->edits grow together, so index i means the same field in both below.
        sent.push_back(confirmation::SentField{change.field,
                                               panel::FieldId(edit.interfaceIndex, edit.field),
                                               change.sent});
        edit.value = change.before;
        plan->edits.push_back(edit);
    }
    const confirmation::Check check = confirmation::Compare(newest, sent);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        plan->changes.push_back(
            commandlog::Change{sent[i].name, check.announced[i], plan->edits[i].value});
        if (check.announced[i] != sent[i].value)
            plan->mismatches.push_back(
                Mismatch{sent[i].name, "is " + check.announced[i] + ", sent " + sent[i].value});
    }
    wxJSONValue before;
    // -1 marks a logged announcement that does not parse: the counts are then not compared.
    const int then = announcement::Parse(command.before, &before)
                         ? panel::Build(before, 0).announcedInterfaces
                         : -1;
    const int now = panel::Build(newest, 0).announcedInterfaces;
    if (then >= 0 && then != now)
        plan->mismatches.push_back(Mismatch{"interfaces", std::to_string(now) + " announced, " +
                                                              std::to_string(then) +
                                                              " when the command was sent"});
    return edits::Build(newest, plan->edits, &plan->built, error);
}

}  // namespace revert
