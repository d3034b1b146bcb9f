/*
 * Supplies benchmarks with synthetic announcements, paced UDP senders on loopback, a receiver,
 * resource readings and printed results. Feed keeps an uptime per gateway and a running turn, so
 * successive calls continue one stream instead of repeating it. The senders derive each deadline
 * from a common start time, so delays do not add up. IntakeLimit combines the parts: it opens and
 * times out a receiver, runs it against two unpaced senders, and reads the shared counters only
 * after joining the threads.
 */
#include "perf_common.h"

#include <arpa/inet.h>
#include <pthread.h>
#include <sched.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <sys/time.h>
#include <ctime>
#include <cerrno>

namespace perf {

double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// RUSAGE_SELF covers all threads of the process, so work on helper threads is included.
double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long RssKiB() {
    std::ifstream status("/proc/self/status");
    std::string word;
    // Reads word by word until the label, whose next word is the number: "VmRSS: 51234 kB" gives
    // 51234. Without that label the result is 0.
    while (status >> word)
        if (word == "VmRSS:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
    return 0;
}

std::string Announcement(int gateway, int uptime, bool panelChanges) {
    char key[32];
    std::snprintf(key, sizeof key, "GW-%06d", gateway);
    // Spreads the gateway number over two address bytes below 250: gateway 1234 gives a = 4 and b
    // = 234, hence 10.4.234.2. Addresses repeat after 62,500 gateways.
    const int a = gateway / 250 % 250, b = gateway % 250;
    char supervisor[32] = "10.0.0.5";
    if (panelChanges) std::snprintf(supervisor, sizeof supervisor, "10.1.%d.%d", uptime / 250 % 250, uptime % 250);
    char text[1024];
    std::snprintf(text, sizeof text,
        "{\"gwkey\":\"%s\",\"sitekey\":\"SITE-7\",\"gwname\":\"Gateway %d\",\"has_supervisor\":false,"
        "\"supervisor_ip\":\"%s\",\"epgharvester_ip\":\"10.0.0.6\",\"uptime\":%d,"
        "\"interfaces\":[{\"name\":\"eth0\",\"dhcp\":false,\"ipv4\":\"10.%d.%d.2\","
        "\"netmask\":\"255.255.255.0\",\"gateway\":\"10.%d.%d.1\",\"streamingif\":true},"
        "{\"name\":\"eth1\",\"dhcp\":true,\"ipv4\":\"0.0.0.0\",\"netmask\":\"0.0.0.0\","
        "\"gateway\":\"0.0.0.0\",\"streamingif\":false}]}",
        key, gateway, supervisor, uptime, a, b, a, b);
    return text;
}

std::vector<std::string> Announcements(int count, int rounds) {
    std::vector<std::string> all;
    all.reserve(static_cast<std::size_t>(count) * rounds);
    // Uptimes start apart by gateway and rise by 10 a round: gateway 5 in round 2 has 3600 + 5 +
    // 20 = 3625.
    for (int r = 0; r < rounds; ++r)
        for (int g = 0; g < count; ++g) all.push_back(Announcement(g, 3600 + g + 10 * r));
    return all;
}

std::vector<std::string> Feed::Range(int first, int last) {
    // Raises the uptimes but leaves the turn of Next alone. `last` must not exceed the number of
    // gateways given to the constructor.
    std::vector<std::string> all;
    for (int g = first; g < last; ++g) all.push_back(Make(g));
    return all;
}

std::vector<std::string> Feed::Next(long count, int gateways) {
    std::vector<std::string> all;
    all.reserve(count);
    for (long i = 0; i < count; ++i) all.push_back(NextOne(gateways));
    return all;
}

const std::string& Feed::NextOne(int gateways) {
    // The turn survives between calls: after Next(3, 5) has produced gateways 0, 1 and 2, the
    // following call begins with 3.
    const int g = static_cast<int>(m_turn++ % gateways);
    m_one = Make(g);
    return m_one;
}

std::string Feed::Make(int gateway) {
    // The uptime is raised before use, so a gateway's first announcement carries 3601. The default
    // -1 matches no gateway number.
    return Announcement(gateway, ++m_uptime[gateway], gateway == m_panelChanging);
}

int ReceiveBufferOf(int fd) {
    // Stays 0 if the query fails. Linux reports twice the size that was asked for, as it reserves
    // room for its own bookkeeping.
    int size = 0;
    socklen_t len = sizeof size;
    getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, &len);
    return size;
}

int OpenReceiver(int port, int receiveBuffer, int* obtained) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    // Address reuse has to be set before bind, which is where it is checked.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (receiveBuffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    // A failed socket call ends here too, since bind rejects the descriptor -1.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::perror("bind");
        close(fd);
        return -1;
    }
    if (obtained) *obtained = ReceiveBufferOf(fd);
    return fd;
}

int OpenSender() { return socket(AF_INET, SOCK_DGRAM, 0); }

long SendPaced(int fd, int port, const std::vector<std::string>& datagrams, long count,
               double rate, const std::atomic<bool>* stop) {
    // Cycles by remainder, so with three datagrams number 7 is element 1; the list must not be
    // empty.
    return SendPaced(fd, port, count, rate,
                     [&datagrams](long i) -> const std::string& { return datagrams[i % datagrams.size()]; },
                     stop);
}

long SendPaced(int fd, int port, long count, double rate,
               const std::function<const std::string&(long)>& datagram, const std::atomic<bool>* stop) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const double start = Now();
    long sent = 0;
    for (; sent < count && !(stop && *stop); ++sent) {
        if (rate > 0) {
            // Counted from the start, not from the previous send: at 1000 per second, datagram 500
            // is due 0.5 s after the start. A sender that falls behind catches up without waiting.
            const double due = start + sent / rate;
            double now;
            // Sleeps in short steps while more than 200 microseconds remain, then spins, because a
            // sleep can overrun its time.
            while ((now = Now()) < due)
                if (due - now > 200e-6) std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        const std::string& d = datagram(sent);
        sendto(fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    return sent;
}

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

namespace {

// The datagrams from number `first` on that are due by `now`, at most `room` of them.
long DueBy(double now, double start, double rate, long first, long count, long room) {
    // The + 1 is for datagram 0, due at the start itself. At 1000 per second and 2.5 ms in, 2 + 1
    // = 3 are due; if one has gone, two remain. The clamp turns a negative remainder into 0.
    const long due = std::min(count, static_cast<long>((now - start) * rate) + 1);
    return std::clamp(due - first, 0L, room);
}

timespec AsTimespec(double seconds) {
    // Splits into whole seconds and the rest, so the nanoseconds stay below one billion: 12.25
    // becomes 12 s and 250,000,000 ns.
    timespec t{};
    t.tv_sec = static_cast<time_t>(seconds);
    t.tv_nsec = static_cast<long>((seconds - static_cast<double>(t.tv_sec)) * 1e9);
    return t;
}

}  // namespace

long SendSleeping(int fd, int port, const std::vector<std::string>& datagrams, long count,
                  double rate, double* cpu) {
    // The most datagrams handed over in one system call, and the size of both arrays below.
    constexpr long RUN = 64;
    const double cpuBefore = ThreadCpuSeconds();
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    iovec iov[RUN];
    mmsghdr msgs[RUN];
    // Now() is the steady clock, which is CLOCK_MONOTONIC here: its times are the deadlines.
    const double start = Now();
    long sent = 0;
    while (sent < count) {
        const long run = DueBy(Now(), start, rate, sent, count, RUN);
        if (run == 0) {
            const timespec due = AsTimespec(start + sent / rate);
            // The deadline is absolute, so resuming after a signal does not lengthen the wait.
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {}
            continue;
        }
        for (long k = 0; k < run; ++k) {
            const std::string& d = datagrams[(sent + k) % datagrams.size()];
            // iovec takes a non-const pointer, but sending only reads the bytes.
            iov[k] = {const_cast<char*>(d.data()), d.size()};
            // The entries are reused for each run; clearing them leaves no stray control data or
            // flags.
            msgs[k].msg_hdr = msghdr{};
            msgs[k].msg_hdr.msg_name = &to;
            msgs[k].msg_hdr.msg_namelen = sizeof to;
            msgs[k].msg_hdr.msg_iov = &iov[k];
            msgs[k].msg_hdr.msg_iovlen = 1;
        }
        const int done = sendmmsg(fd, msgs, static_cast<unsigned>(run), 0);
        if (done <= 0) break;
        // The system may take fewer than `run`; advancing by what it took makes the next round
        // offer the rest again. An error ends the loop with a short count.
        sent += done;
    }
    if (cpu) *cpu = ThreadCpuSeconds() - cpuBefore;
    return sent;
}

void PinThread(int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

std::vector<int> AllowedCpus() {
    // Taken once, before any thread pins itself: a thread started later inherits its
    // parent's single core, not the process's set.
    static const std::vector<int> cpus = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        // If this fails the set stays empty and so does the list, in which case IntakeLimit pins
        // nothing.
        sched_getaffinity(0, sizeof set, &set);
        std::vector<int> all;
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &set)) all.push_back(c);
        return all;
    }();
    return cpus;
}

std::pair<long, long> SocketQueueAndDrops(int port) {
    std::ifstream table("/proc/net/udp");
    std::string line;
    char local[16];
    // The table shows ports as four upper-case hex digits: port 47000 is looked up as ":B798".
    std::snprintf(local, sizeof local, ":%04X", port);
    // Skips the column headings.
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, address, remote, state, queues, field, last;
        fields >> slot >> address >> remote >> state >> queues;
        if (address.size() < 5 || address.substr(address.size() - 5) != local) continue;
        while (fields >> field) last = field;
        // The queues are "sent:received" in hex, so "00000000:00001A40" means 6720 bytes waiting.
        // The drop count is the last column, in decimal.
        const long rx = std::strtol(queues.substr(queues.find(':') + 1).c_str(), nullptr, 16);
        return {rx, std::atol(last.c_str())};
    }
    return {0, 0};
}

void SetReadTimeout(int fd, int ms) {
    // 1500 ms becomes 1 s and 500,000 microseconds. A value of 0 means no timeout at all.
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

double IntakeLimit(const std::vector<std::string>& datagrams, int port, double* sent) {
    // The receiver on a core of its own and each sender on another, where there are three.
    const std::vector<int> cpus = AllowedCpus();
    // The remainder lets threads share cores when there are few: with two, the second sender runs
    // on the receiver's core.
    const auto pin = [&cpus](std::size_t k) {
        if (!cpus.empty()) PinThread(cpus[k % cpus.size()]);
    };
    const int fd = OpenReceiver(port, LARGE_BUFFER);
    // This timeout is what ends the receiver's loop: 300 ms without a datagram makes recvfrom
    // return -1.
    SetReadTimeout(fd, 300);
    long received = 0;
    double first = 0, last = 0;
    std::thread receiver([&] {
        pin(0);
        char buffer[1500];
        while (recvfrom(fd, buffer, sizeof buffer, 0, nullptr, nullptr) >= 0) {
            // Stamped per datagram, so the final silent wait is not part of the measured span.
            last = Now();
            if (received++ == 0) first = last;
        }
    });
    std::vector<std::thread> senders;
    const double start = Now();
    for (std::size_t s = 1; s <= 2; ++s)
        senders.emplace_back([&, s] {
            pin(s);
            const int out = OpenSender();
            SendPaced(out, port, datagrams, 400000, 0);
            close(out);
        });
    for (std::thread& t : senders) t.join();
    // The 800000 is both senders' 400000 together and must follow that number. The time is taken
    // before joining the receiver, whose timeout would otherwise count.
    if (sent) *sent = 800000 / (Now() - start);
    receiver.join();
    close(fd);
    // Arrivals are separated by one interval fewer than their number: 5 of them over 2 s make 2
    // per second. Fewer than two give no span, hence 0.
    return received > 1 ? (received - 1) / (last - first) : 0;
}

void Report(const std::string& name, double value, const std::string& unit,
            const std::string& reference, double refValue) {
    // A reference of 0 prints a ratio of 0 instead of dividing by it.
    std::printf("%-46s %12.1f %-14s | %s: %.1f, ratio %.3f\n", name.c_str(), value, unit.c_str(),
                reference.c_str(), refValue, refValue != 0 ? value / refValue : 0.0);
    std::fflush(stdout);
}

// Sorts its own copy. An even count averages the middle two: 4, 1, 3, 2 gives 2.5.
double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void ReportRange(const std::string& name, std::vector<double> values, const std::string& unit,
                 const std::string& reference, double refValue) {
    std::sort(values.begin(), values.end());
    // After sorting, the ends are the minimum and maximum; an empty list prints zeros.
    const double low = values.empty() ? 0 : values.front(), high = values.empty() ? 0 : values.back();
    const double median = Median(values);
    std::printf("%-46s min %.1f, median %.1f, max %.1f %s | %s: %.1f, ratio of the median %.3f, of the min %.3f\n",
                name.c_str(), low, median, high, unit.c_str(), reference.c_str(), refValue,
                refValue != 0 ? median / refValue : 0.0, refValue != 0 ? low / refValue : 0.0);
    std::fflush(stdout);
}

void Figure(const std::string& name, double value, const std::string& unit) {
    std::printf("%-46s %12.1f %s\n", name.c_str(), value, unit.c_str());
    std::fflush(stdout);
}

}  // namespace perf
