// What the gateway list shows of one announcement.
#pragma once

#include "json/json.h"

#include <array>
#include <string>

namespace registry {

/// The key of a row and its three column texts: GW Name, Has supervisor, Uptime.
struct RowTexts {
    std::string key;
    std::array<std::string, 3> columns;
};

/// Reads "gwkey", "gwname", "has_supervisor" and "uptime" by their text forms.
RowTexts RowTextsOf(const wxJSONValue& announcement);

}  // namespace registry
