// The command log: its entry format, its folder and file, torn lines and writers at once.
#include "config/command_log.h"
#include "config/revert.h"
#include "net/announcement.h"

#include "shell_output.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

using commandlog::Entry;

// Gives a test its own folder under /tmp and a log path inside it that does not exist yet. Command
// makes an entry as it stands before a verdict, and ReadAll returns the raw bytes, so a test can
// check the file apart from commandlog::Read.
class CommandLog : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X's in place, so this must be a writable array and not a
        // pointer to a literal.
        char dir[] = "/tmp/tarnwick-log-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
        // Neither state nor tarnwick is made here: Writer::Open has to create both, which the test
        // of the folder's mode relies on.
        m_path = m_dir + "/state/tarnwick/commands.jsonl";
    }
    void TearDown() override { RunShell("rm -rf '" + m_dir + "'"); }

    // The id is new on each call, so two entries built from the same arguments still differ and
    // can be told apart by id.
    static Entry Command(const std::string& key, const std::string& sent) {
        Entry e;
        e.timestamp = commandlog::TimestampNow();
        e.id = commandlog::NewId();
        e.action = "reconfigure";
        e.outcome = "unknown";
        e.hostName = "host";
        e.userName = "user";
        e.interfaceName = "eth1";
        e.gwkey = key;
        // The quotes and the line feed must be escaped when written. A raw line feed here would
        // split the entry into two lines.
        e.gwname = "GW \"one\"\n";
        e.changes = {{"0.ipv4", "192.168.1.2", sent}};
        // This is JSON kept as plain text. The key is pasted in without escaping, so it must hold
        // no quote or backslash.
        e.before = R"({"gwkey":")" + key + R"(","interfaces":[{"ipv4":"192.168.1.2"}]})";
        e.origin = "cli";
        return e;
    }

    // Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string,
    // not an error.
    std::string ReadAll() const {
        std::ifstream in(m_path, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }

    std::string m_dir, m_path;
};

TEST_F(CommandLog, AnEntryIsOneLineWithTheMembersCollectorsMap) {
    Entry e = Command("GW-1", "10.0.0.9");
    e.reverts = "abc";
    const std::string line = commandlog::ToLine(e);
    // find gives the first line feed. If that is also the last byte, there is exactly one, and the
    // one in gwname was escaped.
    ASSERT_EQ(line.find('\n'), line.size() - 1) << "one line, ending in a line feed";
    const nlohmann::json j = nlohmann::json::parse(line);
    EXPECT_EQ(j["@timestamp"], e.timestamp);
    EXPECT_EQ(j["event"]["id"], e.id);
    EXPECT_EQ(j["event"]["action"], "reconfigure");
    EXPECT_EQ(j["event"]["outcome"], "unknown");
    EXPECT_EQ(j["host"]["name"], "host");
    EXPECT_EQ(j["user"]["name"], "user");
    EXPECT_EQ(j["observer"]["egress"]["interface"]["name"], "eth1");
    EXPECT_EQ(j["tarnwick"]["gwkey"], "GW-1");
    EXPECT_EQ(j["tarnwick"]["gwname"], "GW \"one\"\n");
    EXPECT_EQ(j["tarnwick"]["changes"],
              nlohmann::json::parse(R"([{"field":"0.ipv4","before":"192.168.1.2","sent":"10.0.0.9"}])"));
    // The member is a JSON string, not a nested object, or it would not equal the text in
    // e.before.
    EXPECT_EQ(j["tarnwick"]["before"], e.before);
    EXPECT_EQ(j["tarnwick"]["origin"], "cli");
    EXPECT_EQ(j["tarnwick"]["reverts"], "abc");
    EXPECT_FALSE(j["tarnwick"].contains("verdict")) << "an empty member is left out";
    // RFC 3339 in UTC with milliseconds.
    EXPECT_TRUE(std::regex_match(e.timestamp, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")))
        << e.timestamp;

    Entry back;
    // FromLine is given the line without its line feed, as a reader that splits on line feeds
    // would have it.
    ASSERT_TRUE(commandlog::FromLine(line.substr(0, line.size() - 1), &back));
    // Comparing the text written again covers all members that ToLine writes, with no need for an
    // equality operator on Entry.
    EXPECT_EQ(commandlog::ToLine(back), line);
    EXPECT_NE(commandlog::NewId(), e.id);
}

TEST_F(CommandLog, TheFolderIsTheUsersAloneAndTheFileToo) {
    commandlog::Writer writer;
    std::string error;
    ASSERT_TRUE(writer.Open(m_path, &error)) << error;
    ASSERT_TRUE(writer.Append(Command("GW-1", "10.0.0.9"), &error)) << error;
    struct stat st {};
    ASSERT_EQ(stat((m_dir + "/state/tarnwick").c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries. The owner needs the execute bit
    // to enter the folder, hence 0700 here and 0600 for the file.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(m_path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A log under a file cannot be made: the reason is given.
    std::ofstream(m_dir + "/file") << "x";
    commandlog::Writer blocked;
    // A path that runs through a regular file fails with ENOTDIR even for root, whereas a folder
    // without write permission would not stop root.
    EXPECT_FALSE(blocked.Open(m_dir + "/file/tarnwick/commands.jsonl", &error));
    EXPECT_NE(error.find("Not a directory"), std::string::npos) << error;
}

TEST_F(CommandLog, ATornLastLineIsSkippedAndNeverJoinedToTheNextEntry) {
    commandlog::Writer writer;
    std::string error;
    ASSERT_TRUE(writer.Open(m_path, &error)) << error;
    const Entry first = Command("GW-1", "10.0.0.9");
    ASSERT_TRUE(writer.Append(first, &error)) << error;
    const std::string whole = commandlog::ToLine(Command("GW-2", "10.0.0.8"));
    // Half of the line is written, without its line feed, as if a writer had died midway. The
    // temporary stream closes at the end of the statement, so the bytes are in the file before
    // Read.
    std::ofstream(m_path, std::ios::app | std::ios::binary) << whole.substr(0, whole.size() / 2);

    commandlog::Contents log;
    ASSERT_TRUE(commandlog::Read(m_path, &log, &error)) << error;
    ASSERT_EQ(log.entries.size(), 1u);
    ASSERT_EQ(log.warnings.size(), 1u);
    EXPECT_NE(log.warnings[0].find("line 2 is torn (no line end): skipped"), std::string::npos)
        << log.warnings[0];

    const Entry next = Command("GW-3", "10.0.0.7");
    // The writer was opened before the torn text arrived, so the tail has to be dealt with at the
    // append and not just in Open.
    ASSERT_TRUE(writer.Append(next, &error)) << error;
    ASSERT_TRUE(commandlog::Read(m_path, &log, &error)) << error;
    ASSERT_EQ(log.entries.size(), 2u);
    EXPECT_EQ(log.entries[0].id, first.id);
    EXPECT_EQ(log.entries[1].id, next.id) << "the entry after a torn line stands whole";
    ASSERT_EQ(log.warnings.size(), 1u);
    EXPECT_NE(log.warnings[0].find("line 2 is no entry: skipped"), std::string::npos);
}

TEST_F(CommandLog, TwoWritersOfFortyCommandsEachLeaveOnlyWholeLines) {
    // Large entries, so that writes that were not whole would interleave.
    const std::string filler(6000, 'x');
    pid_t children[2];
    for (pid_t& child : children) {
        // Separate processes are used, so the writers share no memory and no lock inside the
        // process could keep their lines apart.
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            commandlog::Writer writer;
            std::string error;
            // Opened after the fork, so the children do not share a file descriptor. Both may also
            // try to make the folders at the same moment.
            bool ok = writer.Open(m_path, &error);
            for (int i = 0; ok && i < 40; ++i) {
                Entry e = Command("GW-" + std::to_string(getpid()), "10.0.0." + std::to_string(i));
                // The filler makes this text invalid JSON, which does no harm because the member
                // is written as a string.
                e.before += filler;
                ok = writer.Append(e, &error);
            }
            // _exit keeps the child from running on into the checks below and into TearDown, which
            // would delete the folder under the other writer. It runs no destructors, so an entry
            // must have reached the file when Append returns.
            _exit(ok ? 0 : 1);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // WEXITSTATUS has a meaning only after a normal exit, so WIFEXITED is tested first. A
        // child killed by a signal fails here too.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string all = ReadAll();
    std::istringstream in(all);
    int lines = 0;
    for (std::string line; std::getline(in, line); ++lines)
        EXPECT_TRUE(nlohmann::json::accept(line)) << "line " << lines + 1;
    // Two children times 40 entries.
    EXPECT_EQ(lines, 80);
    // getline also counts a last line that has no line feed, so the count alone would miss a torn
    // end.
    EXPECT_EQ(all.back(), '\n');
    commandlog::Contents log;
    std::string error;
    ASSERT_TRUE(commandlog::Read(m_path, &log, &error));
    EXPECT_EQ(log.entries.size(), 80u);
    EXPECT_TRUE(log.warnings.empty());
}

TEST_F(CommandLog, TheNewestCommandSentIsFoundAndItsVerdictLinked) {
    commandlog::Contents log;
    const Entry a = Command("GW-1", "10.0.0.9"), b = Command("GW-2", "10.0.0.8"),
                unsent = Command("GW-1", "10.0.0.5");
    Entry verdict;
    verdict.id = commandlog::NewId();
    verdict.action = "verdict";
    verdict.outcome = "success";
    // A verdict is an entry of its own that names its command by id; the command's entry is left
    // as it was written.
    verdict.entry = a.id;
    verdict.verdict = "took";
    Entry failed = verdict;
    failed.entry = unsent.id;
    failed.outcome = "failure";
    failed.verdict.clear();
    // The order is that of the file, oldest first, so the newest command is the one nearest the
    // end.
    log.entries = {a, verdict, b, unsent, failed};
    // From the end: failed is no command, unsent is ruled out by failed, and b is the first that
    // counts. With the key GW-1, b drops out as well and a is left.
    EXPECT_EQ(commandlog::FindCommand(log, "", "")->id, b.id) << "one whose send failed was never sent";
    EXPECT_EQ(commandlog::FindCommand(log, "", "GW-1")->id, a.id);
    // Asking by id finds the command even though its send failed; that rule applies just to the
    // search for the newest.
    EXPECT_EQ(commandlog::FindCommand(log, unsent.id, "")->id, unsent.id);
    EXPECT_EQ(commandlog::FindCommand(log, "nope", ""), nullptr);
    EXPECT_EQ(commandlog::VerdictOf(log, a.id)->verdict, "took");
    EXPECT_EQ(commandlog::VerdictOf(log, b.id), nullptr);
}

TEST_F(CommandLog, ARevertSetsTheChangedFieldsBackAndNamesWhatDiffers) {
    const Entry entry = Command("GW-1", "10.0.0.9");
    struct Case {
        const char* what;
        std::string newest;
        std::string mismatches;
    };
    const Case cases[] = {
        {"as sent", R"({"gwkey":"GW-1","interfaces":[{"ipv4":"10.0.0.9"}]})", ""},
        {"changed since", R"({"gwkey":"GW-1","interfaces":[{"ipv4":"10.0.0.10"}]})",
         "0.ipv4 is 10.0.0.10, sent 10.0.0.9"},
        {"another interface", R"({"gwkey":"GW-1","interfaces":[{"ipv4":"10.0.0.9"},{"ipv4":"1.1.1.1"}]})",
         "interfaces 2 announced, 1 when the command was sent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wxJSONValue newest;
        ASSERT_TRUE(announcement::Parse(c.newest, &newest));
        revert::Plan plan;
        std::string error;
        // Build succeeds in all three cases: a gateway that has changed since is reported in the
        // mismatch text, not refused.
        ASSERT_TRUE(revert::Build(entry, newest, &plan, &error)) << error;
        EXPECT_EQ(plan.MismatchText(), c.mismatches);
        ASSERT_EQ(plan.changes.size(), 1u);
        EXPECT_EQ(plan.changes[0].sent, "192.168.1.2");
        ASSERT_EQ(plan.built.fields.size(), 1u);
        EXPECT_EQ(plan.built.fields[0].value, "192.168.1.2");
        EXPECT_NE(plan.built.payload.find("\"192.168.1.2\""), std::string::npos);
    }
}

}  // namespace
