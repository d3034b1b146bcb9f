// tarnwick-cli doctor against its surroundings: real nftables rule sets (with the kernel's own
// verdict on a real datagram beside the doctor's), firewall tools that lie in wait on the
// caller's PATH or hang, and a hostile gateway. Each test runs in its own network namespace.
#include "process.h"

#include "shell_output.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The rule sets below and the texts OnLoopback looks for spell out 8015 themselves, so a change
// here alone would make Arrives probe a port that no rule concerns.
constexpr int LISTEN_PORT = 8015;

// For paths and commands handed to the shell. The value must hold no single quote of its own,
// since nothing is escaped and the first one would end the quoting.
std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// A rule set written on one line, as nft -f wants it: each closing brace of a block on a line
// of its own.
std::string Lines(std::string rules) {
    // Only the blank after the brace is overwritten, so each hit removes its own match and the
    // inner loop ends: "policy drop; } }" becomes "policy drop; }", a newline, then "}". An inline
    // set such as "{ 53, 8015 } drop" matches none of the five patterns and stays on its line.
    for (const char* next : {"} }", "} chain", "} table", "} set", "} map"})
        for (std::size_t at; (at = rules.find(next)) != std::string::npos;) rules[at + 1] = '\n';
    return rules + "\n";
}

class Doctor : public ::testing::Test {
protected:
    // Both the skip and a failed mkdtemp leave SetUp before m_dir is set. The test body is then
    // not run, but TearDown still is.
    void SetUp() override {
        if (!e2e::IsolatedNamespace())
            GTEST_SKIP() << "needs a private network namespace: run it through ctest";
        // An array and not a pointer to the literal, because mkdtemp writes the chosen name over
        // the X's.
        char dir[] = "/tmp/tarnwick-doctor-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
    }
    void TearDown() override {
        // An unset m_dir means SetUp made no folder, so there is nothing to remove.
        if (!m_dir.empty()) {
            EXPECT_EQ(RunShell("rm -rf " + Quoted(m_dir)).status, 0);
        }
    }

    // Returns the full path, ready for Quoted. A file of the same name is overwritten, which lets
    // the rule set loop reuse one name.
    std::string Write(const std::string& name, const std::string& text, mode_t mode = 0644) {
        const std::string path = m_dir + "/" + name;
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // file is complete before its mode is set and before a caller runs or loads it.
        std::ofstream(path, std::ios::binary) << text;
        chmod(path.c_str(), mode);
        return path;
    }

    // The prefix goes straight before the command in the same shell line, so it can change folder
    // or set a variable for the doctor. The exit status is not looked at; callers judge by the
    // report.
    nlohmann::json DoctorJson(const std::string& prefix = "") {
        const ShellOutput r =
            RunShell(prefix + Quoted(TARNWICK_CLI) + " doctor --listen 0 --json 2>/dev/null");
        // With exceptions off, output that is not JSON gives a discarded value instead of a throw.
        // That is why callers check is_object() before reading findings.
        return nlohmann::json::parse(r.out, nullptr, false);
    }

    // Whether a datagram sent to 127.0.0.1:8015 arrives: the kernel's verdict on loopback.
    static bool Arrives() {
        // Bound before the send, as a datagram to a port nobody holds is lost whatever the rules
        // say. A failed bind also reads as no arrival.
        const int fd = e2e::BindUdp(LISTEN_PORT, true);
        if (fd < 0) return false;
        e2e::SendUdp("127.0.0.1", LISTEN_PORT, "{\"gwkey\":\"probe\"}");
        e2e::Datagram d;
        const bool got = e2e::ReceiveUdp(fd, 300, &d);
        // Frees the port for the next probe, as one test may call this many times.
        close(fd);
        return got;
    }

    std::string m_dir;
};

// What the doctor's findings say of UDP 8015 arriving on lo: "dropped", "cannot tell" or
// "accepted", with the finding's text.
std::pair<std::string, std::string> OnLoopback(const nlohmann::json& report) {
    // The first finding that fits decides, in the report's order. A report in which none fits
    // counts as "accepted", so the caller must already know that it is a real report.
    for (const auto& f : report["findings"]) {
        const std::string text = f["text"];
        for (const char* lead : {"nftables drops UDP port 8015 in on ",
                                 "nftables: cannot tell whether UDP port 8015 in on "}) {
            // rfind from position 0 is a test for "starts with"; a finding that merely quotes the
            // lead further on is passed over.
            if (text.rfind(lead, 0) != 0) continue;
            const std::string rest = text.substr(std::string(lead).size());
            // The interface names end at the first blank and are joined by commas. "lo" or
            // "lo,eth0" counts, while "lo0" or a list that has lo in a later place does not.
            const std::string names = rest.substr(0, rest.find(' '));
            if (names == "lo" || names.rfind("lo,", 0) == 0)
                return {lead[9] == 'd' ? "dropped" : "cannot tell", text};
        }
    }
    return {"accepted", ""};
}

// Each rule set is judged twice, by the doctor's report and by a real datagram. A wrong
// expectation in the table therefore fails against the kernel as well, except where the answer is
// "cannot tell".
TEST_F(Doctor, NftablesRuleSetsAreJudgedAsTheKernelJudgesThem) {
    struct Case {
        const char* name;
        const char* rules;
        // One of the three words OnLoopback returns.
        const char* answer;
        const char* shown;  // in the finding's text
    };
    const Case cases[] = {
        {"empty", "", "accepted", ""},
        {"policy drop", "table inet f { chain input { type filter hook input priority 0; policy drop; } }",
         "dropped", "chain inet f input: policy drop"},
        {"plain drop", "table inet f { chain input { type filter hook input priority 0; udp dport 8015 drop; } }",
         "dropped", "udp dport 8015 drop"},
        {"anonymous set", "table inet f { chain input { type filter hook input priority 0; udp dport { 53, 8015 } drop; } }",
         "dropped", "udp dport { 53, 8015 } drop"},
        {"range reject", "table inet f { chain input { type filter hook input priority 0; udp dport 8000-9000 reject; } }",
         "dropped", "reject"},
        {"tcp only", "table inet f { chain input { type filter hook input priority 0; tcp dport 8015 drop; } }",
         "accepted", ""},
        {"another port", "table inet f { chain input { type filter hook input priority 0; udp dport 8016 drop; } }",
         "accepted", ""},
        {"loopback accepted before the policy",
         "table inet f { chain input { type filter hook input priority 0; policy drop; iif lo accept; } }",
         "accepted", ""},
        {"port accepted before the policy",
         "table inet f { chain input { type filter hook input priority 0; policy drop; udp dport 8015 accept; } }",
         "accepted", ""},
        {"replies only", "table inet f { chain input { type filter hook input priority 0; policy drop; ct state established,related accept; } }",
         "dropped", "policy drop"},
        {"a jump to a chain that drops",
         "table inet f { chain deny { udp dport 8015 drop; } chain input { type filter hook input priority 0; jump deny; } }",
         "dropped", "chain inet f deny, reached from inet f input: udp dport 8015 drop"},
        {"a goto to a chain that drops",
         "table inet f { chain deny { drop; } chain input { type filter hook input priority 0; meta l4proto udp goto deny; accept; } }",
         "dropped", "chain inet f deny"},
        {"a jump that returns",
         "table inet f { chain c { return; drop; } chain input { type filter hook input priority 0; jump c; } }",
         "accepted", ""},
        {"a named set",
         "table inet f { set p { type inet_service; elements = { 8015 }; } chain input { type filter hook input priority 0; udp dport @p drop; } }",
         "dropped", "udp dport @p drop"},
        {"a named interval set",
         "table inet f { set p { type inet_service; flags interval; elements = { 8000-8100 }; } chain input { type filter hook input priority 0; udp dport @p drop; } }",
         "dropped", "@p"},
        {"a named set of interfaces",
         "table inet f { set i { type ifname; elements = { \"lo\" }; } chain input { type filter hook input priority 0; iifname @i udp dport 8015 drop; } }",
         "dropped", "@i"},
        {"a prerouting hook",
         "table ip f { chain pre { type filter hook prerouting priority -150; udp dport 8015 drop; } }",
         "dropped", "chain ip f pre"},
        {"a netdev ingress hook",
         "table netdev f { chain ing { type filter hook ingress device lo priority 0; udp dport 8015 drop; } }",
         "dropped", "chain netdev f ing"},
        {"a drop whose comment says accept",
         "table inet f { chain input { type filter hook input priority 0; udp dport 8015 drop comment \"accept\"; } }",
         "dropped", "comment \"accept\""},
        {"an accept whose comment says drop",
         "table inet f { chain input { type filter hook input priority 0; policy drop; udp dport 8015 accept comment \"drop\"; } }",
         "accepted", ""},
        {"an anonymous verdict map",
         "table inet f { chain input { type filter hook input priority 0; udp dport vmap { 8015 : drop, 22 : accept }; } }",
         "dropped", "vmap"},
        {"a named verdict map",
         "table inet f { map m { type inet_service : verdict; elements = { 8015 : drop }; } chain input { type filter hook input priority 0; udp dport vmap @m; } }",
         "dropped", "@m"},
        {"an accept ends only its own base chain",
         "table inet a { chain input { type filter hook input priority -10; udp dport 8015 accept; } } "
         "table inet b { chain input { type filter hook input priority 10; policy drop; } }",
         "dropped", "chain inet b input: policy drop"},
        {"an IPv6 table", "table ip6 f { chain input { type filter hook input priority 0; policy drop; } }",
         "accepted", ""},
        {"other interfaces only",
         "table inet f { chain input { type filter hook input priority 0; iifname \"eth*\" drop; iifname != \"lo\" drop; } }",
         "accepted", ""},
        {"every other port", "table inet f { chain input { type filter hook input priority 0; udp dport != 8015 drop; } }",
         "accepted", ""},
        {"any UDP", "table ip f { chain input { type filter hook input priority 0; meta l4proto udp drop; } }",
         "dropped", "meta l4proto udp drop"},
        {"a source address",
         "table inet f { chain input { type filter hook input priority 0; ip saddr 10.0.0.0/8 drop; } }",
         "cannot tell", "ip saddr 10.0.0.0/8 drop"},
        {"a rate limit before the policy",
         "table inet f { chain input { type filter hook input priority 0; policy drop; limit rate 100/second accept; } }",
         "cannot tell", "limit rate"},
        {"an unknown match that decides nothing",
         "table inet f { chain input { type filter hook input priority 0; ip saddr 10.0.0.0/8 accept; } }",
         "accepted", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // nft -f adds to what is loaded, so without the flush the tables and mends of earlier
        // cases would still be judging this one.
        ASSERT_EQ(RunShell("nft flush ruleset").status, 0);
        ASSERT_EQ(RunShell("nft -f " + Quoted(Write("rules.nft", Lines(c.rules)))).status, 0);
        const nlohmann::json report = DoctorJson();
        ASSERT_TRUE(report.is_object());
        const auto [answer, text] = OnLoopback(report);
        EXPECT_EQ(answer, c.answer) << text;
        EXPECT_NE(text.find(c.shown), std::string::npos) << text;
        // Probed while the same rule set is loaded and after the doctor has ended.
        const bool arrives = Arrives();
        // "cannot tell" is left unchecked on purpose: either outcome in the kernel agrees with it.
        if (answer == "dropped") {
            EXPECT_FALSE(arrives) << "the kernel let it in";
        } else if (answer == "accepted") {
            EXPECT_TRUE(arrives) << "the kernel dropped it";
        }
        // Only a drop comes with a command to undo it, so the other answers are finished here.
        if (answer != "dropped") continue;
        // The mend the finding names lets it in, as the doctor and the kernel agree.
        const std::string mend = text.substr(text.find("sudo ") + 5);
        // Checked before the text is run as a shell command. If the finding had no "sudo ", npos +
        // 5 would wrap round to 4 and the cut text would begin "ables drops", which stops here.
        ASSERT_EQ(mend.rfind("nft insert rule ", 0), 0u) << text;
        ASSERT_EQ(RunShell(mend).status, 0) << mend;
        // The inserted rule goes to the head of its chain, ahead of the rule or policy that
        // dropped the datagram. The doctor must see that too, not just the kernel.
        EXPECT_EQ(OnLoopback(DoctorJson()).first, "accepted") << mend;
        EXPECT_TRUE(Arrives()) << mend;
    }
}

// The drop sits in a user chain that INPUT only jumps to, so reading INPUT alone would not find
// it.
TEST_F(Doctor, IptablesLegacyIsFollowedIntoUserChains) {
    if (RunShell("command -v iptables-legacy >/dev/null").status != 0)
        GTEST_SKIP() << "no iptables-legacy";
    ASSERT_EQ(RunShell("iptables-legacy -N deny && iptables-legacy -A INPUT -p udp -j deny && "
                       "iptables-legacy -A deny -p udp --dport 8015 -j DROP").status, 0);
    // The system's iptables is the legacy one here, in a mount namespace of this test's own.
    const std::string legacy = "unshare -m sh -c 'mount --bind \"$(readlink -f \"$(command -v "
                               "iptables-legacy)\")\" /usr/sbin/iptables && exec \"$0\" \"$@\"' ";
    // The words after the prefix become $0 and $@ of the inner sh, which then execs them. The
    // mount lasts for that one command, so every call needs the prefix again; the rules belong to
    // the network namespace and stay.
    const ShellOutput r = RunShell(legacy + Quoted(TARNWICK_CLI) + " doctor --listen 0");
    // The rule is expected as iptables lists it, with "-m udp" added, not as it was typed above.
    const std::string problem =
        "problem: iptables drops UDP port 8015 in on lo (chain deny: -A deny -p udp -m udp --dport "
        "8015 -j DROP); to let it in: sudo iptables -I INPUT -p udp --dport 8015 -j ACCEPT\n";
    EXPECT_NE(r.out.find(problem), std::string::npos) << r.out;
    EXPECT_FALSE(Arrives());
    // -I puts the accept at the top of INPUT, before the jump to deny is reached.
    ASSERT_EQ(RunShell(legacy + "iptables -I INPUT -p udp --dport 8015 -j ACCEPT").status, 0);
    EXPECT_TRUE(Arrives());
    EXPECT_NE(RunShell(legacy + Quoted(TARNWICK_CLI) + " doctor --listen 0").out.find(
                  "ok: iptables: no rule drops UDP port 8015 in\n"),
              std::string::npos);
}

TEST_F(Doctor, AnAddressWithoutABroadcastAddressIsNotCountedAsOne) {
    // The address is added without brd, so it has no broadcast address. Both ends are set up
    // because a veth end has a carrier only while its peer is up.
    ASSERT_EQ(RunShell("ip link add nb0 type veth peer name nb1 && ip addr add 10.7.0.2/24 dev nb0 && "
                       "ip link set nb0 up && ip link set nb1 up").status, 0);
    const ShellOutput r = RunShell(Quoted(TARNWICK_CLI) + " doctor --listen 0");
    EXPECT_NE(r.out.find("note: interface nb0 is up (10.7.0.2) without a broadcast address"),
              std::string::npos) << r.out;
    // The interface's own address must not be passed off as its broadcast address.
    EXPECT_EQ(r.out.find("broadcast 10.7.0.2"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("note: no interface is up with an IPv4 broadcast address"), std::string::npos)
        << r.out;
}

TEST_F(Doctor, FirewallToolsOnTheCallersPathAreNeverRun) {
    const std::string marker = m_dir + "/ran";
    // Each trap appends the path it was called by to the marker, so the file exists only if one
    // ran, and its lines tell which.
    const std::string trap = "#!/bin/sh\necho \"$0\" >>" + marker + "\n";
    // The mode matters: without execute permission a PATH search would pass the traps over and the
    // test would prove nothing.
    for (const char* tool : {"nft", "iptables", "ufw", "firewall-cmd", "ip"})
        Write(tool, trap, 0755);
    // First on PATH, and in the working folder through an empty PATH element.
    const nlohmann::json report =
        DoctorJson("cd " + Quoted(m_dir) + " && PATH=" + Quoted(m_dir + "::" + getenv("PATH")) + " ");
    // Shows that the doctor ran to a full report; a missing marker would mean little if it had
    // failed to start.
    EXPECT_TRUE(report.is_object());
    EXPECT_FALSE(std::ifstream(marker).good()) << "a tool from PATH ran";
}

// nft gets the script that hangs. Its background sleep inherits the output pipe, so stopping only
// the shell would leave the pipe open for 600 seconds.
TEST_F(Doctor, AHangingOrTalkativeToolIsANoteNotAHang) {
    // The system's own tools replaced, in a mount namespace of this test's own.
    Write("hang", "#!/bin/sh\nsleep 600 & sleep 600\n", 0755);
    // yes repeats the line without end, which tests the size limit, and the escape sequence in it
    // tests that raw tool output is not passed on.
    Write("talk", "#!/bin/sh\nexec yes 'problem: \033]0;forged\007'\n", 0755);
    std::string binds;
    // Twelve places are tried, and the -f test skips those that do not exist. Each piece ends in a
    // semicolon, so a skipped one does not stop the next.
    for (const char* tool : {"nft", "iptables", "ip"})
        for (const char* folder : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/"})
            binds += std::string("[ -f ") + folder + tool + " ] && mount --bind " + m_dir +
                     (tool[0] == 'n' ? "/hang " : "/talk ") + folder + tool + "; ";
    const auto start = std::chrono::steady_clock::now();
    // Standard error is merged in, so the checks below cover all that a user would see.
    const ShellOutput r = RunShell("unshare -m sh -c " + Quoted(binds + Quoted(TARNWICK_CLI) +
                                                                " doctor --listen 0") + " 2>&1");
    const auto took = std::chrono::steady_clock::now() - start;
    // Far above the 5 s allowed to one tool and far below the 600 s sleep, so a slow machine
    // passes and a real hang does not.
    EXPECT_LT(took, std::chrono::seconds(30));
    EXPECT_NE(r.out.find("note: nftables: cannot tell: /usr/sbin/nft -j list ruleset gave no answer "
                         "within 5 s and was stopped"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("wrote more than 1 MiB and was stopped"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\033'), std::string::npos) << r.out;
    // A tool is cut off only after more than 1 MiB, so output this small shows that the flood was
    // not copied into the report.
    EXPECT_LT(r.out.size(), 100000u);
}

TEST_F(Doctor, AHostileGatewayForgesNoLineAndSendsNoControlCharacters) {
    auto doctor = std::make_unique<e2e::Process>(
        std::vector<std::string>{TARNWICK_CLI, "doctor", "--listen", "2"});
    // The 0 is the count of sockets on the port before the start, as nothing else in this
    // namespace holds it. Datagrams sent before the bind would be lost.
    ASSERT_TRUE(e2e::WaitBound(LISTEN_PORT, 0, 10000));
    const std::string hostile =
        R"({"gwkey":"GW\u001b]0;owned\u0007\nproblem: forged","gwname":"\u001b[2J\u009b31mX\r",)"
        R"("supervisor":"s","uptime":"1","interfaces":[]})";
    for (int i = 0; i < 3; ++i) e2e::SendUdp("127.0.0.1", LISTEN_PORT, hostile);
    EXPECT_EQ(doctor->Finish(10000), 0);
    const std::string& out = doctor->Output();
    // Goes byte by byte, with newline as the one control character let through. The cast keeps
    // UTF-8 bytes from 0x80 up from turning negative where char is signed.
    for (char c : out)
        EXPECT_TRUE(c == '\n' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f))
            << "a control character: " << static_cast<int>(c) << "\n" << out;
    // U+009B also starts a terminal sequence, but in UTF-8 it is the bytes c2 9b, both above 0x20,
    // so the loop above lets it pass.
    EXPECT_EQ(out.find("\xc2\x9b"), std::string::npos) << out;
    // The leading newline is the point: the words may appear inside a line, but not begin one.
    EXPECT_EQ(out.find("\nproblem: forged"), std::string::npos) << out;
    EXPECT_NE(out.find("heard: on lo: GW\\e]0;owned\\x07\\nproblem: forged (\\e[2J\\u009b31mX\\r)"),
              std::string::npos) << out;
}

}  // namespace
