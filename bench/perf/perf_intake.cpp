// Window-free intake figures: the plain recvfrom limit of this machine, what the receive
// buffer holds, and how fast `tarnwick-cli listen --json` keeps up.
//
//   perf_intake                 the limit and the receive-buffer study
//   perf_intake --listen CLI    the same limit, then CLI's listen against it
//   perf_intake --listen-drain CLI, --listen-at RATE CLI
//                               only listen's drain (each after the plain loop's), or one
//                               lossless step, for a profiler
#include "perf_common.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int PORT = 8015;
// Up to past the plain loop's rate on such a machine, so that the sweep can show the goal met.
const double listenRates[] = {25e3,  50e3,  75e3,  100e3, 125e3, 150e3, 175e3, 200e3, 250e3,
                              300e3, 350e3, 400e3, 450e3, 500e3, 600e3, 700e3, 800e3};

// How many datagrams a receive buffer of that size holds while nobody reads.
int Capacity(int requested, const std::string& datagram, int* obtained) {
    const int fd = perf::OpenReceiver(PORT, requested, obtained);
    const int out = perf::OpenSender();
    perf::SendPaced(out, PORT, {datagram}, 20000, 0);
    char buffer[1500];
    int held = 0;
    while (recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) >= 0) ++held;
    close(out);
    close(fd);
    return held;
}

// Datagrams lost at `rate` per second for one second when the reader stalls for stallMs
// every 100 ms.
long StallLoss(int requested, const std::vector<std::string>& datagrams, double rate, int stallMs) {
    const int fd = perf::OpenReceiver(PORT, requested);
    perf::SetReadTimeout(fd, 300);
    long sent = 0;
    std::thread sender([&] {
        const int out = perf::OpenSender();
        sent = perf::SendPaced(out, PORT, datagrams, static_cast<long>(rate), rate);
        close(out);
    });
    char buffer[1500];
    long received = 0;
    double nextStall = perf::Now() + 0.1;
    while (recvfrom(fd, buffer, sizeof buffer, 0, nullptr, nullptr) >= 0) {
        ++received;
        if (perf::Now() >= nextStall) {
            usleep(stallMs * 1000);
            nextStall = perf::Now() + 0.1;
        }
    }
    sender.join();
    close(fd);
    return sent - received;
}

void BufferStudy(const std::vector<std::string>& datagrams, double limit) {
    int defaultSize = 0, largeSize = 0;
    const int defaultHeld = Capacity(0, datagrams[0], &defaultSize);
    const int largeHeld = Capacity(perf::LARGE_BUFFER, datagrams[0], &largeSize);
    std::printf("datagram size %zu bytes\n", datagrams[0].size());
    perf::Report("plain receiver, default buffer holds", defaultHeld, "datagrams",
                 "buffer (bytes) " + std::to_string(defaultSize), defaultSize);
    perf::Report("plain receiver, SO_RCVBUF 4 MiB holds", largeHeld, "datagrams",
                 "buffer (bytes) " + std::to_string(largeSize), largeSize);
    for (const auto& [requested, name] : {std::pair{0, "default"}, std::pair{perf::LARGE_BUFFER, "4 MiB"}}) {
        const long lost = StallLoss(requested, datagrams, 25000, 5);
        perf::Report(std::string("lost at 25k/s, 5 ms stalls, ") + name, lost, "of 25000",
                     "intake limit /s", limit);
    }
}

// Two senders on cores of their own, each sending half of `count` at half of `rate`, sleeping
// between datagrams as a gateway elsewhere costs this machine nothing; the rate they reached
// together. *startedAt gets the time the sending began, *cpu the CPU seconds both used.
double SendFromTwo(const std::vector<std::string>& datagrams, long count, double rate,
                   double* startedAt = nullptr, double* cpu = nullptr) {
    const std::vector<int> cpus = perf::AllowedCpus();
    const double start = perf::Now();
    if (startedAt) *startedAt = start;
    std::vector<std::thread> senders;
    double used[3] = {0, 0, 0};
    for (std::size_t s = 1; s <= 2; ++s)
        senders.emplace_back([&, s] {
            if (!cpus.empty()) perf::PinThread(cpus[s % cpus.size()]);
            const int out = perf::OpenSender();
            perf::SendSleeping(out, PORT, datagrams, count / 2, rate / 2, &used[s]);
            close(out);
        });
    for (std::thread& t : senders) t.join();
    if (cpu) *cpu = used[1] + used[2];
    return count / (perf::Now() - start);
}

// Starts `cli listen --json --count N` on the allowed cores, its output to outFd (or
// /dev/null).
pid_t StartListen(const char* cli, long count, int outFd = -1) {
    const std::string countText = std::to_string(count);
    const pid_t child = fork();
    if (child == 0) {
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(outFd >= 0 ? outFd : devnull, STDOUT_FILENO);
        dup2(devnull, STDERR_FILENO);
        execl(cli, cli, "listen", "--json", "--count", countText.c_str(), "--timeout", "10",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    usleep(300000);
    return child;
}

// Reads fd until `lines` lines have come or it ends; the time the last line came (0 if not
// all came). *first (when given) gets the time the first came.
double LastLineAt(int fd, long lines, double* first = nullptr) {
    static char buffer[1 << 20];
    long seen = 0;
    ssize_t got = 0;
    while (seen < lines && (got = read(fd, buffer, sizeof buffer)) > 0) {
        if (seen == 0 && first) *first = perf::Now();
        seen += std::count(buffer, buffer + got, '\n');
    }
    return seen >= lines ? perf::Now() : 0;
}

// Waits until the child ends (true) or the deadline passes (then ends it); *cpu gets its CPU
// seconds, *kernel (when given) the part of them spent in the kernel, *switches (when given)
// its context switches.
bool Ended(pid_t child, double deadline, double* cpu, double* kernel = nullptr, long* switches = nullptr,
           long* faults = nullptr) {
    int status = 0;
    rusage usage{};
    pid_t done = 0;
    while ((done = wait4(child, &status, WNOHANG, &usage)) == 0 && perf::Now() < deadline) usleep(1000);
    if (done == 0) {
        kill(child, SIGTERM);
        wait4(child, &status, 0, &usage);
    }
    *cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (kernel) *kernel = usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
    if (switches) *switches = usage.ru_nvcsw + usage.ru_nivcsw;
    if (faults) *faults = usage.ru_minflt + usage.ru_majflt;
    return done == child;
}

// The page faults of a process so far (/proc/PID/stat), and its resident size in KiB; -1
// where unreadable.
std::pair<long, long> FaultsAndResident(pid_t pid) {
    std::FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!stat) return {-1, -1};
    char text[2048] = {};
    const std::size_t got = std::fread(text, 1, sizeof text - 1, stat);
    std::fclose(stat);
    text[got] = 0;
    const char* p = std::strrchr(text, ')');
    long minor = -1, major = -1, resident = -1;
    // After the name: state (3), ..., minflt (10), majflt (12), ..., rss (24) in pages.
    if (p && std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %ld %*u %ld %*u %*u %*u %*d %*d %*d %*d %*d "
                                "%*d %*u %*u %ld", &minor, &major, &resident) == 3)
        return {minor + major, resident * (sysconf(_SC_PAGESIZE) / 1024)};
    return {-1, -1};
}

// The CPU seconds the threads of a process have used so far (their schedstat), or 0.
double CpuSoFar(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir) return 0;
    double seconds = 0;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::FILE* f = std::fopen((tasks + "/" + entry->d_name + "/schedstat").c_str(), "r");
        unsigned long long ns = 0;
        if (f && std::fscanf(f, "%llu", &ns) == 1) seconds += ns / 1e9;
        if (f) std::fclose(f);
    }
    closedir(dir);
    return seconds;
}

// When each line came from fd, until it ends.
std::vector<double> LineTimes(int fd) {
    static char buffer[1 << 20];
    std::vector<double> times;
    ssize_t got = 0;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) times.insert(times.end(), std::count(buffer, buffer + got, '\n'), perf::Now());
    return times;
}

// Whether `cli listen --json --count N` gets all of N datagrams sent at `rate`; *sent gets
// the rate the senders reached, *cpu listen's CPU seconds per datagram (*senders the
// senders' own, *switches listen's context switches), *latest how long after
// its datagram was sent the latest line came (the i-th line's datagram taken as sent at
// i / rate, as the two paced senders send them).
bool ListenKeepsUp(const char* cli, const std::vector<std::string>& datagrams, double rate, double* sent,
                   double* cpu, double* kernel, double* senders, double* switches, double* latest,
                   long* dropped) {
    const long count = static_cast<long>(rate * 0.5) + 5000;
    int lines[2];
    if (pipe(lines) != 0) return false;
    fcntl(lines[0], F_SETPIPE_SZ, 1 << 20);
    const pid_t child = StartListen(cli, count, lines[1]);
    close(lines[1]);
    std::vector<double> times;
    std::thread reader([&] { times = LineTimes(lines[0]); });
    double start = 0;
    *sent = SendFromTwo(datagrams, count, rate, &start, senders);
    *dropped = perf::SocketQueueAndDrops(PORT).second;
    long switched = 0;
    const bool all = Ended(child, perf::Now() + 1.5, cpu, kernel, &switched);
    *switches = static_cast<double>(switched) / count;
    reader.join();
    close(lines[0]);
    *cpu /= count;
    *kernel /= count;
    *senders /= count;
    *latest = 0;
    for (std::size_t i = 0; i < times.size(); ++i) *latest = std::max(*latest, times[i] - (start + i / *sent));
    return all && static_cast<long>(times.size()) == count;
}

// Datagrams per second taken from a full queue: `cli listen` (when given; on the allowed
// cores, as its threads need) or a plain recvfrom loop (on the first allowed core), the
// queue filled while it did not read. *cpu (listen only) gets its CPU seconds per datagram,
// *firstLine how long after it was let go its first line came; faults (when given) gets
// listen's page faults before it was let go and during the drain, and its resident size (KiB)
// then; *startCpu the CPU seconds it had used before it was let go.
double DrainRate(const char* cli, const std::vector<std::string>& datagrams, long count, double* cpuEach = nullptr,
                 double* firstLine = nullptr, long* faults = nullptr, double* startCpu = nullptr) {
    const std::vector<int> cpus = perf::AllowedCpus();
    if (!cli) {
        const int fd = perf::OpenReceiver(PORT, perf::LARGE_BUFFER);
        const int out = perf::OpenSender();
        perf::SendPaced(out, PORT, datagrams, count, 0);
        close(out);
        double rate = 0;
        std::thread receiver([&] {
            if (!cpus.empty()) perf::PinThread(cpus.front());
            char buffer[1500];
            const double start = perf::Now();
            long got = 0;
            while (got < count && recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) >= 0) ++got;
            rate = got / (perf::Now() - start);
        });
        receiver.join();
        close(fd);
        return rate;
    }
    // Timed to the last line read from listen's standard output: its lines are what it drains
    // the queue into, and its ending (freeing, joining) is no part of draining.
    int lines[2];
    if (pipe(lines) != 0) return 0;
    fcntl(lines[0], F_SETPIPE_SZ, 1 << 20);
    const pid_t child = StartListen(cli, count, lines[1]);
    close(lines[1]);
    kill(child, SIGSTOP);
    usleep(50000);
    const int out = perf::OpenSender();
    perf::SendPaced(out, PORT, datagrams, count, 0);
    close(out);
    usleep(50000);
    const long queued = perf::SocketQueueAndDrops(PORT).first;
    const long dropped = perf::SocketQueueAndDrops(PORT).second;
    const auto [before, resident] = FaultsAndResident(child);
    const double cpuBefore = CpuSoFar(child);
    const double start = perf::Now();
    kill(child, SIGCONT);
    double first = 0;
    const double last = LastLineAt(lines[0], count, &first);
    if (firstLine) *firstLine = first - start;
    close(lines[0]);
    double cpu = 0;
    long allFaults = 0;
    const bool all = Ended(child, start + 10, &cpu, nullptr, nullptr, &allFaults) && last > 0;
    if (cpuEach) *cpuEach = cpu / count;
    if (faults) faults[0] = before, faults[1] = allFaults - before, faults[2] = resident;
    if (startCpu) *startCpu = cpuBefore;
    const double rate = all ? count / (last - start) : 0;
    if (!all || dropped) std::printf("-- listen drained %s (%ld bytes queued, %ld dropped)\n", all ? "all" : "NOT ALL", queued, dropped);
    return rate;
}

void ListenStudy(const char* cli, const std::vector<std::string>& datagrams, double limit) {
    double bestCpu = 0, bestKernel = 0, bestSenders = 0, bestSent = 0, latestLine = 0;
    for (double rate : listenRates) {
        double cpu = 0, kernel = 0, senders = 0, switches = 0, sent = 0, latest = 0;
        long dropped = 0;
        const bool all =
            ListenKeepsUp(cli, datagrams, rate, &sent, &cpu, &kernel, &senders, &switches, &latest, &dropped);
        std::printf("-- listen --json at %.0f/s asked: senders reached %.0f/s, %s (%ld dropped by the socket), "
                    "the latest line %.1f ms after its datagram; listen %.2f us and %.3f context switches, "
                    "the senders %.2f us a datagram\n",
                    rate, sent, all ? "every datagram written" : "NOT every datagram", dropped, latest * 1e3,
                    cpu * 1e6, switches, senders * 1e6);
        // A step whose senders fell short of it is not a figure of that rate.
        if (!all || sent < rate * 0.95) break;
        bestSent = sent;
        bestCpu = cpu;
        bestKernel = kernel;
        bestSenders = senders;
        latestLine = std::max(latestLine, latest);
    }
    perf::Report("listen --json, highest lossless rate (sent)", bestSent, "/s", "plain recvfrom loop /s", limit);
    perf::Report("listen --json, CPU per datagram", bestCpu * 1e6, "us", "plain loop us", 1e6 / limit);
    perf::Report("listen --json, of it in the kernel", bestKernel * 1e6, "us", "all of it us", bestCpu * 1e6);
    perf::Report("lossless sweep, its two senders' CPU per datagram", bestSenders * 1e6, "us", "listen's us",
                 bestCpu * 1e6);
    perf::Figure("listen --json, latest line after its datagram, lossless steps", latestLine * 1e3, "ms");
    const long count = 5000;
    std::vector<double> plain, listen, cpus;
    for (int r = 0; r < 3; ++r) {
        plain.push_back(DrainRate(nullptr, datagrams, count));
        double cpu = 0;
        listen.push_back(DrainRate(cli, datagrams, count, &cpu));
        cpus.push_back(cpu * 1e6);
    }
    perf::ReportRange("plain recvfrom loop, draining 5,000 queued", plain, "/s", "itself", perf::Median(plain));
    perf::ReportRange("listen --json, draining 5,000 queued", listen, "/s", "plain loop draining", perf::Median(plain));
    // Its whole run (start and end too) over the datagrams drained.
    perf::ReportRange("listen --json, CPU per datagram drained", cpus, "us", "the lossless sweep's us", bestCpu * 1e6);
}

}  // namespace

// One part of ListenStudy alone, without the reference: for a profiler.
void ListenPart(const char* cli, const std::vector<std::string>& datagrams, double rate) {
    if (rate <= 0) {
        double cpu = 0, first = 0, startCpu = 0;
        long faults[3] = {0, 0, 0};
        const double drained = DrainRate(cli, datagrams, 5000, &cpu, &first, faults, &startCpu);
        std::printf("drained %.0f/s, %.2f us a datagram (%.2f of it before it was let go), the first line after "
                    "%.2f ms; page faults %ld before, %ld from then to its end; resident %ld KiB before\n",
                    drained, cpu * 1e6, startCpu / 5000 * 1e6, first * 1e3, faults[0], faults[1], faults[2]);
        return;
    }
    double cpu = 0, kernel = 0, senders = 0, switches = 0, sent = 0, latest = 0;
    long dropped = 0;
    const bool all =
        ListenKeepsUp(cli, datagrams, rate, &sent, &cpu, &kernel, &senders, &switches, &latest, &dropped);
    std::printf("sent %.0f/s, %s (%ld dropped by the socket), listen %.2f us (%.2f in the kernel) and %.3f "
                "context switches a datagram, the senders %.2f us, the latest line %.1f ms\n",
                sent, all ? "all written" : "NOT all written", dropped, cpu * 1e6, kernel * 1e6, switches,
                senders * 1e6, latest * 1e3);
}

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string> datagrams = perf::Announcements(1000);
    if (argc == 3 && std::strcmp(argv[1], "--listen-drain") == 0) {
        for (int r = 0; r < 3; ++r) {
            // The plain loop's drain just before, as the reference of this round.
            std::printf("plain loop drained %.0f/s; ", DrainRate(nullptr, datagrams, 5000));
            ListenPart(argv[2], datagrams, 0);
        }
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "--listen-at") == 0) {
        ListenPart(argv[3], datagrams, std::atof(argv[2]));
        return 0;
    }
    double sent = 0;
    const double limit = perf::IntakeLimit(datagrams, PORT, &sent);
    perf::Report("intake limit: plain recvfrom loop", limit, "/s", "expected on such a machine", 230000);
    // The limit is the receiver's only while the senders outran it.
    perf::Report("intake limit: its two senders reached", sent, "/s", "the loop's rate", limit);
    if (argc == 3 && std::strcmp(argv[1], "--listen") == 0)
        ListenStudy(argv[2], datagrams, limit);
    else
        BufferStudy(datagrams, limit);
    return 0;
}
