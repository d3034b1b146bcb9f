#include "registry/gateway_row.h"

namespace registry {

RowTexts RowTextsOf(const wxJSONValue& announcement) {
    RowTexts row;
    row.key = announcement.Get("gwkey").AsString();
    row.columns[0] = announcement.Get("gwname").AsString();
    row.columns[1] = announcement.Get("has_supervisor").AsString();
    row.columns[2] = announcement.Get("uptime").AsString();
    return row;
}

}  // namespace registry
