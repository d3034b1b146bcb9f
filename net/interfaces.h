// The host's IPv4 interfaces, and datagrams that know the interface they arrive on or leave
// by. Plain POSIX (getifaddrs, IP_PKTINFO); the window and tarnwick-cli share it.
#pragma once

#include "net/announcement.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace netif {

/// One IPv4 address of an interface that is up.
struct Interface {
    std::string name;
    unsigned index = 0;
    std::string address;    ///< dotted quad
    std::string netmask;    ///< dotted quad
    std::string broadcast;  ///< dotted quad; empty when the interface has no broadcast address
    bool loopback = false;
    bool pointToPoint = false;
};

/// Every interface that is up with an IPv4 address, one entry per interface (its first
/// address), in the order of their indexes.
std::vector<Interface> UpInterfaces();

/// Those of UpInterfaces that can broadcast: not loopback, with a broadcast address. A
/// command with no known interface goes out of each of them.
std::vector<Interface> BroadcastInterfaces();

/// The interface's index, 0 when there is none of that name.
unsigned IndexOf(const std::string& name);
/// The interface's name, empty when the index names none.
std::string NameOf(unsigned index);

/// One datagram as the announcement intake takes it.
struct Datagram {
    bool received = false;  ///< false: nothing was read (errno tells why)
    /// The datagram's bytes; empty for one over DATAGRAM_MAX bytes, which counts as a failed
    /// read, as in announcement::IntakeText.
    std::string bytes;
    std::size_t count = 0;   ///< what the log line shows: bytes.size()
    sockaddr_in sender{};    ///< 0.0.0.0:0 when nothing was read
    unsigned interfaceIndex = 0;  ///< where it arrived; 0 when the system did not say
    std::string interfaceName;
    std::uint32_t localAddress = 0;  ///< the local address it arrived at, network order; 0 when not told
};

/// Asks the system to tell, with each datagram received on fd, the interface it arrived on.
bool EnableArrivalInfo(int fd);

/// How ReadDatagram leaves the datagram.
enum class Take { Consume, Peek };

/// Reads one datagram from fd without waiting: at most INTAKE_READ_SIZE bytes, the
/// sender, and (once EnableArrivalInfo was called) the arriving interface. With Take::Peek
/// the datagram stays queued, for a reader that must take it through another layer.
Datagram ReadDatagram(int fd, Take take = Take::Consume);

/// Datagrams read from a socket several at a time (recvmmsg), each as ReadDatagram gives it;
/// the storage is kept from one read to the next, so a busy intake allocates nothing.
class DatagramBatch {
public:
    /// The most datagrams one read takes.
    static constexpr int CAPACITY = 32;
    DatagramBatch();
    /// Reads up to `most` (at most CAPACITY) queued datagrams from fd without waiting:
    /// how many, or -1 with errno set when none was read (EAGAIN: none queued).
    int Read(int fd, int most = CAPACITY);
    /// The i-th datagram of the last read.
    const Datagram& operator[](int i) const { return m_got[i]; }

private:
    struct Slot {
        char buffer[INTAKE_READ_SIZE];
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
        sockaddr_in sender;
        iovec part;
    };
    std::vector<Slot> m_slots;
    std::vector<mmsghdr> m_messages;
    std::vector<Datagram> m_got;
};

/// Sends the bytes as one datagram to `to`, out of the interface with that index (IP_PKTINFO;
/// no privilege needed), or as the routing table says when the index is 0. False with the
/// system's reason in *error when it refuses the datagram or sends less.
bool SendVia(int fd, const sockaddr_in& to, const std::string& bytes, unsigned interfaceIndex,
             std::string* error);

/// The address as a dotted quad, without the port.
std::string HostText(const sockaddr_in& address);

/// Why 0.0.0.0:port cannot be bound with address reuse (as the window binds it); empty
/// when it can. The probe socket is closed again at once.
std::string BindProblem(int port);

/// Why a UDP socket with broadcast permission cannot be made; empty when it can.
std::string BroadcastProblem();

}  // namespace netif
