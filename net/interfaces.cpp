/*
 * Lists the host's IPv4 interfaces and moves UDP datagrams together with the interface they use.
 * On the way in, recvmsg or recvmmsg fills a message header with the sender and an IP_PKTINFO
 * control message, and Fill turns it into a Datagram for both the single and the batch reader.
 * EnableArrivalInfo must have been called on the socket first, or the interface fields stay empty.
 * On the way out, SendVia attaches the same kind of control message to choose the interface. Two
 * probes at the end open a throwaway socket to find out why binding or broadcasting would fail.
 */
#include "net/interfaces.h"

#include "net/announcement.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace netif {
namespace {

// Asking the system for a name opens and closes a socket, several times the cost of the read
// itself; a reader sees the same few interfaces over and over. The name is asked again after
// a second, so that a renamed interface is soon named by its new name.
const std::string& CachedNameOf(unsigned index) {
    // One entry per thread needs no lock. The returned reference is to this entry, so a later call
    // on the same thread may change the text behind it.
    thread_local unsigned cachedIndex = 0;
    thread_local std::string cachedName;
    thread_local std::chrono::steady_clock::time_point asked{};
    const auto now = std::chrono::steady_clock::now();
    if (index != cachedIndex || now - asked > std::chrono::seconds(1)) {
        cachedName = NameOf(index);
        cachedIndex = index;
        asked = now;
    }
    return cachedName;
}

// What a read gave: the bytes within the intake's limit (a longer datagram fills the buffer
// and counts as a failed read), the sender, and the interface it arrived on.
void Fill(msghdr& message, const char* buffer, std::size_t n, Datagram* got) {
    got->received = true;
    got->sender = *static_cast<const sockaddr_in*>(message.msg_name);
    // Without a packet info message the interface fields keep what the caller put there, so a
    // reused Datagram must be cleared before Fill.
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
            in_pktinfo info;
            // Copied out because the control data need not be aligned for in_pktinfo.
            std::memcpy(&info, CMSG_DATA(c), sizeof info);
            got->interfaceIndex = static_cast<unsigned>(info.ipi_ifindex);
            got->interfaceName = CachedNameOf(got->interfaceIndex);
            got->localAddress = info.ipi_spec_dst.s_addr;
        }
    // An oversized datagram still counts as received, with its sender and interface, but has no
    // bytes and a count of 0.
    const std::size_t size = n > DATAGRAM_MAX ? 0 : n;
    got->bytes.assign(buffer, size);
    got->count = size;
}

std::string Quad(const sockaddr* address) {
    if (!address || address->sa_family != AF_INET) return std::string();
    return HostText(*reinterpret_cast<const sockaddr_in*>(address));
}

}  // namespace

std::vector<Interface> UpInterfaces() {
    std::vector<Interface> found;
    ifaddrs* all = nullptr;
    if (getifaddrs(&all) != 0) return found;
    for (const ifaddrs* a = all; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !(a->ifa_flags & IFF_UP))
            continue;
        // getifaddrs gives one entry per address, so an interface with two IPv4 addresses turns up
        // twice; the first one is kept.
        const bool known = std::any_of(found.begin(), found.end(),
                                       [a](const Interface& i) { return i.name == a->ifa_name; });
        if (known) continue;
        Interface entry;
        entry.name = a->ifa_name;
        entry.index = if_nametoindex(a->ifa_name);
        entry.address = Quad(a->ifa_addr);
        entry.netmask = Quad(a->ifa_netmask);
        entry.loopback = (a->ifa_flags & IFF_LOOPBACK) != 0;
        entry.pointToPoint = (a->ifa_flags & IFF_POINTOPOINT) != 0;
        // ifa_broadaddr shares its storage with the far end of a point-to-point link.
        if ((a->ifa_flags & IFF_BROADCAST) && !entry.pointToPoint)
            entry.broadcast = Quad(a->ifa_broadaddr);
        // An address set without one: the system then gives the address itself.
        if (entry.broadcast == entry.address || entry.broadcast == "0.0.0.0") entry.broadcast.clear();
        found.push_back(entry);
    }
    freeifaddrs(all);
    std::sort(found.begin(), found.end(),
              [](const Interface& a, const Interface& b) { return a.index < b.index; });
    return found;
}

std::vector<Interface> BroadcastInterfaces() {
    std::vector<Interface> found = UpInterfaces();
    found.erase(std::remove_if(found.begin(), found.end(),
                               [](const Interface& i) { return i.loopback || i.broadcast.empty(); }),
                found.end());
    return found;
}

unsigned IndexOf(const std::string& name) {
    return if_nametoindex(name.c_str());
}

std::string NameOf(unsigned index) {
    char name[IF_NAMESIZE] = {};
    // 0 is not a valid interface index, so the system is not asked about it.
    return index && if_indextoname(index, name) ? std::string(name) : std::string();
}

bool EnableArrivalInfo(int fd) {
    const int on = 1;
    return setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) == 0;
}

Datagram ReadDatagram(int fd, Take take) {
    Datagram got;
    char buffer[INTAKE_READ_SIZE];
    // The CMSG macros read this buffer as cmsghdr structures, which a plain char array would not
    // be aligned for.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
    iovec part{buffer, sizeof buffer};
    msghdr message{};
    sockaddr_in sender{};
    message.msg_name = &sender;
    message.msg_namelen = sizeof sender;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(fd, &message, MSG_DONTWAIT | (take == Take::Peek ? MSG_PEEK : 0));
    // Only a negative result means that nothing was read. 0 is an empty datagram, which UDP
    // allows, and is reported as received.
    if (n < 0) return got;
    Fill(message, buffer, static_cast<std::size_t>(n), &got);
    return got;
}

DatagramBatch::DatagramBatch()
    : m_slots(CAPACITY), m_messages(CAPACITY), m_got(CAPACITY) {}

int DatagramBatch::Read(int fd, int most) {
    // Keeps the count within the slots: 0 or less becomes 1, and 100 becomes 32.
    most = std::max(1, std::min(most, CAPACITY));
    // The headers are rebuilt for each read because the kernel writes the used lengths back into
    // them. A control length shrunk by the last read would leave too little room for the next
    // packet info.
    for (int i = 0; i < most; ++i) {
        Slot& slot = m_slots[i];
        slot.part = iovec{slot.buffer, sizeof slot.buffer};
        msghdr& message = m_messages[i].msg_hdr;
        message = msghdr{};
        message.msg_name = &slot.sender;
        message.msg_namelen = sizeof slot.sender;
        message.msg_iov = &slot.part;
        message.msg_iovlen = 1;
        message.msg_control = slot.control;
        message.msg_controllen = sizeof slot.control;
    }
    const int n = recvmmsg(fd, m_messages.data(), static_cast<unsigned>(most), MSG_DONTWAIT, nullptr);
    // With n at -1 this loop does not run. Entries from n on still hold datagrams of earlier
    // reads, so a caller must stay below the returned count.
    for (int i = 0; i < n; ++i) {
        // Fill sets these three only when packet info came along; otherwise the previous
        // datagram's interface would show here.
        m_got[i].interfaceIndex = 0;
        m_got[i].interfaceName.clear();
        m_got[i].localAddress = 0;
        Fill(m_messages[i].msg_hdr, m_slots[i].buffer, m_messages[i].msg_len, &m_got[i]);
    }
    return n;
}

bool SendVia(int fd, const sockaddr_in& to, const std::string& bytes, unsigned interfaceIndex,
             std::string* error) {
    // iovec has no const form; sendmsg only reads the bytes, so the cast changes nothing.
    iovec part{const_cast<char*>(bytes.data()), bytes.size()};
    msghdr message{};
    message.msg_name = const_cast<sockaddr_in*>(&to);
    message.msg_namelen = sizeof to;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    // With index 0 no control message is attached, and the routing table picks the interface.
    if (interfaceIndex != 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&message);
        c->cmsg_level = IPPROTO_IP;
        c->cmsg_type = IP_PKTINFO;
        c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        // The source address in info stays zero, which leaves its choice to the system; only the
        // interface is fixed.
        in_pktinfo info{};
        info.ipi_ifindex = static_cast<int>(interfaceIndex);
        std::memcpy(CMSG_DATA(c), &info, sizeof info);
    }
    const ssize_t sent = sendmsg(fd, &message, 0);
    // An empty datagram passes too, as 0 bytes sent equals a size of 0.
    if (sent == static_cast<ssize_t>(bytes.size())) return true;
    *error = sent < 0 ? std::strerror(errno) : "only " + std::to_string(sent) + " bytes went out";
    return false;
}

std::string HostText(const sockaddr_in& address) {
    // The preset text is what a caller gets if the conversion fails.
    char text[INET_ADDRSTRLEN] = "0.0.0.0";
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return text;
}

std::string BindProblem(int port) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::string("cannot create a UDP socket: ") + std::strerror(errno);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    any.sin_port = htons(static_cast<uint16_t>(port));
    std::string problem;
    // The reason is taken from errno before close, which could overwrite it. The answer holds for
    // this moment only, since another process may take the port afterwards.
    if (bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0)
        problem = "cannot bind UDP 0.0.0.0:" + std::to_string(port) + ": " + std::strerror(errno);
    close(fd);
    return problem;
}

std::string BroadcastProblem() {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::string("cannot create a UDP socket: ") + std::strerror(errno);
    const int on = 1;
    std::string problem;
    // Tests the permission alone; no broadcast is sent.
    if (setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
        problem = std::string("cannot permit broadcasts: ") + std::strerror(errno);
    close(fd);
    return problem;
}

}  // namespace netif
