// Reading the announcement socket one datagram at a time, without the toolkit and without
// waiting, so that the window can take every datagram that is queued in one go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace intake {

/// Who sent a datagram: an IPv4 address and port, in host byte order.
struct Sender {
    std::uint32_t address = 0;  ///< 0.0.0.0 until a datagram has been read
    std::uint16_t port = 0;
    /// The address as dotted-quad text.
    std::string Text() const;
};

enum class ReadResult {
    Datagram,  ///< one datagram read
    Empty,     ///< nothing queued
    Failed,    ///< the read failed; the socket stays usable
};

/// Reads the next queued datagram from the socket fd into buffer without waiting. A datagram
/// longer than the buffer is cut to it; *length then is the buffer's size. *sender is set only
/// when a datagram was read.
ReadResult ReadDatagram(int fd, char* buffer, std::size_t size, std::size_t* length, Sender* sender);

}  // namespace intake
