/*
 * Reads an announcement's key and column texts, filling the columns in the order of listColumns.
 */
#include "registry/gateway_row.h"

namespace registry {

RowTexts RowTextsOf(const wxJSONValue& announcement) {
    RowTexts row;
    row.key = announcement.Get("gwkey").AsString();
    for (int col = 0; col < LIST_COLUMN_COUNT; ++col)
        row.columns[col] = announcement.Get(listColumns[col].key).AsString();
    return row;
}

}  // namespace registry
