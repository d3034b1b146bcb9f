// The order in which wxJSONWriter writes an object's members: the iteration order of the
// hash map that the tool's earlier JSON library kept, which the receiving gateways and
// existing scripts have come to expect.
#pragma once

#include "json/json.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace json {

/// Bob Jenkins' one-at-a-time hash over the UTF-16 code units of a UTF-8 key.
std::uint32_t KeyHash(std::string_view utf8Key) noexcept;

/// Insertion indices (as in KeyAt) of an object's members in written order; empty for no object.
std::vector<std::size_t> MemberOrder(const wxJSONValue& object);

/// The written order (indices into keys) of an object whose members were added with these
/// keys in this order.
std::vector<std::size_t> KeyOrder(const std::vector<std::string_view>& keys);

}  // namespace json
