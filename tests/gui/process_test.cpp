// The program as a process: its command line, a busy port, and two copies at once.
#include "harness.h"
#include "screenshot.h"

#include "../child_process.h"
#include "../shell_output.h"

#include "net/announcement.h"

#include <wx/filename.h>
#include <wx/regex.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A child process of this test, its output collected from one pipe.
class Program {
public:
    // The path of the program under test goes first, as argv[0], with the arguments after it. A
    // start that fails leaves m_pid negative.
    explicit Program(const std::vector<std::string>& args) {
        std::vector<std::string> argv{TARNWICK_TOOLKIT};
        argv.insert(argv.end(), args.begin(), args.end());
        // A fatal error aborts: no core file for it.
        m_pid = StartChild(argv, &m_out, ChildOptions{true, true});
        if (m_pid < 0) return;
        // Drain() reads until the pipe is empty. With a blocking pipe that last read would hang
        // for as long as the child runs, and WaitForExit() could not keep its timeout.
        fcntl(m_out, F_SETFL, O_NONBLOCK);
    }
    // A child that WaitForExit() has already reaped must not be signalled again, since the system
    // may have given its number to another process. SIGKILL cannot be caught, so the blocking
    // waitpid() returns soon.
    ~Program() {
        if (m_pid > 0 && !m_exited) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0) close(m_out);
    }

    /// Waits for the program to end by itself; false when it is still running.
    bool WaitForExit(int timeoutMs = 10000) {
        return WaitFor([this] {
            // The pipe is emptied on each poll because it holds a limited amount: a child with
            // more to say would block in its write and never get to its exit.
            Drain();
            // Once the child is reaped, waitpid() would fail for it, so m_exited stops further
            // calls. A second WaitForExit() then returns true at once and m_status keeps the real
            // result.
            m_exited = m_exited || waitpid(m_pid, &m_status, WNOHANG) == m_pid;
            return m_exited;
        }, timeoutMs);
    }
    // Only asks the program to end. WaitForExit() has to follow to reap it; otherwise the
    // destructor kills it outright.
    void Kill() { kill(m_pid, SIGTERM); }
    bool Failed() const { return !WIFEXITED(m_status) || WEXITSTATUS(m_status) != 0; }
    // A child ended by a signal matches no status here, so ExitedWith(1) tells an orderly failure
    // from an abort.
    bool ExitedWith(int status) const { return WIFEXITED(m_status) && WEXITSTATUS(m_status) == status; }
    const std::string& Output() {
        // Picks up what the child wrote after the last poll, so that after WaitForExit() the text
        // is complete up to the child's end.
        Drain();
        return m_output;
    }

private:
    // The loop stops at 0, when the writing end is closed, and at -1, when nothing is waiting at
    // the moment. Text is added to m_output and never removed, so callers see everything since the
    // start.
    void Drain() {
        char buffer[4096];
        ssize_t n;
        while ((n = read(m_out, buffer, sizeof buffer)) > 0) m_output.append(buffer, n);
    }

    pid_t m_pid = -1;
    int m_out = -1;
    // Holds a result only once m_exited is true. Until then its 0 would read as a successful exit,
    // so Failed() and ExitedWith() belong after a WaitForExit() that returned true.
    int m_status = 0;
    bool m_exited = false;
    std::string m_output;
};

// The X windows whose title matches the pattern, as xdotool finds them.
std::vector<std::string> WindowsNamed(const std::string& pattern, bool onlyVisible = false) {
    // One id per line of output, and none when the search finds nothing. The pattern stands
    // between single quotes in a shell command, so it must not contain one itself.
    std::vector<std::string> ids;
    const std::string visible = onlyVisible ? "--onlyvisible " : "";
    std::istringstream found(
        RunShell("xdotool search " + visible + "--name '" + pattern + "' 2>/dev/null").out);
    for (std::string line; std::getline(found, line);) ids.push_back(line);
    return ids;
}

bool Xdotool(const std::string& args) {
    return std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()) == 0;
}

// Where the X window is on the screen.
wxRect Geometry(const std::string& id) {
    // Starts as an empty rectangle and stays so if xdotool prints nothing, which lets a caller
    // poll until the width is plausible. Each sscanf() changes its field only on a line with its
    // own prefix: "WIDTH=640" sets width to 640 and leaves x, y and height alone.
    wxRect area;
    std::istringstream shell(RunShell("xdotool getwindowgeometry --shell " + id).out);
    for (std::string line; std::getline(shell, line);) {
        std::sscanf(line.c_str(), "X=%d", &area.x);
        std::sscanf(line.c_str(), "Y=%d", &area.y);
        std::sscanf(line.c_str(), "WIDTH=%d", &area.width);
        std::sscanf(line.c_str(), "HEIGHT=%d", &area.height);
    }
    return area;
}

// The anchors make the whole title match, so a window that merely contains these words is not
// counted.
const char MAIN_WINDOW[] = "^Tarnwick Toolkit v1.0$";

}  // namespace

// Sets an environment variable for the children started while it lives.
class ScopedEnv {
public:
    // A null value removes the variable instead of setting it. Only the pointer to the name is
    // kept, so the name must outlive this object; the tests pass literals.
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        // The old value is copied because the setenv() below may overwrite or free the text that
        // getenv() points to.
        if (const char* old = std::getenv(name)) m_old = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        // An unset variable and an empty one differ: m_old without a value means the variable was
        // not there, and it is removed again rather than set to "".
        if (m_old) setenv(m_name, m_old->c_str(), 1);
        else unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(Process, HelpAndVersionNeedNoDisplayAndEndWell) {
    ScopedEnv noDisplay("DISPLAY", nullptr);
    struct AnswerCase {
        std::vector<std::string> args;
        std::string says;
    };
    const AnswerCase answerCases[] = {
        {{"-h"}, "show this help message"},
        {{"--help"}, "generate verbose log messages"},
        {{"--verbose", "--help"}, "--version"},
        {{"--version"}, "tarnwick-toolkit 1.0 (wxWidgets "},
    };
    for (const AnswerCase& c : answerCases) {
        SCOPED_TRACE(c.args.back());
        // No exit status is -1, so the check for 0 cannot pass on the initial value.
        int status = -1;
        std::vector<std::string> argv{TARNWICK_TOOLKIT};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const std::string out = RunForOutput(argv, &status);  // standard output alone
        EXPECT_EQ(status, 0);
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
    }
}

TEST(Process, BadCommandLinesShowTheUsageAndEndWithoutAWindow) {
    const struct {
        std::vector<std::string> args;
        std::string says;
    } commandLines[] = {
        {{"--bogus"}, "tarnwick-toolkit: unknown option '--bogus'\n\n"},
        {{"stray"}, "tarnwick-toolkit: unexpected argument 'stray'\n\n"},
        {{"--verbose", "-x"}, "tarnwick-toolkit: unknown option '-x'\n\n"},
        {{"--name", "tarnwick", "-x"}, "tarnwick-toolkit: unknown option '-x'\n\n"},
    };
    // The same usage as -h gives, with a display or without one.
    int status = -1;
    // Taken from the program itself, so the expected text below follows any change to the help.
    const std::string usage = RunForOutput({TARNWICK_TOOLKIT, "-h"}, &status);
    const char* ownDisplay = std::getenv("DISPLAY");
    for (const char* display : {ownDisplay, static_cast<const char*>(nullptr)}) {
        // Lives for one pass only. The search for windows after the loop needs the test's own
        // DISPLAY back, as xdotool finds nothing without one and the check for no windows would
        // then mean nothing.
        ScopedEnv onIt("DISPLAY", display);
        for (const auto& c : commandLines) {
            SCOPED_TRACE(c.args.back() + (display ? " with a display" : " without one"));
            Program program(c.args);
            ASSERT_TRUE(program.WaitForExit()) << "it opened its window";
            EXPECT_TRUE(program.ExitedWith(1));
            // The whole output is compared: for "--bogus" it is the error line, an empty line and
            // the usage, with nothing before, between or after.
            EXPECT_EQ(program.Output(), c.says + usage);
        }
    }
    EXPECT_TRUE(WindowsNamed(MAIN_WINDOW).empty());
}

TEST(Process, NoDisplayIsAFailureThatSaysSo) {
    struct DisplayCase {
        const char* display;
        std::string says;
    };
    const DisplayCase displayCases[] = {
        {nullptr, "tarnwick-toolkit: no display to open: DISPLAY is not set"},
        {":4999", "tarnwick-toolkit: cannot open the display :4999: "},
    };
    for (const DisplayCase& c : displayCases) {
        SCOPED_TRACE(c.says);
        ScopedEnv display("DISPLAY", c.display);
        Program program({});
        ASSERT_TRUE(program.WaitForExit());
        EXPECT_TRUE(program.ExitedWith(1)) << program.Output();
        // The program's line alone: no time-stamped line of the toolkit before it.
        EXPECT_EQ(program.Output().rfind(c.says, 0), 0u) << program.Output();
        // The first newline is also the last character, so there is exactly one line. Empty output
        // is caught by the check before this one, not here, since size() - 1 then equals npos.
        EXPECT_EQ(program.Output().find('\n'), program.Output().size() - 1) << program.Output();
    }
}

TEST(Process, APortHeldWithoutAddressReuseIsFatalWithTheSystemsReason) {
    // Bound before the program starts, and destroyed after it because it is declared first, so the
    // port stays taken for the program's whole life.
    UdpPeer holder(LISTEN_PORT, false);
    ASSERT_TRUE(holder.IsBound());
    Program program({});
    std::vector<std::string> box;
    // The assignment inside the condition keeps the ids of the successful search, and box[0] is
    // used from here on.
    ASSERT_TRUE(WaitFor([&] { return !(box = WindowsNamed("^Fatal Error$")).empty(); }, 10000));
    EXPECT_TRUE(WindowsNamed(MAIN_WINDOW).empty());
    SaveScreenshot(Screenshot(Geometry(box[0])), "fatal-error.png");
    // With --sync xdotool waits until the box has the focus before it sends Return; otherwise the
    // key could go to another window and the box would stay open.
    ASSERT_TRUE(Xdotool("windowfocus --sync " + box[0] + " key Return"));
    ASSERT_TRUE(program.WaitForExit());
    EXPECT_TRUE(program.ExitedWith(1)) << "not an orderly end: an abort or a crash";
    EXPECT_TRUE(WindowsNamed(MAIN_WINDOW).empty());
    // The box names no cause; standard error has the system's, in one line.
    EXPECT_NE(program.Output().find("tarnwick-toolkit: Error occured while setting up listener "
                                    "socket: cannot bind UDP 0.0.0.0:8015: Address already in use\n"),
              std::string::npos)
        << program.Output();
}

// Started from a menu, nobody sees standard error: the box says the reason under its
// sentence, and what finds the program that holds the port. Read as a screen reader reads it.
TEST(Process, ThePortHeldBoxGivesTheReasonAndNamesTheDoctor) {
    UdpPeer holder(LISTEN_PORT, false);
    ASSERT_TRUE(holder.IsBound());
    // The program runs in the background while the script polls for its box, 200 times 0.05 s or
    // about 10 s, and exits with 5 if none comes. The box is read while it is open; only then does
    // Return close it, and the script waits for the program to end.
    const std::string script =
        std::string(TARNWICK_TOOLKIT) + " 2>/dev/null & p=$!\n"
        "n=0; until xdotool search --onlyvisible --name '^Fatal Error$' >/dev/null 2>&1; do\n"
        "  n=$((n+1)); [ $n -gt 200 ] && exit 5; sleep 0.05; done\n"
        "timeout 30 /usr/bin/python3 " TARNWICK_GUI_TOOLS "/accessible_tree.py Error\n"
        "xdotool search --onlyvisible --name '^Fatal Error$' windowfocus --sync key Return\n"
        "wait $p\n";
    // A file spares the script, which has quotes of both kinds, another round of quoting inside
    // the dbus-run-session command.
    const std::string path = wxFileName::CreateTempFileName("tarnwick-box").utf8_string();
    // The unnamed stream is closed at the end of this statement, so the script is fully written
    // before the shell reads it.
    std::ofstream(path) << script;
    const ShellOutput read = RunShell("dbus-run-session -- sh " + path + " 2>/dev/null");
    std::remove(path.c_str());
    // The tabs at both ends pin the whole label, so extra text in it would fail. The "\\n" are a
    // backslash and an n, as the tool prints a line break.
    EXPECT_NE(read.out.find("\tlabel\tError occured while setting up listener socket\\n\\n"
                            "cannot bind UDP 0.0.0.0:8015: Address already in use\\n\\n"
                            "'tarnwick-cli doctor' names the program that holds the port.\t"),
              std::string::npos)
        << read.out;
}

namespace {

// An X server of the test's own, ended with the test whatever its outcome.
struct OwnXServer {
    // With -displayfd 1 the server picks a free display itself and writes the number to its
    // standard output, which is the pipe read in Display(). No fixed number can then collide with
    // a running server.
    OwnXServer() { pid = StartChild({"/usr/bin/Xvfb", "-displayfd", "1", "-nolisten", "tcp"}, &out); }
    ~OwnXServer() { End(); }
    // Returns only when the server has been reaped, so its display is gone by then. Both fields go
    // back to -1, which makes the destructor's call harmless after an explicit End().
    void End() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (out >= 0) close(out);
        pid = -1;
        out = -1;
    }
    // The display it names once it has one, and once that display answers a client.
    std::string Display() {
        std::string number;
        char c = 0;
        while (read(out, &c, 1) == 1 && c != '\n') number += c;
        if (number.empty()) return "";
        const std::string display = ":" + number;
        const bool answers = WaitFor([&] {
            return RunShell("DISPLAY=" + display + " xdotool getdisplaygeometry >/dev/null 2>&1 && echo up").out == "up\n";
        }, 10000);
        return answers ? display : "";
    }
    pid_t pid = -1;
    int out = -1;
};

}  // namespace

TEST(Process, TheDisplayGoingAwayEndsItWithALine) {
    // An X server of this test's own, which it then ends under the running window.
    OwnXServer server;
    ASSERT_GT(server.pid, 0);
    const std::string display = server.Display();
    ASSERT_FALSE(display.empty()) << "the test's own X server named no display that answers";
    // Made inside the block below, where DISPLAY names the other server, yet needed after it; the
    // optional lets it outlive that block.
    std::optional<Program> program;
    {
        ScopedEnv onIt("DISPLAY", display.c_str());
        program.emplace(std::vector<std::string>{});
        // xdotool inherits the changed DISPLAY as well, so it searches the new server and not the
        // one the other tests use.
        ASSERT_TRUE(WaitFor([&] {
            return !RunShell("xdotool search --name '" + std::string(MAIN_WINDOW) + "' 2>/dev/null").out.empty();
        }, 10000)) << program->Output();
    }
    server.End();
    ASSERT_TRUE(program->WaitForExit());
    EXPECT_TRUE(program->ExitedWith(1)) << program->Output();
    // What happened, not whatever errno the last failed call left ("Resource temporarily
    // unavailable").
    EXPECT_NE(program->Output().find("tarnwick-toolkit: lost the connection to the display " +
                                     display + ": the X server closed it or ended; ending\n"),
              std::string::npos)
        << program->Output();
}

TEST(Process, TwoCopiesRunAtOnce) {
    Program first({}), second({});
    EXPECT_TRUE(WaitFor([] { return WindowsNamed(MAIN_WINDOW).size() == 2; }, 10000));
    // Looked at once both main windows are up: a copy that could not bind the port would show this
    // box instead.
    EXPECT_TRUE(WindowsNamed("^Fatal Error$").empty());
    first.Kill();
    second.Kill();
    EXPECT_TRUE(first.WaitForExit());
    EXPECT_TRUE(second.WaitForExit());
}

namespace {

// The lines of a text that match an extended regular expression.
std::vector<std::string> LinesMatching(const std::string& text, const std::string& pattern) {
    std::vector<std::string> matching;
    std::size_t start = 0;
    while (start < text.size()) {
        // The last line may lack a newline: find() then gives npos and min() cuts it to the end of
        // the text. For "a\nb" the lines are [0,1) and [2,3), then start is 4 and the loop ends. A
        // final newline adds no empty line.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        if (wxRegEx(pattern, wxRE_EXTENDED).Matches(line)) matching.push_back(line);
        start = end + 1;
    }
    return matching;
}

}  // namespace

TEST(Process, VerboseLinesGoToStandardErrorWithNoBoxes) {
    Program program({"--verbose"});
    ASSERT_TRUE(WaitFor([] { return WindowsNamed(MAIN_WINDOW).size() == 1; }, 10000));
    UdpPeer gateway;
    for (int i = 0; i < 3; ++i) gateway.SendTo(LabAnnouncement("lab", "Lab gateway", 1));
    // Sent last on purpose: once its log line is there, the three announcements before it have
    // been handled too, so the count of 4 datagrams below is final.
    gateway.SendTo("not json");
    const std::string stamp = "^[0-9]{2}:[0-9]{2}:[0-9]{2}: ";
    ASSERT_TRUE(WaitFor([&] {
        return !LinesMatching(program.Output(), stamp + "Ignoring malformed JSON from 127\\.0\\.0\\.1$").empty();
    }, 10000)) << program.Output();
    EXPECT_EQ(LinesMatching(program.Output(), stamp + "Initialized$").size(), 1u);
    EXPECT_EQ(LinesMatching(program.Output(), stamp + "Got [0-9]+ bytes from 127\\.0\\.0\\.1$").size(), 4u)
        << program.Output();
    // Only the main window: no box per line, and the window still answers.
    EXPECT_EQ(WindowsNamed(".", true).size(), 1u) << "a box opened";
    const std::vector<std::string> main = WindowsNamed(MAIN_WINDOW);
    ASSERT_EQ(main.size(), 1u);
    ASSERT_TRUE(Xdotool("windowfocus --sync " + main[0] + " key alt+x"));
    EXPECT_TRUE(program.WaitForExit());
}

TEST(Process, AWindowManagerPlacesTheWindowWhollyOnScreenAndAStartPrintsNothing) {
    // openbox centres a new window in the free area of the screen, by the size it is mapped with.
    int openboxOut = -1;
    const pid_t openbox = StartChild({"/usr/bin/openbox", "--sm-disable"}, &openboxOut);
    ASSERT_GT(openbox, 0);
    // A condition that is never true makes WaitFor() a plain pause, here to let openbox take
    // charge before the window is mapped.
    WaitFor([] { return false; }, 500);
    {
        Program program({});
        std::vector<std::string> main;
        ASSERT_TRUE(WaitFor([&] { return (main = WindowsNamed(MAIN_WINDOW)).size() == 1; }, 10000));
        wxRect where;
        // The window can be found before it has its final size, so this waits for a plausible
        // width; the pause after it lets the placement settle before the position is read again.
        ASSERT_TRUE(WaitFor([&] { return (where = Geometry(main[0])).width > 600; }, 5000));
        WaitFor([] { return false; }, 500);
        where = Geometry(main[0]);
        const wxRect screen(wxPoint(0, 0), wxGetDisplaySize());
        EXPECT_TRUE(screen.Contains(where)) << where.x << "," << where.y << " " << where.width
                                            << "x" << where.height;
        // A corner put at the middle of the screen would fail here. On a screen 1280 wide, x must
        // be below 640 - 100 = 540.
        EXPECT_LT(where.x, screen.width / 2 - 100);
        EXPECT_LT(where.y, screen.height / 2 - 100);
        SaveScreenshot(Screenshot(screen), "window-manager.png");
        program.Kill();
        ASSERT_TRUE(program.WaitForExit());
        // Read after the exit, so it covers the whole run, the end by SIGTERM included.
        EXPECT_EQ(program.Output(), "");
    }
    kill(openbox, SIGTERM);
    waitpid(openbox, nullptr, 0);
    close(openboxOut);
}
