/*
 * Builds the sentences that describe a row's state, its duplicate addresses and where it was
 * heard. Row numbers turn into names through the caller's WhoText callback, and its result goes in
 * as it comes, so the callback has to make its own text visible, as GatewayWho does. DuplicateText
 * and DuplicateTip share Others for the list of names; RowDescription reads RowStates and joins
 * the duplicate and quiet texts.
 */
#include "registry/row_state_text.h"

#include "registry/visible_text.h"

#include <algorithm>
#include <cstdio>

namespace registry {
namespace {

// More names than this are counted, not listed: ten factory-fresh gateways stay readable.
constexpr std::size_t MOST_NAMED = 3;

// With five other gateways the text is "a, b, c and 2 more"; with three or fewer no count follows.
std::string Others(const DuplicateAddress& duplicate, const WhoText& who) {
    std::string text;
    const std::size_t named = std::min(duplicate.others.size(), MOST_NAMED);
    for (std::size_t i = 0; i < named; ++i) text += (i ? ", " : "") + who(duplicate.others[i]);
    if (duplicate.others.size() > named)
        text += " and " + std::to_string(duplicate.others.size() - named) + " more";
    return text;
}

}  // namespace

std::string GatewayWho(const std::string& name, const std::string& key) {
    return VisibleText(name) + " (" + VisibleText(key) + ")";
}

// The division cuts to whole seconds, so 8900 ms reads "8 s".
std::string QuietText(Millis ageMs) {
    return "quiet, last heard " + std::to_string(ageMs / 1000) + " s ago";
}

std::string DuplicateText(const std::vector<DuplicateAddress>& duplicates, const WhoText& who) {
    std::string text;
    for (const DuplicateAddress& d : duplicates)
        text += (text.empty() ? "" : "; ") + ("duplicate address " + VisibleText(d.address)) +
                ", also " + Others(d, who);
    return text;
}

std::string DuplicateTip(const std::vector<DuplicateAddress>& duplicates, const WhoText& who) {
    std::string text;
    for (const DuplicateAddress& d : duplicates)
        text += (text.empty() ? "" : "\n") + VisibleText(d.address) + " is also announced by " +
                Others(d, who);
    return text;
}

std::string RowDescription(const RowStates& states, std::size_t row, Millis now, const WhoText& who) {
    std::string text = DuplicateText(states.Duplicates(row), who);
    // The separator depends on the duplicates' text, so a row that is just quiet starts without ";
    // ".
    if (states.Quiet(row)) text += (text.empty() ? "" : "; ") + QuietText(states.AgeMs(row, now));
    return text;
}

std::string IdentityLine(const Identity& identity, Millis ageMs) {
    std::tm tm{};
    localtime_r(&identity.heard, &tm);
    // HH:MM:SS needs 9 bytes with its terminator.
    char clock[16];
    std::strftime(clock, sizeof clock, "%H:%M:%S", &tm);
    std::string text = VisibleText(identity.key) + " \u00B7 from " + identity.sender;
    if (!identity.interfaceName.empty()) text += " on " + VisibleText(identity.interfaceName);
    return text + " \u00B7 heard " + clock + " (" + std::to_string(ageMs / 1000) + " s ago)";
}

std::string UtcText(std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

std::string AgeSecondsText(Millis ageMs) {
    char text[32];
    // Tenths are cut, not rounded: 8290 ms gives 8 and 290 / 100 = 2, so "8.2". Expects an age of
    // 0 or more, as RowStates::AgeMs returns.
    std::snprintf(text, sizeof text, "%lld.%lld", static_cast<long long>(ageMs / 1000),
                  static_cast<long long>(ageMs % 1000 / 100));
    return text;
}

}  // namespace registry
