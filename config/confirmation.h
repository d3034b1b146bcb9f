// Whether a gateway took a command: does its announcement show every edited value as sent.
// One rule for the window's status line and for tarnwick-cli command --confirm.
#pragma once

#include "json/json.h"

#include <cstddef>
#include <string>
#include <vector>

namespace confirmation {

/// One edited value of a sent command.
struct SentField {
    std::string name;   ///< "0.ipv4": interface index and key, or a gateway-level key
    int id = 0;         ///< the panel's window id of its value control
    std::string value;  ///< the text that was sent
};

/// The text that an announcement shows for a field it lacks.
extern const char ABSENT[];

/// What one announcement shows of the sent fields.
struct Check {
    std::vector<std::string> announced;  ///< per field, as the panel would show it, or ABSENT
    std::size_t differing = 0;           ///< fields not shown as sent
    int firstDiffering = -1;             ///< index of the first of them; -1 when none

    bool Confirmed() const { return differing == 0; }
};

/// Compares the announcement with the fields as sent.
Check Compare(const wxJSONValue& record, const std::vector<SentField>& fields);

/// The name of a value control by its window id: "N.KEY" for an interface field, the key
/// for a gateway-level one.
std::string FieldName(int id);

/// The fields whose text in `now` differs from `shown`: both lists of (window id, text) as
/// the panel's value controls give them.
std::vector<SentField> EditedFields(const std::vector<std::pair<int, std::string>>& shown,
                                    const std::vector<std::pair<int, std::string>>& now);

/// "0.ipv4 is 192.168.1.2, sent 10.0.0.9": the first differing field of a check.
std::string FirstDifference(const std::vector<SentField>& fields, const Check& check);

}  // namespace confirmation
