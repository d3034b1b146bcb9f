// After a CONF command went out: waiting for the gateway to announce what it was sent.
#pragma once

#include "config/confirmation.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

/// One edited field of a sent command; its name as given on the command line.
using SentField = confirmation::SentField;

/// Waits on `fd` (bound to the announcement port), for at most `timeoutMs`, for an accepted
/// announcement whose key is `key` and that shows every field as sent. Prints one line per
/// field of that announcement (or, at the deadline, of the last one of `key`) to standard
/// output, "NAME<TAB>SENT<TAB>ANNOUNCED<TAB>as sent|differs", and a verdict to standard
/// error. Returns 0 when confirmed, EXIT_UNCONFIRMED when not, EXIT_OUTPUT when the lines
/// cannot be written.
int AwaitConfirmation(int fd, const std::string& key, const std::vector<SentField>& fields,
                      std::int64_t timeoutMs);

/// Drops the datagrams already queued on `fd`: they left before the command did.
void DropQueued(int fd);

}  // namespace cli
