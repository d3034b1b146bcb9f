// What the window shows of one accepted announcement, in the list row and the settings
// panel, as `tarnwick-cli decode` and `listen` print it.
#pragma once

#include "json/json.h"

#include <string>
#include <string_view>

namespace decode {

/// As a JSON object: {"accepted", "key", "columns", "gateway", "fields", "interfaces",
/// "interface_fields", "record"}; "fields" and each "interface_fields" element name the
/// panel's texts by member (null where the record has none), the arrays hold them by place.
wxJSONValue Report(const wxJSONValue& record);
/// The same, taking the record over instead of copying it.
wxJSONValue Report(wxJSONValue&& record);

/// Appends, with a newline, the text that wxJSONWriter(wxJSONWRITER_NONE) writes of the
/// report of record (of {"accepted":false} when record is nullptr) with the member "from"
/// added last; written straight from the record, without a report tree.
void AppendReportLine(const wxJSONValue* record, std::string_view from, std::string& out);

/// listen's line for the text of a datagram (as announcement::IntakeView gives it): the same
/// bytes as AppendReportLine of the record that announcement::Parse reads from the text
/// (nullptr when rejected), written from a flat reading where the text has its plain form.
void AppendListenLine(std::string_view text, std::string_view from, std::string& out);
/// The same from the flat reading alone: false, with nothing appended, when the text is not
/// of the plain form that json::FlatText takes.
bool AppendFlatReportLine(std::string_view text, std::string_view from, std::string& out);

/// The same in lines for a person to read; each shown text goes through `shown` first
/// (tarnwick-cli makes it safe for a terminal), when given.
std::string Text(const wxJSONValue& record, std::string (*shown)(std::string_view) = nullptr);

}  // namespace decode
