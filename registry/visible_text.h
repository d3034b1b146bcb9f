// Text from the network as the window and the command line show it: on one line, with
// nothing in it that can pass for something else.
#pragma once

#include <string>
#include <string_view>

namespace registry {

/// The text with every control character (C0 with tab and line feed, DEL, C1), every byte
/// that is not UTF-8, the line and paragraph separators, the bidi controls (U+202A to U+202E,
/// U+2066 to U+2069) and the zero-width characters (U+200B to U+200F, U+2060, U+FEFF) as a
/// visible escape (\t, \n, \r, \e, \xHH, \u0085, \u202e), and a backslash doubled, so that
/// the text stays on one line, reads back unambiguously and shows no hidden characters.
/// With keepLineFeeds a line feed stays as it is (text shown as a block of lines).
std::string VisibleText(std::string_view text, bool keepLineFeeds = false);

}  // namespace registry
