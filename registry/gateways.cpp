#include "registry/gateways.h"

#include <utility>

namespace registry {

Update Gateways::Heard(wxJSONValue record, const Arrival& arrival) {
    RowTexts texts = RowTextsOf(record);
    const auto [at, added] = m_rowByKey.try_emplace(std::move(texts.key), Size());
    Update update{at->second, added, added};
    if (added) {
        m_rows.push_back(Gateway{at->first, std::move(record), std::move(texts.columns), arrival});
        return update;
    }
    Gateway& gateway = m_rows[static_cast<std::size_t>(update.row)];
    if (gateway.columns != texts.columns) {
        gateway.columns = std::move(texts.columns);
        update.columnsChanged = true;
    }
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

int Gateways::Find(const std::string& key) const {
    const auto found = m_rowByKey.find(key);
    return found == m_rowByKey.end() ? -1 : found->second;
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
