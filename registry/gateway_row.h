// What the gateway list shows of one announcement.
#pragma once

#include "json/json.h"

#include <array>
#include <iterator>
#include <string>

namespace registry {

/// One column of the gateway list: its heading, its width in pixels and the announcement
/// member whose text form it shows.
struct ListColumn {
    const char* heading;
    int width;
    const char* key;
};

/// The list's columns, left to right.
inline constexpr ListColumn listColumns[] = {
    {"GW Name", 200, "gwname"},
    {"Has supervisor", 200, "has_supervisor"},
    {"Uptime", 200, "uptime"},
};
constexpr int LIST_COLUMN_COUNT = static_cast<int>(std::size(listColumns));

/// The texts of a row's columns, left to right, as UTF-8.
using ColumnTexts = std::array<std::string, LIST_COLUMN_COUNT>;

/// The key of a row ("gwkey") and the texts of its columns.
struct RowTexts {
    std::string key;
    ColumnTexts columns;
};

/// Reads "gwkey" and each column's member by their text forms.
RowTexts RowTextsOf(const wxJSONValue& announcement);

}  // namespace registry
