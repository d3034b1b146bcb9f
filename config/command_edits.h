// The command that `tarnwick-cli command` builds: an announcement and edits "N.FIELD=VALUE"
// into the exact payload bytes, and the fields it sends. The revert builder and the
// window's "Send previous settings" build with it too, so their bytes are the same.
#pragma once

#include "config/confirmation.h"
#include "json/json.h"

#include <string>
#include <vector>

namespace edits {

/// One edit of an editable interface field.
struct Edit {
    int interfaceIndex = 0;
    int field = 0;      ///< index into ifFieldKeys
    std::string value;  ///< UTF-8 text
};

/// "0.ipv4": the field's name as an edit names it.
std::string FieldName(const Edit& edit);

/// "0.ipv4" (digits, a point, an editable field) into an edit without its value; false for
/// any other name.
bool ParseFieldName(const std::string& name, Edit* edit);

/// The command built from the announcement and the edits.
struct Built {
    std::string payload;  ///< what `command` prints and `--send` sends
    std::vector<confirmation::SentField> fields;  ///< one per edit, named "N.FIELD"
    std::vector<std::string> before;  ///< per edit, the field's value in the announcement
    int interfaceCount = 0;           ///< the interfaces the announcement has
};

/// Applies the edits to the panel of the record and builds the command; false with *error
/// for an interface out of range.
bool Build(const wxJSONValue& record, const std::vector<Edit>& edits, Built* built,
           std::string* error);

}  // namespace edits
