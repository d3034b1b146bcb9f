// Plain POSIX UDP sockets for the subcommands that talk to the network.
#pragma once

#include <netinet/in.h>
#include <poll.h>

#include <cstdint>
#include <string>

namespace udp {

/// A socket bound to 0.0.0.0:port with address reuse, like the window's announcement
/// socket; asks for a receive buffer of `receiveBuffer` bytes when it is above 0.
/// Returns -1 and sets *error on failure.
int BindAny(int port, int receiveBuffer, std::string* error);

/// An unbound socket with address reuse and broadcast permission, like the window's
/// broadcast socket. Returns -1 and sets *error on failure.
int OpenBroadcast(std::string* error);

/// The IPv4 address of a dotted quad or a host name; false when it has none.
bool Resolve(const std::string& host, int port, sockaddr_in* address);

/// Sends the bytes as one datagram; false with *error when the send fails.
bool SendTo(int fd, const sockaddr_in& to, const std::string& bytes, std::string* error);

/// The address as a dotted quad, without the port.
std::string HostText(const sockaddr_in& address);

/// Waits for input on fd for at most timeoutMs (negative: no limit); false on timeout or
/// interruption by a signal.
bool WaitReadable(int fd, int timeoutMs);
/// The same for room to write on fd.
bool WaitWritable(int fd, int timeoutMs);
/// Waits for any of the n descriptors as ppoll does, with the stop signals let through; the
/// number ready, 0 on timeout, -1 on interruption.
int WaitAny(pollfd* fds, int n, int timeoutMs);

}  // namespace udp

namespace cli {

/// Milliseconds of a steady clock, for deadlines.
std::int64_t MonotonicMs();

/// Set by SIGINT or SIGTERM once the handler is installed: the loop should end cleanly.
bool StopRequested();
/// The stop signal that arrived (SIGINT or SIGTERM), or 0.
int StopSignal();
/// Ends the process by the stop signal that arrived, if one did, with the signal's default
/// action, so that the parent sees the program ended by it (a shell: status 130 or 143).
/// Call it once the output is flushed. Returns only when no stop signal arrived.
void EndByStopSignal();
/// How a subcommand that received on a port ends: status 5 when its output was not written,
/// 3 when receiving failed (errno `failure`), else by the stop signal if one came, else 0.
int EndOfReceiving(const char* subcommand, bool written, int failure, int port);
/// Installs the handler for SIGINT and SIGTERM (without SA_RESTART, so waits return early).
void CatchStopSignals();

}  // namespace cli
