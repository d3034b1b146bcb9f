// What the doctor says of the addresses that gateways announce: the duplicates on each
// local interface, and gateways that no local subnet reaches directly.
#pragma once

#include "net/interfaces.h"
#include "registry/gateways.h"
#include "registry/row_state.h"

#include <string>
#include <vector>

namespace registry {

class AddressNotes {
public:
    /// An announcement, parsed, that arrived at `now` (monotonic milliseconds).
    void Heard(const wxJSONValue& record, const Arrival& arrival, Millis now);

    /// "on IF: ADDRESS is announced by N gateways: NAME (KEY), NAME (KEY)", per interface and
    /// address, among the gateways live at `now`: the rule of the list's duplicate marks.
    std::vector<std::string> Duplicates(Millis now);
    /// "NAME (KEY) announces ADDRESS, in no subnet of this host: ..." for each gateway none
    /// of whose addresses lies in the subnet of one of these interfaces.
    std::vector<std::string> OutsideSubnets(const std::vector<netif::Interface>& interfaces) const;

private:
    std::string Who(std::size_t row) const;

    Gateways m_gateways;
    RowStates m_states;
};

}  // namespace registry
