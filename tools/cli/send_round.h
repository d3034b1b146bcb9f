// One command round of `command --send` and `revert`: the log entry written and synced, the
// datagram sent by the send policy, the gateway followed to its verdict, the verdict logged.
#pragma once

#include "config/command_edits.h"
#include "config/command_log.h"
#include "json/json.h"

#include <string>
#include <vector>

namespace cli {

/// What one round sends and how.
struct Round {
    const char* subcommand = "command";  ///< names the program's messages
    std::string action = "reconfigure";  ///< or "revert"
    std::string reverts;                 ///< a revert: the id it reverts
    wxJSONValue record;                  ///< the announcement the command was built on
    std::string beforeText;              ///< that announcement's text as received
    edits::Built built;
    std::vector<std::string> interfaces;  ///< --interface; none: the default below
    std::string preferredInterface;       ///< used when it exists and none is named
    std::string confirm;                  ///< seconds to wait for the verdict; empty: none
    bool json = false;                    ///< the verdict as one JSON object on standard output
    bool noLog = false;
};

/// Runs the round: the exit status (0 sent or took, 3 a send failed on some interface,
/// 4 not taken in time, 5 output, 6 the log cannot be written: nothing sent).
int RunRound(const Round& round);

/// The log's path: $XDG_STATE_HOME/tarnwick/commands.jsonl or its default.
std::string LogPath();

}  // namespace cli
