// After a CONF command went out: following the gateway's announcements to the verdict.
#pragma once

#include "config/command_watch.h"

#include <cstdint>
#include <string>

namespace cli {

/// Receives on `fd` (bound to the announcement port) for at most `timeoutMs`, handing each
/// accepted announcement of the command's gateway to the watch, until the command is taken
/// or the time is up or a stop signal came. The verdict then, for as long as it really waited.
/// *sender is the address of the last announcement of the gateway (empty when none came).
watch::Status AwaitVerdict(int fd, watch::CommandWatch* watcher, std::uint64_t id,
                           std::int64_t timeoutMs, std::string* sender);

/// Drops the datagrams already queued on `fd`: they left before the command did.
void DropQueued(int fd);

}  // namespace cli
