// The subcommands: what each one's options hold once parsed, what runs it, and its help.
// The options themselves are declared in main.cpp, the one file that sees the parser.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

struct DecodeOptions {
    bool json = false;
    std::string path;
};

struct CommandOptions {
    bool send = false;
    std::vector<std::string> interfaces;
    std::string confirm;  ///< seconds to wait for the confirmation; empty: none
    bool json = false;    ///< the verdict as one JSON object
    bool noLog = false;   ///< send even when the command log cannot be written
    std::vector<std::string> args;
};

struct ListenOptions {
    bool json = false;
    long long count = -1;  ///< -1: no limit
    std::int64_t timeoutMs = -1;
};

struct SimulateOptions {
    int gateways = 3;
    int intervalMs = 1000;
    std::string to = "127.0.0.1";
    long long count = -1;  ///< announcements per gateway; -1: no limit
    std::int64_t timeoutMs = -1;
    bool verbose = false;
};

struct AnnounceOptions {
    std::string to = "127.0.0.1";
    std::vector<std::string> interfaces;
    std::string path;
};

struct DoctorOptions {
    std::int64_t listenMs = 3000;
    bool json = false;
};

struct ListOptions {
    std::int64_t forMs = 5000;
    std::int64_t quietAfterMs = 0;  ///< 0: the gap rule
    bool json = false;
    bool csv = false;
    bool prom = false;
};

struct LogOptions {
    bool json = false;
    bool csv = false;
    std::string gateway;
    bool gatewayGiven = false;
    long long last = -1;  ///< -1: every command
    std::string file;
};

struct RevertOptions {
    std::string id;
    bool last = false;
    std::string gateway;
    bool dryRun = false;
    std::string confirm;  ///< seconds to wait for the verdict; empty: none
    bool force = false;
    std::string file;
    std::vector<std::string> interfaces;
    bool json = false;
    bool noLog = false;
};

/// Each subcommand's run: the exit status.
int RunDecode(const DecodeOptions& options);
int RunCommand(const CommandOptions& options);
int RunListen(const ListenOptions& options);
int RunSimulate(const SimulateOptions& options);
int RunAnnounce(const AnnounceOptions& options);
int RunDoctor(const DoctorOptions& options);
int RunList(const ListOptions& options);
int RunLog(const LogOptions& options);
int RunRevert(const RevertOptions& options);

/// What `SUBCOMMAND --help` prints.
extern const char decodeUsage[];
extern const char commandUsage[];
extern const char listenUsage[];
extern const char simulateUsage[];
extern const char announceUsage[];
extern const char doctorUsage[];
extern const char listUsage[];
extern const char logUsage[];
extern const char revertUsage[];

/// Prints "tarnwick-cli SUBCOMMAND: MESSAGE" and the line "Try 'tarnwick-cli SUBCOMMAND
/// --help' for more information." to standard error (subcommand nullptr: the program's own).
void PrintUsageError(const char* subcommand, const std::string& message);

}  // namespace cli
