// tarnwick-cli listen, simulate and command --send on the network. Every test runs in its
// own network namespace (see scripts/isolated.sh); outside one they are skipped, never run.
#include "process.h"

#include "fixture_files.h"
#include "shell_output.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using e2e::Process;

constexpr int LISTEN_PORT = 8015;
constexpr int CONFIG_PORT = 8016;
constexpr int WAIT_MS = 10000;  // a generous bound for things that happen at once

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class CliNetwork : public ::testing::Test {
protected:
    void SetUp() override {
        if (!e2e::IsolatedNamespace())
            GTEST_SKIP() << "needs a private network namespace: run it through ctest";
        char dir[] = "/tmp/tarnwick-net-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
    }
    void TearDown() override {
        if (!m_dir.empty()) {
            EXPECT_EQ(RunShell("rm -rf " + Quoted(m_dir)).status, 0);
        }
    }

    // Starts tarnwick-cli with the arguments and waits until it holds `port`.
    std::unique_ptr<Process> Start(const std::vector<std::string>& args, int port) {
        const int before = e2e::BoundCount(port);
        std::vector<std::string> argv{TARNWICK_CLI};
        argv.insert(argv.end(), args.begin(), args.end());
        auto process = std::make_unique<Process>(argv);
        EXPECT_TRUE(e2e::WaitBound(port, before, WAIT_MS)) << args[0] << " did not bind " << port;
        return process;
    }

    // `decode --json` of these datagram bytes.
    nlohmann::json Decoded(const std::string& bytes) {
        const std::string path = m_dir + "/datagram";
        std::ofstream(path, std::ios::binary) << bytes;
        return nlohmann::json::parse(RunShell(Quoted(TARNWICK_CLI) + " decode --json " + path).out);
    }

    std::string m_dir;
};

TEST_F(CliNetwork, ListenReportsEachDatagramAsDecodeDoesWithItsSender) {
    const std::string lab = ReadFile(Fixture("lab-gateway.json"));
    const std::string filler = "{\"gwkey\":\"full\",\"pad\":\"";
    const std::string full = filler + std::string(1500 - filler.size() - 2, 'x') + "\"}";
    const std::vector<std::string> datagrams{
        lab,
        ReadFile(Fixture("malformed.json")),
        ReadFile(Fixture("odd-types.json")),
        full,
        full.substr(0, full.size() - 2) + "xx\"}",  // 1501 bytes: a failed read
        "",
        std::string("{\"gwkey\":\"cut\"\0,\"gwname\":\"after\"}", 34),
    };
    ASSERT_EQ(full.size(), 1500u);
    auto listen = Start({"listen", "--json", "--count", std::to_string(datagrams.size())},
                        LISTEN_PORT);
    for (const std::string& d : datagrams) e2e::SendUdp("127.0.0.1", LISTEN_PORT, d);
    ASSERT_EQ(listen->Finish(WAIT_MS), 0) << listen->Output();

    const std::vector<std::string> lines = Lines(listen->Output());
    ASSERT_EQ(lines.size(), datagrams.size()) << listen->Output();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        nlohmann::json report = nlohmann::json::parse(lines[i]);
        EXPECT_EQ(report["from"], "127.0.0.1") << i;
        report.erase("from");
        EXPECT_EQ(report, Decoded(datagrams[i])) << i;
    }
    const std::vector<bool> accepted{true, false, true, true, false, false, true};
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(nlohmann::json::parse(lines[i])["accepted"], accepted[i]) << i;
}

TEST_F(CliNetwork, ListenTextLinesCarryTheListColumns) {
    auto listen = Start({"listen", "--count", "2"}, LISTEN_PORT);
    e2e::SendUdp("127.0.0.1", LISTEN_PORT, ReadFile(Fixture("lab-gateway.json")));
    e2e::SendUdp("127.0.0.1", LISTEN_PORT, "{'gwkey':'x'}");
    ASSERT_EQ(listen->Finish(WAIT_MS), 0);
    EXPECT_EQ(listen->Output(),
              "127.0.0.1\taccepted\tGW-LAB-1\tLab gateway\tfalse\t3600\n"
              "127.0.0.1\tmalformed\t13\n");
}

TEST_F(CliNetwork, ListenShowsLinesWhileRunningAndEndsCleanly) {
    auto timed = Start({"listen", "--timeout", "0.2"}, LISTEN_PORT);
    EXPECT_EQ(timed->Finish(WAIT_MS), 0);
    EXPECT_EQ(timed->Output(), "");

    for (int signal : {SIGINT, SIGTERM}) {
        auto listen = Start({"listen", "--json"}, LISTEN_PORT);
        e2e::SendUdp("127.0.0.1", LISTEN_PORT, "{\"gwkey\":\"live\"}");
        // The output is a pipe, so this line comes from the flush when the socket goes quiet.
        EXPECT_TRUE(listen->WaitForOutput("\"live\"", WAIT_MS)) << listen->Output();
        listen->Signal(signal);
        EXPECT_EQ(listen->Finish(WAIT_MS), 0) << signal;
        EXPECT_EQ(Lines(listen->Output()).size(), 1u) << listen->Output();
    }
}

TEST_F(CliNetwork, ListenSharesThePortWithTheWindowButNotWithAnExclusiveHolder) {
    {
        const int window = e2e::BindUdp(LISTEN_PORT, true);  // as the window binds it
        ASSERT_GE(window, 0);
        auto listen = Start({"listen", "--count", "1"}, LISTEN_PORT);
        e2e::SendUdp("255.255.255.255", LISTEN_PORT, "{\"gwkey\":\"both\"}");
        EXPECT_EQ(listen->Finish(WAIT_MS), 0);
        EXPECT_NE(listen->Output().find("\tboth\t"), std::string::npos) << listen->Output();
        e2e::Datagram d;
        EXPECT_TRUE(e2e::ReceiveUdp(window, WAIT_MS, &d));
        EXPECT_EQ(d.bytes, "{\"gwkey\":\"both\"}");
        close(window);
    }
    const int exclusive = e2e::BindUdp(LISTEN_PORT, false);
    ASSERT_GE(exclusive, 0);
    Process listen({TARNWICK_CLI, "listen", "--count", "1"});
    EXPECT_EQ(listen.Finish(WAIT_MS), 3);
    close(exclusive);
}

// Announcements that the test receives, by gateway key, in arrival order.
std::map<std::string, std::vector<nlohmann::json>> Collect(int fd, int count) {
    std::map<std::string, std::vector<nlohmann::json>> byKey;
    e2e::Datagram d;
    for (int i = 0; i < count && e2e::ReceiveUdp(fd, WAIT_MS, &d); ++i) {
        const nlohmann::json a = nlohmann::json::parse(d.bytes);
        byKey[a["gwkey"].get<std::string>()].push_back(a);
    }
    return byKey;
}

TEST_F(CliNetwork, SimulateAnnouncesItsGatewaysAndEndsAfterTheCount) {
    const int window = e2e::BindUdp(LISTEN_PORT, true);
    ASSERT_GE(window, 0);
    auto simulate = Start({"simulate", "--gateways", "3", "--interval", "30", "--count", "3"},
                          CONFIG_PORT);
    const auto byKey = Collect(window, 9);
    EXPECT_EQ(simulate->Finish(WAIT_MS), 0) << simulate->Output();
    ASSERT_EQ(byKey.size(), 3u);
    for (const auto& [key, announcements] : byKey) {
        ASSERT_EQ(announcements.size(), 3u) << key;
        for (std::size_t i = 1; i < announcements.size(); ++i) {
            EXPECT_GE(announcements[i]["uptime"], announcements[i - 1]["uptime"]) << key;
            EXPECT_EQ(announcements[i]["interfaces"], announcements[0]["interfaces"]) << key;
        }
        EXPECT_EQ(Decoded(announcements[0].dump())["accepted"], true) << key;
        EXPECT_NE(simulate->Output().find(key), std::string::npos) << simulate->Output();
    }
    close(window);
}

TEST_F(CliNetwork, SimulateAppliesACommandForItsGatewayAndIgnoresTheRest) {
    const int window = e2e::BindUdp(LISTEN_PORT, true);
    ASSERT_GE(window, 0);
    auto simulate = Start({"simulate", "--gateways", "2", "--interval", "20"}, CONFIG_PORT);
    nlohmann::json second;
    e2e::Datagram d;
    while (second.is_null() && e2e::ReceiveUdp(window, WAIT_MS, &d)) {
        const nlohmann::json a = nlohmann::json::parse(d.bytes);
        if (a["gwkey"] == "GW-SIM-0002") second = a;
    }
    ASSERT_FALSE(second.is_null());
    const std::string path = m_dir + "/announcement.json";
    std::ofstream(path) << second.dump();
    const std::string conf = RunShell(Quoted(TARNWICK_CLI) + " command " + path +
                                      " 1.ipv4=10.77.0.2 0.netmask=255.255.0.0").out;
    std::string stranger = conf;
    stranger.replace(stranger.find("GW-SIM-0002"), 11, "GW-SIM-9999");
    for (const std::string& bad : {std::string("garbage\x01"), std::string("[1,2]"), stranger,
                                   std::string("{\"cmd\":\"CONF\",\"gwkey\":\"GW-SIM-0001\","
                                               "\"interfaces\":[7,{\"ipv4\":[]}]}")})
        e2e::SendUdp("127.0.0.1", CONFIG_PORT, bad);
    e2e::SendUdp("127.0.0.1", CONFIG_PORT, conf);

    nlohmann::json changed;
    while (changed.is_null() && e2e::ReceiveUdp(window, WAIT_MS, &d)) {
        const nlohmann::json a = nlohmann::json::parse(d.bytes);
        if (a["gwkey"] == "GW-SIM-0002" && a["interfaces"][1]["ipv4"] == "10.77.0.2") changed = a;
    }
    ASSERT_FALSE(changed.is_null()) << simulate->Output();
    EXPECT_EQ(changed["interfaces"][0]["netmask"], "255.255.0.0");
    EXPECT_EQ(changed["interfaces"][0]["ipv4"], second["interfaces"][0]["ipv4"]);
    ASSERT_TRUE(simulate->WaitForOutput("applied to GW-SIM-0002", WAIT_MS)) << simulate->Output();
    simulate->Signal(SIGINT);
    EXPECT_EQ(simulate->Finish(WAIT_MS), 0);
    const std::string& out = simulate->Output();
    for (const char* expected :
         {"ignored: malformed", "ignored: not a CONF command", "ignored: not one of ours (gwkey GW-SIM-9999)",
          "applied to GW-SIM-0001: no change",
          "applied to GW-SIM-0002: eth0 netmask 255.255.255.0 -> 255.255.0.0; eth1 ipv4 0.0.0.0 -> 10.77.0.2",
          "\"cmd\" : \"CONF\""})
        EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
    close(window);
}

TEST_F(CliNetwork, CommandSendBroadcastsExactlyThePrintedPayload) {
    const int gateway = e2e::BindUdp(CONFIG_PORT, true);
    ASSERT_GE(gateway, 0);
    const std::string args = " " + Fixture("lab-gateway.json") + " 0.ipv4=192.168.10.77";
    const std::string printed = RunShell(Quoted(TARNWICK_CLI) + " command" + args).out;
    ASSERT_FALSE(printed.empty());
    EXPECT_EQ(RunShell(Quoted(TARNWICK_CLI) + " command --send" + args + " 2>/dev/null").out, "");
    e2e::Datagram d;
    ASSERT_TRUE(e2e::ReceiveUdp(gateway, WAIT_MS, &d));
    EXPECT_EQ(d.bytes, printed);
    EXPECT_EQ(d.destination, "255.255.255.255");
    close(gateway);
}

}  // namespace
