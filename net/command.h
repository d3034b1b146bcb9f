// The configuration command: its object and its payload bytes.
#pragma once

#include "json/json.h"

#include <string>

namespace command {

/// The exact payload of a command object: styled text (indent 0, step 3), UTF-8, no NUL.
std::string Payload(const wxJSONValue& command);

}  // namespace command
