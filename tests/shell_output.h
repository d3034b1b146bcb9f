// A shell command line run from a test, with what it writes to standard output.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

struct ShellOutput {
    int status = -1;  ///< exit status; -1 when it did not exit normally
    std::string out;
};

/// Runs the command line with the shell; one that cannot be started, or whose end cannot
/// be learned, fails the running test.
inline ShellOutput RunShell(const std::string& commandLine) {
    ShellOutput result;
    std::FILE* pipe = popen(commandLine.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot start: " << commandLine;
        return result;
    }
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
    const int raw = pclose(pipe);
    if (raw == -1) {
        ADD_FAILURE() << "cannot learn how it ended: " << commandLine;
        return result;
    }
    if (WIFEXITED(raw)) result.status = WEXITSTATUS(raw);
    return result;
}
