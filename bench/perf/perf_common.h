// What the performance benchmarks share: clocks, memory, sample announcements, UDP on
// loopback, and printing a figure beside its reference.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

namespace perf {

double Now();                ///< steady clock, seconds
double ProcessCpuSeconds();  ///< user + system time of the whole process
long RssKiB();               ///< resident set size

/// A lab-like announcement (two interfaces, about 450 bytes) of gateway number `gateway`.
std::string Announcement(int gateway, int uptime = 3600);
/// `rounds` announcements for each of `count` gateways, the uptime rising each round:
/// round r of gateway g is element r * count + g.
std::vector<std::string> Announcements(int count, int rounds = 1);

/// A UDP socket bound to 0.0.0.0:port with address reuse; asks for `receiveBuffer` bytes
/// when above 0. *obtained gets the size that the system reports.
int OpenReceiver(int port, int receiveBuffer, int* obtained = nullptr);
/// The receive buffer size that the system reports for a socket.
int ReceiveBufferOf(int fd);
/// An unbound UDP socket for sending.
int OpenSender();

/// Sends `count` datagrams, cycling through `datagrams`, to 127.0.0.1:port at `rate` per
/// second (0: as fast as possible). Returns the number sent.
long SendPaced(int fd, int port, const std::vector<std::string>& datagrams, long count,
               double rate, const std::atomic<bool>* stop = nullptr);

/// A receive buffer that the system grants in full here (net.core.rmem_max is 4 MiB).
constexpr int LARGE_BUFFER = 4 << 20;

/// Makes reads on fd give up after ms without data.
void SetReadTimeout(int fd, int ms);

/// Datagrams per second that a plain recvfrom loop with a 1500-byte buffer takes on
/// 0.0.0.0:port while two senders send as fast as they can.
double IntakeLimit(const std::vector<std::string>& datagrams, int port);

/// "name: value unit (reference: refValue unit, ratio R)" on standard output.
void Report(const std::string& name, double value, const std::string& unit,
            const std::string& reference, double refValue);
/// A figure without a reference of its own.
void Figure(const std::string& name, double value, const std::string& unit);

}  // namespace perf
