// The confirmation watch: follows every command sent to its own verdict, by one rule for the
// window and the command line. It keeps no clock of its own: the caller hands it the time
// with each announcement and on each tick, so tests drive it with an injected clock.
#pragma once

#include "config/confirmation.h"
#include "json/json.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace watch {

/// A wall-clock time as the verdicts give it, local "HH:MM:SS".
std::string ClockText(std::chrono::system_clock::time_point wall);

/// A moment on both clocks: the steady one measures, the wall one is shown.
struct Now {
    std::chrono::steady_clock::time_point steady{};
    std::chrono::system_clock::time_point wall{};
    /// The real time.
    static Now Real();
};

/// After this long without an announcement the gateway is called silent.
constexpr std::chrono::seconds SILENT_AFTER{30};
/// A gateway that announces the sent values this long after the send still took them.
constexpr std::chrono::minutes WATCH_FOR{10};

enum class Verdict {
    Waiting,     ///< nothing to say yet
    Took,        ///< every field announced as sent
    Old,         ///< every field still announced with its value from before
    Other,       ///< other values, or another number of interfaces
    Silent,      ///< nothing heard since the send
    Superseded,  ///< a newer command to the same gateway replaced it
};

/// The log's word for a verdict: "took", "old", "other", "silent"; "superseded"; "" while waiting.
const char* VerdictWord(Verdict verdict);

/// A command as sent, with what its gateway announced before it.
struct Command {
    std::string key;   ///< the gateway's key, text form
    std::string name;  ///< its name as the list shows it
    std::vector<confirmation::SentField> fields;  ///< the edited fields, as sent
    std::vector<std::string> before;  ///< per field, its value before the command
    int interfaceCount = 0;           ///< the interfaces announced before the command
};

/// What became of one command so far.
struct Status {
    std::uint64_t id = 0;
    Verdict verdict = Verdict::Waiting;
    /// The verdict in words: "NAME (KEY) took the new settings (HH:MM:SS)", "... still
    /// announces its old settings: 0.ipv4 is X", "... announces other settings: 0.ipv4 is X,
    /// sent Y", "... has not announced since the command (30 s)", "... took the new settings
    /// (HH:MM:SS, after N s)"; empty while waiting.
    std::string text;
    bool done = false;   ///< it changes no more: took, superseded, or watched for 10 minutes
    bool heard = false;  ///< an announcement of the gateway came since the send
    std::vector<std::string> announced;  ///< per field, by the newest announcement since
    std::chrono::system_clock::time_point sentWall{};
    long long afterSeconds = -1;  ///< a took that came after another verdict: seconds since the send
};

/// Follows any number of commands, one per gateway at a time.
class CommandWatch {
public:
    /// Starts to follow a command sent `now`. An older command to the same gateway that is
    /// not done becomes Superseded; its status is appended to *changed.
    std::uint64_t Add(Command command, const Now& now, std::vector<Status>* changed = nullptr);

    /// Takes an announcement of `key`: the statuses that changed. Cheap when no command to
    /// that key is followed.
    std::vector<Status> Heard(const std::string& key, const wxJSONValue& record, const Now& now);

    /// What the clock changed: silent 30 s after a send unheard, done 10 minutes after it.
    std::vector<Status> Tick(const Now& now);

    /// The caller's own deadline (`--confirm`'s seconds, an interrupted wait): a command still
    /// unheard is silent since the send, for as long as it really waited; done either way.
    Status Conclude(std::uint64_t id, const Now& now);

    /// When Tick next has something to do; time_point::max() when nothing is followed.
    std::chrono::steady_clock::time_point NextDeadline() const;

    /// The status of any command added (kept when done); nullptr for an unknown id.
    const Status* Find(std::uint64_t id) const;
    /// The command as added; nullptr for an unknown id.
    const Command* CommandOf(std::uint64_t id) const;
    /// The command being followed for a gateway, 0 when none.
    std::uint64_t Current(const std::string& key) const;
    /// Whether any command is still followed.
    bool Watching() const { return !m_current.empty(); }

private:
    struct Followed {
        Command command;
        Status status;
        std::chrono::steady_clock::time_point sent{};
    };
    bool Judge(Followed* f, const wxJSONValue& record, const Now& now);
    void Finish(Followed* f);

    std::uint64_t m_next = 1;
    std::map<std::uint64_t, Followed> m_all;
    std::unordered_map<std::string, std::uint64_t> m_current;  ///< by key, those not done
};

}  // namespace watch
