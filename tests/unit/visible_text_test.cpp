// registry::VisibleText, the one escaper of the window and the command line: each range of
// hidden characters at both of its edges, and what stays as it is beside them.
#include "config/panel_model.h"
#include "registry/visible_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

TEST(VisibleText, EscapesHiddenCharactersAtTheEdgesOfEachRange) {
    const std::pair<std::string, std::string> cases[] = {
        {"\xE2\x80\x8A", "\xE2\x80\x8A"},  // U+200A hair space: visible
        {"\xE2\x80\x8B", "\\u200b"},       // zero-width space
        {"\xE2\x80\x8F", "\\u200f"},       // right-to-left mark
        {"\xE2\x80\x90", "\xE2\x80\x90"},  // U+2010 hyphen
        {"\xE2\x80\xA8\xE2\x80\xA9", "\\u2028\\u2029"},
        {"\xE2\x80\xAA", "\\u202a"},       // left-to-right embedding
        {"\xE2\x80\xAE", "\\u202e"},       // right-to-left override
        {"\xE2\x80\xAF", "\xE2\x80\xAF"},  // U+202F narrow no-break space
        {"\xE2\x81\xA0", "\\u2060"},       // word joiner
        {"\xE2\x81\xA1", "\xE2\x81\xA1"},  // U+2061 function application
        {"\xE2\x81\xA5", "\xE2\x81\xA5"},  // U+2065, unassigned
        {"\xE2\x81\xA6", "\\u2066"},       // left-to-right isolate
        {"\xE2\x81\xA9", "\\u2069"},       // pop directional isolate
        {"\xE2\x81\xAA", "\xE2\x81\xAA"},  // U+206A
        {"\xEF\xBB\xBF", "\\ufeff"},       // zero-width no-break space (BOM)
        {"\xEF\xBB\xBE", "\xEF\xBB\xBE"},
        {"\xC2\x9F\xC2\xA0", "\\u009f\xC2\xA0"},  // the last C1 control, then no-break space
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // a four-byte character
        {"\xE2\x80", "\\xe2\\x80"},        // cut short: bytes, not a character
        {"\xFF" "a", "\\xffa"},
        {"C:\\temp\\new", "C:\\\\temp\\\\new"},
        {"\x1B[2J\r\n\t", "\\e[2J\\r\\n\\t"},
        // A name that reads "GW-1" right to left with a zero-width space in it.
        {"GW-\xE2\x80\xAE" "1\xE2\x80\x8B", "GW-\\u202e1\\u200b"},
    };
    for (const auto& [text, shown] : cases) {
        EXPECT_EQ(registry::VisibleText(text), shown) << text;
        EXPECT_EQ(panel::Visible(text), shown) << "the window shows it otherwise: " << text;
    }
}

TEST(VisibleText, KeepsLineFeedsOnlyWhenAsked) {
    EXPECT_EQ(registry::VisibleText("a\nb\\\n"), "a\\nb\\\\\\n");
    EXPECT_EQ(registry::VisibleText("a\nb\\\n", true), "a\nb\\\\\n");
    EXPECT_EQ(registry::VisibleText("a\r\n\xE2\x80\xAE", true), "a\\r\n\\u202e");
}

}  // namespace
