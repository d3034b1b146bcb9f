// How fresh each gateway is, and which announce an address that another one heard on the
// same local interface announces too: the rules that the window's list and `tarnwick-cli
// list` share. Times come from the caller's monotonic clock, so tests can set it.
#pragma once

#include "json/json.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace registry {

/// Milliseconds on the caller's monotonic clock.
using Millis = std::int64_t;

/// The least time without an announcement after which a gateway is quiet.
constexpr Millis QUIET_MIN_MS = 5000;
/// The gap assumed before a gateway's second announcement.
constexpr Millis FIRST_GAP_MS = 10000;
/// How many of the latest gaps the rule takes the median of.
constexpr int GAP_HISTORY = 5;

/// An address of a row that another live gateway heard on the same interface announces too.
struct DuplicateAddress {
    std::string address;             ///< the `interfaces[i].ipv4` text
    std::vector<std::size_t> others;  ///< the rows of the live gateways that announce it too
};

/// The state of every row. A gateway not heard for max(3 x the median of its last five gaps,
/// 5 s) is quiet, until its next announcement. A row is marked duplicate for each address
/// that a live gateway heard on the same interface announces too; a quiet gateway is never
/// that other one.
class RowStates {
public:
    /// quietAfterMs > 0 takes the place of the gap rule with a fixed time.
    explicit RowStates(Millis quietAfterMs = 0);
    RowStates(const RowStates&) = delete;
    RowStates& operator=(const RowStates&) = delete;

    /// Row `row` (rows are numbered from 0 as they are first heard) was heard at `now`, on the
    /// local interface with that index (0 when unknown), announcing `record`.
    void Heard(std::size_t row, Millis now, unsigned interfaceIndex, const wxJSONValue& record);
    /// The ageing pass: rows not heard for their time turn quiet. Cheap when nothing changes.
    void Age(Millis now);
    /// Moves the rows whose state or marks changed since the last call into *rows.
    void TakeChanged(std::vector<std::size_t>* rows);

    std::size_t Size() const { return m_rows.size(); }
    /// Asks memory for a row's state ahead of Heard; with `addresses`, for its addresses too,
    /// which a first call has asked for the state that points to them.
    void Prefetch(std::size_t row, bool addresses) const;
    bool Quiet(std::size_t row) const { return m_quietAt[row] == QUIET; }
    /// Whether the row announces an address that another live gateway announces too.
    bool Duplicate(std::size_t row) const;
    /// Each such address with the other gateways, in the order the row announces them.
    std::vector<DuplicateAddress> Duplicates(std::size_t row) const;
    /// The addresses the row announces, in its order of interfaces ("", null and 0.0.0.0 left out).
    const std::vector<std::string>& Addresses(std::size_t row) const { return m_rows[row].addresses; }
    /// Milliseconds since the row was last heard (never below 0).
    Millis AgeMs(std::size_t row, Millis now) const;
    /// The time without an announcement after which the row is quiet.
    Millis QuietAfterMs(std::size_t row) const;

private:
    static constexpr Millis QUIET = INT64_MAX;

    // The live and the quiet rows that announce one address on one interface.
    struct Group {
        std::string address;
        std::vector<std::size_t> live;
        std::vector<std::size_t> quiet;
    };

    struct Row {
        bool heard = false;
        Millis last = 0;
        std::array<Millis, GAP_HISTORY> gaps{};
        int gapCount = 0;  // up to GAP_HISTORY
        int gapNext = 0;
        unsigned interfaceIndex = 0;
        std::vector<std::string> addresses;  // the usable ipv4 texts, as announced
        std::vector<Group*> groups;          // one per distinct address
    };

    bool SameAddresses(const Row& row, unsigned interfaceIndex, const wxJSONValue& record) const;
    void Join(std::size_t row, unsigned interfaceIndex, const wxJSONValue& record);
    void Leave(std::size_t row);
    void Move(std::size_t row, bool toQuiet);
    void MarkGroup(const Group& group);
    void Mark(std::size_t row);
    void RecordGap(Row* row, Millis now);
    void Clock(Millis now);
    void Reanchor(Millis now);

    Millis m_quietAfterMs;
    std::vector<Row> m_rows;
    std::vector<Millis> m_quietAt;  // by row: when it turns quiet, QUIET once it is
    std::vector<char> m_marked;     // by row: in m_changed
    std::vector<std::size_t> m_changed;
    std::unordered_map<std::string, Group> m_groups;  // by interface index and address
    Millis m_latest = INT64_MIN;  // the latest time seen, to notice the clock going back
};

}  // namespace registry
