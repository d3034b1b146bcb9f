/*
 * Tracks when each row was last heard, when it counts as quiet and which rows share an address on
 * the same interface. Heard records an arrival and sets the row's deadline in m_quietAt; Age moves
 * the rows past their deadline to quiet. Each address on an interface has a Group listing its live
 * and its quiet rows, and a row must stand in the list that matches its m_quietAt. Changes that
 * may alter what a row shows put it once in m_changed, until TakeChanged hands the rows over.
 */
#include "registry/row_state.h"

#include "registry/prefetch.h"

#include <algorithm>
#include <utility>

namespace registry {
namespace {

// Times a little out of order (two callers of one clock) are no jump back.
constexpr Millis CLOCK_BACK_MS = 1000;

// The text form of an announced address, or empty when it names no address.
std::string_view AddressText(const wxJSONValue& value, std::string* scratch) {
    std::string_view text;
    if (value.IsString()) {
        text = value.AsStringRef();
    } else if (!value.IsNull()) {
        *scratch = value.AsString();
        text = *scratch;
    }
    return text == "0.0.0.0" || text == "null" ? std::string_view() : text;
}

// Calls f with each address the record announces, in its order of interfaces.
template <typename F>
void ForEachAddress(const wxJSONValue& record, F f) {
    const wxJSONValue& interfaces = record.Get("interfaces");
    if (!interfaces.IsArray()) return;
    std::string scratch;
    for (int i = 0, n = interfaces.Size(); i < n; ++i) {
        const std::string_view text = AddressText(interfaces.At(i).Get("ipv4"), &scratch);
        if (!text.empty() && !f(text)) return;
    }
}

std::string GroupKey(unsigned interfaceIndex, std::string_view address) {
    std::string key = std::to_string(interfaceIndex);
    key += ' ';
    key += address;
    return key;
}

void Remove(std::vector<std::size_t>* rows, std::size_t row) {
    const auto at = std::find(rows->begin(), rows->end(), row);
    if (at != rows->end()) rows->erase(at);
}

}  // namespace

RowStates::RowStates(Millis quietAfterMs) : m_quietAfterMs(quietAfterMs) {}

void RowStates::Heard(std::size_t row, Millis now, unsigned interfaceIndex, const wxJSONValue& record) {
    Clock(now);
    if (row >= m_rows.size()) {
        m_rows.resize(row + 1);
        // QUIET must compare later than any time passed to Age, or Age would move a quiet row
        // again at every call.
        m_quietAt.resize(row + 1, QUIET);
        m_marked.resize(row + 1, 0);
    }
    Row& r = m_rows[row];
    const bool wasQuiet = r.heard && m_quietAt[row] == QUIET;
    if (r.heard) {
        RecordGap(&r, now);
    } else {
        r.last = now;
    }
    if (!r.heard || !SameAddresses(r, interfaceIndex, record)) {
        // Leave finds the row's list by m_quietAt and its groups by the old interface, so it runs
        // before Join and before the new deadline is set below. Join always enters the row as
        // live.
        Leave(row);
        Join(row, interfaceIndex, record);
    } else if (wasQuiet) {
        Move(row, false);
    }
    r.heard = true;
    m_quietAt[row] = r.last + QuietAfterMs(row);
}

void RowStates::Age(Millis now) {
    Clock(now);
    for (std::size_t row = 0, n = m_quietAt.size(); row < n; ++row)
        if (now >= m_quietAt[row]) Move(row, true);
}

void RowStates::TakeChanged(std::vector<std::size_t>* rows) {
    for (std::size_t row : m_changed) m_marked[row] = 0;
    rows->insert(rows->end(), m_changed.begin(), m_changed.end());
    m_changed.clear();
}

// Only live rows count: a quiet row is a duplicate if one live row has its address, a live row
// needs a second one.
bool RowStates::Duplicate(std::size_t row) const {
    const std::size_t least = Quiet(row) ? 1 : 2;  // a live row counts itself
    for (const Group* group : m_rows[row].groups)
        if (group->live.size() >= least) return true;
    return false;
}

std::vector<DuplicateAddress> RowStates::Duplicates(std::size_t row) const {
    std::vector<DuplicateAddress> found;
    for (const Group* group : m_rows[row].groups) {
        DuplicateAddress duplicate{group->address, {}};
        for (std::size_t other : group->live)
            if (other != row) duplicate.others.push_back(other);
        if (duplicate.others.empty()) continue;
        std::sort(duplicate.others.begin(), duplicate.others.end());
        found.push_back(std::move(duplicate));
    }
    return found;
}

Millis RowStates::AgeMs(std::size_t row, Millis now) const {
    // Never negative, even when now is slightly earlier than the last arrival.
    return std::max<Millis>(now - m_rows[row].last, 0);
}

// Three times the median gap, but no less than QUIET_MIN_MS, unless a fixed limit was given. Gaps
// of 2000, 9000, 2000, 3000 and 2000 have the median 2000 and give 6000, so one long gap hardly
// counts. With four gaps the middle two are averaged: 2000, 3000, 4000 and 9000 give 3500, so
// 10500.
Millis RowStates::QuietAfterMs(std::size_t row) const {
    if (m_quietAfterMs > 0) return m_quietAfterMs;
    const Row& r = m_rows[row];
    std::array<Millis, GAP_HISTORY> gaps = r.gaps;
    const int n = r.gapCount;
    if (n == 0) gaps[0] = FIRST_GAP_MS;
    const int count = std::max(n, 1);
    for (int i = 1; i < count; ++i)  // at most five: an insertion sort
        for (int j = i; j > 0 && gaps[j - 1] > gaps[j]; --j) std::swap(gaps[j - 1], gaps[j]);
    const Millis median = count % 2 ? gaps[count / 2] : (gaps[count / 2 - 1] + gaps[count / 2]) / 2;
    return std::max(3 * median, QUIET_MIN_MS);
}

void RowStates::Prefetch(std::size_t row, bool addresses) const {
    if (row >= m_rows.size()) return;
    const Row& r = m_rows[row];
    if (!addresses) {
        registry::Prefetch(&r, sizeof r);
        registry::Prefetch(&m_quietAt[row], sizeof m_quietAt[row]);
    } else if (!r.addresses.empty()) {
        registry::Prefetch(r.addresses.data(), r.addresses.size() * sizeof r.addresses[0]);
    }
}

// Order and repeats count: the same addresses in another order are a change, and so is a shorter
// list, which the final comparison of next with the size finds.
bool RowStates::SameAddresses(const Row& row, unsigned interfaceIndex, const wxJSONValue& record) const {
    if (row.interfaceIndex != interfaceIndex) return false;
    std::size_t next = 0;
    bool same = true;
    ForEachAddress(record, [&](std::string_view text) {
        same = next < row.addresses.size() && row.addresses[next] == text;
        ++next;
        return same;
    });
    return same && next == row.addresses.size();
}

void RowStates::Join(std::size_t row, unsigned interfaceIndex, const wxJSONValue& record) {
    Row& r = m_rows[row];
    r.interfaceIndex = interfaceIndex;
    ForEachAddress(record, [&](std::string_view text) {
        r.addresses.emplace_back(text);
        return true;
    });
    for (std::size_t i = 0; i < r.addresses.size(); ++i) {
        const std::string& address = r.addresses[i];
        // The repeat stays in addresses, which SameAddresses compares in full, but the row enters
        // the group once; otherwise it would count as its own duplicate.
        if (std::find(r.addresses.begin(), r.addresses.begin() + i, address) != r.addresses.begin() + i)
            continue;  // the gateway's own second interface with that address
        Group& group = m_groups[GroupKey(interfaceIndex, address)];
        if (group.address.empty()) group.address = address;
        group.live.push_back(row);
        // The row keeps a pointer to the group, so entries of m_groups must stay where they are as
        // others come and go.
        r.groups.push_back(&group);
        MarkGroup(group);
    }
    Mark(row);
}

void RowStates::Leave(std::size_t row) {
    Row& r = m_rows[row];
    const bool quiet = m_quietAt[row] == QUIET;
    for (Group* group : r.groups) {
        if (quiet) {
            Remove(&group->quiet, row);
        } else {
            Remove(&group->live, row);
            MarkGroup(*group);
        }
        // A group goes with its last row, so no row is left pointing to it.
        if (group->live.empty() && group->quiet.empty())
            m_groups.erase(GroupKey(r.interfaceIndex, group->address));
    }
    r.groups.clear();
    r.addresses.clear();
    Mark(row);
}

// The row must stand in the opposite list beforehand. Going live leaves m_quietAt at QUIET, and
// Heard sets the deadline right after.
void RowStates::Move(std::size_t row, bool toQuiet) {
    for (Group* group : m_rows[row].groups) {
        Remove(toQuiet ? &group->live : &group->quiet, row);
        (toQuiet ? group->quiet : group->live).push_back(row);
        MarkGroup(*group);
    }
    if (toQuiet) m_quietAt[row] = QUIET;
    Mark(row);
}

// The others in the group are marked too, since their duplicates depend on who is live.
void RowStates::MarkGroup(const Group& group) {
    for (std::size_t row : group.live) Mark(row);
    for (std::size_t row : group.quiet) Mark(row);
}

void RowStates::Mark(std::size_t row) {
    if (m_marked[row]) return;
    m_marked[row] = 1;
    m_changed.push_back(row);
}

void RowStates::RecordGap(Row* row, Millis now) {
    if (now < row->last) return;  // out of order by less than a jump back
    // A ring that fills from index 0, so the first gapCount entries are the ones in use and
    // QuietAfterMs may read them without knowing gapNext.
    row->gaps[row->gapNext] = now - row->last;
    row->gapNext = (row->gapNext + 1) % GAP_HISTORY;
    row->gapCount = std::min(row->gapCount + 1, GAP_HISTORY);
    row->last = now;
}

// With the latest time at 10000, a time of 9200 is mere disorder and the latest stays; 8900 is
// below 9000 and counts as a jump back. The test for INT64_MIN keeps the subtraction from
// overflowing before the first time is known.
void RowStates::Clock(Millis now) {
    if (m_latest != INT64_MIN && now < m_latest - CLOCK_BACK_MS) {
        Reanchor(now);
        m_latest = now;
    } else {
        m_latest = std::max(m_latest, now);
    }
}

void RowStates::Reanchor(Millis now) {
    // The clock went back: what was heard "later" than now counts from now.
    for (std::size_t row = 0; row < m_rows.size(); ++row) {
        Row& r = m_rows[row];
        if (r.last <= now) continue;
        r.last = now;
        // Without a new deadline a live row would wait for the old, later time before turning
        // quiet. Quiet rows stay quiet until heard.
        if (m_quietAt[row] != QUIET) m_quietAt[row] = now + QuietAfterMs(row);
    }
}

}  // namespace registry
