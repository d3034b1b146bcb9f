// The way back from a command: from a logged command and the gateway's newest announcement,
// the command that sets only the changed fields back to their values from before, and what
// the gateway now announces otherwise than that command sent. `tarnwick-cli revert` and the
// window's "Send previous settings" share it.
#pragma once

#include "config/command_edits.h"
#include "config/command_log.h"
#include "json/json.h"

#include <string>
#include <vector>

namespace revert {

/// A field the gateway no longer announces as the command sent it, and how.
struct Mismatch {
    std::string field;  ///< "0.ipv4", or "interfaces"
    std::string how;    ///< "is 10.0.0.7, sent 10.0.0.9"; "3 announced, 2 when the command was sent"
};

/// The revert of one command.
struct Plan {
    std::vector<edits::Edit> edits;  ///< each changed field back to its value before
    edits::Built built;              ///< the command those edits give on the newest announcement
    std::vector<commandlog::Change> changes;  ///< per field: now announced, sent back
    std::vector<Mismatch> mismatches;  ///< empty when the gateway announces what was sent
    /// "0.ipv4 is 10.0.0.7, sent 10.0.0.9; interfaces: ...": the mismatches in one text.
    std::string MismatchText() const;
};

/// Builds the revert of `command` on `newest` (the gateway's newest announcement, or the
/// entry's own when none was heard). False with *error when it cannot be built: an entry
/// that is no command, a field that names no editable field, an interface out of range.
bool Build(const commandlog::Entry& command, const wxJSONValue& newest, Plan* plan,
           std::string* error);

}  // namespace revert
