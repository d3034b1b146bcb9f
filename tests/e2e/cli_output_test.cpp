// What tarnwick-cli hands on is safe and prompt: spreadsheet-safe CSV cells, escaped values
// in simulate, listen's lines soon after their datagrams behind a pipe, and a listen whose
// reader stalled still ending on SIGTERM. Every test runs in its own network namespace.
#include "process.h"

#include "shell_output.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int LISTEN_PORT = 8015;
constexpr int CONFIG_PORT = 8016;
constexpr int WAIT_MS = 10000;

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

class CliOutput : public ::testing::Test {
protected:
    void SetUp() override {
        if (!e2e::IsolatedNamespace())
            GTEST_SKIP() << "needs a private network namespace: run it through ctest";
        char dir[] = "/tmp/tarnwick-output-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
    }
    void TearDown() override {
        if (!m_dir.empty()) {
            EXPECT_EQ(RunShell("rm -rf " + Quoted(m_dir)).status, 0);
        }
    }

    std::unique_ptr<e2e::Process> Start(const std::vector<std::string>& args, int port) {
        const int before = e2e::BoundCount(port);
        std::vector<std::string> argv{TARNWICK_CLI};
        argv.insert(argv.end(), args.begin(), args.end());
        auto process = std::make_unique<e2e::Process>(argv);
        EXPECT_TRUE(e2e::WaitBound(port, before, WAIT_MS)) << args[0] << " did not bind " << port;
        return process;
    }

    std::string m_dir;
};

TEST_F(CliOutput, ListCsvCellsAreNeverRunAsFormulas) {
    auto list = Start({"list", "--for", "1", "--csv"}, LISTEN_PORT);
    e2e::SendUdp("127.0.0.1", LISTEN_PORT,
                 R"x({"gwkey":"-2+3","gwname":"=HYPERLINK(\"http://x/\",\"Open\")",)x"
                 R"x("has_supervisor":"+1","uptime":"@SUM(1)"})x");
    e2e::SendUdp("127.0.0.1", LISTEN_PORT,
                 R"({"gwkey":"\t=1","gwname":"\r=2","has_supervisor":"plain","uptime":"a=b"})");
    ASSERT_EQ(list->Finish(WAIT_MS), 0);
    const std::string csv = m_dir + "/list.csv";
    std::ofstream(csv, std::ios::binary) << list->Output();
    // Every cell as a spreadsheet would read it: none may begin a formula.
    const ShellOutput check = RunShell(
        "python3 -c 'import csv, sys\n"
        "rows = list(csv.reader(open(sys.argv[1], newline=\"\")))\n"
        "assert len(rows) == 3, rows\n"
        "bad = [c for r in rows for c in r if c[:1] in (\"=\", \"+\", \"-\", \"@\", \"\\t\", \"\\r\")]\n"
        "assert not bad, bad\n"
        "print(rows[1][0], rows[1][1], rows[1][2], rows[1][3], rows[2][3], sep=\"|\")' " +
        Quoted(csv));
    EXPECT_EQ(check.status, 0) << list->Output();
    EXPECT_EQ(check.out, "'-2+3|'=HYPERLINK(\"http://x/\",\"Open\")|'+1|'@SUM(1)|a=b\n");
}

TEST_F(CliOutput, SimulatePrintsReceivedValuesEscaped) {
    auto simulate = Start({"simulate", "--gateways", "1", "--interval", "50"}, CONFIG_PORT);
    e2e::SendUdp("127.0.0.1", CONFIG_PORT,
                 R"({"cmd":"CONF","gwkey":"GW-SIM-0001","interfaces":[)"
                 R"({"ipv4":"10.0.0.9\u001b]0;owned\u0007\napplied to GW-SIM-0001: forged"}]})");
    ASSERT_TRUE(simulate->WaitForOutput("applied to GW-SIM-0001: eth0 ipv4", WAIT_MS))
        << simulate->Output();
    simulate->Signal(SIGINT);
    EXPECT_EQ(simulate->Finish(WAIT_MS), 128 + SIGINT);
    const std::string& out = simulate->Output();
    EXPECT_EQ(out.find('\033'), std::string::npos) << out;
    EXPECT_EQ(out.find('\a'), std::string::npos) << out;
    EXPECT_EQ(out.find("\napplied to GW-SIM-0001: forged"), std::string::npos) << out;
    EXPECT_NE(out.find("-> 10.0.0.9\\e]0;owned\\x07\\napplied to GW-SIM-0001: forged\n"),
              std::string::npos) << out;
}

TEST_F(CliOutput, ListenIntoAPipeWritesItsFirstLineSoonUnderSteadyTraffic) {
    // 300 gateways, each once a second: steady traffic that leaves no quiet moment in which
    // buffered lines would go out anyway (at 100/s a gap sometimes came).
    auto simulate = Start({"simulate", "--gateways", "300", "--interval", "1000"}, CONFIG_PORT);
    ASSERT_TRUE(simulate->WaitForOutput("simulating", WAIT_MS));
    const auto start = std::chrono::steady_clock::now();
    auto listen = std::make_unique<e2e::Process>(
        std::vector<std::string>{TARNWICK_CLI, "listen", "--json"});
    ASSERT_TRUE(listen->WaitForOutput("\n", WAIT_MS));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::milliseconds(1500));
    listen->Signal(SIGTERM);
    EXPECT_EQ(listen->Finish(WAIT_MS), 128 + SIGTERM);
    EXPECT_NO_THROW(nlohmann::json::parse(listen->Output().substr(0, listen->Output().find('\n'))));
}

TEST_F(CliOutput, ListenWithAStalledReaderEndsOnSigtermAndSaysWhatItGaveUp) {
    auto simulate = Start({"simulate", "--gateways", "1000", "--interval", "100"}, CONFIG_PORT);
    ASSERT_TRUE(simulate->WaitForOutput("simulating", WAIT_MS));
    // A reader that holds the pipe open and never reads.
    const ShellOutput r = RunShell(
        "cd " + Quoted(m_dir) + " && mkfifo out && { sleep 60 <out & reader=$!; } && " +
        "{ " + Quoted(TARNWICK_CLI) + " listen --json >out 2>err & listen=$!; } && sleep 2 && " +
        "kill -TERM $listen && " +
        "for i in $(seq 100); do kill -0 $listen 2>/dev/null || break; sleep 0.05; done; " +
        "kill -0 $listen 2>/dev/null && { echo still running; kill -KILL $listen; }; " +
        "wait $listen; echo status $?; kill $reader; cat err");
    EXPECT_EQ(r.out.find("still running"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("status 143"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" lines given up: standard output was not read\n"), std::string::npos) << r.out;
}

TEST_F(CliOutput, ListenWhoseWriteFailsWhileTheNetworkIsQuietEndsAtOnce) {
    // The line of the one datagram fails to be written (held briefly, as behind any file);
    // nothing else comes. It must end with status 5 then, not wait for a datagram or its
    // --timeout (spinning on the failed output meanwhile, as it once did).
    const int before = e2e::BoundCount(LISTEN_PORT);
    e2e::Process listen({"/bin/sh", "-c", "exec " + Quoted(TARNWICK_CLI) + " listen --json --timeout 60 >/dev/full"});
    ASSERT_TRUE(e2e::WaitBound(LISTEN_PORT, before, WAIT_MS));
    e2e::SendUdp("127.0.0.1", LISTEN_PORT, R"({"gwkey":"GW-1"})");
    EXPECT_EQ(listen.Finish(WAIT_MS), 5);
}

}  // namespace
