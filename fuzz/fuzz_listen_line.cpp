// listen's line of one datagram, written from the flat reading of its text, against the line
// written from the tolerant reader's tree: where the flat reading takes a text, every byte
// must be the same, the first time a shape of object is met and when it is known.
#include "config/decode_report.h"
#include "fuzz/roundtrip.h"
#include "net/announcement.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string converted;
    const std::string_view text =
        announcement::IntakeView(reinterpret_cast<const char*>(data), size, &converted);
    wxJSONValue record;
    const bool accepted = announcement::Parse(text, &record);
    std::string tree;
    decode::AppendReportLine(accepted ? &record : nullptr, "192.0.2.1", tree);
    for (int round = 0; round < 2; ++round) {
        std::string flat;
        if (!decode::AppendFlatReportLine(text, "192.0.2.1", flat)) {
            if (!flat.empty()) fuzz::Fail("the flat reading declined the text but wrote", std::string(text));
            return 0;
        }
        if (!accepted) fuzz::Fail("the flat reading took a text that the reader rejects", std::string(text));
        if (flat != tree) fuzz::Fail(("the flat line differs from the tree's:\n" + flat + tree).c_str(), std::string(text));
    }
    std::string listen;
    decode::AppendListenLine(text, "192.0.2.1", listen);
    if (listen != tree) fuzz::Fail("listen's line differs from the tree's", std::string(text));
    return 0;
}
