// The status line's text made to fit its field: the values it reports are never cut, the
// names in it are shortened first.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace statustext {

/// The text, or when `fits` says it is too long, the text with each of `parts` in turn
/// (where it first appears, after the one before) cut short with "…" until it fits; a part
/// that even as "…" alone leaves the text too long is left as "…" and the next one is cut.
std::string Shortened(const std::string& text, const std::vector<std::string>& parts,
                      const std::function<bool(const std::string&)>& fits);

}  // namespace statustext
