/*
 * Runs a child program and exchanges UDP datagrams with it, every wait being bounded by a timeout
 * in milliseconds. Output from the child's pipe is gathered by ReadSome into one growing string,
 * which WaitForOutput searches and Finish completes before collecting the exit status. The port
 * helpers read the kernel's socket table, so a test can tell when a program has bound its port
 * before sending to it. BindUdp and ReceiveUdp belong together: the first sets the socket option
 * that lets the second report a datagram's destination.
 */
#include "process.h"

#include "child_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace e2e {
namespace {

// Steady time, so that a change of the system clock neither shortens nor stretches a deadline.
long long NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// Interface lines hold a colon after the name and the heading lines none. If the file cannot be
// read, no interface is counted and the answer is false.
bool IsolatedNamespace() {
    std::ifstream dev("/proc/net/dev");
    std::string line;
    int interfaces = 0;
    bool onlyLoopback = true;
    while (std::getline(dev, line)) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::istringstream name(line.substr(0, colon));
        std::string n;
        name >> n;
        ++interfaces;
        onlyLoopback = onlyLoopback && n == "lo";
    }
    return interfaces > 0 && onlyLoopback;
}

Process::Process(const std::vector<std::string>& argv) {
    m_pid = StartChild(argv, &m_fd);
}

Process::~Process() {
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_fd >= 0) close(m_fd);
}

// 1: read some output, 0: end of output, -1: nothing within the time.
int Process::ReadSome(int timeoutMs) {
    pollfd p{m_fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return -1;
    char buf[65536];
    const ssize_t n = read(m_fd, buf, sizeof buf);
    // A closed pipe also wakes poll, and read then gives 0; a read error counts as the end too.
    if (n <= 0) return 0;
    m_out.append(buf, static_cast<std::size_t>(n));
    return 1;
}

// Searches everything read since the start, so text that arrived during an earlier call matches at
// once. The end of the output gives false without waiting out the time.
bool Process::WaitForOutput(const std::string& text, int timeoutMs) {
    const long long end = NowMs() + timeoutMs;
    while (m_out.find(text) == std::string::npos) {
        const long long left = end - NowMs();
        if (left <= 0 || ReadSome(static_cast<int>(left)) != 1) return false;
    }
    return true;
}

int Process::Finish(int timeoutMs) {
    const long long end = NowMs() + timeoutMs;
    for (long long left = timeoutMs; left > 0; left = end - NowMs())
        if (ReadSome(static_cast<int>(left)) == 0) break;
    int status = 0;
    pid_t done = 0;
    // Output can end before the process does, so the exit is polled for within the same deadline.
    while ((done = waitpid(m_pid, &status, WNOHANG)) == 0 && NowMs() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (done != m_pid) return -1;  // the destructor kills it
    // Once reaped, the pid may be reused; clearing it keeps Signal and the destructor from hitting
    // another process.
    m_pid = -1;
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);  // as a shell reports it
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Process::Signal(int signal) {
    if (m_pid > 0) kill(m_pid, signal);
}

int BoundCount(int port) {
    char hex[16];
    // The table shows ports as four upper-case hex digits: 5000 becomes ":1388 ". The colon and
    // the space tie the match to the whole port.
    std::snprintf(hex, sizeof hex, ":%04X ", port);
    std::ifstream udp("/proc/net/udp");
    std::string line;
    int count = 0;
    std::getline(udp, line);  // heading
    while (std::getline(udp, line)) {
        std::istringstream fields(line);
        std::string slot, local;
        fields >> slot >> local;
        if ((local + " ").find(hex) != std::string::npos) ++count;
    }
    return count;
}

// Take `before` from BoundCount before starting the program, or its own socket may already be
// included.
bool WaitBound(int port, int before, int timeoutMs) {
    const long long end = NowMs() + timeoutMs;
    while (BoundCount(port) <= before) {
        if (NowMs() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

int BindUdp(int port, bool reuse) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    if (reuse) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(static_cast<uint16_t>(port));
    if (bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void SendUdp(const std::string& host, int port, const std::string& bytes) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    // Without this option the kernel refuses to send to a broadcast address.
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, host.c_str(), &to.sin_addr);
    sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    close(fd);
}

bool ReceiveUdp(int fd, int timeoutMs, Datagram* datagram) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    static char buf[65536];
    char control[256];
    iovec iov{buf, sizeof buf};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(fd, &msg, 0);
    if (n < 0) return false;
    datagram->bytes.assign(buf, static_cast<std::size_t>(n));
    // Stays empty if no packet information came with the datagram.
    datagram->destination.clear();
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_PKTINFO) continue;
        char text[INET_ADDRSTRLEN];
        const auto* info = reinterpret_cast<const in_pktinfo*>(CMSG_DATA(c));
        inet_ntop(AF_INET, &info->ipi_addr, text, sizeof text);
        datagram->destination = text;
    }
    return true;
}

}  // namespace e2e
