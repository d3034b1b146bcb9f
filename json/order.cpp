// The written member order, by simulating the map: buckets walked in ascending order, each
// bucket a chain with the latest insertion in front, rebuilt with the next prime bucket
// count once the members exceed 0.85 times the buckets.
#include "json/order.h"

#include "json/value_impl.h"

#include <algorithm>

namespace {

constexpr std::uint32_t bucketCounts[] = {193,      389,      769,       1543,      3079,      6151,
                                          12289,    24593,    49157,     98317,     196613,    393241,
                                          786433,   1572869,  3145739,   6291469,   12582917,  25165843,
                                          50331653, 100663319, 201326611, 402653189, 805306457, 1610612741};

constexpr bool Overloaded(std::size_t count, std::uint32_t buckets) {
    return count * 20 > static_cast<std::size_t>(buckets) * 17;
}

// An object small enough never to be rebuilt is ordered by one sort of packed keys: the
// bucket in the high bits, the insertion index counted down in the low INDEX_BITS. Both
// widths follow from the first bucket count and the load factor.
constexpr std::size_t MOST_WITHOUT_REBUILD = static_cast<std::size_t>(bucketCounts[0]) * 17 / 20;  // 164
static_assert(!Overloaded(MOST_WITHOUT_REBUILD, bucketCounts[0]) &&
                  Overloaded(MOST_WITHOUT_REBUILD + 1, bucketCounts[0]),
              "the first rebuild comes with member MOST_WITHOUT_REBUILD + 1");

constexpr unsigned BitsFor(std::size_t values) { return values <= 1 ? 0 : 1 + BitsFor((values + 1) / 2); }
constexpr unsigned INDEX_BITS = BitsFor(MOST_WITHOUT_REBUILD);  // 8
constexpr std::uint32_t INDEX_TOP = (1u << INDEX_BITS) - 1;
static_assert(MOST_WITHOUT_REBUILD - 1 <= INDEX_TOP, "every index before the first rebuild fits INDEX_BITS");
static_assert(bucketCounts[0] - 1 <= UINT32_MAX >> INDEX_BITS, "the bucket fits above the index");

void HashUnit(std::uint32_t& h, std::uint32_t unit) {
    h += unit;
    h += h << 10;
    h ^= h >> 6;
}

/// Decodes one code point at p; an invalid byte stands for U+FFFD.
std::uint32_t NextCodePoint(const char*& p, const char* end) {
    int len = json::Utf8Length(p, end);
    auto byte = [&](int k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(p[k])); };
    std::uint32_t cp = 0xFFFD;
    if (len == 1) cp = byte(0);
    if (len == 2) cp = ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    if (len == 3) cp = ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    if (len == 4)
        cp = ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
    p += len ? len : 1;
    return cp;
}

/// The full simulation, for objects large enough to be rebuilt at least once.
void SimulateMap(const std::vector<std::uint32_t>& hashes, std::vector<std::uint32_t>& order) {
    const std::uint32_t* buckets = bucketCounts;
    // Each chain is stored back to front: its last element is the chain's first.
    std::vector<std::vector<std::uint32_t>> chains(*buckets);
    for (std::size_t i = 0; i < hashes.size(); ++i) {
        chains[hashes[i] % *buckets].push_back(static_cast<std::uint32_t>(i));
        if (!Overloaded(i + 1, *buckets) || buckets + 1 == std::end(bucketCounts)) continue;
        ++buckets;
        std::vector<std::vector<std::uint32_t>> rebuilt(*buckets);
        for (const auto& chain : chains)
            for (auto it = chain.rbegin(); it != chain.rend(); ++it) rebuilt[hashes[*it] % *buckets].push_back(*it);
        chains.swap(rebuilt);
    }
    for (const auto& chain : chains) order.insert(order.end(), chain.rbegin(), chain.rend());
}

}  // namespace

std::uint32_t json::KeyHash(std::string_view utf8Key) noexcept {
    std::uint32_t h = 0;
    const char* end = utf8Key.data() + utf8Key.size();
    for (const char* p = utf8Key.data(); p < end;) {
        if (static_cast<unsigned char>(*p) < 0x80) {
            HashUnit(h, static_cast<unsigned char>(*p++));
            continue;
        }
        std::uint32_t cp = NextCodePoint(p, end);
        if (cp < 0x10000) {
            HashUnit(h, cp);
        } else {
            HashUnit(h, 0xD800 + ((cp - 0x10000) >> 10));
            HashUnit(h, 0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
    }
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    return h;
}

namespace json::detail {

/// Written order of the members of object into order (cleared first); scratch is reused.
void MemberOrder(const wxJSONValue& object, std::vector<std::uint32_t>& order, std::vector<std::uint32_t>& scratch) {
    order.clear();
    std::size_t n = object.MemberCount();
    if (n <= 1) {
        if (n == 1) order.push_back(0);
        return;
    }
    scratch.resize(n);
    for (std::size_t i = 0; i < n; ++i) scratch[i] = KeyHash(object.KeyAt(i));
    if (Overloaded(n, bucketCounts[0])) return SimulateMap(scratch, order);
    // Without a rebuild (n <= MOST_WITHOUT_REBUILD): bucket ascending, later insertions first
    // within a bucket.
    for (std::size_t i = 0; i < n; ++i)
        scratch[i] = (scratch[i] % bucketCounts[0]) << INDEX_BITS | (INDEX_TOP - static_cast<std::uint32_t>(i));
    std::sort(scratch.begin(), scratch.end());
    order.resize(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = INDEX_TOP - (scratch[i] & INDEX_TOP);
}

}  // namespace json::detail

std::vector<std::size_t> json::MemberOrder(const wxJSONValue& object) {
    std::vector<std::uint32_t> order, scratch;
    detail::MemberOrder(object, order, scratch);
    return std::vector<std::size_t>(order.begin(), order.end());
}

std::vector<std::size_t> json::KeyOrder(const std::vector<std::string_view>& keys) {
    wxJSONValue object = wxJSONValue::Object();
    for (std::string_view key : keys) object[key];
    return MemberOrder(object);
}
