// Resident memory per stored announcement in the JSON layer alone, against nlohmann::json
// holding the same announcements: an early warning for the window's 4 KiB per row.
#include "perf_common.h"

#include "json/json.h"

#include <nlohmann/json.hpp>

#include <malloc.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int RECORDS = 100000;

// The growth in resident memory while `kept` is still alive, over the records stored: 400,000 KiB
// more for 100,000 records gives 4.0. `texts` must not be empty, as the record count is the
// divisor.
template <typename Store>
double KiBPerRecord(const std::vector<std::string>& texts, Store store) {
    // Hands free heap pages back to the system first; otherwise the second store could refill
    // pages the first left resident, and its growth would read too low.
    malloc_trim(0);
    const long before = perf::RssKiB();
    auto kept = store(texts);
    const long after = perf::RssKiB();
    return static_cast<double>(after - before) / kept.size();
}

std::vector<wxJSONValue> StoreOurs(const std::vector<std::string>& texts) {
    std::vector<wxJSONValue> records(texts.size());
    wxJSONReader reader;
    for (std::size_t i = 0; i < texts.size(); ++i) reader.Parse(texts[i], &records[i]);
    return records;
}

std::vector<nlohmann::json> StoreNlohmann(const std::vector<std::string>& texts) {
    std::vector<nlohmann::json> records;
    // Reserved so that no outgrown array is left behind to blur the resident figure.
    records.reserve(texts.size());
    for (const std::string& text : texts) records.push_back(nlohmann::json::parse(text));
    return records;
}

}  // namespace

int main() {
    const std::vector<std::string> texts = perf::Announcements(RECORDS);
    // The texts outlive both measurements, so they count before and after alike and cancel out.
    const double ours = KiBPerRecord(texts, StoreOurs);
    const double theirs = KiBPerRecord(texts, StoreNlohmann);
    std::printf("%d records of %zu bytes of text each\n", RECORDS, texts[0].size());
    perf::Report("JSON layer: resident KiB per record", ours, "KiB", "nlohmann::json KiB", theirs);
    perf::Report("JSON layer: resident KiB per record", ours, "KiB", "row budget KiB", 4.0);
    return 0;
}
