// The property that every accepted value must keep through the styled writer and the reader.
#pragma once

#include "json/json.h"

#include <string>

namespace fuzz {

/// Same value as the writer keeps it: numbers by their ten significant digits, members by key.
bool SameValue(const wxJSONValue& a, const wxJSONValue& b);

/// Writes the value styled, reads that text back strictly, and checks that the value is the
/// same and that writing it again gives the same bytes; aborts with both texts when not.
void CheckRoundTrip(const wxJSONValue& value);

/// Aborts with a message and the text involved.
[[noreturn]] void Fail(const char* what, const std::string& text);

}  // namespace fuzz
