/*
 * Keeps one table of gateways and a parallel one of row states, joined by row number, and turns
 * them into sentences about the announced addresses. Each announcement goes to the gateways first,
 * since their answer names the row that the states then update. The duplicate report ages the
 * states before it reads them and leaves out quiet rows; the subnet report neither ages nor
 * filters, so quiet gateways appear in it too.
 */
#include "registry/address_notes.h"

#include "registry/row_state_text.h"
#include "registry/visible_text.h"

#include <arpa/inet.h>

#include <map>
#include <set>
#include <utility>

namespace registry {
namespace {

// Takes dotted IPv4 text and gives the address in host byte order; on failure `*address` is left
// as it was.
bool ParseQuad(const std::string& text, std::uint32_t* address) {
    in_addr parsed{};
    if (inet_pton(AF_INET, text.c_str(), &parsed) != 1) return false;
    *address = ntohl(parsed.s_addr);
    return true;
}

bool InSomeSubnet(std::uint32_t address, const std::vector<netif::Interface>& interfaces) {
    for (const netif::Interface& i : interfaces) {
        std::uint32_t local = 0, mask = 0;
        if (ParseQuad(i.address, &local) && ParseQuad(i.netmask, &mask) && (address & mask) == (local & mask))
            return true;
    }
    return false;
}

}  // namespace

void AddressNotes::Heard(const wxJSONValue& record, const Arrival& arrival, Millis now) {
    const Update update = m_gateways.Heard(record, arrival);
    const auto row = static_cast<std::size_t>(update.row);
    m_states.Heard(row, now, m_gateways.At(update.row).arrival.interfaceIndex, m_gateways.At(update.row).record);
}

std::vector<std::string> AddressNotes::Duplicates(Millis now) {
    m_states.Age(now);
    // By interface, then address: the live rows that announce it, in first-heard order.
    std::map<std::pair<std::string, std::string>, std::set<std::size_t>> shared;
    for (std::size_t row = 0; row < m_states.Size(); ++row) {
        if (m_states.Quiet(row)) continue;
        for (const DuplicateAddress& d : m_states.Duplicates(row)) {
            const std::string& on = m_gateways.At(static_cast<int>(row)).arrival.interfaceName;
            std::set<std::size_t>& rows = shared[{on.empty() ? "an unknown interface" : on, d.address}];
            rows.insert(row);
            // Rows that name each other meet in one set: row 2 naming 5 and row 5 naming 2 leave
            // {2, 5}, hence one note that counts 2 gateways.
            rows.insert(d.others.begin(), d.others.end());
        }
    }
    std::vector<std::string> notes;
    for (const auto& [where, rows] : shared) {
        std::string who;
        for (std::size_t row : rows) who += (who.empty() ? "" : ", ") + Who(row);
        notes.push_back("on " + VisibleText(where.first) + ": " + VisibleText(where.second) +
                        " is announced by " + std::to_string(rows.size()) + " gateways: " + who);
    }
    return notes;
}

std::vector<std::string> AddressNotes::OutsideSubnets(const std::vector<netif::Interface>& interfaces) const {
    std::vector<std::string> notes;
    for (std::size_t row = 0; row < m_states.Size(); ++row) {
        std::string outside;
        bool reached = false;
        for (const std::string& text : m_states.Addresses(row)) {
            std::uint32_t address = 0;
            if (!ParseQuad(text, &address)) continue;
            reached = reached || InSomeSubnet(address, interfaces);
            outside += (outside.empty() ? "" : ", ") + text;
        }
        // One address within a local subnet is enough to drop the gateway's note, as is having no
        // address that parses.
        if (reached || outside.empty()) continue;
        notes.push_back(Who(row) + " announces " + outside +
                        ", in no subnet of this host's interfaces: broadcast commands still reach "
                        "it; direct connections will not");
    }
    return notes;
}

std::string AddressNotes::Who(std::size_t row) const {
    const Gateway& gateway = m_gateways.At(static_cast<int>(row));
    return GatewayWho(gateway.columns[0], gateway.key);
}

}  // namespace registry
