// Starting a test's child program with its output on a pipe.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <vector>

struct ChildOptions {
    bool withStderr = false;  ///< standard error on the pipe too
    bool noCoreDump = false;  ///< for a child that is expected to abort
};

/// Starts argv[0] with the arguments argv; its standard output goes to a pipe whose reading
/// end is stored in *readFd. Returns the child's pid, or -1 when it could not be started.
inline pid_t StartChild(const std::vector<std::string>& argv, int* readFd,
                        ChildOptions options = {}) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        if (options.withStderr) dup2(fds[1], STDERR_FILENO);
        if (options.noCoreDump) {
            const rlimit none{0, 0};
            setrlimit(RLIMIT_CORE, &none);
        }
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return -1;
    }
    *readFd = fds[0];
    return pid;
}
