// What the window and the command line say of a row's state and marks.
#pragma once

#include "registry/row_state.h"

#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace registry {

/// "NAME (KEY)" of a row, each shown as VisibleText shows it.
using WhoText = std::function<std::string(std::size_t row)>;

/// "NAME (KEY)" of one gateway, with both texts made visible.
std::string GatewayWho(const std::string& name, const std::string& key);

/// "quiet, last heard N s ago".
std::string QuietText(Millis ageMs);
/// "duplicate address 192.168.1.2, also NAME (KEY)", one per address, "; " between them.
std::string DuplicateText(const std::vector<DuplicateAddress>& duplicates, const WhoText& who);
/// "192.168.1.2 is also announced by NAME (KEY)", one line per address.
std::string DuplicateTip(const std::vector<DuplicateAddress>& duplicates, const WhoText& who);
/// A row's accessible description: its duplicates, then whether it is quiet ("; " between);
/// empty for a live row without duplicates.
std::string RowDescription(const RowStates& states, std::size_t row, Millis now, const WhoText& who);

/// Where a gateway was heard from, as the panel and the row's tooltip show it.
struct Identity {
    std::string key;
    std::string sender;         ///< dotted quad
    std::string interfaceName;  ///< empty when unknown
    std::time_t heard = 0;      ///< wall-clock time of the last announcement
};

/// "KEY · from SENDER on IF · heard HH:MM:SS (N s ago)", local time; " on IF" is left out
/// when the interface is unknown.
std::string IdentityLine(const Identity& identity, Millis ageMs);

/// A wall-clock time in UTC as `list` and Ctrl+C give it ("2026-12-21T12:01:05Z").
std::string UtcText(std::time_t t);

/// Seconds with one decimal, as `list` gives age_s ("8.2").
std::string AgeSecondsText(Millis ageMs);

}  // namespace registry
