/*
 * Runs a program by absolute path with one time limit and a cap on what it writes. Run looks the
 * name up with Find, starts the file through Spawn with both output streams on one pipe, drains
 * that pipe with ReadAll and collects the exit status with Reap. Reading and reaping share one
 * deadline, so the limit covers both together. A child not collected by then is killed with its
 * process group and waited for, so that it does not stay behind as a zombie.
 */
#include "net/host_tool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace hosttool {
namespace {

long long NowMs() {
    // Monotonic time does not jump when the system clock is set, so a deadline taken from it
    // holds.
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Reads until end of file, the cap, or the deadline; false when the deadline passed first.
bool ReadAll(int fd, long long deadline, std::size_t cap, Result* result) {
    char buffer[16384];
    for (;;) {
        // The wait is worked out anew on each turn, so signals and a slow trickle of output cannot
        // stretch the deadline.
        const long long left = deadline - NowMs();
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return ready == 0 ? false : true;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return true;
        // With a cap of 100 and 90 bytes held, a read of 30 keeps 10 and marks the result
        // truncated. Output of exactly 100 bytes is not truncated, as the next read finds the end
        // of file.
        const std::size_t room = cap - result->output.size();
        result->output.append(buffer, std::min(room, static_cast<std::size_t>(n)));
        if (static_cast<std::size_t>(n) > room) {
            result->truncated = true;
            return true;
        }
    }
}

// Waits for the child until the deadline; false when it still runs then.
bool Reap(pid_t pid, long long deadline, int* status) {
    for (;;) {
        // waitpid takes no time limit, so the child is polled every 5 ms instead of waited for.
        const pid_t done = waitpid(pid, status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR)) return true;
        if (NowMs() >= deadline) return false;
        usleep(5000);
    }
}

pid_t Spawn(const std::string& path, const std::vector<std::string>& args, int out) {
    std::vector<std::string> words{path};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of words, so words must stay unchanged until posix_spawn has
    // returned.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    char pathEnv[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
    char localeEnv[] = "LC_ALL=C";
    char* envp[] = {pathEnv, localeEnv, nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_adddup2(&actions, out, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Blocked and ignored signals are inherited through exec, so the child gets an empty mask and
    // default handling.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    // Group 0 asks for a new group whose id is the child's pid; Run's kill by -pid depends on it.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    pid_t pid = -1;
    if (posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), envp) != 0) pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

}  // namespace

const std::vector<std::string>& SystemFolders() {
    static const std::vector<std::string> folders{"/usr/sbin", "/sbin", "/usr/bin", "/bin"};
    return folders;
}

std::string Find(const std::string& name, const std::vector<std::string>& folders) {
    // A slash could lead out of the given folders, so such a name finds nothing.
    if (name.empty() || name.find('/') != std::string::npos) return std::string();
    for (const std::string& folder : folders) {
        const std::string path = folder + "/" + name;
        struct stat info {};
        if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            access(path.c_str(), X_OK) == 0)
            return path;
    }
    return std::string();
}

Result Run(const std::string& name, const std::vector<std::string>& args,
           const std::vector<std::string>& folders, int limitMs, std::size_t cap) {
    Result result;
    result.path = Find(name, folders);
    if (result.path.empty()) {
        result.outcome = Outcome::Missing;
        return result;
    }
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return result;
    const long long deadline = NowMs() + limitMs;
    const pid_t pid = Spawn(result.path, args, pipeEnds[1]);
    // While this process still holds a write end, ReadAll would not see the end of file when the
    // tool exits.
    close(pipeEnds[1]);
    if (pid < 0) {
        close(pipeEnds[0]);
        return result;
    }
    // A tool that outlives the limit, or talks past the cap, is ended with all it started.
    const bool read = ReadAll(pipeEnds[0], deadline, cap, &result);
    close(pipeEnds[0]);
    int status = 0;
    // Reap is skipped when reading was cut short. The child is then still uncollected at the kill
    // below, so its pid cannot have passed to another process.
    const bool ended = read && !result.truncated && Reap(pid, deadline, &status);
    if (!ended) {
        kill(-pid, SIGKILL);
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (!read || (!ended && !result.truncated)) result.outcome = Outcome::TimedOut;
    else if (WIFEXITED(status)) result.outcome = Outcome::Exited;
    else result.outcome = Outcome::Killed;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string CommandText(const std::string& name, const std::vector<std::string>& args) {
    std::string text = name;
    for (const std::string& a : args) text += " " + a;
    return text;
}

}  // namespace hosttool
