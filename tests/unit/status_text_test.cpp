// The status line's text fitted to its field: names are cut, values never.
#include "config/status_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A field that takes this many bytes (a stand-in for pixels); "…" counts as one.
auto FitsIn(std::size_t width) {
    return [width](const std::string& text) {
        std::size_t n = 0;
        for (unsigned char c : text) n += (c & 0xC0) != 0x80;
        return n <= width;
    };
}

TEST(StatusText, NamesAreShortenedFirstAndTheValuesStayWhole) {
    const std::string text =
        "A very long gateway name (key-0042) still announces its old settings: 0.ipv4 is 192.168.1.2";
    struct Case {
        std::size_t width;
        std::string expected;
    };
    const Case cases[] = {
        {text.size(), text},
        {text.size() - 1, "A very long gateway na\xE2\x80\xA6 (key-0042) still announces its old settings: 0.ipv4 is 192.168.1.2"},
        {68, "\xE2\x80\xA6 (key-0042) still announces its old settings: 0.ipv4 is 192.168.1.2"},
        {67, "\xE2\x80\xA6 (key-00\xE2\x80\xA6) still announces its old settings: 0.ipv4 is 192.168.1.2"},
        // Too narrow for the values even with every name cut: they stay whole all the same.
        {20, "\xE2\x80\xA6 (\xE2\x80\xA6) still announces its old settings: 0.ipv4 is 192.168.1.2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(statustext::Shortened(text, {"A very long gateway name", "key-0042"}, FitsIn(c.width)),
                  c.expected);
    }
}

TEST(StatusText, ACutNeverSplitsACharacterAndAPartIsFoundAfterTheOneBefore) {
    // The key is also a word of the name: the second part is the key after the name.
    const std::string text = "Caf\xC3\xA9 GW (GW) took the new settings (12:00:01)";
    const std::string cut = statustext::Shortened(text, {"Caf\xC3\xA9 GW", "GW"}, FitsIn(text.size() - 4));
    EXPECT_EQ(cut, "Caf\xE2\x80\xA6 (GW) took the new settings (12:00:01)");
    EXPECT_EQ(statustext::Shortened(text, {"Caf\xC3\xA9 GW", "GW"}, FitsIn(37)),
              "\xE2\x80\xA6 (\xE2\x80\xA6) took the new settings (12:00:01)");
    // A part that is not in the text is passed over.
    EXPECT_EQ(statustext::Shortened("Sent to X on eth1", {"Y", "X"}, FitsIn(5)), "Sent to \xE2\x80\xA6 on eth1");
}

}  // namespace
