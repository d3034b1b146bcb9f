// Every gateway heard: one row per key in first-heard order, with its newest announcement,
// what the list shows of it and where and when it arrived. The window, `list` and `doctor`
// keep their gateways here.
#pragma once

#include "json/json.h"
#include "registry/gateway_row.h"

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace registry {

/// Where and when an announcement arrived.
struct Arrival {
    sockaddr_in sender{};
    unsigned interfaceIndex = 0;  ///< 0: the system did not say
    std::string interfaceName;    ///< as the index was named on arrival
    /// The local address the datagram arrived at (network order); 0 when unknown. It tells
    /// at send time whether the index still names the same interface.
    std::uint32_t localAddress = 0;
    std::chrono::steady_clock::time_point heard{};
    std::chrono::system_clock::time_point heardWall{};
};

/// One gateway: its key, its newest announcement, its list texts and its newest arrival.
struct Gateway {
    std::string key;
    wxJSONValue record;
    ColumnTexts columns;
    /// The newest arrival; its interface stays the last one known when a later datagram
    /// came without one.
    Arrival arrival;
};

/// What one announcement did to the rows.
struct Update {
    int row = -1;
    bool added = false;           ///< a new key: a row was appended
    bool columnsChanged = false;  ///< the list texts differ from before (always when added)
};

/// The gateways heard, by key, in first-heard order; rows are never removed.
class Gateways {
public:
    /// Stores a parsed announcement (moved in) under its key: one hash lookup.
    Update Heard(wxJSONValue record, const Arrival& arrival);

    /// Asks memory for the row that an announcement with this record's key updates, ahead of
    /// Heard, so that other work hides the wait: that row, or -1 when the key looks new.
    int Prefetch(const wxJSONValue& record) const;

    /// How many gateways were heard.
    int Size() const { return static_cast<int>(m_rows.size()); }
    bool Empty() const { return m_rows.empty(); }
    /// Row `row`, 0 <= row < Size().
    const Gateway& At(int row) const { return m_rows[static_cast<std::size_t>(row)]; }
    /// The row of a key (its text form), -1 when never heard.
    int Find(const std::string& key) const;
    /// The gateway of a key, nullptr when never heard.
    const Gateway* ByKey(const std::string& key) const;
    /// The name the list shows for the row (its "gwname" text form).
    const std::string& Name(int row) const { return At(row).columns[0]; }

    /// Forgets every arrival interface (tests: as though none had been told).
    void ForgetInterfaces();

    auto begin() const { return m_rows.begin(); }
    auto end() const { return m_rows.end(); }

private:
    // The row of a key: -1 when never heard; *slot is where it is, or where it would go.
    int Lookup(std::string_view key, std::uint32_t hash, std::size_t* slot) const;
    void Grow();

    std::vector<Gateway> m_rows;
    // The rows by key: an open table of (the key's hash, its row + 1), 0 for a free slot, at
    // most half full. Eight bytes a gateway, in one block: a lookup at 10,000 gateways stays
    // in the cache where a map's nodes, spread among the records, missed it at every step.
    std::vector<std::uint64_t> m_slots;
    json::Freer m_replaced;  // the records that announcements replaced
};

}  // namespace registry
