// Running a host tool (nft, iptables, ufw, firewall-cmd, ip) the way a program run as root
// must: by absolute path from the system folders only, without a shell, with a time limit
// and a cap on what is read from it.
#pragma once

#include <string>
#include <vector>

namespace hosttool {

/// How a run ended.
enum class Outcome {
    Exited,    ///< it ran and exited; `status` holds its exit status
    Missing,   ///< no such program in the folders
    TimedOut,  ///< it ran past the time limit and was killed
    Killed,    ///< it ended by a signal
    Failed     ///< it could not be started
};

struct Result {
    Outcome outcome = Outcome::Failed;
    int status = -1;         ///< exit status when Exited
    std::string path;        ///< the program run, when found
    std::string output;      ///< standard output and error output together, at most the cap
    bool truncated = false;  ///< it wrote more than the cap (and was stopped)
};

/// /usr/sbin, /sbin, /usr/bin, /bin: where a host's own tools live.
const std::vector<std::string>& SystemFolders();

/// The time limit and output cap the doctor uses: 5 s and 1 MiB.
constexpr int DEFAULT_LIMIT_MS = 5000;
constexpr std::size_t DEFAULT_CAP = 1 << 20;

/// The first regular executable file called `name` in the folders; empty when none is.
std::string Find(const std::string& name, const std::vector<std::string>& folders);

/// Runs the program with the arguments (argv[1] on), stdin from /dev/null, a fixed
/// environment (PATH of the system folders, LC_ALL=C), in a process group of its own that is
/// killed whole when it outlives `limitMs` or writes more than `cap` bytes.
Result Run(const std::string& name, const std::vector<std::string>& args,
           const std::vector<std::string>& folders = SystemFolders(),
           int limitMs = DEFAULT_LIMIT_MS, std::size_t cap = DEFAULT_CAP);

/// "nft -j list ruleset": the command line as shown to a reader.
std::string CommandText(const std::string& name, const std::vector<std::string>& args);

}  // namespace hosttool
