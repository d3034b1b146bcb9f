// Host tools run by absolute path, without a shell, within a time limit and an output cap.
#include "net/host_tool.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// A folder of scripts standing in for system folders.
struct Folder {
    Folder() {
        // mkdtemp overwrites the six X's in place, so the template has to be a writable array and
        // not a string literal.
        char name[] = "/tmp/tarnwick-tools-XXXXXX";
        path = mkdtemp(name);
    }
    ~Folder() { std::filesystem::remove_all(path); }
    void Tool(const std::string& name, const std::string& body) const {
        const std::string file = path + "/" + name;
        // The unnamed stream closes the file at the end of this statement. A script still open for
        // writing could not be executed.
        std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
        chmod(file.c_str(), 0755);
    }
    std::string path;
};

TEST(HostTool, RunsByAbsolutePathWithItsArgumentsUnquoted) {
    Folder folder;
    folder.Tool("nft", "printf '%s|' \"$@\"; echo \"$PATH\" >&2; exit 3");
    const hosttool::Result r = hosttool::Run("nft", {"-j", "list ruleset; rm -rf /", "$HOME"}, {folder.path});
    EXPECT_EQ(r.outcome, hosttool::Outcome::Exited);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.path, folder.path + "/nft");
    // The semicolon and $HOME arrive as they were given, so no shell has read them. The last field
    // is what the script wrote to stderr: both streams end up in output, and the tool sees a fixed
    // PATH.
    EXPECT_EQ(r.output, "-j|list ruleset; rm -rf /|$HOME|/usr/sbin:/usr/bin:/sbin:/bin\n");
}

TEST(HostTool, TheCallersPathIsNeverSearched) {
    Folder folder;
    folder.Tool("tarnwick-no-such-tool", "echo ran");
    const std::string saved = getenv("PATH") ? getenv("PATH") : "";
    // An empty entry and a dot both stand for the current folder in a PATH, so this covers three
    // ways of finding the tool there.
    setenv("PATH", (folder.path + "::.").c_str(), 1);
    const hosttool::Result r = hosttool::Run("tarnwick-no-such-tool", {});
    setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(r.outcome, hosttool::Outcome::Missing);
    EXPECT_EQ(hosttool::Run("../bin/sh", {}).outcome, hosttool::Outcome::Missing);
    EXPECT_EQ(hosttool::Find("sh", {"/nonexistent", "/bin"}), "/bin/sh");
}

TEST(HostTool, AHangingToolIsEndedWithWhatItStarted) {
    Folder folder;
    // The background sleep inherits the output pipe. If only the shell were ended, a reader
    // waiting for the end of the output would sit there for 60 seconds, which the bound of 3
    // seconds below would show.
    folder.Tool("hang", "sleep 60 & echo started; sleep 60");
    const auto start = std::chrono::steady_clock::now();
    const hosttool::Result r = hosttool::Run("hang", {}, {folder.path}, 300);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.outcome, hosttool::Outcome::TimedOut);
    EXPECT_EQ(r.output, "started\n");
    EXPECT_LT(took, std::chrono::seconds(3));
}

TEST(HostTool, ATalkativeToolIsCutAtTheCap) {
    Folder folder;
    // exec puts yes in the place of the shell, and yes prints without end, so the run can finish
    // only through the cap or the time limit.
    folder.Tool("talk", "exec yes");
    const hosttool::Result r = hosttool::Run("talk", {}, {folder.path}, 5000, 1000);
    EXPECT_TRUE(r.truncated);
    EXPECT_EQ(r.output.size(), 1000u);
    EXPECT_NE(r.outcome, hosttool::Outcome::Exited);
}

}  // namespace
