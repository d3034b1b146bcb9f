// Datagrams that know their interface, over loopback only.
#include "net/announcement.h"
#include "net/interfaces.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

// A socket on 127.0.0.1 with a port of its own.
struct LoopbackSocket {
    LoopbackSocket() {
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port is still zero here, so the system picks a free one. getsockname then writes it
        // back into address, which the tests use both as the destination and to recognise the
        // sender.
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        socklen_t size = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    }
    ~LoopbackSocket() { close(fd); }
    int fd = -1;
    sockaddr_in address{};
};

TEST(ReadDatagram, KeepsTheIntakeLimitAndTellsSenderAndInterface) {
    struct Case {
        std::string bytes;
        std::string read;  // what the intake gets
    };
    // A datagram of exactly DATAGRAM_MAX bytes is read whole, while one byte more gives empty
    // bytes and not a shortened text. The explicit length of 5 keeps the zero byte and what
    // follows it in "ab\0cd".
    const Case cases[] = {
        {std::string(DATAGRAM_MAX, 'a'), std::string(DATAGRAM_MAX, 'a')},
        {std::string(DATAGRAM_MAX + 1, 'b'), ""},
        {std::string(9000, 'c'), ""},
        {std::string("ab\0cd", 5), std::string("ab\0cd", 5)},
        {"", ""},
    };
    LoopbackSocket receiver, sender;
    // Without this call the interface fields stay 0 and empty, as
    // WithoutArrivalInfoTheInterfaceIsUnknown shows.
    ASSERT_TRUE(netif::EnableArrivalInfo(receiver.fd));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        std::string error;
        ASSERT_TRUE(netif::SendVia(sender.fd, receiver.address, c.bytes, 0, &error)) << error;
        // Peek has to leave the datagram in the queue, as the plain read after it must get the
        // same bytes, sender and interface.
        const netif::Datagram peeked = netif::ReadDatagram(receiver.fd, netif::Take::Peek);
        const netif::Datagram got = netif::ReadDatagram(receiver.fd);
        for (const netif::Datagram* d : {&peeked, &got}) {
            // received is true even where bytes is empty. That is how an empty or oversized
            // datagram differs from an empty queue, which gives false below.
            EXPECT_TRUE(d->received);
            EXPECT_EQ(d->bytes, c.read);
            EXPECT_EQ(d->count, c.read.size());
            EXPECT_EQ(netif::HostText(d->sender), "127.0.0.1");
            EXPECT_EQ(d->sender.sin_port, sender.address.sin_port);
            EXPECT_EQ(d->interfaceName, "lo");
            EXPECT_EQ(d->interfaceIndex, netif::IndexOf("lo"));
        }
    }
    // The queue is empty now, and the read has to come back with received false instead of waiting
    // for a datagram.
    const netif::Datagram none = netif::ReadDatagram(receiver.fd);
    EXPECT_FALSE(none.received);
    EXPECT_EQ(netif::HostText(none.sender), "0.0.0.0");
    EXPECT_TRUE(none.bytes.empty());
}

// A batch reads what is queued in one call, each datagram as ReadDatagram gives it, and
// keeps to the most it was asked for.
TEST(DatagramBatch, ReadsTheQueueAtOnceAsSingleReadsWould) {
    const std::string sent[] = {"one", std::string(DATAGRAM_MAX, 'a'), std::string(DATAGRAM_MAX + 1, 'b'),
                                "", std::string("ab\0cd", 5), "six"};
    // Matched with sent by index: the third text is one byte over the limit and reads as empty,
    // just like the fourth, which was sent empty. Both still take a place in the batch.
    const std::string read[] = {"one", std::string(DATAGRAM_MAX, 'a'), "", "", std::string("ab\0cd", 5), "six"};
    LoopbackSocket receiver, sender;
    ASSERT_TRUE(netif::EnableArrivalInfo(receiver.fd));
    std::string error;
    for (const std::string& bytes : sent) ASSERT_TRUE(netif::SendVia(sender.fd, receiver.address, bytes, 0, &error)) << error;
    netif::DatagramBatch batch;
    // Six datagrams are queued and four are asked for, so the other two have to stay queued for
    // the next Read.
    ASSERT_EQ(batch.Read(receiver.fd, 4), 4);
    // These are copies, because the second Read fills the same batch again from index 0.
    std::vector<netif::Datagram> got = {batch[0], batch[1], batch[2], batch[3]};
    ASSERT_EQ(batch.Read(receiver.fd), 2);
    got.push_back(batch[0]);
    got.push_back(batch[1]);
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(got[i].received);
        EXPECT_EQ(got[i].bytes, read[i]);
        EXPECT_EQ(got[i].count, read[i].size());
        EXPECT_EQ(got[i].sender.sin_port, sender.address.sin_port);
        EXPECT_EQ(got[i].interfaceName, "lo");
        EXPECT_EQ(got[i].interfaceIndex, netif::IndexOf("lo"));
    }
    // Cleared so that the check below sees what Read left in errno on an empty queue and not the
    // remains of an earlier call.
    errno = 0;
    EXPECT_EQ(batch.Read(receiver.fd), -1);
    EXPECT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK);
}

TEST(ReadDatagram, WithoutArrivalInfoTheInterfaceIsUnknown) {
    LoopbackSocket receiver, sender;
    std::string error;
    ASSERT_TRUE(netif::SendVia(sender.fd, receiver.address, "x", 0, &error)) << error;
    const netif::Datagram got = netif::ReadDatagram(receiver.fd);
    EXPECT_EQ(got.bytes, "x");
    EXPECT_EQ(got.interfaceIndex, 0u);
    EXPECT_EQ(got.interfaceName, "");
}

TEST(SendVia, GivesTheSystemsReason) {
    LoopbackSocket sender;
    sockaddr_in nowhere{};
    nowhere.sin_family = AF_INET;
    nowhere.sin_port = htons(9);
    inet_pton(AF_INET, "255.255.255.255", &nowhere.sin_addr);
    // No SO_BROADCAST on this socket: the system refuses the limited broadcast.
    std::string error;
    EXPECT_FALSE(netif::SendVia(sender.fd, nowhere, "x", netif::IndexOf("lo"), &error));
    // This is the system's text for EACCES, so a caller can show the error as it stands.
    EXPECT_EQ(error, "Permission denied");
}

TEST(Interfaces, LoopbackIsUpButNeverABroadcastInterface) {
    bool sawLoopback = false;
    for (const netif::Interface& i : netif::UpInterfaces()) {
        // Name and index have to lead back to each other for each interface that is up.
        EXPECT_EQ(netif::IndexOf(i.name), i.index);
        EXPECT_EQ(netif::NameOf(i.index), i.name);
        sawLoopback = sawLoopback || i.loopback;
    }
    EXPECT_TRUE(sawLoopback);
    // The list may be empty on a machine that has only loopback; the loop then has nothing to
    // check, and the test still passes.
    for (const netif::Interface& i : netif::BroadcastInterfaces()) {
        EXPECT_FALSE(i.loopback);
        EXPECT_FALSE(i.broadcast.empty());
    }
    // 0 stands for "no interface" in both directions, since real interface indexes start at 1.
    EXPECT_EQ(netif::IndexOf("no-such-interface"), 0u);
    EXPECT_EQ(netif::NameOf(0), "");
}

}  // namespace
