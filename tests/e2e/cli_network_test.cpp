// tarnwick-cli listen, simulate and command --send on the network. Every test runs in its
// own network namespace (see scripts/isolated.sh); outside one they are skipped, never run.
#include "process.h"

#include "fixture_files.h"
#include "shell_output.h"

#include "net/interfaces.h"
#include "net/send_policy.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using e2e::Process;

// Announcements go to this port. listen and list bind it, command --confirm binds it while it
// waits, and tests bind it themselves where they play the window.
constexpr int LISTEN_PORT = 8015;
// Commands go to this port. simulate binds it, and a test binds it itself where it plays the
// gateway that receives a command.
constexpr int CONFIG_PORT = 8016;
constexpr int WAIT_MS = 10000;  // a generous bound for things that happen at once

// Makes one shell word of a path. This holds for text without a single quote of its own, which
// would end the quoting early.
std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// A line feed at the end adds no empty last line, while empty lines in between are kept:
// "a\n\nb\n" gives three lines. Tests that compare line counts rely on this.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Gives a test a temporary directory for its files and the helpers that run tarnwick-cli. Start is
// for a program that keeps running while the test sends to it, RunCli for one that runs to its
// end, and Decoded for the report that a live one is compared with. m_dir stays empty when the
// test is skipped.
class CliNetwork : public ::testing::Test {
protected:
    void SetUp() override {
        if (!e2e::IsolatedNamespace())
            GTEST_SKIP() << "needs a private network namespace: run it through ctest";
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char dir[] = "/tmp/tarnwick-net-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
        // The command log of every run goes here, never into the user's own.
        setenv("XDG_STATE_HOME", (m_dir + "/state").c_str(), 1);
    }
    void TearDown() override {
        // TearDown runs after a skipped SetUp too. m_dir is still empty then, and there is nothing
        // to remove.
        if (!m_dir.empty()) {
            EXPECT_EQ(RunShell("rm -rf " + Quoted(m_dir)).status, 0);
        }
    }

    // Starts tarnwick-cli with the arguments and waits until it holds `port`.
    std::unique_ptr<Process> Start(const std::vector<std::string>& args, int port) {
        // Counted before the child starts, because the test may hold the same port already, as the
        // one that plays the window does. The wait below compares with this number instead of
        // asking whether anyone holds the port.
        const int before = e2e::BoundCount(port);
        std::vector<std::string> argv{TARNWICK_CLI};
        argv.insert(argv.end(), args.begin(), args.end());
        auto process = std::make_unique<Process>(argv);
        // A fatal assertion cannot be used in a function that returns a value, so a failed bind is
        // recorded and the process is still returned. The message names the subcommand, which is
        // why args must not be empty.
        EXPECT_TRUE(e2e::WaitBound(port, before, WAIT_MS)) << args[0] << " did not bind " << port;
        return process;
    }

    struct Run {
        // Stays -1 for a run that did not end by exiting, so it matches no expected exit status.
        int status = -1;
        std::string out, err;
    };
    // Runs tarnwick-cli with these shell-quoted arguments to the end, with standard input
    // from `input` (a shell redirection target) and both outputs collected.
    Run RunCli(const std::string& args, const std::string& input = "/dev/null") {
        // Both files are written anew by the next call in the same test. The Run returned holds
        // copies of their text, so earlier results stay valid.
        const std::string out = m_dir + "/out", err = m_dir + "/err";
        // args goes to the shell as it is, so one string can hold several arguments and the caller
        // quotes what needs it. The same goes for input, which follows the "<" directly.
        const int raw = std::system((Quoted(TARNWICK_CLI) + " " + args + " <" + input + " >" +
                                     out + " 2>" + err)
                                        .c_str());
        return Run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(out), ReadFile(err)};
    }

    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = m_dir + "/" + name;
        // The stream is a temporary that closes at the end of this statement, so the bytes are in
        // the file before the path is handed to a program. Binary mode leaves them unchanged.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // `decode --json` of these datagram bytes.
    nlohmann::json Decoded(const std::string& bytes) {
        // Always the same file, overwritten by the next call. The report is parsed before
        // returning, so nothing depends on the file afterwards; output that is not JSON throws and
        // fails the test.
        const std::string path = m_dir + "/datagram";
        std::ofstream(path, std::ios::binary) << bytes;
        return nlohmann::json::parse(RunShell(Quoted(TARNWICK_CLI) + " decode --json " + path).out);
    }

    std::string m_dir;
};

// Sends awkward inputs through one `listen --json` and compares each report with what `decode
// --json` says of the same bytes. The two must agree on everything but the sender. The list covers
// wrong types, an embedded zero byte, escapes, bytes that are not UTF-8, an empty datagram and one
// padded inside.
TEST_F(CliNetwork, ListenReportsEachDatagramAsDecodeDoesWithItsSender) {
    const std::string lab = ReadFile(Fixture("lab-gateway.json"));
    const std::string filler = "{\"gwkey\":\"full\",\"pad\":\"";
    // The opening text is 23 bytes and the closing quote and brace are 2, so 1500 - 23 - 2 = 1475
    // fill characters bring the datagram to 1500 bytes exactly.
    const std::string full = filler + std::string(1500 - filler.size() - 2, 'x') + "\"}";
    const std::vector<std::string> datagrams{
        lab,
        ReadFile(Fixture("malformed.json")),
        ReadFile(Fixture("odd-types.json")),
        full,
        full.substr(0, full.size() - 2) + "xx\"}",  // 1501 bytes: a failed read
        "",
        std::string("{\"gwkey\":\"cut\"\0,\"gwname\":\"after\"}", 34),
        R"({"gwkey":"a\"b\\c\n\u0001\u007f","gwname":"x\u0000y","interfaces":[{"name":"\t"}]})",
        "{\"gwkey\":\"caf\xE9\",\"gwname\":\"\xFF\"}",
        "{\"gwkey\":\"\xE6\x97\xA5\",\"gwname\":\"\xF0\x9F\x98\x80\",\"interfaces\":{\"a\":1}}",
        "{\"gwkey\":\"many\",\"interfaces\":[" + std::string(40 * 12, ' ') + "{},{},{},{},{},{},{},{}]}",
    };
    // Guards the arithmetic above: a changed opening text must not move this case off the limit
    // unnoticed.
    ASSERT_EQ(full.size(), 1500u);
    // Rejected datagrams count as well, since the list contains some. The run ends with 0 just
    // when there was a report for every one sent.
    auto listen = Start({"listen", "--json", "--count", std::to_string(datagrams.size())},
                        LISTEN_PORT);
    for (const std::string& d : datagrams) e2e::SendUdp("127.0.0.1", LISTEN_PORT, d);
    ASSERT_EQ(listen->Finish(WAIT_MS), 0) << listen->Output();

    const std::vector<std::string> lines = Lines(listen->Output());
    ASSERT_EQ(lines.size(), datagrams.size()) << listen->Output();
    // Reports are matched to datagrams by position, so this loop checks the order as well as the
    // content.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        nlohmann::json report = nlohmann::json::parse(lines[i]);
        EXPECT_EQ(report["from"], "127.0.0.1") << i;
        // decode reads a file and has no sender to report, so the member goes before the two are
        // compared.
        report.erase("from");
        EXPECT_EQ(report, Decoded(datagrams[i])) << i;
    }
    // Written out apart from the comparison above, which would also pass if listen and decode were
    // wrong in the same way. The entries follow the order of the datagrams; the empty one is the
    // sixth and is not accepted.
    const std::vector<bool> accepted{true, false, true, true, false, false, true, true, true, true, true};
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(nlohmann::json::parse(lines[i])["accepted"], accepted[i]) << i;
}

// Pins the plain form byte for byte: tab-separated columns for an accepted announcement, and a
// shorter line for a malformed one. That line ends in 13, which is the length of the text sent,
// {'gwkey':'x'}.
TEST_F(CliNetwork, ListenTextLinesCarryTheListColumns) {
    auto listen = Start({"listen", "--count", "2"}, LISTEN_PORT);
    e2e::SendUdp("127.0.0.1", LISTEN_PORT, ReadFile(Fixture("lab-gateway.json")));
    e2e::SendUdp("127.0.0.1", LISTEN_PORT, "{'gwkey':'x'}");
    ASSERT_EQ(listen->Finish(WAIT_MS), 0);
    EXPECT_EQ(listen->Output(),
              "127.0.0.1\taccepted\tGW-LAB-1\tLab gateway\tfalse\t3600\n"
              "127.0.0.1\tmalformed\t13\n");
}

// A queue that fills while listen is stopped is taken in many batches, formatted by several
// threads at once: the lines must still come in the order the datagrams came. (The socket
// may drop some when its buffer is small; what comes must be in order and come once.)
TEST_F(CliNetwork, ListenWritesAFullQueueInTheOrderItCame) {
    constexpr int SENT = 3000;
    // The run ends by time, not by count, because the number of datagrams that survive the
    // socket's buffer is not known beforehand.
    auto listen = Start({"listen", "--timeout", "2"}, LISTEN_PORT);
    // Start has already seen the port bound, so the kernel goes on queueing datagrams for the
    // stopped process. SIGCONT then makes it face the whole queue at once.
    listen->Signal(SIGSTOP);
    for (int i = 0; i < SENT; ++i)
        e2e::SendUdp("127.0.0.1", LISTEN_PORT, "{\"gwkey\":\"" + std::to_string(i) + "\"}");
    listen->Signal(SIGCONT);
    ASSERT_EQ(listen->Finish(WAIT_MS), 0);

    const std::vector<std::string> lines = Lines(listen->Output());
    // At least 193 of the 3000 must have come through. With fewer, the lines could have been
    // handled in too few batches for their order to prove anything.
    ASSERT_GT(lines.size(), 3u * 64) << "too few lines for several batches";
    // One below the first key, so key 0 passes the strict comparison in the loop.
    int last = -1;
    const std::string accepted = "127.0.0.1\taccepted\t";
    for (const std::string& line : lines) {
        // rfind with position 0 looks at the start of the line and nowhere else, so this is a test
        // for the prefix.
        ASSERT_EQ(line.rfind(accepted, 0), 0u) << line;
        // The number is the key that the loop above sent, and stoi stops at the tab after it.
        const int key = std::stoi(line.substr(accepted.size()));
        // Strictly greater, so a line written twice fails as well as two swapped ones. Gaps are
        // allowed: 5 followed by 9 just means that 6 to 8 were dropped.
        ASSERT_GT(key, last) << "out of order: " << key << " after " << last;
        last = key;
    }
}

// A burst's lines are written in larger writes while more are being made; all that came, in
// order, while listen goes on running (not only when it ends). A socket buffer smaller than
// the burst drops its end, so a marker sent after it (again until it shows) closes it.
TEST_F(CliNetwork, ListenWritesEveryLineOfABurstWhileItRuns) {
    constexpr int SENT = 3000;
    // No count and no timeout: the process runs until the signal below, so whatever shows before
    // that was written while it was running.
    auto listen = Start({"listen", "--json"}, LISTEN_PORT);
    listen->Signal(SIGSTOP);
    for (int i = 0; i < SENT; ++i)
        e2e::SendUdp("127.0.0.1", LISTEN_PORT, "{\"gwkey\":\"" + std::to_string(i) + "\"}");
    listen->Signal(SIGCONT);
    bool shown = false;
    // Up to 100 tries of 100 ms, about ten seconds in all. A marker can be dropped like any other
    // datagram while the buffer is full, so it is sent again each time, and several of them may
    // show in the output.
    for (int tries = 0; tries < 100 && !shown; ++tries) {
        e2e::SendUdp("127.0.0.1", LISTEN_PORT, "{\"gwkey\":\"end\"}");
        // The closing brace is part of the text looked for, so a match means that the end of that
        // report is out and not just the beginning of it.
        shown = listen->WaitForOutput("\"key\":\"end\"}", 100);
    }
    ASSERT_TRUE(shown) << listen->Output().size() << " bytes written";
    listen->Signal(SIGTERM);
    // Ended by the signal: 128 + 15 = 143 for SIGTERM.
    ASSERT_EQ(listen->Finish(WAIT_MS), 128 + SIGTERM);

    int last = -1, burst = 0;
    for (const std::string& line : Lines(listen->Output())) {
        const std::string key = nlohmann::json::parse(line).at("key");
        if (key == "end") {
            // Burst keys end at 2999, so with last at 3000 any burst line that follows a marker
            // fails the next assertion. Further markers come through here again and change
            // nothing.
            last = SENT;
            continue;
        }
        ASSERT_LT(last, SENT) << "burst line " << key << " after the marker";
        ASSERT_GT(std::stoi(key), last) << "out of order: " << key << " after " << last;
        last = std::stoi(key);
        // Markers are left out of this count, so sending many of them cannot hide a burst that was
        // mostly lost.
        ++burst;
    }
    EXPECT_GT(burst, 3 * 64) << "too few lines for several batches";
}

// After dense traffic listen waits a moment for a batch to gather when the socket wakes it;
// a datagram that comes alone after a burst is still received, and --count still ends it.
TEST_F(CliNetwork, ListenWritesALoneDatagramAfterABurstAndEndsAtItsCount) {
    // Three sizes, each with a new process. For 65 the count is 66, so after the burst the process
    // is still one datagram short and can end only with the lone one.
    for (const int burst : {2, 65, 300}) {
        auto listen = Start({"listen", "--count", std::to_string(burst + 1)}, LISTEN_PORT);
        for (int i = 0; i < burst; ++i)
            e2e::SendUdp("127.0.0.1", LISTEN_PORT, "{\"gwkey\":\"" + std::to_string(i) + "\"}");
        // Keys start at 0, so the last of the burst is burst - 1. The tab on both sides makes it
        // match a whole key: "64" is not found inside "640".
        ASSERT_TRUE(listen->WaitForOutput("accepted\t" + std::to_string(burst - 1) + "\t", WAIT_MS))
            << burst << ": " << listen->Output();
        // The burst has been written by now; the pause makes the next datagram arrive on its own
        // instead of joining it.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        e2e::SendUdp("127.0.0.1", LISTEN_PORT, "{\"gwkey\":\"lone\"}");
        ASSERT_EQ(listen->Finish(WAIT_MS), 0) << burst;
        const std::vector<std::string> lines = Lines(listen->Output());
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(burst + 1)) << burst;
        // The lone datagram must be the last line as well as present, with the burst's lines
        // before it.
        EXPECT_EQ(lines.back().rfind("127.0.0.1\taccepted\tlone\t", 0), 0u) << burst << ": " << lines.back();
    }
}

TEST_F(CliNetwork, ListenShowsLinesWhileRunningAndEndsCleanly) {
    // With no traffic at all the timeout is a normal end: status 0, and nothing printed.
    auto timed = Start({"listen", "--timeout", "0.2"}, LISTEN_PORT);
    EXPECT_EQ(timed->Finish(WAIT_MS), 0);
    EXPECT_EQ(timed->Output(), "");

    // Both stop signals must behave alike, each tried on a process of its own.
    for (int signal : {SIGINT, SIGTERM}) {
        auto listen = Start({"listen", "--json"}, LISTEN_PORT);
        e2e::SendUdp("127.0.0.1", LISTEN_PORT, "{\"gwkey\":\"live\"}");
        // The output is a pipe, so this line comes from the flush when the socket goes quiet.
        EXPECT_TRUE(listen->WaitForOutput("\"live\"", WAIT_MS)) << listen->Output();
        // Sent after the line has been seen, so the line count below also shows that the end of
        // the run does not write it a second time.
        listen->Signal(signal);
        // Ended by the signal after flushing, as a shell loop around it expects.
        EXPECT_EQ(listen->Finish(WAIT_MS), 128 + signal) << signal;
        EXPECT_EQ(Lines(listen->Output()).size(), 1u) << listen->Output();
    }
}

TEST_F(CliNetwork, ListenSharesThePortWithTheWindowButNotWithAnExclusiveHolder) {
    {
        // The second argument chooses a shared bind. This socket is open before listen starts, so
        // Start has to see one more holder of the port, not the first.
        const int window = e2e::BindUdp(LISTEN_PORT, true);  // as the window binds it
        ASSERT_GE(window, 0);
        auto listen = Start({"listen", "--count", "1"}, LISTEN_PORT);
        e2e::SendUdp("255.255.255.255", LISTEN_PORT, "{\"gwkey\":\"both\"}");
        EXPECT_EQ(listen->Finish(WAIT_MS), 0);
        EXPECT_NE(listen->Output().find("\tboth\t"), std::string::npos) << listen->Output();
        e2e::Datagram d;
        EXPECT_TRUE(e2e::ReceiveUdp(window, WAIT_MS, &d));
        EXPECT_EQ(d.bytes, "{\"gwkey\":\"both\"}");
        // The window's socket has to be gone before the exclusive bind that follows can succeed;
        // listen has already finished.
        close(window);
    }
    const int exclusive = e2e::BindUdp(LISTEN_PORT, false);
    ASSERT_GE(exclusive, 0);
    // Made directly and not with Start, which would wait for a bind that must not happen here.
    // Status 3 is the answer to a port that cannot be had.
    Process listen({TARNWICK_CLI, "listen", "--count", "1"});
    EXPECT_EQ(listen.Finish(WAIT_MS), 3);
    close(exclusive);
}

// Announcements that the test receives, by gateway key, in arrival order.
std::map<std::string, std::vector<nlohmann::json>> Collect(int fd, int count) {
    std::map<std::string, std::vector<nlohmann::json>> byKey;
    e2e::Datagram d;
    // The number is tested first, so no further wait follows once the last expected datagram has
    // come.
    for (int i = 0; i < count && e2e::ReceiveUdp(fd, WAIT_MS, &d); ++i) {
        const nlohmann::json a = nlohmann::json::parse(d.bytes);
        byKey[a["gwkey"].get<std::string>()].push_back(a);
    }
    return byKey;
}

TEST_F(CliNetwork, SimulateAnnouncesItsGatewaysAndEndsAfterTheCount) {
    // Bound before the simulator starts, so that its very first announcements are queued here and
    // the total comes out exact.
    const int window = e2e::BindUdp(LISTEN_PORT, true);
    ASSERT_GE(window, 0);
    auto simulate = Start({"simulate", "--gateways", "3", "--interval", "30", "--count", "3"},
                          CONFIG_PORT);
    // Three gateways with three announcements each make nine.
    const auto byKey = Collect(window, 9);
    EXPECT_EQ(simulate->Finish(WAIT_MS), 0) << simulate->Output();
    ASSERT_EQ(byKey.size(), 3u);
    for (const auto& [key, announcements] : byKey) {
        ASSERT_EQ(announcements.size(), 3u) << key;
        // Starts at 1 because each announcement is compared with the one before it. The uptime may
        // stay the same between two that are 30 ms apart, but must not fall; the interfaces must
        // not change without a command.
        for (std::size_t i = 1; i < announcements.size(); ++i) {
            EXPECT_GE(announcements[i]["uptime"], announcements[i - 1]["uptime"]) << key;
            EXPECT_EQ(announcements[i]["interfaces"], announcements[0]["interfaces"]) << key;
        }
        // The announcement also has to pass tarnwick-cli's own rules for accepting one, not just
        // parse as JSON.
        EXPECT_EQ(Decoded(announcements[0].dump())["accepted"], true) << key;
        EXPECT_NE(simulate->Output().find(key), std::string::npos) << simulate->Output();
    }
    close(window);
}

// Takes an announcement of the second gateway, has `command` turn it into an edit, and sends that
// edit after four others that must change nothing. The proof is in two places: the gateway's later
// announcements carry the new values, and the simulator's output explains what it did with all
// five commands.
TEST_F(CliNetwork, SimulateAppliesACommandForItsGatewayAndIgnoresTheRest) {
    const int window = e2e::BindUdp(LISTEN_PORT, true);
    ASSERT_GE(window, 0);
    auto simulate = Start({"simulate", "--gateways", "2", "--interval", "20"}, CONFIG_PORT);
    nlohmann::json second;
    e2e::Datagram d;
    // Skips the first gateway's announcements. When nothing arrives in time the loop ends with
    // second still null, and the assertion below reports it.
    while (second.is_null() && e2e::ReceiveUdp(window, WAIT_MS, &d)) {
        const nlohmann::json a = nlohmann::json::parse(d.bytes);
        if (a["gwkey"] == "GW-SIM-0002") second = a;
    }
    ASSERT_FALSE(second.is_null());
    const std::string path = m_dir + "/announcement.json";
    std::ofstream(path) << second.dump();
    // Without --send the command is just printed. The number before the dot is the index in the
    // interfaces array, so this edits the address of the second interface and the netmask of the
    // first.
    const std::string conf = RunShell(Quoted(TARNWICK_CLI) + " command " + path +
                                      " 1.ipv4=10.77.0.2 0.netmask=255.255.0.0").out;
    std::string stranger = conf;
    // Replaces the 11 characters of the key and nothing else, so the command is ignored because of
    // its key and not because of a broken form.
    stranger.replace(stranger.find("GW-SIM-0002"), 11, "GW-SIM-9999");
    // The bad ones go first, so the good command that follows also shows that none of them stopped
    // the simulator. The last is addressed to a gateway it has, but its interfaces have the wrong
    // types; that one counts as applied with no change.
    for (const std::string& bad : {std::string("garbage\x01"), std::string("[1,2]"), stranger,
                                   std::string("{\"cmd\":\"CONF\",\"gwkey\":\"GW-SIM-0001\","
                                               "\"interfaces\":[7,{\"ipv4\":[]}]}")})
        e2e::SendUdp("127.0.0.1", CONFIG_PORT, bad);
    e2e::SendUdp("127.0.0.1", CONFIG_PORT, conf);

    nlohmann::json changed;
    // At an interval of 20 ms, announcements from before the edit are still queued. They are read
    // and passed over until one shows the new address.
    while (changed.is_null() && e2e::ReceiveUdp(window, WAIT_MS, &d)) {
        const nlohmann::json a = nlohmann::json::parse(d.bytes);
        if (a["gwkey"] == "GW-SIM-0002" && a["interfaces"][1]["ipv4"] == "10.77.0.2") changed = a;
    }
    ASSERT_FALSE(changed.is_null()) << simulate->Output();
    EXPECT_EQ(changed["interfaces"][0]["netmask"], "255.255.0.0");
    // A field that was not named in the edit keeps its value, even on an interface where another
    // field changed.
    EXPECT_EQ(changed["interfaces"][0]["ipv4"], second["interfaces"][0]["ipv4"]);
    // The announcement can arrive before this line has been read from the pipe, so the line is
    // waited for before the process is stopped.
    ASSERT_TRUE(simulate->WaitForOutput("applied to GW-SIM-0002", WAIT_MS)) << simulate->Output();
    simulate->Signal(SIGINT);
    EXPECT_EQ(simulate->Finish(WAIT_MS), 128 + SIGINT);
    const std::string& out = simulate->Output();
    // One text for each kind of command sent, in no fixed order. The last one shows that the
    // control byte in the bad command is printed as an escape.
    for (const char* expected :
         {"ignored: malformed", "ignored: not a CONF command", "ignored: not one of ours (gwkey GW-SIM-9999)",
          "applied to GW-SIM-0001: no change",
          "applied to GW-SIM-0002: eth0 netmask 255.255.255.0 -> 255.255.0.0; eth1 ipv4 0.0.0.0 -> 10.77.0.2",
          "\"cmd\" : \"CONF\"", "garbage\\x01\n"})
        EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
    close(window);
}

TEST_F(CliNetwork, CommandSendBroadcastsExactlyThePrintedPayload) {
    // Plays the gateway. It is bound first, so the command has a receiver at the moment it is
    // sent.
    const int gateway = e2e::BindUdp(CONFIG_PORT, true);
    ASSERT_GE(gateway, 0);
    const std::string args = " " + Fixture("lab-gateway.json") + " 0.ipv4=192.168.10.77";
    const std::string printed = RunShell(Quoted(TARNWICK_CLI) + " command" + args).out;
    ASSERT_FALSE(printed.empty());
    // With --send the payload leaves standard output empty; what the program says about sending
    // goes to standard error, which is dropped here.
    EXPECT_EQ(RunShell(Quoted(TARNWICK_CLI) + " command --send" + args + " 2>/dev/null").out, "");
    e2e::Datagram d;
    ASSERT_TRUE(e2e::ReceiveUdp(gateway, WAIT_MS, &d));
    // Byte for byte, so what a user previews without --send is exactly what goes out with it.
    EXPECT_EQ(d.bytes, printed);
    // The destination is checked apart from the content, as a datagram sent straight to one host
    // could carry the same bytes.
    EXPECT_EQ(d.destination, "255.255.255.255");
    close(gateway);
}

// A payload that one datagram cannot carry is not sent at all: the gateway's first datagram
// is the good command sent after it.
TEST_F(CliNetwork, CommandSendRefusesAPayloadOverOneDatagram) {
    const int gateway = e2e::BindUdp(CONFIG_PORT, true);
    ASSERT_GE(gateway, 0);
    // The styled writer indents each of 1,420 open arrays one step deeper: megabytes.
    const std::string deep = Write("deep.json", "{\"gwkey\":" + std::string(1420, '[') + "}");
    // Makes sure that the input is accepted, so the refusal below can be due to the size of the
    // command alone.
    EXPECT_EQ(Decoded(ReadFile(deep))["accepted"], true);
    // The size is measured from the printed command, because the message must name exactly this
    // number.
    const std::size_t size = RunShell(Quoted(TARNWICK_CLI) + " command " + deep).out.size();
    ASSERT_GT(size, 65507u);
    const Run refused = RunCli("command --send " + deep);
    EXPECT_EQ(refused.status, 3);
    EXPECT_EQ(refused.err, "tarnwick-cli command: the command is " + std::to_string(size) +
                               " bytes, more than one UDP datagram can carry (65507 bytes); "
                               "nothing was sent\n");
    EXPECT_EQ(refused.out, "");

    // Had any part of the refused command gone out, it would be ahead of this one in the gateway's
    // queue and the comparison below would fail.
    const Run sent = RunCli("command --send " + Fixture("lab-gateway.json"));
    EXPECT_EQ(sent.status, 0) << sent.err;
    e2e::Datagram d;
    ASSERT_TRUE(e2e::ReceiveUdp(gateway, WAIT_MS, &d));
    EXPECT_EQ(d.bytes, ReadFile(Fixture("lab-gateway.conf")));
    close(gateway);
}

// announce sends one input as one datagram, whatever its lines, and refuses more than
// 1,500 bytes without sending anything.
TEST_F(CliNetwork, AnnounceSendsOneInputAsOneDatagram) {
    const std::string lab = ReadFile(Fixture("lab-gateway.json"));
    // Without a line feed in the fixture, this test could not tell one datagram for the input from
    // one for each line.
    ASSERT_NE(lab.find('\n'), std::string::npos);
    // 1500 spaces are not an announcement, yet they are sent: announce limits the size and leaves
    // the content alone.
    const std::string full = Write("full.json", std::string(1500, ' '));
    const std::string over = Write("over.json", std::string(1501, ' '));
    // The cases vary where the input comes from (a file, "-", or nothing named, which both read
    // standard input), the destination and the size. 1500 bytes pass and 1501 do not. /dev/zero
    // has no end, so the refusal has to come once the limit is passed, without reading on to the
    // end of the input.
    const struct {
        std::string args, input;
        int port, status;
        std::string err;
    } cases[] = {
        {Quoted(Fixture("lab-gateway.json")), "/dev/null", LISTEN_PORT, 0,
         "sent " + std::to_string(lab.size()) + " bytes to 127.0.0.1:8015\n"},
        {"-", Quoted(Fixture("lab-gateway.json")), LISTEN_PORT, 0,
         "sent " + std::to_string(lab.size()) + " bytes to 127.0.0.1:8015\n"},
        {"--to 127.0.0.1:9015", Quoted(Fixture("lab-gateway.json")), 9015, 0,
         "sent " + std::to_string(lab.size()) + " bytes to 127.0.0.1:9015\n"},
        {"--to 255.255.255.255 " + full, "/dev/null", LISTEN_PORT, 0,
         "sent 1500 bytes to 255.255.255.255:8015\n"},
        {over, "/dev/null", LISTEN_PORT, 1,
         "tarnwick-cli announce: the input is more than 1500 bytes, more than one "
         "announcement may carry; nothing was sent\n"},
        {"", "/dev/zero", LISTEN_PORT, 1,
         "tarnwick-cli announce: the input is more than 1500 bytes, more than one "
         "announcement may carry; nothing was sent\n"},
    };
    for (const auto& c : cases) {
        // A new socket for each case, so nothing left over from one can be taken for the result of
        // the next.
        const int receiver = e2e::BindUdp(c.port, true);
        ASSERT_GE(receiver, 0);
        const Run r = RunCli("announce " + c.args, c.input);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_EQ(r.err, c.err) << c.args;
        // A marker sent afterwards must be the next datagram after the announcement, if any.
        e2e::SendUdp("127.0.0.1", c.port, "marker");
        e2e::Datagram d;
        ASSERT_TRUE(e2e::ReceiveUdp(receiver, WAIT_MS, &d)) << c.args;
        if (c.status == 0) {
            // The case with the 1500 spaces is recognised by its file name in the arguments; the
            // other successful ones all send the fixture.
            EXPECT_EQ(d.bytes, c.args.find("full") != std::string::npos ? std::string(1500, ' ')
                                                                        : lab)
                << c.args;
            ASSERT_TRUE(e2e::ReceiveUdp(receiver, WAIT_MS, &d)) << c.args;
        }
        EXPECT_EQ(d.bytes, "marker") << c.args;
        close(receiver);
    }
}

// Adds a way to get a simulated gateway's own announcement, which the confirm tests save to a file
// and hand to `command` as the settings to edit. Started this way, the command's idea of the old
// settings is what the gateway really announces.
class CliConfirm : public CliNetwork {
protected:
    // The announcement of a simulated gateway, as it arrives on port 8015.
    std::string AnnouncementOf(const std::string& key) {
        // Open just for this search. It is closed before returning, so it is out of the way when
        // the command listens on the same port for its confirmation.
        const int window = e2e::BindUdp(LISTEN_PORT, true);
        EXPECT_GE(window, 0);
        e2e::Datagram d;
        std::string found;
        // Reads past other gateways' announcements, which share the port. Leaving with found still
        // empty means that no datagram came within the wait.
        while (found.empty() && e2e::ReceiveUdp(window, WAIT_MS, &d))
            if (nlohmann::json::parse(d.bytes)["gwkey"] == key) found = d.bytes;
        close(window);
        EXPECT_FALSE(found.empty()) << "no announcement of " << key;
        return found;
    }
};

TEST_F(CliConfirm, AnAppliedEditIsConfirmedFieldByField) {
    auto simulate =
        Start({"simulate", "--gateways", "2", "--interval", "100"}, CONFIG_PORT);
    const std::string file = Write("gw2.json", AnnouncementOf("GW-SIM-0002"));
    // The edits are given in the order second interface, then first, and the rows are expected in
    // that order, not by index.
    const Run r = RunCli("command --send --confirm " + file + " 1.ipv4=10.77.0.2 0.netmask=255.255.0.0");
    EXPECT_EQ(r.status, 0) << r.err;
    // The columns are the field, the value sent, the value announced afterwards, and the verdict
    // on the two.
    EXPECT_EQ(r.out, "1.ipv4\t10.77.0.2\t10.77.0.2\tas sent\n"
                     "0.netmask\t255.255.0.0\t255.255.0.0\tas sent\n");
    // Stops at the bracket, because how long the confirmation took differs from run to run.
    EXPECT_NE(r.err.find("Simulated gateway 2 (GW-SIM-0002) took the new settings ("),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(simulate->WaitForOutput("applied to GW-SIM-0002", WAIT_MS)) << simulate->Output();
}

// A gateway that keeps announcing its old settings: the last announcement shows which edit
// it did not take.
TEST_F(CliConfirm, AGatewayThatIgnoresTheCommandIsNotConfirmed) {
    const std::string lab = ReadFile(Fixture("lab-gateway.json"));
    // Atomic because the announcing thread reads it while the test thread sets it.
    std::atomic<bool> stop{false};
    // Plays a gateway that never reacts: it repeats the same fixture every 50 ms, so the command
    // hears about twenty announcements in its one second of waiting.
    std::thread gateway([&] {
        while (!stop) {
            e2e::SendUdp("127.0.0.1", LISTEN_PORT, lab);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    // The netmask is set to the value that the gateway already announces, so it counts as taken
    // although the command was ignored. Only the address can differ.
    const Run r = RunCli("command --send --confirm=1 " + Fixture("lab-gateway.json") +
                         " 0.ipv4=192.168.10.77 0.netmask=255.255.255.0");
    // Stopped before the checks, so the thread is joined whatever they find; a thread that is
    // still joinable when destroyed ends the whole program.
    stop = true;
    gateway.join();
    // Status 4 means that the command went out but was not confirmed, unlike 3 for a send that
    // failed.
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_EQ(r.out, "0.ipv4\t192.168.10.77\t192.168.10.2\tdiffers\n"
                     "0.netmask\t255.255.255.0\t255.255.255.0\tas sent\n");
    EXPECT_NE(r.err.find("Lab gateway (GW-LAB-1) still announces its old settings: 0.ipv4 is "
                         "192.168.10.2\n"),
              std::string::npos)
        << r.err;
}

// A command for a key that no gateway has: the simulator ignores it and nobody announces
// the key.
TEST_F(CliConfirm, ACommandForAnUnknownKeyIsNotConfirmed) {
    auto simulate =
        Start({"simulate", "--gateways", "2", "--interval", "100"}, CONFIG_PORT);
    std::string announcement = AnnouncementOf("GW-SIM-0001");
    // Just the key changes. The name stays, which is why the message below still says "Simulated
    // gateway 1" beside the unknown key.
    announcement.replace(announcement.find("GW-SIM-0001"), 11, "GW-SIM-9999");
    const Run r = RunCli("command --send --confirm=1 " + Write("stranger.json", announcement) +
                         " 0.ipv4=10.0.0.9");
    EXPECT_EQ(r.status, 4) << r.err;
    // With no announcement of this key there is no value to compare, so not even a row for the
    // edited field is printed.
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Simulated gateway 1 (GW-SIM-9999) has not announced since the command (1 s)"),
              std::string::npos)
        << r.err;
    // Shows that the command did reach the simulator, so the silence is due to the key and not to
    // a lost datagram.
    EXPECT_TRUE(simulate->WaitForOutput("ignored: not one of ours (gwkey GW-SIM-9999)", WAIT_MS))
        << simulate->Output();
}

// Ctrl-C while waiting for the confirmation ends the wait, by that signal.
TEST_F(CliConfirm, AStopSignalEndsTheWait) {
    for (int signal : {SIGINT, SIGTERM}) {
        // Start returns when the command holds the announcement port, so the signal comes after it
        // has begun to listen. The wait of 60 s is far longer than the 10 s allowed for Finish, so
        // ending in time has to be the signal's doing.
        auto command = Start({"command", "--send", "--confirm=60", Fixture("lab-gateway.json"),
                              "0.ipv4=10.0.0.9"},
                             LISTEN_PORT);
        command->Signal(signal);
        EXPECT_EQ(command->Finish(WAIT_MS), 128 + signal) << signal;
    }
}

// The interfaces that sent are waited for: the verdict comes, and the status says that one
// interface failed. An interface named twice sends once.
TEST_F(CliConfirm, APartialSendWaitsForTheInterfacesThatSentAndExitsThree) {
    // The new pair is left down on purpose; it exists, so naming it is valid, but sending on it
    // fails.
    ASSERT_EQ(RunShell("ip link add tw0 type veth peer name tw0p").status, 0);  // down: a send on it fails
    auto simulate = Start({"simulate", "--gateways", "1", "--interval", "100"}, CONFIG_PORT);
    const std::string file = Write("gw1.json", AnnouncementOf("GW-SIM-0001"));
    // lo comes twice and tw0 between them, so a repeat has to be noticed even when it does not
    // follow directly.
    const Run r = RunCli("command --send --interface lo --interface tw0 --interface lo --confirm " +
                         file + " 0.ipv4=10.0.0.9");
    // The failed interface decides the status although the edit was confirmed. The row below is
    // still printed, so the verdict is not lost.
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(r.out, "0.ipv4\t10.0.0.9\t10.0.0.9\tas sent\n");
    const std::vector<std::string> err = Lines(r.err);
    // Makes the indexing below valid. The first two lines are the results for lo and tw0, in the
    // order they were named.
    ASSERT_GE(err.size(), 4u) << r.err;
    // The byte count depends on the announcement, so a pattern takes any number there and the rest
    // of the line is matched exactly.
    EXPECT_TRUE(std::regex_match(err[0], std::regex(R"(sent \d+ bytes to 255\.255\.255\.255:8016 on lo)")))
        << err[0];
    EXPECT_NE(err[1].find("to 255.255.255.255:8016 on tw0 failed: "), std::string::npos) << err[1];
    EXPECT_EQ(err[1].find("tarnwick-cli command: sending the command ("), 0u) << err[1];
    EXPECT_NE(r.err.find("Simulated gateway 1 (GW-SIM-0001) took the new settings ("), std::string::npos);
    // The text is not expected to come. The call is here for its 300 ms of reading, so that a
    // second copy of the command would be in the output by the time it is searched.
    simulate->WaitForOutput("a second command", 300);  // reads what came meanwhile
    const std::string& got = simulate->Output();
    const std::size_t first = got.find("command from");
    ASSERT_NE(first, std::string::npos) << got;
    // Looks from just after the first match, so any second report of a command is found.
    EXPECT_EQ(got.find("command from", first + 1), std::string::npos) << "lo named twice sent twice:\n" << got;
}

// Ctrl-C ends the wait early, and the verdict says how long it really waited; a SIGINT that
// the caller ignores (a background job of a shell) is not taken.
TEST_F(CliConfirm, AnInterruptedWaitSaysItsLengthAndAnIgnoredInterruptIsIgnored) {
    // Standard error goes to a file, because the shell loop below watches it to learn when the
    // wait has begun. The %s is filled in by the lambda.
    const std::string run = Quoted(TARNWICK_CLI) + " command --send --confirm=%s " +
                            Fixture("lab-gateway.json") + " 0.ipv4=10.0.0.9 2>" + m_dir + "/err";
    const auto shell = [&](const std::string& seconds, const std::string& signal,
                           const std::string& ignore) {
        std::string command = run;
        command.replace(command.find("%s"), 2, seconds);
        // Runs the command in the background, waits until it says that it is waiting, gives it one
        // more second and then sends the signal. `wait` takes over its status and echo prints it,
        // so that number is the whole output expected.
        return RunShell("(" + ignore + command + " & pid=$!; until grep -q waiting " + m_dir +
                        "/err 2>/dev/null; do sleep 0.05; done; sleep 1; kill -" + signal +
                        " $pid; wait $pid; echo $?)");
    };
    // The command may wait 60 s but is stopped after about one, so the "(1 s)" checked below can
    // come only from the time measured and not from the option.
    ShellOutput r = shell("60", "TERM", "");
    EXPECT_EQ(r.out, std::to_string(128 + SIGTERM) + "\n");
    const std::string err = ReadFile(m_dir + "/err");
    EXPECT_NE(err.find("Lab gateway (GW-LAB-1) has not announced since the command (1 s)"),
              std::string::npos) << err;

    // An ignored signal stays ignored in the programs that a shell starts. The command therefore
    // has to outlast the SIGINT, run its full 3 s and end with 4, not 130.
    r = shell("3", "INT", "trap '' INT; ");
    EXPECT_EQ(r.out, std::to_string(4) + "\n") << "an ignored SIGINT ended the wait";
    EXPECT_NE(ReadFile(m_dir + "/err").find("has not announced since the command (3 s)"),
              std::string::npos) << ReadFile(m_dir + "/err");
    // SetUp points XDG_STATE_HOME into the test's directory, and the shell passes it on. A wait
    // that heard nothing is logged as "silent".
    const std::string log = ReadFile(m_dir + "/state/tarnwick/commands.jsonl");
    EXPECT_NE(log.find(R"("verdict":"silent")"), std::string::npos) << log;
}

// The interface that a gateway's announcements arrived on is checked when the command goes
// out: a renamed one is named by its new name, an index that another interface took is never
// sent on.
TEST_F(CliNetwork, TheArrivalInterfaceIsCheckedAtSendTime) {
    ASSERT_EQ(RunShell("ip link add tw0 type veth peer name tw0p && ip addr add 10.9.0.1/24 brd + dev tw0 && "
                       "ip link set tw0 up").status, 0);
    const unsigned index = netif::IndexOf("tw0");
    in_addr local{};
    inet_pton(AF_INET, "10.9.0.1", &local);
    // Index, name and address as they were when the announcement came in. This stays the same
    // through the three steps below while the system around it changes.
    const sendpolicy::ArrivalInterface arrival{index, "tw0", local.s_addr};
    sendpolicy::Choice choice = sendpolicy::ForArrival(arrival);
    ASSERT_EQ(choice.via.size(), 1u);
    EXPECT_EQ(choice.via[0].name, "tw0");
    EXPECT_FALSE(choice.arrivalGone);

    // A link has to be down to be renamed. Its index and its address stay, and those are enough to
    // recognise it.
    ASSERT_EQ(RunShell("ip link set tw0 down && ip link set tw0 name tw1 && ip link set tw1 up").status, 0);
    choice = sendpolicy::ForArrival(arrival);
    ASSERT_EQ(choice.via.size(), 1u);
    EXPECT_EQ(choice.via[0].index, index);
    EXPECT_EQ(choice.via[0].name, "tw1");
    // No note: a new name for the same interface is no reason to tell the user anything.
    EXPECT_EQ(choice.note, "");

    // Puts a different interface on the index that was freed, with a name and an address of its
    // own. Going by the index alone would pick it as the arrival interface.
    ASSERT_EQ(RunShell("ip link del tw1 && ip link add tw2 index " + std::to_string(index) +
                       " type veth peer name tw2p && ip addr add 10.8.0.1/24 brd + dev tw2 && ip link set tw2 up")
                  .status, 0);
    // Makes sure that the index really was taken again; without that, the checks below would test
    // a missing index instead of a reused one.
    ASSERT_EQ(netif::IndexOf("tw2"), index);
    choice = sendpolicy::ForArrival(arrival);
    EXPECT_TRUE(choice.arrivalGone);
    // The note gives the old name with the index, since the interface that has this index now is
    // another one.
    EXPECT_EQ(choice.note, "tw0 (index " + std::to_string(index) +
                               ") is gone: sent by every interface that can broadcast");
    ASSERT_EQ(choice.via.size(), 1u);  // the rule for an unknown interface: every broadcast one
    EXPECT_EQ(choice.via[0].name, "tw2");
}

// One datagram from anywhere on the network is one line, and none of its text reaches the
// terminal as a control character.
TEST_F(CliNetwork, ListenPlainLinesShowControlCharactersAsEscapes) {
    auto listen = Start({"listen", "--count", "2"}, LISTEN_PORT);
    e2e::SendUdp("127.0.0.1", LISTEN_PORT,
                 "{\"gwkey\":\"k\\n127.0.0.1\\taccepted\\tforged\",\"gwname\":"
                 "\"\\u001b]0;title\\u0007\\u009b31m\",\"uptime\":\"\\u007f\\\\\"}");
    e2e::SendUdp("127.0.0.1", LISTEN_PORT, "{\"gwkey\":\"next\"}");
    ASSERT_EQ(listen->Finish(WAIT_MS), 0);
    // The escapes follow VisibleText: the line feed shows as \n, the escape character as \e, the
    // DEL as \x7f and the single backslash doubled. The tabs that remain are the real column
    // separators. Members that the announcement lacks read "null".
    EXPECT_EQ(listen->Output(),
              "127.0.0.1\taccepted\tk\\n127.0.0.1\\taccepted\\tforged\t"
              "\\e]0;title\\x07\\u009b31m\tnull\t\\x7f\\\\\n"
              "127.0.0.1\taccepted\tnext\tnull\tnull\tnull\n");
}

// An output that cannot be written, or a receive that fails, ends the program with the
// status that says so, never 0.
TEST_F(CliNetwork, OutputAndReceiveFailuresAreNotSuccess) {
    // The preloaded library makes receiving fail. ${ASAN_OPTIONS:+...} keeps options that are
    // already set and adds a colon only then. The option itself is needed because AddressSanitizer
    // otherwise refuses to start when another library is loaded before its runtime.
    const std::string preload = std::string("LD_PRELOAD=") + TARNWICK_FAILING_RECEIVE +
                                " ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 ";
    // /dev/full takes the open but fails the write, while >&- starts the program with no standard
    // output at all; both must end with 5. The preloaded cases must end with 3. Their own limits
    // are far longer than the test waits, or absent, so the failure has to end them.
    const struct {
        std::string env, args, redirect;
        int sendTo;  ///< a port to send one datagram to once bound, or 0
        int status;
        std::string message;
    } cases[] = {
        {"", "listen --count 1", ">/dev/full", LISTEN_PORT, 5, "tarnwick-cli listen: cannot write standard output\n"},
        {"", "listen --json --count 1", ">&-", LISTEN_PORT, 5, "tarnwick-cli listen: cannot write standard output\n"},
        {"", "simulate --count 1 --interval 10", ">/dev/full", 0, 5, "tarnwick-cli simulate: cannot write standard output\n"},
        {"", "simulate --count 1 --interval 10", ">&-", 0, 5, "tarnwick-cli simulate: cannot write standard output\n"},
        {"", "list --for 0.1", ">/dev/full", 0, 5, "tarnwick-cli list: cannot write standard output\n"},
        {"", "list --for 0.1 --csv", ">&-", 0, 5, "tarnwick-cli list: cannot write standard output\n"},
        {preload, "listen", ">/dev/null", LISTEN_PORT, 3, "tarnwick-cli listen: cannot receive on port 8015: Input/output error\n"},
        {preload, "simulate --interval 100000", ">/dev/null", CONFIG_PORT, 3, "tarnwick-cli simulate: cannot receive on port 8016: Input/output error\n"},
        {preload, "list --for 100", ">/dev/null", LISTEN_PORT, 3, "tarnwick-cli list: cannot receive on port 8015: Input/output error\n"},
    };
    for (const auto& c : cases) {
        const std::string err = m_dir + "/err";
        // Decides which port shows that the program is ready: the simulator listens for commands,
        // the others for announcements.
        const int port = c.args.rfind("simulate", 0) == 0 ? CONFIG_PORT : LISTEN_PORT;
        const int before = e2e::BoundCount(port);
        // A shell is needed for the redirections and the environment. exec then replaces it, so
        // the process that the test waits for is tarnwick-cli itself and the status is its own.
        Process p({"/bin/sh", "-c",
                   c.env + "exec " + Quoted(TARNWICK_CLI) + " " + c.args + " " + c.redirect +
                       " 2>" + err});
        // listen writes nothing until a datagram comes, and the failing receive needs one too. The
        // cases with 0 produce their output unasked.
        if (c.sendTo != 0) {
            ASSERT_TRUE(e2e::WaitBound(port, before, WAIT_MS)) << c.args;
            e2e::SendUdp("127.0.0.1", c.sendTo, "{\"gwkey\":\"x\"}");
        }
        EXPECT_EQ(p.Finish(WAIT_MS), c.status) << c.env << c.args << c.redirect;
        const std::string said = ReadFile(err);
        // Searched for instead of compared, because standard error may hold other lines besides
        // this one.
        EXPECT_NE(said.find(c.message), std::string::npos) << c.args << c.redirect << ": " << said;
    }
}

// Ctrl-C and SIGTERM end the simulator after its output is out, by that signal.
TEST_F(CliNetwork, SimulateEndsByTheStopSignalAfterItsOutput) {
    for (int signal : {SIGINT, SIGTERM}) {
        // No count is given, so the signal is what ends it; --verbose provides the text waited for
        // below.
        auto simulate = Start({"simulate", "--gateways", "1", "--interval", "20", "--verbose"},
                              CONFIG_PORT);
        ASSERT_TRUE(simulate->WaitForOutput("announced {", WAIT_MS)) << simulate->Output();
        simulate->Signal(signal);
        EXPECT_EQ(simulate->Finish(WAIT_MS), 128 + signal) << signal;
        // Output that ends in a line feed was not cut in the middle of a line. It cannot be empty
        // here, as the text was seen before the signal.
        EXPECT_EQ(simulate->Output().back(), '\n') << simulate->Output();
    }
}

TEST_F(CliNetwork, SimulateAnnouncesToTheHostAndPortGiven) {
    // A port other than the default one, so an ignored --to would leave this socket empty.
    const int receiver = e2e::BindUdp(9015, true);
    ASSERT_GE(receiver, 0);
    auto simulate = Start({"simulate", "--gateways", "1", "--count", "1", "--to", "127.0.0.1:9015"},
                          CONFIG_PORT);
    e2e::Datagram d;
    ASSERT_TRUE(e2e::ReceiveUdp(receiver, WAIT_MS, &d));
    EXPECT_EQ(nlohmann::json::parse(d.bytes)["gwkey"], "GW-SIM-0001");
    EXPECT_EQ(simulate->Finish(WAIT_MS), 0);
    EXPECT_NE(simulate->Output().find("announcing to 127.0.0.1:9015 every"), std::string::npos)
        << simulate->Output();
    close(receiver);
}

// list: one row per gateway key in the order first heard, each from its newest
// announcement, with the sender and the interface it arrived on; as a table, CSV and JSON.
TEST_F(CliNetwork, ListPrintsOneRowPerGatewayHeard) {
    const std::vector<std::string> datagrams{
        "{\"gwkey\":\"A\",\"gwname\":\"first\",\"uptime\":1}",
        "{\"gwkey\":2,\"gwname\":\"two\",\"has_supervisor\":true,\"uptime\":7}",
        "not json",
        "{\"gwkey\":\"A\",\"gwname\":\"Caf\xC3\xA9, \\\"quoted\\\"\\nline\",\"uptime\":2}",
    };
    // Each UTC time "YYYY-MM-DDTHH:MM:SSZ" in the text as "<time>".
    const auto masked = [](std::string text) {
        // A "d" stands for any digit and every other character for itself.
        const std::string form = "dddd-dd-ddTdd:dd:ddZ";
        // The bound keeps at + k inside the text. Tried at each position, so times are found
        // wherever the form puts them.
        for (std::size_t at = 0; at + form.size() <= text.size(); ++at) {
            bool match = true;
            for (std::size_t k = 0; k < form.size() && match; ++k)
                match = form[k] == 'd' ? std::isdigit(static_cast<unsigned char>(text[at + k])) != 0
                                       : text[at + k] == form[k];
            if (match) text.replace(at, form.size(), "<time>");
        }
        // The age after "live" and a separator: "live\t0.4" as "live\t<age>".
        for (std::size_t at = text.find("live"); at != std::string::npos; at = text.find("live", at + 1)) {
            // 5 skips "live" and the one separator after it, be it a tab or a comma. With no
            // digits there, to equals from and the text is left alone.
            const std::size_t from = at + 5, to = text.find_first_not_of("0123456789.", from);
            if (to != std::string::npos && to > from) text.replace(from, to - from, "<age>");
        }
        return text;
    };
    // "--plain" is just this test's label for the form without an option, and so it is not passed
    // on below.
    for (const char* format : {"--json", "--csv", "--plain"}) {
        std::vector<std::string> args{"list", "--for", "1"};
        if (std::string(format) != "--plain") args.push_back(format);
        auto list = Start(args, LISTEN_PORT);
        for (const std::string& d : datagrams) e2e::SendUdp("127.0.0.1", LISTEN_PORT, d);
        ASSERT_EQ(list->Finish(WAIT_MS), 0) << format;
        const std::string out = list->Output();
        if (std::string(format) == "--json") {
            // The ordered type keeps the members as they were written. The usual one sorts them by
            // name, and the check of their order below would be meaningless.
            const auto rows = nlohmann::ordered_json::parse(out);
            ASSERT_EQ(rows.size(), 2u) << out;
            EXPECT_EQ(rows[0]["key"], "A");
            // JSON carries the name unescaped, with its real line feed, unlike the table.
            EXPECT_EQ(rows[0]["name"], "Caf\xC3\xA9, \"quoted\"\nline");
            EXPECT_EQ(rows[0]["supervisor"], "null");
            EXPECT_EQ(rows[0]["uptime"], "2");
            EXPECT_EQ(rows[1]["key"], "2");
            EXPECT_EQ(rows[1]["supervisor"], "true");
            for (const auto& row : rows) {
                EXPECT_EQ(row["sender"], "127.0.0.1");
                EXPECT_EQ(row["interface"], "lo");
                EXPECT_EQ(masked(row["last_heard"].get<std::string>()), "<time>") << row["last_heard"];
                EXPECT_EQ(row["state"], "live");
                EXPECT_TRUE(row["age_s"].is_number());
                EXPECT_EQ(row["duplicate_ipv4"], nlohmann::ordered_json::array());
                // The members in the columns' order.
                std::vector<std::string> members;
                for (const auto& member : row.items()) members.push_back(member.key());
                EXPECT_EQ(members, (std::vector<std::string>{"key", "name", "supervisor", "uptime", "sender",
                                                             "interface", "last_heard", "state", "age_s",
                                                             "duplicate_ipv4"}));
            }
        } else if (std::string(format) == "--csv") {
            // The name contains a comma, quotes and a line feed, so it is quoted, with its quotes
            // doubled and the line feed kept inside. Rows end in \r\n, and the last comma stands
            // before an empty list of duplicates.
            EXPECT_EQ(masked(out), "key,name,supervisor,uptime,sender,interface,last_heard,state,age_s,"
                                   "duplicate_ipv4\r\n"
                                   "A,\"Caf\xC3\xA9, \"\"quoted\"\"\nline\",null,2,127.0.0.1,lo,<time>,live,<age>,\r\n"
                                   "2,two,true,7,127.0.0.1,lo,<time>,live,<age>,\r\n");
        } else {
            // Here the line feed is escaped, so a row stays on one line, and quotes need no
            // treatment. The tab before each line's end belongs to the empty last column.
            EXPECT_EQ(masked(out), "key\tname\tsupervisor\tuptime\tsender\tinterface\tlast_heard\tstate\tage_s\t"
                                   "duplicate_ipv4\n"
                                   "A\tCaf\xC3\xA9, \"quoted\"\\nline\tnull\t2\t127.0.0.1\tlo\t<time>\tlive\t<age>\t\n"
                                   "2\ttwo\ttrue\t7\t127.0.0.1\tlo\t<time>\tlive\t<age>\t\n");
        }
    }
}

// list's row states, as the window's: A and B announce one address on one LAN, C another.
// While all three announce, A and B are duplicates; 8 s after B stopped, B is quiet and A
// has no duplicate left.
TEST_F(CliNetwork, ListMarksDuplicateAddressesAndQuietGateways) {
    const auto announcement = [](const std::string& key, const std::string& ipv4) {
        return R"({"gwkey":")" + key + R"(","gwname":"GW-)" + key + R"(","interfaces":[{"name":"eth0","ipv4":")" +
               ipv4 + R"("},{"name":"eth1","ipv4":"0.0.0.0"}]})";
    };
    const std::string gateways[] = {announcement("A", "192.168.10.2"), announcement("B", "192.168.10.2"),
                                    announcement("C", "192.168.10.9")};
    // Announces every 500 ms what `count` of the three (A first) announce, until stopped.
    std::atomic<int> count{3};
    std::atomic<bool> stop{false};
    std::thread announcer([&] {
        while (!stop) {
            // Index 1 is B, the one gateway that stops when count drops to 2; A and C go on.
            for (int i = 0; i < 3; ++i)
                if (i != 1 || count == 3) e2e::SendUdp("127.0.0.1", LISTEN_PORT, gateways[i]);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    });
    // By key, because the order of the rows depends on which gateway happened to be heard first.
    const auto rowsByKey = [](const std::string& out) {
        std::map<std::string, nlohmann::json> rows;
        for (const auto& row : nlohmann::json::parse(out)) rows[row["key"]] = row;
        return rows;
    };
    // Two seconds hold about four rounds of announcements, enough for every gateway to be heard
    // while the other two are live.
    auto all = Start({"list", "--for", "2", "--json"}, LISTEN_PORT);
    ASSERT_EQ(all->Finish(WAIT_MS), 0);
    auto rows = rowsByKey(all->Output());
    ASSERT_EQ(rows.size(), 3u) << all->Output();
    const auto address = nlohmann::json::array({"192.168.10.2"});
    EXPECT_EQ(rows["A"]["duplicate_ipv4"], address);
    EXPECT_EQ(rows["B"]["duplicate_ipv4"], address);
    EXPECT_EQ(rows["C"]["duplicate_ipv4"], nlohmann::json::array());
    for (const char* key : {"A", "B", "C"}) EXPECT_EQ(rows[key]["state"], "live") << key;
    // The doctor names the duplicate on its interface.
    const Run doctor = RunCli("doctor --listen 1.5");
    EXPECT_NE(doctor.out.find("\nnote: on lo: 192.168.10.2 is announced by 2 gateways: GW-A (A), GW-B (B)\n"),
              std::string::npos)
        << doctor.out;

    // B has sent a few announcements 500 ms apart when it stops. Three times that gap is 1.5 s,
    // which is under the least time of 5 s, so it turns quiet about 5 s after its last one and
    // well before the list ends.
    auto later = Start({"list", "--for", "10", "--json"}, LISTEN_PORT);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    count = 2;  // B stops, 8.5 s before the list ends
    // The list itself runs for 10 s, so the usual bound is extended by as much.
    ASSERT_EQ(later->Finish(WAIT_MS + 10000), 0);
    // The announcer has to end before the last part, where A must be heard once and then no more.
    stop = true;
    announcer.join();
    rows = rowsByKey(later->Output());
    ASSERT_EQ(rows.size(), 3u) << later->Output();
    EXPECT_EQ(rows["B"]["state"], "quiet") << later->Output();
    // 5 s is the least silence that makes a gateway quiet, so a quiet row cannot show a smaller
    // age.
    EXPECT_GE(rows["B"]["age_s"].get<double>(), 5.0);
    EXPECT_EQ(rows["A"]["state"], "live");
    EXPECT_LT(rows["A"]["age_s"].get<double>(), 2.0);
    // B's row still lists the same address, but a quiet gateway no longer marks others. A loses
    // its mark without having announced anything new.
    EXPECT_EQ(rows["A"]["duplicate_ipv4"], nlohmann::json::array());
    EXPECT_EQ(rows["C"]["state"], "live");
    // --quiet-after puts a time of its own in place of the gaps' rule (30 s here).
    auto fixed = Start({"list", "--for", "2", "--quiet-after", "1", "--json"}, LISTEN_PORT);
    // Heard once, A would stay live for 3 x 10 s under the gap rule. With 1 s given it is quiet
    // before the 2 s are over.
    e2e::SendUdp("127.0.0.1", LISTEN_PORT, gateways[0]);
    ASSERT_EQ(fixed->Finish(WAIT_MS), 0);
    rows = rowsByKey(fixed->Output());
    EXPECT_EQ(rows["A"]["state"], "quiet") << fixed->Output();
}

}  // namespace
