// Window-free intake figures: the plain recvfrom limit of this machine, what the receive
// buffer holds, and how fast `tarnwick-cli listen --json` keeps up.
//
//   perf_intake                 the limit and the receive-buffer study
//   perf_intake --listen CLI    the same limit, then CLI's listen against it
#include "perf_common.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int PORT = 8015;
const double listenRates[] = {25e3, 50e3, 75e3, 100e3, 125e3, 150e3, 175e3, 200e3, 250e3, 300e3};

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

// Whether `cli listen --json --count N` gets all of N datagrams sent at `rate`; *cpu gets
// its CPU seconds.
bool ListenKeepsUp(const char* cli, const std::vector<std::string>& datagrams, double rate, double* cpu) {
    const long count = static_cast<long>(rate * 0.5) + 5000;
    const std::string countText = std::to_string(count);
    const pid_t child = fork();
    if (child == 0) {
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, STDOUT_FILENO);
        execl(cli, cli, "listen", "--json", "--count", countText.c_str(), "--timeout", "10",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    usleep(300000);
    const int out = perf::OpenSender();
    perf::SendPaced(out, PORT, datagrams, count, rate);
    close(out);
    const double deadline = perf::Now() + 1.5;
    int status = 0;
    rusage usage{};
    pid_t done = 0;
    while ((done = wait4(child, &status, WNOHANG, &usage)) == 0 && perf::Now() < deadline) usleep(5000);
    if (done == 0) {
        kill(child, SIGTERM);
        wait4(child, &status, 0, &usage);
    }
    *cpu = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
            (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6) / count;
    return done == child;
}

void ListenStudy(const char* cli, const std::vector<std::string>& datagrams, double limit) {
    double best = 0, bestCpu = 0;
    for (double rate : listenRates) {
        double cpu = 0;
        if (!ListenKeepsUp(cli, datagrams, rate, &cpu)) break;
        best = rate;
        bestCpu = cpu;
    }
    perf::Report("listen --json, highest lossless rate", best, "/s", "intake limit /s", limit);
    perf::Report("listen --json, CPU per datagram", bestCpu * 1e6, "us", "intake limit us", 1e6 / limit);
}

}  // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string> datagrams = perf::Announcements(1000);
    const double limit = perf::IntakeLimit(datagrams, PORT);
    perf::Report("intake limit: plain recvfrom loop", limit, "/s", "expected on such a machine", 230000);
    if (argc == 3 && std::strcmp(argv[1], "--listen") == 0)
        ListenStudy(argv[2], datagrams, limit);
    else
        BufferStudy(datagrams, limit);
    return 0;
}
