/*
 * Takes one queued datagram off a socket without blocking, and keeps its sender in host byte
 * order, which the text form converts back.
 */
#include "net/datagram_read.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>

namespace intake {

std::string Sender::Text() const {
    char text[INET_ADDRSTRLEN] = {};
    in_addr in{};
    in.s_addr = htonl(address);
    inet_ntop(AF_INET, &in, text, sizeof text);
    return text;
}

ReadResult ReadDatagram(int fd, char* buffer, std::size_t size, std::size_t* length, Sender* sender) {
    sockaddr_in from{};
    socklen_t fromSize = sizeof from;
    ssize_t n;
    do {
        // A signal can interrupt the call, so EINTR tries again instead of counting as a failure.
        n = recvfrom(fd, buffer, size, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromSize);
    } while (n < 0 && errno == EINTR);
    // Zero is a datagram without payload, so only a negative result is an error.
    if (n < 0) {
        *length = 0;
        return errno == EAGAIN || errno == EWOULDBLOCK ? ReadResult::Empty : ReadResult::Failed;
    }
    *length = static_cast<std::size_t>(n);
    if (from.sin_family == AF_INET) {
        sender->address = ntohl(from.sin_addr.s_addr);
        sender->port = ntohs(from.sin_port);
    }
    return ReadResult::Datagram;
}

}  // namespace intake
