// The confirmation watch, driven by an injected clock: each command reaches its own verdict.
#include "config/command_edits.h"
#include "config/command_watch.h"
#include "net/announcement.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

using std::chrono::seconds;
using watch::Verdict;

// A clock that starts at 12:00:00 UTC and moves only when told.
struct Clock {
    // The steady time measures waits and deadlines, and the wall time appears in the texts. The
    // steady one starts at 1000 hours, well away from its zero.
    watch::Now now{std::chrono::steady_clock::time_point{} + std::chrono::hours(1000),
                   std::chrono::system_clock::from_time_t(1797854400)};  // 2026-12-21 12:00:00 UTC
    // Moves both times by the same step and keeps the result, so calls add up: Later(29 s) and
    // then Later(1 s) stand at 30 s.
    watch::Now Later(seconds s) {
        now.steady += s;
        now.wall += s;
        return now;
    }
};

// Each test has a new clock and a new watcher. Gateway makes what is announced and CommandTo what
// was sent, both from the same starting settings, so a test states just the values that differ.
class CommandWatch : public ::testing::Test {
protected:
    void SetUp() override {
        // The status texts show local time. With TZ set to UTC and read again by tzset, 12:00:02
        // is right on a machine in any zone.
        setenv("TZ", "UTC", 1);
        tzset();
    }

    // Only the first interface gets `ipv4`; further ones get 10.9.0.1. The netmask is the same for
    // all, and the name is the key after "GW-", which gives "GW-a (a)" in the texts.
    static wxJSONValue Gateway(const std::string& key, const std::string& ipv4,
                               const std::string& netmask = "255.255.255.0", int interfaces = 1) {
        std::string text = R"({"gwkey":")" + key + R"(","gwname":"GW-)" + key + R"(","interfaces":[)";
        for (int i = 0; i < interfaces; ++i)
            text += std::string(i ? "," : "") + R"({"name":"eth)" + std::to_string(i) +
                    R"(","ipv4":")" + (i ? "10.9.0.1" : ipv4) + R"(","netmask":")" + netmask + R"("})";
        wxJSONValue record;
        EXPECT_TRUE(announcement::Parse(text + "]}", &record));
        return record;
    }

    // The command that `command` would build: 0.ipv4 (and 0.netmask when given) set.
    static watch::Command CommandTo(const std::string& key, const std::string& ipv4,
                                    const std::string& netmask = "") {
        // An edit is interface, field number and value: 2 is ipv4 and 3 is netmask.
        std::vector<edits::Edit> list{{0, 2, ipv4}};
        if (!netmask.empty()) list.push_back({0, 3, netmask});
        edits::Built built;
        std::string error;
        EXPECT_TRUE(edits::Build(Gateway(key, "192.168.1.2"), list, &built, &error)) << error;
        return watch::Command{key, "GW-" + key, built.fields, built.before, built.interfaceCount};
    }

    // The one status that a call changed.
    static watch::Status Only(const std::vector<watch::Status>& changed) {
        EXPECT_EQ(changed.size(), 1u);
        // The size check above does not stop the test, so an empty list must not be indexed. A
        // default status lets the caller's checks fail in the ordinary way.
        return changed.empty() ? watch::Status() : changed[0];
    }

    Clock clock;
    watch::CommandWatch watcher;
};

TEST_F(CommandWatch, EachAnnouncementIsJudgedByTheOneRule) {
    struct Case {
        const char* what;
        std::string ipv4, netmask;
        std::string text;
        Verdict verdict;
        bool done;
    };
    // The old verdict lists all the edited fields, while the other verdict names the first that
    // differs from what was sent. In "other" the netmask is as sent, so only 0.ipv4 is named.
    const Case cases[] = {
        {"took", "10.0.0.9", "255.0.0.0", "GW-a (a) took the new settings (12:00:02)", Verdict::Took, true},
        {"old", "192.168.1.2", "255.255.255.0",
         "GW-a (a) still announces its old settings: 0.ipv4 is 192.168.1.2, 0.netmask is 255.255.255.0",
         Verdict::Old, false},
        {"other", "10.0.0.7", "255.0.0.0",
         "GW-a (a) announces other settings: 0.ipv4 is 10.0.0.7, sent 10.0.0.9", Verdict::Other, false},
        // Half applied is not old: one field as sent, the other from before.
        {"half", "10.0.0.9", "255.255.255.0",
         "GW-a (a) announces other settings: 0.netmask is 255.255.255.0, sent 255.0.0.0",
         Verdict::Other, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new watch and clock for each case, so that all start at 12:00:00 and no verdict
        // carries over.
        watch::CommandWatch w;
        Clock at;
        const std::uint64_t id = w.Add(CommandTo("a", "10.0.0.9", "255.0.0.0"), at.now);
        // Gateway b announces the very values of the case, yet nothing changes: the key decides
        // whose command is judged. This uses the first second, so a is heard at 12:00:02.
        EXPECT_TRUE(w.Heard("b", Gateway("b", c.ipv4, c.netmask), at.Later(seconds(1))).empty());
        const watch::Status s = Only(w.Heard("a", Gateway("a", c.ipv4, c.netmask), at.Later(seconds(1))));
        EXPECT_EQ(s.id, id);
        EXPECT_EQ(s.verdict, c.verdict);
        EXPECT_EQ(s.text, c.text);
        EXPECT_EQ(s.done, c.done);
        // Only took ends the watch here. After old or other the gateway may still take the
        // settings, so it stays watched.
        EXPECT_EQ(w.Watching(), !c.done);
        // The same words again change nothing.
        if (!c.done) {
            EXPECT_TRUE(w.Heard("a", Gateway("a", c.ipv4, c.netmask), at.Later(seconds(1))).empty());
        }
    }
}

TEST_F(CommandWatch, SilentAtThirtySecondsThenALateTookUpToTenMinutes) {
    const std::uint64_t id = watcher.Add(CommandTo("a", "10.0.0.9"), clock.now);
    EXPECT_EQ(watcher.NextDeadline(), clock.now.steady + seconds(30));
    EXPECT_TRUE(watcher.Tick(clock.Later(seconds(29))).empty());
    // The clock is now at exactly 30 s, so the deadline itself already counts as silent; at 29 s
    // it did not.
    const watch::Status silent = Only(watcher.Tick(clock.Later(seconds(1))));
    EXPECT_EQ(silent.verdict, Verdict::Silent);
    EXPECT_EQ(silent.text, "GW-a (a) has not announced since the command (30 s)");
    // Silent is reported but not final, or the late announcement below would be ignored.
    EXPECT_FALSE(silent.done);
    // The silence is told once; later ticks do not repeat it.
    EXPECT_TRUE(watcher.Tick(clock.Later(seconds(5))).empty());
    // A gateway that restarted for 45 s and then announces what it was sent.
    const watch::Status late = Only(watcher.Heard("a", Gateway("a", "10.0.0.9"), clock.Later(seconds(10))));
    EXPECT_EQ(late.verdict, Verdict::Took);
    // 29 + 1 + 5 + 10 = 45 s since the command.
    EXPECT_EQ(late.text, "GW-a (a) took the new settings (12:00:45, after 45 s)");
    EXPECT_EQ(late.afterSeconds, 45);
    EXPECT_TRUE(late.done);
    // A finished command can still be looked up by its id.
    EXPECT_EQ(watcher.Find(id)->text, late.text);
    EXPECT_FALSE(watcher.Watching());
}

TEST_F(CommandWatch, OldThenTookIsLateAndNothingChangesAfterTenMinutes) {
    watcher.Add(CommandTo("a", "10.0.0.9"), clock.now);
    EXPECT_EQ(Only(watcher.Heard("a", Gateway("a", "192.168.1.2"), clock.Later(seconds(1)))).verdict,
              Verdict::Old);
    // 41 s have passed since the command, beyond the 30 s limit, but the old settings heard at 1 s
    // keep the silent verdict away.
    EXPECT_TRUE(watcher.Tick(clock.Later(seconds(40))).empty()) << "heard, so never silent";
    // 1 + 40 + 19 = 60 s, hence 12:01:00.
    EXPECT_EQ(Only(watcher.Heard("a", Gateway("a", "10.0.0.9"), clock.Later(seconds(19)))).text,
              "GW-a (a) took the new settings (12:01:00, after 60 s)");

    // Past ten minutes the verdict stands, whatever is announced then.
    const std::uint64_t second = watcher.Add(CommandTo("b", "10.0.0.9"), clock.now);
    EXPECT_EQ(Only(watcher.Heard("b", Gateway("b", "192.168.1.2"), clock.Later(seconds(1)))).verdict,
              Verdict::Old);
    // 1 + 599 = 600 s after the command, so the limit is reached at exactly ten minutes. The last
    // verdict, old, is kept and becomes final.
    const watch::Status ended = Only(watcher.Tick(clock.Later(seconds(599))));
    EXPECT_TRUE(ended.done);
    EXPECT_EQ(ended.verdict, Verdict::Old);
    // These are the very values sent, but a finished command takes no more announcements.
    EXPECT_TRUE(watcher.Heard("b", Gateway("b", "10.0.0.9"), clock.Later(seconds(1))).empty());
    EXPECT_EQ(watcher.Find(second)->verdict, Verdict::Old);
}

TEST_F(CommandWatch, AnotherNumberOfInterfacesIsOtherSettingsEvenWithTheFieldsAsSent) {
    watcher.Add(CommandTo("a", "10.0.0.9"), clock.now);
    // The edited field is as sent, but two interfaces are announced where the command was built
    // for one, and the count outweighs the field.
    const watch::Status s = Only(watcher.Heard("a", Gateway("a", "10.0.0.9", "255.255.255.0", 2),
                                               clock.Later(seconds(2))));
    EXPECT_EQ(s.verdict, Verdict::Other);
    EXPECT_EQ(s.text, "GW-a (a) announces other settings: 2 interfaces, 1 before the command");
    EXPECT_FALSE(s.done);
    // Back to one interface, as sent: took, late.
    EXPECT_EQ(Only(watcher.Heard("a", Gateway("a", "10.0.0.9"), clock.Later(seconds(3)))).text,
              "GW-a (a) took the new settings (12:00:05, after 5 s)");
}

TEST_F(CommandWatch, ANewerCommandToOneGatewaySupersedesTheOlder) {
    const std::uint64_t first = watcher.Add(CommandTo("a", "10.0.0.9"), clock.now);
    std::vector<watch::Status> changed;
    // Add reports the older command's change through its third argument, since the call returns
    // the new id.
    const std::uint64_t second = watcher.Add(CommandTo("a", "10.0.0.10"), clock.Later(seconds(3)), &changed);
    const watch::Status superseded = Only(changed);
    EXPECT_EQ(superseded.id, first);
    EXPECT_EQ(superseded.verdict, Verdict::Superseded);
    EXPECT_EQ(superseded.text, "GW-a (a) was sent a newer command (12:00:03)");
    EXPECT_TRUE(superseded.done);
    EXPECT_EQ(watcher.Current("a"), second);
    // The first one's values no longer count; the second one's do.
    EXPECT_EQ(Only(watcher.Heard("a", Gateway("a", "10.0.0.9"), clock.Later(seconds(1)))).id, second);
    const watch::Status took = Only(watcher.Heard("a", Gateway("a", "10.0.0.10"), clock.Later(seconds(1))));
    EXPECT_EQ(took.id, second);
    EXPECT_EQ(took.verdict, Verdict::Took);
    EXPECT_EQ(watcher.Find(first)->verdict, Verdict::Superseded);
}

TEST_F(CommandWatch, CommandsToTwoGatewaysReachTheirOwnVerdicts) {
    const std::uint64_t a = watcher.Add(CommandTo("a", "10.0.0.9"), clock.now);
    const std::uint64_t b = watcher.Add(CommandTo("b", "10.0.0.8"), clock.Later(seconds(1)));
    EXPECT_EQ(Only(watcher.Heard("a", Gateway("a", "10.0.0.9"), clock.Later(seconds(1)))).id, a);
    EXPECT_TRUE(watcher.Watching());
    // The clock stands at 2 s, so subtracting 2 gives the start. Command b was sent at 1 s and is
    // due at 1 + 30 = 31 s; a has finished and sets no deadline.
    EXPECT_EQ(watcher.NextDeadline(), clock.now.steady - seconds(2) + seconds(31));
    // 2 + 29 = 31 s, the moment b is due.
    const watch::Status silent = Only(watcher.Tick(clock.Later(seconds(29))));
    EXPECT_EQ(silent.id, b);
    EXPECT_EQ(silent.text, "GW-b (b) has not announced since the command (30 s)");
    EXPECT_EQ(watcher.Find(a)->verdict, Verdict::Took);
}

TEST_F(CommandWatch, AConcludedWaitSaysHowLongItReallyWaited) {
    const std::uint64_t id = watcher.Add(CommandTo("a", "10.0.0.9"), clock.now);
    // Conclude ends the wait before the 30 s are up. The text gives the true 3 s, and unlike the
    // silent verdict from Tick this one is final.
    const watch::Status s = watcher.Conclude(id, clock.Later(seconds(3)));
    EXPECT_EQ(s.verdict, Verdict::Silent);
    EXPECT_EQ(s.text, "GW-a (a) has not announced since the command (3 s)");
    EXPECT_TRUE(s.done);
    EXPECT_FALSE(watcher.Watching());
    EXPECT_STREQ(watch::VerdictWord(s.verdict), "silent");
}

}  // namespace
