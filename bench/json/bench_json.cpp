// Reader and writer throughput on realistic announcements, next to RapidJSON and nlohmann.
#include "json/json.h"

#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <string>
#include <vector>

namespace {

// Each timing covers PASSES passes over all TEXT_COUNT texts, and each contender is timed RUNS
// times, so one Measure call puts 2000 * 5 * 7 = 70,000 texts through it.
constexpr int TEXT_COUNT = 2000;
constexpr int RUNS = 7;
constexpr int PASSES = 5;

/// A fixed pseudo-random sequence, the same on every machine.
class Sequence {
public:
    // A 32-bit xorshift step: each shift mixes the state into itself. The state must not be 0,
    // because 0 maps to 0 and the sequence would stay there.
    std::uint32_t Next() {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    // Gives 0 to n - 1; n must be above 0.
    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }
    std::string Ip() {
        // The first number is 10 to 12 and the last 1 to 254, so no address ends in 0 or 255.
        return std::to_string(10 + Below(3)) + "." + std::to_string(Below(256)) + "." + std::to_string(Below(256)) +
               "." + std::to_string(1 + Below(254));
    }
    std::string Word(int length) {
        std::string s;
        for (int i = 0; i < length; ++i) s += static_cast<char>('a' + Below(26));
        return s;
    }

private:
    std::uint32_t m_state = 2463534242u;
};

std::string Interface(Sequence& seq, int index) {
    char mac[32];
    std::snprintf(mac, sizeof mac, "00:1a:2b:%02x:%02x:%02x", seq.Below(256), seq.Below(256), seq.Below(256));
    return "{\"name\":\"eth" + std::to_string(index) + "\",\"dhcp\":" + (seq.Below(2) ? "true" : "false") +
           ",\"ipv4\":\"" + seq.Ip() + "\",\"netmask\":\"255.255.255.0\",\"gateway\":\"" + seq.Ip() +
           "\",\"streamingif\":" + (seq.Below(2) ? "true" : "false") + ",\"mac\":\"" + mac + "\"}";
}

/// One announcement of about target bytes (300 to 1400).
std::string Announcement(Sequence& seq, int serial, std::size_t target) {
    char key[16];
    std::snprintf(key, sizeof key, "GW-%06d", serial);
    std::string text = "{\"gwname\":\"gateway " + seq.Word(8) + "\",\"gwkey\":\"" + key + "\",\"sitekey\":\"SITE-" +
                       seq.Word(6) + "\",\"has_supervisor\":true,\"supervisor_ip\":\"" + seq.Ip() +
                       "\",\"epgharvester_ip\":\"" + seq.Ip() + "\",\"uptime\":" + std::to_string(seq.Next() % 9999999) +
                       ",\"firmware\":\"" + std::to_string(1 + seq.Below(4)) + "." + std::to_string(seq.Below(20)) +
                       ".3\",\"load\":" + std::to_string(seq.Below(1000) / 100.0) + ",\"interfaces\":[";
    int interfaces = 1 + seq.Below(4);
    for (int i = 0; i < interfaces; ++i) text += (i ? "," : "") + Interface(seq, i);
    text += "]";
    // A note adds at most 35 bytes here: 12 for a two-digit name and its punctuation, 23 for the
    // longest word. The margin of 40 therefore keeps padded texts just below the target: for 900
    // the last note starts at 859 bytes or fewer, and the closed text has 861 to 895. A text that
    // is already long enough gets no note.
    for (int pad = 0; text.size() + 40 < target; ++pad)
        text += ",\"note" + std::to_string(pad) + "\":\"" + seq.Word(8 + seq.Below(16)) + "\"";
    return text + "}";
}

std::vector<std::string> Corpus() {
    // A new sequence starts from the fixed seed, so repeated calls build the same texts.
    Sequence seq;
    std::vector<std::string> texts;
    for (int i = 0; i < TEXT_COUNT; ++i) texts.push_back(Announcement(seq, i, 300 + seq.Below(1101)));
    return texts;
}

/// Best MB/s of each contender over several rounds; the contenders take turns within a
/// round so that a busy machine slows them alike.
std::vector<double> Measure(const std::vector<std::pair<std::size_t, std::function<void()>>>& contenders) {
    // The first member of each pair is the number of bytes that one call of its function handles;
    // the results keep the order of the contenders.
    std::vector<double> best(contenders.size(), 0.0);
    for (int run = 0; run < RUNS; ++run)
        for (std::size_t c = 0; c < contenders.size(); ++c) {
            auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < PASSES; ++i) contenders[c].second();
            std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            // The fastest round counts, since other load on the machine can only slow a round.
            // Five passes over 2,000,000 bytes in 0.05 s give 200 MB/s.
            best[c] = std::max(best[c], static_cast<double>(contenders[c].first) * PASSES / took.count() / 1e6);
        }
    return best;
}

/// Heap bytes per announcement while 100,000 of them are held parsed, as the window holds
/// them, for the texts of from to to bytes; prints it beside their average size.
void ReportHeap(const std::vector<std::string>& all, std::size_t from, std::size_t to) {
    // Pointers avoid copying the texts, so `all` must outlive this list.
    std::vector<const std::string*> texts;
    std::size_t bytes = 0;
    for (const std::string& t : all)
        if (t.size() >= from && t.size() <= to) {
            texts.push_back(&t);
            bytes += t.size();
        }
    constexpr std::size_t RECORDS = 100000;
    // The array is made before the first heap reading, so the figure leaves out the records' own
    // size and counts what parsing allocates and keeps for them.
    std::vector<wxJSONValue> records(RECORDS);
    wxJSONReader reader;
    std::size_t before = mallinfo2().uordblks;
    // The texts are reused in turn until all records are filled. At least one text must lie in the
    // range, because its count is a divisor here and in the average.
    for (std::size_t i = 0; i < RECORDS; ++i) reader.Parse(*texts[i % texts.size()], &records[i]);
    double perRecord = static_cast<double>(mallinfo2().uordblks - before) / RECORDS;
    std::printf("memory: %.0f heap bytes per held announcement of %zu to %zu bytes (average %zu)\n", perRecord, from,
                to, bytes / texts.size());
}

// A ratio above 1 means that our code is the faster one.
void Report(const char* what, double ours, double rapid, double nlohmann) {
    std::printf("%-7s ours %8.1f MB/s  rapidjson %8.1f MB/s  nlohmann %8.1f MB/s  ours/rapidjson %.2f  ours/nlohmann %.2f\n",
                what, ours, rapid, nlohmann, ours / rapid, ours / nlohmann);
}

std::size_t Total(const std::vector<std::string>& texts) {
    std::size_t n = 0;
    for (const std::string& t : texts) n += t.size();
    return n;
}

}  // namespace

int main() {
    const std::vector<std::string> texts = Corpus();
    const std::size_t bytes = Total(texts);
    std::printf("%d announcements, %zu bytes, %d runs of %d passes (best run)\n", TEXT_COUNT, bytes, RUNS, PASSES);

    // Every contender adds to this sum and the last line prints it, so the compiler cannot drop
    // the work being timed.
    std::size_t sink = 0;
    wxJSONReader reader;
    auto readOurs = [&] {
        for (const std::string& t : texts) {
            // A new value for each text puts building and freeing the tree into the measured time,
            // as with the other two libraries; only the reader object is reused.
            wxJSONValue v;
            sink += static_cast<std::size_t>(reader.Parse(t, &v) + v.Size());
        }
    };
    auto readRapid = [&] {
        for (const std::string& t : texts) {
            rapidjson::Document d;
            d.Parse(t.data(), t.size());
            sink += d.HasParseError() ? 1 : d.MemberCount();
        }
    };
    auto readNlohmann = [&] {
        for (const std::string& t : texts) sink += nlohmann::json::parse(t).size();
    };
    auto read = Measure({{bytes, readOurs}, {bytes, readRapid}, {bytes, readNlohmann}});
    Report("read", read[0], read[1], read[2]);

    // All texts are parsed beforehand, so the write timings contain no parsing.
    std::vector<wxJSONValue> ours(texts.size());
    std::vector<rapidjson::Document> rapid(texts.size());
    std::vector<nlohmann::json> nl(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        reader.Parse(texts[i], &ours[i]);
        rapid[i].Parse(texts[i].data(), texts[i].size());
        nl[i] = nlohmann::json::parse(texts[i]);
    }
    wxJSONWriter writer;
    std::string out;
    auto writeOurs = [&] {
        for (const wxJSONValue& v : ours) {
            // The string is reused from text to text, so later texts can use the room it already
            // has.
            out.clear();
            writer.Write(v, out);
            sink += out.size();
        }
    };
    // Indents by three spaces, as dump(3) does for nlohmann.
    auto pretty = [&](const rapidjson::Document& d) {
        rapidjson::StringBuffer buffer;
        rapidjson::PrettyWriter<rapidjson::StringBuffer> w(buffer);
        w.SetIndent(' ', 3);
        d.Accept(w);
        return buffer.GetSize();
    };
    auto writeRapid = [&] {
        for (const auto& d : rapid) sink += pretty(d);
    };
    auto writeNlohmann = [&] {
        for (const auto& j : nl) sink += j.dump(3).size();
    };
    // The writers may lay out the same data with different amounts of white space, so each rate is
    // based on the bytes that writer itself produces.
    std::size_t styledBytes = 0, prettyBytes = 0, dumpBytes = 0;
    for (const wxJSONValue& v : ours) styledBytes += writer.Write(v).size();
    for (const auto& d : rapid) prettyBytes += pretty(d);
    for (const auto& j : nl) dumpBytes += j.dump(3).size();
    auto write = Measure({{styledBytes, writeOurs}, {prettyBytes, writeRapid}, {dumpBytes, writeNlohmann}});
    Report("write", write[0], write[1], write[2]);
    // The first range takes in the whole corpus; the other two pick texts near 900 and 1400 bytes.
    ReportHeap(texts, 0, 2000);
    ReportHeap(texts, 850, 950);
    ReportHeap(texts, 1350, 1450);
    std::printf("(checksum %zu)\n", sink);
    return 0;
}
