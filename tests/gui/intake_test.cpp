// Announcements sent as real datagrams and what the gateway list makes of them.
#include "harness.h"

#include <string>
#include <vector>

using GatewayList = WindowTest;
using Rows = std::vector<std::vector<std::string>>;

namespace {

// Feeds announcements of many shapes to the window and compares the rows, the stored records and
// the log lines that come of them. Named and Padded build the datagrams, the former without
// escaping, so its arguments must hold no quote or backslash. Announce is used where one datagram
// is to be dealt with before the next; the batch tests call SendTo directly, so that several wait
// in the socket together. There the list control's own count is waited for separately, as it may
// follow the handling of the datagrams.
std::string Named(const std::string& gwkey, const std::string& gwname) {
    return "{\"gwkey\":\"" + gwkey + "\",\"gwname\":\"" + gwname + "\"}";
}

// The announcement opened by head, padded with a member of blanks to exactly size bytes.
std::string Padded(const std::string& head, std::size_t size) {
    // The head must be an object left open, without its closing brace. For the 30 bytes of
    // {"gwkey":"big","gwname":"Fits" and size 1500, the pad opening takes 8 and the closing quote
    // and brace 2, which leaves 1460 blanks. A size below head plus 10 would wrap the unsigned
    // subtraction and make the string constructor throw.
    const std::string pad = R"(,"pad":")";
    return head + pad + std::string(size - head.size() - pad.size() - 2, ' ') + "\"}";
}

// Goes by the list control's item count, so comparing the result with a literal also catches a row
// too many or too few.
Rows AllRows(const FrameProbe& probe) {
    Rows rows;
    for (int row = 0; row < probe.List()->GetItemCount(); ++row) rows.push_back(probe.RowTexts(row));
    return rows;
}

}  // namespace

TEST_F(GatewayList, RowsFollowTheOrderOfFirstAnnouncement) {
    // Keys rise from gw-0 to gw-9 while names fall from Z to Q, so a list sorted by name would
    // come out reversed.
    for (int i = 0; i < 10; ++i)
        Announce(Named("gw-" + std::to_string(i), std::string(1, static_cast<char>('Z' - i))));
    ASSERT_EQ(m_probe->RowCount(), 10);
    ASSERT_EQ(m_probe->List()->GetItemCount(), 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(m_probe->RowOf("gw-" + std::to_string(i)), i);
        EXPECT_EQ(m_probe->List()->GetItemText(i, 0), wxString(1, static_cast<char>('Z' - i)));
    }
}

TEST_F(GatewayList, ReannouncementRewritesItsRowInPlaceAndReplacesTheRecord) {
    Announce(R"({"gwkey":"a","gwname":"Old","has_supervisor":true,"uptime":5,"supervisor_ip":"10.0.0.5"})");
    Announce(Named("b", "Other"));
    Announce(R"({"gwkey":"a","gwname":"New","has_supervisor":false,"uptime":6})");
    EXPECT_EQ(m_probe->RowCount(), 2);
    // Gateway a keeps row 0 although b was announced in between; a member that b lacks shows as
    // null.
    EXPECT_EQ(AllRows(*m_probe), (Rows{{"New", "false", "6"}, {"Other", "null", "null"}}));
    // Replaced whole: nothing of the first announcement is merged into the record.
    EXPECT_TRUE(m_probe->Record(0).Get("supervisor_ip").IsNull());
    EXPECT_EQ(m_probe->Record(0).Get("gwname").AsString(), "New");
}

TEST_F(GatewayList, KeysAreComparedByTheirTextFormExactly) {
    struct KeyCase {
        std::vector<std::string> announcements;
        int rows;                 // rows they make together
        std::vector<std::string> lastRow;  // texts of the newest of those rows
    };
    // The cases run in one window and their rows pile up, so no key may turn up in two cases. The
    // number 4711 and the string "4711" have the same text form and share a row, while case and
    // surrounding blanks tell keys apart.
    const KeyCase keyCases[] = {
        {{Named("Alpha", "1"), Named("alpha", "2")}, 2, {"2", "null", "null"}},
        {{Named(" beta", "1"), Named("beta", "2"), Named("beta ", "3")}, 3, {"3", "null", "null"}},
        {{Named("", "1"), Named("", "2")}, 1, {"2", "null", "null"}},
        {{R"({"gwkey":4711,"gwname":"1"})", Named("4711", "2")}, 1, {"2", "null", "null"}},
        // Absent, null and "null" share one row; so does a top-level array, which has no members.
        {{R"({"gwname":"1"})", R"({"gwkey":null,"gwname":"2"})", Named("null", "3"), "[1, 2]"},
         1, {"null", "null", "null"}},
    };
    for (const KeyCase& c : keyCases) {
        SCOPED_TRACE(c.announcements.front());
        // Only the growth counts, as the rows of earlier cases are still there.
        const int before = m_probe->RowCount();
        for (const std::string& a : c.announcements) Announce(a);
        EXPECT_EQ(m_probe->RowCount() - before, c.rows);
        // A new key is appended, so the newest row is the last one; where several announcements
        // share it, it shows the last of them.
        EXPECT_EQ(m_probe->RowTexts(m_probe->RowCount() - 1), c.lastRow);
    }
}

TEST_F(GatewayList, ColumnsShowTheTextFormOfEachMember) {
    struct ColumnCase {
        std::string datagram;
        std::vector<std::string> texts;
    };
    // Besides plain members, these fix how lenient the reader is. TRUE counts as true, 3600.0
    // shows as 3600, and arrays and objects show their number of elements. The last of two equal
    // members wins, and a comment or an unclosed object is accepted. A NUL ends the text, so c9
    // loses its uptime yet still makes a row. The lone byte E9 in c11 is no valid UTF-8 and shows
    // as the same letter that c10 spells in two bytes.
    const ColumnCase columnCases[] = {
        {R"({"gwkey":"c1","gwname":"Lab","has_supervisor":true,"uptime":3600})", {"Lab", "true", "3600"}},
        {R"({"gwkey":"c2"})", {"null", "null", "null"}},
        {R"({"gwkey":"c3","gwname":"X","has_supervisor":TRUE,"uptime":3600.0})", {"X", "true", "3600"}},
        {R"({"gwkey":"c4","gwname":7,"has_supervisor":1,"uptime":1.5})", {"7", "1", "1.5"}},
        {R"({"gwkey":"c5","gwname":[1,2],"has_supervisor":{},"uptime":"2 days"})", {"[2]", "{0}", "2 days"}},
        {R"({"gwkey":"c6","gwname":"first","gwname":"second"})", {"second", "null", "null"}},
        {"// a gateway\n{\"gwkey\":\"c7\",\"gwname\":\"commented\"}\n", {"commented", "null", "null"}},
        {R"({"gwkey":"c8","gwname":"unclosed","uptime":12)", {"unclosed", "null", "12"}},
        {R"({"gwkey":"c9","gwname":"cut")" + std::string(1, '\0') + R"(,"uptime":5})",
         {"cut", "null", "null"}},
        {"{\"gwkey\":\"c10\",\"gwname\":\"Caf\xC3\xA9\"}", {"Caf\xC3\xA9", "null", "null"}},
        {"{\"gwkey\":\"c11\",\"gwname\":\"Caf\xE9\"}", {"Caf\xC3\xA9", "null", "null"}},
    };
    for (const ColumnCase& c : columnCases) {
        SCOPED_TRACE(c.datagram);
        const int before = m_probe->RowCount();
        Announce(c.datagram);
        // Each case has a key of its own and must add exactly one row, whose index is the count
        // from before.
        ASSERT_EQ(m_probe->RowCount(), before + 1);
        EXPECT_EQ(m_probe->RowTexts(before), c.texts);
    }
}

TEST_F(GatewayList, MalformedDatagramsFromAKnownGatewayChangeNothing) {
    const std::string good = R"({"gwkey":"m","gwname":"Kept","uptime":1})";
    Announce(good);
    // Comparing the whole record also catches a change in members that no column shows.
    const wxJSONValue record = m_probe->Record(0);
    // Most of these carry the known key m, so a reader that kept what it had parsed up to the
    // error would alter the row. The last two have no key at all and must not make a row for the
    // key "null" either.
    const std::string malformed[] = {
        R"({"gwkey":"m","gwname":'Quoted'})",
        R"({gwkey:"m","gwname":"Bare key"})",
        R"({"gwkey":"m","gwname":"Two" "uptime":2})",
        R"({"gwkey":"m","":"empty key"})",
        R"({"gwkey":"m","gwname":"\q"})",
        "no brackets at all",
        "",
    };
    for (const std::string& text : malformed) {
        SCOPED_TRACE(text);
        Announce(text);
        EXPECT_EQ(m_probe->RowCount(), 1);
        EXPECT_EQ(AllRows(*m_probe), (Rows{{"Kept", "null", "1"}}));
        EXPECT_EQ(m_probe->Record(0), record);
    }
    // A refused datagram must not stop the window from reading the next one.
    Announce(R"({"gwkey":"m","gwname":"Still listening"})");
    EXPECT_EQ(m_probe->RowTexts(0)[0], "Still listening");
}

TEST_F(GatewayList, DatagramsUpTo1500BytesAreRead) {
    Announce(Padded(R"({"gwkey":"big","gwname":"Fits")", 1500));
    ASSERT_EQ(m_probe->RowCount(), 1);
    EXPECT_EQ(m_probe->RowTexts(0)[0], "Fits");
    // One byte over the limit drops the datagram whole. Cut to 1500 bytes it would lose only its
    // closing brace, and as unclosed objects are accepted, "Too long" would then show.
    Announce(Padded(R"({"gwkey":"big","gwname":"Too long")", 1501));
    EXPECT_EQ(m_probe->RowCount(), 1);
    EXPECT_EQ(m_probe->RowTexts(0)[0], "Fits");
}

TEST_F(GatewayList, VerboseLinesNameTheRealSender) {
    wxLog::SetVerbose(true);
    UdpPeer second(0, true, "127.0.0.2");
    Announce(Named("v", "Verbose"));
    Announce("{'single':1}", &second);
    Announce(std::string(1501, ' '), &second);
    Announce(std::string(3000, '{'));
    const std::string named = Named("v", "Verbose");
    // A good datagram logs one line and a refused one two, which makes seven for these four. Those
    // of 1501 and 3000 bytes are logged as 0 bytes, while {'single':1} is short enough to be
    // logged with its real 12.
    EXPECT_EQ(m_log->Texts(), (std::vector<std::string>{
                                  "Got " + std::to_string(named.size()) + " bytes from 127.0.0.1",
                                  "Got 12 bytes from 127.0.0.2",
                                  "Ignoring malformed JSON from 127.0.0.2",
                                  "Got 0 bytes from 127.0.0.2",
                                  "Ignoring malformed JSON from 127.0.0.2",
                                  "Got 0 bytes from 127.0.0.1",
                                  "Ignoring malformed JSON from 127.0.0.1",
                              }));
    for (const LogRecorder::Line& line : m_log->lines)
        EXPECT_TRUE(line.function == "OnUDPEvent" || line.function == "jsonstuff") << line.function;
}

TEST_F(GatewayList, NothingIsLoggedWithoutVerbose) {
    // One good, one malformed and one oversized datagram: the three kinds that do log when verbose
    // is on.
    Announce(Named("q", "Quiet"));
    Announce("{'malformed'}");
    Announce(std::string(1600, 'x'));
    EXPECT_EQ(m_probe->RowCount(), 1);
    EXPECT_TRUE(m_log->lines.empty());
}

TEST_F(GatewayList, DatagramsQueuedTogetherAreAllHandledInOrderInBoundedBatches) {
    // Sent while the window cannot read, so they wait in its socket together.
    constexpr int QUEUED = 1500;
    constexpr int BOUND = 1024;  // the most the window handles for one socket event
    EventCounter socketEvents(m_frame, wxEVT_SOCKET);
    // Counted from here, so that only the datagrams of this test's burst matter.
    const unsigned long before = m_probe->DatagramsHandled();
    for (int i = 0; i < QUEUED; ++i)
        m_gateway.SendTo(Named("q-" + std::to_string(i), "Queued " + std::to_string(i)));
    // Needs every datagram of the burst; a single one lost would keep the difference below 1500.
    ASSERT_TRUE(WaitFor([&] { return m_probe->DatagramsHandled() - before == QUEUED; }));
    EXPECT_TRUE(WaitFor([&] { return m_probe->List()->GetItemCount() == QUEUED; }));
    // Row i must hold the i-th datagram sent, which shows that the order survives from one batch
    // to the next.
    for (int i = 0; i < QUEUED; ++i) {
        ASSERT_EQ(m_probe->RowOf("q-" + std::to_string(i)), i);
        ASSERT_EQ(m_probe->RowTexts(i)[0], "Queued " + std::to_string(i));
    }
    // Each event takes what is queued, up to the bound: never one event per datagram.
    EXPECT_GE(socketEvents.Count(), (QUEUED + BOUND - 1) / BOUND);
    EXPECT_LE(socketEvents.Count(), QUEUED / 10);

    // The socket still reports the next datagram after a batch.
    Announce(Named("q-0", "After the batch"));
    EXPECT_EQ(m_probe->RowTexts(0)[0], "After the batch");
}

TEST_F(GatewayList, ABatchIsLoggedAndHandledOneDatagramAtATime) {
    wxLog::SetVerbose(true);
    UdpPeer second(0, true, "127.0.0.2");
    const std::string first = Named("b", "First"), last = Named("b", "Last");
    // No events run between these four sends, and the senders alternate, so an address kept for
    // the whole batch would show up as a wrong log line.
    m_gateway.SendTo(first);
    second.SendTo("{'single':1}");
    m_gateway.SendTo(std::string(1501, ' '));
    second.SendTo(last);
    // Refused datagrams count as handled too: two of the four are.
    ASSERT_TRUE(WaitFor([&] { return m_probe->DatagramsHandled() == 4; }));
    EXPECT_EQ(m_log->Texts(), (std::vector<std::string>{
                                  "Got " + std::to_string(first.size()) + " bytes from 127.0.0.1",
                                  "Got 12 bytes from 127.0.0.2",
                                  "Ignoring malformed JSON from 127.0.0.2",
                                  "Got 0 bytes from 127.0.0.1",
                                  "Ignoring malformed JSON from 127.0.0.1",
                                  "Got " + std::to_string(last.size()) + " bytes from 127.0.0.2",
                              }));
    // First and Last share the key b, so the batch makes one row, and the later datagram decides
    // its text.
    EXPECT_EQ(m_probe->RowCount(), 1);
    ASSERT_TRUE(WaitFor([&] { return m_probe->List()->GetItemCount() == 1; }));
    EXPECT_EQ(m_probe->RowTexts(0)[0], "Last");
}
