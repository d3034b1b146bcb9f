// The window's command history without a window: its table, what "Save…" writes, and the
// question that "Send previous settings" asks, from real commands, watch and revert plans.
#include "config/command_edits.h"
#include "config/command_history.h"
#include "config/revert.h"
#include "net/announcement.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The UTF-8 bytes of U+2192, the arrow between the old and the new value in the expected texts.
const std::string ARROW = "\xE2\x86\x92";

std::string GatewayText(const std::string& ipv4, int interfaces = 1) {
    std::string text = R"({"gwkey":"lab","gwname":"GW-1","interfaces":[)";
    for (int i = 0; i < interfaces; ++i)
        text += std::string(i ? "," : "") + R"({"name":"eth)" + std::to_string(i) + R"(","ipv4":")" +
                (i ? "10.9.0.1" : ipv4) + R"(","netmask":"255.255.255.0"})";
    return text + "]}";
}

// A function that returns a value cannot use ASSERT_TRUE, so a text that fails to parse is
// reported here and the test runs on.
wxJSONValue Record(const std::string& text) {
    wxJSONValue record;
    EXPECT_TRUE(announcement::Parse(text, &record)) << text;
    return record;
}

// Ties a history to a command watch: Send enters one command in both, and Hear carries the watch's
// statuses back to the rows. GoogleTest builds a new fixture for each test, so rows count from 0
// every time, and m_now stays fixed, so no time passes between sending and hearing.
class CommandHistory : public ::testing::Test {
protected:
    // Sends 0.ipv4=ipv4 to the gateway announcing 192.168.1.2: a row of the history.
    int Send(const std::string& ipv4, const std::string& action = "reconfigure",
             const std::string& reverts = "") {
        edits::Built built;
        std::string error;
        // The edit is interface 0, field 2, new value; the tests see that field again as 0.ipv4.
        EXPECT_TRUE(edits::Build(Record(GatewayText("192.168.1.2")), {{0, 2, ipv4}}, &built, &error));
        watch::Command command{"lab", "GW-1", built.fields, built.before, built.interfaceCount};
        history::Row row;
        // Derived from the row number, so that tests can name a row by its time: row 0 is
        // 12:00:00, row 1 is 12:00:01. One digit is left for the number, which keeps the form
        // right for up to ten rows.
        row.time = "12:00:0" + std::to_string(m_history.Size());
        row.sentOn = "eth1";
        row.sentText = "Sent to GW-1 on eth1";
        row.command = history::NewCommand(action, command, GatewayText("192.168.1.2"), "eth1");
        row.command.reverts = reverts;
        // The watch comes before m_history.Add because the row must already carry the watch's id:
        // that is how Update finds the row a status belongs to.
        row.watchId = m_watch.Add(command, m_now);
        return m_history.Add(row);
    }
    void Hear(const std::string& ipv4) {
        // One announcement can yield several statuses, or none. The fixed timestamp is the one
        // that the saved verdict must show.
        for (const watch::Status& status : m_watch.Heard("lab", Record(GatewayText(ipv4)), m_now))
            m_history.Update(status, "2026-12-21T12:00:05.000Z");
    }

    history::History m_history;
    watch::CommandWatch m_watch;
    watch::Now m_now = watch::Now::Real();
};

TEST_F(CommandHistory, EachCommandIsARowWhoseVerdictFollowsLive) {
    std::vector<std::pair<int, bool>> calls;
    m_history.SetListener([&](int row, bool added) { calls.emplace_back(row, added); });
    EXPECT_EQ(m_history.NewestFor("lab"), -1);
    Send("10.0.0.9");
    // One text per column, in column order. The loop below runs to COLUMN_COUNT and indexes
    // without a check, so a new column needs its text here too.
    const std::vector<std::string> sent{"12:00:00", "GW-1", "lab", "eth1",
                                        "0.ipv4 192.168.1.2 " + ARROW + " 10.0.0.9",
                                        "Waiting for an announcement"};
    for (int col = 0; col < history::COLUMN_COUNT; ++col) EXPECT_EQ(m_history.Cell(0, col), sent[col]);
    // Until a verdict comes, the status text is what was noted at sending; after the first
    // announcement it equals the verdict cell.
    EXPECT_EQ(history::StatusText(m_history.At(0)), "Sent to GW-1 on eth1");
    Hear("192.168.1.2");
    EXPECT_EQ(m_history.Cell(0, history::VERDICT),
              "GW-1 (lab) still announces its old settings: 0.ipv4 is 192.168.1.2");
    EXPECT_EQ(history::StatusText(m_history.At(0)), m_history.Cell(0, history::VERDICT));
    Hear("10.0.0.9");
    EXPECT_EQ(m_history.At(0).status.verdict, watch::Verdict::Took);
    // The revert is a row of its own, naming the command it reverts by its time.
    Send("192.168.1.2", "revert", m_history.At(0).command.id);
    EXPECT_EQ(m_history.Cell(1, history::CHANGES),
              "Revert of 12:00:00: 0.ipv4 192.168.1.2 " + ARROW + " 192.168.1.2");
    EXPECT_EQ(m_history.NewestFor("lab"), 1);
    EXPECT_EQ(m_history.NewestFor("other"), -1);
    // Row 0 is added, then updated by each of the two announcements, then row 1 is added.
    const std::vector<std::pair<int, bool>> expected{{0, true}, {0, false}, {0, false}, {1, true}};
    EXPECT_EQ(calls, expected);
    // Another row's status, or one of a command no row follows, changes nothing.
    watch::Status stray;
    stray.id = 999;
    EXPECT_EQ(m_history.Update(stray, ""), -1);
}

TEST_F(CommandHistory, SavedTextIsEachCommandThenItsVerdictInTheLogFormat) {
    Send("10.0.0.9");
    // Heard before the second Send, so only the first command gets a verdict.
    Hear("10.0.0.9");
    Send("10.0.0.8");  // no verdict yet: its command alone
    const std::string first = m_history.SavedText();
    EXPECT_EQ(m_history.SavedText(), first);  // the verdict's id is made once
    std::istringstream lines(first);
    std::vector<commandlog::Entry> entries;
    for (std::string line; std::getline(lines, line);) {
        commandlog::Entry entry;
        ASSERT_TRUE(commandlog::FromLine(line, &entry)) << line;
        entries.push_back(entry);
    }
    // Two commands and one verdict: the verdict stands right after its command, not at the end,
    // and points to it through entry while having an id of its own.
    ASSERT_EQ(entries.size(), 3u);
    const commandlog::Entry& command = entries[0];
    EXPECT_EQ(command.action, "reconfigure");
    EXPECT_EQ(command.origin, "window");
    EXPECT_EQ(command.interfaceName, "eth1");
    EXPECT_EQ(command.gwkey, "lab");
    ASSERT_EQ(command.changes.size(), 1u);
    EXPECT_EQ(command.changes[0].field, "0.ipv4");
    EXPECT_EQ(command.changes[0].before, "192.168.1.2");
    EXPECT_EQ(command.changes[0].sent, "10.0.0.9");
    EXPECT_EQ(command.before, GatewayText("192.168.1.2"));
    const commandlog::Entry& verdict = entries[1];
    EXPECT_EQ(verdict.action, "verdict");
    EXPECT_EQ(verdict.entry, command.id);
    EXPECT_EQ(verdict.verdict, "took");
    EXPECT_EQ(verdict.outcome, "success");
    EXPECT_EQ(verdict.timestamp, "2026-12-21T12:00:05.000Z");
    EXPECT_NE(verdict.id, command.id);
    EXPECT_EQ(verdict.message.rfind("GW-1 (lab) took the new settings (", 0), 0u) << verdict.message;
    EXPECT_EQ(entries[2].action, "reconfigure");
    EXPECT_EQ(entries[2].changes[0].sent, "10.0.0.8");
}

TEST_F(CommandHistory, TheRevertAsksWithEveryFieldAndSaysWhatTheGatewayAnnouncesOtherwise) {
    Send("10.0.0.9");
    struct Case {
        std::string announced;
        std::string message;
        std::string send;
    };
    // Ends where the cases differ: each adds the address announced now, then the one to go back
    // to.
    const std::string details = "Gateway: GW-1\nKey: lab\nInterface: eth1\n0.ipv4: ";
    const Case cases[] = {
        {GatewayText("10.0.0.9"),
         "Send GW-1 (lab) its settings from before the command of 12:00:00?\n\n" + details +
             "10.0.0.9 " + ARROW + " 192.168.1.2",
         "Send"},
        {GatewayText("10.0.0.7"),
         "GW-1 (lab) now announces other settings than the command of 12:00:00 sent:\n"
         "0.ipv4 is 10.0.0.7, sent 10.0.0.9\nSending sets the fields below back all the same.\n\n" +
             details + "10.0.0.7 " + ARROW + " 192.168.1.2",
         "Send anyway"},
        {GatewayText("10.0.0.9", 2),
         "GW-1 (lab) now announces other settings than the command of 12:00:00 sent:\n"
         "interfaces: 2 announced, 1 when the command was sent\n"
         "Sending sets the fields below back all the same.\n\n" + details + "10.0.0.9 " + ARROW + " 192.168.1.2",
         "Send anyway"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.announced);
        revert::Plan plan;
        std::string error;
        // A gateway that has changed since is no failure here: the plan is built in all three
        // cases, and the difference shows only in the question.
        ASSERT_TRUE(revert::Build(m_history.At(0).command, Record(c.announced), &plan, &error)) << error;
        const history::Question question = history::AskToRevert(m_history.At(0), plan, "eth1");
        EXPECT_EQ(question.title, "Send previous settings");
        EXPECT_EQ(question.message, c.message);
        EXPECT_EQ(question.send, c.send);
        EXPECT_EQ(question.mismatch, c.send != "Send");
        // Followed as a command of its own: the field set back, from the newest announcement.
        const watch::Command command = history::RevertCommand(m_history.At(0), plan);
        ASSERT_EQ(command.fields.size(), 1u);
        EXPECT_EQ(command.fields[0].name, "0.ipv4");
        EXPECT_EQ(command.fields[0].value, "192.168.1.2");
        EXPECT_EQ(command.before, plan.built.before);
        EXPECT_EQ(command.key, "lab");
    }
}

TEST(CommandHistorySave, TheFileHoldsTheTextAndOnlyItsOwnerReadsIt) {
    const std::string path = ::testing::TempDir() + "tarnwick-history-" + std::to_string(getpid()) + ".jsonl";
    // Removed first, so that the mode checked below is that of a file Save created.
    std::remove(path.c_str());
    std::string error;
    ASSERT_TRUE(history::Save(path, "one\ntwo\n", &error)) << error;
    ASSERT_TRUE(history::Save(path, "three\n", &error)) << error;  // emptied first
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // The second text is shorter on purpose, 6 bytes after 8: overwriting without emptying would
    // leave "three\no\n", and appending would keep all three words.
    EXPECT_EQ(text.str(), "three\n");
    struct stat info{};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // st_mode also holds the file type, so the mask keeps just the permission bits.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::remove(path.c_str());
    // The folder is absent, so opening fails, and the error must give both the path and the
    // system's reason.
    EXPECT_FALSE(history::Save("/nonexistent-folder/history.jsonl", "x", &error));
    EXPECT_EQ(error, "cannot open /nonexistent-folder/history.jsonl: No such file or directory");
}

}  // namespace
