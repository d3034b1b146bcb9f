#include "registry/gateways.h"

#include "registry/prefetch.h"

#include <functional>
#include <utility>

namespace registry {

namespace {

std::uint32_t HashOf(std::string_view key) {
    return static_cast<std::uint32_t>(std::hash<std::string_view>()(key));
}

std::uint64_t SlotOf(std::uint32_t hash, int row) {
    return static_cast<std::uint64_t>(hash) << 32 | static_cast<std::uint32_t>(row + 1);
}

}  // namespace

Update Gateways::Heard(wxJSONValue record, const Arrival& arrival) {
    RowTexts texts = RowTextsOf(record);
    const std::uint32_t hash = HashOf(texts.key);
    if (m_slots.empty()) Grow();
    std::size_t slot = 0;
    Update update{Lookup(texts.key, hash, &slot), false, false};
    if (update.row < 0) {
        update = {Size(), true, true};
        m_slots[slot] = SlotOf(hash, update.row);
        m_rows.push_back(Gateway{std::move(texts.key), std::move(record), std::move(texts.columns), arrival});
        if (m_slots.size() < 2 * m_rows.size()) Grow();
        return update;
    }
    Gateway& gateway = m_rows[static_cast<std::size_t>(update.row)];
    if (gateway.columns != texts.columns) {
        gateway.columns = std::move(texts.columns);
        update.columnsChanged = true;
    }
    // The replaced record lies out of the cache by now: freed a level at a time over the
    // next announcements, each level asked of memory one announcement before.
    m_replaced.Step();
    m_replaced.Add(&gateway.record);
    gateway.record = std::move(record);
    const bool interfaceKnown = arrival.interfaceIndex != 0;
    if (interfaceKnown) {
        gateway.arrival = arrival;
    } else {
        gateway.arrival.sender = arrival.sender;
        gateway.arrival.heard = arrival.heard;
        gateway.arrival.heardWall = arrival.heardWall;
    }
    return update;
}

int Gateways::Prefetch(const wxJSONValue& record) const {
    if (m_slots.empty()) return -1;
    const std::string key = record.Get("gwkey").AsString();
    const std::uint32_t hash = HashOf(key);
    // The first entry of the key's hash is its row but for a rare collision, which Heard's
    // lookup then tells apart: the key itself is not compared here, it lies in the row.
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const std::uint64_t entry = m_slots[at];
        const int row = static_cast<int>(static_cast<std::uint32_t>(entry)) - 1;
        if (row < 0) return -1;
        if (entry >> 32 != hash) continue;
        registry::Prefetch(&m_rows[static_cast<std::size_t>(row)], sizeof(Gateway));
        return row;
    }
}

int Gateways::Lookup(std::string_view key, std::uint32_t hash, std::size_t* slot) const {
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const std::uint64_t entry = m_slots[at];
        const int row = static_cast<int>(static_cast<std::uint32_t>(entry)) - 1;
        if (row < 0 || (entry >> 32 == hash && m_rows[static_cast<std::size_t>(row)].key == key)) {
            *slot = at;
            return row;
        }
    }
}

void Gateways::Grow() {
    // The slot of a key comes from its hash alone, which each entry keeps: no key is read.
    std::size_t size = 16;
    while (size < 4 * m_rows.size()) size *= 2;
    std::vector<std::uint64_t> slots(size, 0);
    const std::size_t mask = slots.size() - 1;
    for (const std::uint64_t entry : m_slots) {
        if (static_cast<std::uint32_t>(entry) == 0) continue;
        std::size_t at = (entry >> 32) & mask;
        while (slots[at] != 0) at = (at + 1) & mask;
        slots[at] = entry;
    }
    m_slots = std::move(slots);
}

int Gateways::Find(const std::string& key) const {
    if (m_slots.empty()) return -1;
    std::size_t slot = 0;
    return Lookup(key, HashOf(key), &slot);
}

const Gateway* Gateways::ByKey(const std::string& key) const {
    const int row = Find(key);
    return row < 0 ? nullptr : &At(row);
}

void Gateways::ForgetInterfaces() {
    for (Gateway& gateway : m_rows) {
        gateway.arrival.interfaceIndex = 0;
        gateway.arrival.interfaceName.clear();
        gateway.arrival.localAddress = 0;
    }
}

}  // namespace registry
