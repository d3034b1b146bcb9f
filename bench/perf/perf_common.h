// What the performance benchmarks share: clocks, memory, sample announcements, UDP on
// loopback, and printing a figure beside its reference.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace perf {

double Now();                ///< steady clock, seconds
double ProcessCpuSeconds();  ///< user + system time of the whole process
long RssKiB();               ///< resident set size

/// A lab-like announcement (two interfaces, about 450 bytes) of gateway number `gateway`.
/// With panelChanges its supervisor address follows the uptime, so that each announcement
/// changes what the settings panel shows of that gateway.
std::string Announcement(int gateway, int uptime = 3600, bool panelChanges = false);
/// `rounds` announcements for each of `count` gateways, the uptime rising each round:
/// round r of gateway g is element r * count + g.
std::vector<std::string> Announcements(int count, int rounds = 1);

/// Announcements of gateways 0 to gateways - 1 in turn; each one carries an uptime one higher
/// than the previous announcement of its gateway, so that each changes what its row shows.
class Feed {
public:
    explicit Feed(int gateways) : m_uptime(gateways, 3600) {}
    /// The next announcement of each gateway from `first` to `last` - 1, in that order.
    std::vector<std::string> Range(int first, int last);
    /// `count` announcements, taking the first `gateways` gateways in turn.
    std::vector<std::string> Next(long count, int gateways);
    /// One announcement, as Next(1, gateways) gives it, kept until the next call.
    const std::string& NextOne(int gateways);
    /// From now on each announcement of this gateway (-1: none) also changes what the
    /// settings panel shows of it.
    void ChangePanelOf(int gateway) { m_panelChanging = gateway; }

private:
    std::string Make(int gateway);
    std::vector<int> m_uptime;
    int m_panelChanging = -1;
    long m_turn = 0;
    std::string m_one;
};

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

/// The same with the i-th datagram made by `datagram(i)` just before it is sent.
long SendPaced(int fd, int port, long count, double rate,
               const std::function<const std::string&(long)>& datagram,
               const std::atomic<bool>* stop = nullptr);

/// Like SendPaced at `rate` (> 0), but the thread sleeps until the next datagram is due
/// (absolute deadlines) instead of spinning, and sends every datagram that is due at once
/// with sendmmsg: a sender that takes about the CPU its datagrams cost. *cpu gets the
/// calling thread's CPU seconds spent in it.
long SendSleeping(int fd, int port, const std::vector<std::string>& datagrams, long count,
                  double rate, double* cpu = nullptr);

/// The calling thread's CPU seconds so far.
double ThreadCpuSeconds();

/// A receive buffer that the system grants in full here (net.core.rmem_max is 4 MiB).
constexpr int LARGE_BUFFER = 4 << 20;

/// Pins the calling thread to one CPU.
void PinThread(int cpu);
/// The CPUs that the process may run on (taskset), lowest first.
std::vector<int> AllowedCpus();
/// Bytes waiting at, and datagrams dropped by, the UDP socket bound to port (/proc/net/udp).
std::pair<long, long> SocketQueueAndDrops(int port);

/// Makes reads on fd give up after ms without data.
void SetReadTimeout(int fd, int ms);

/// Datagrams per second that a plain recvfrom loop with a 1500-byte buffer takes on
/// 0.0.0.0:port while two senders send as fast as they can; the receiver and each sender
/// on a core of their own among AllowedCpus where there are three; *sent gets the rate
/// the two senders reached together.
double IntakeLimit(const std::vector<std::string>& datagrams, int port, double* sent = nullptr);

/// "name: value unit (reference: refValue unit, ratio R)" on standard output.
void Report(const std::string& name, double value, const std::string& unit,
            const std::string& reference, double refValue);
/// "name: min A, median B, max C unit (reference: ..., ratio of the median R, of the min Q)".
void ReportRange(const std::string& name, std::vector<double> values, const std::string& unit,
                 const std::string& reference, double refValue);
/// The median of the values (0 when there are none).
double Median(std::vector<double> values);
/// A figure without a reference of its own.
void Figure(const std::string& name, double value, const std::string& unit);

}  // namespace perf
