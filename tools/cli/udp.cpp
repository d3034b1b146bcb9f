/*
 * Opens, addresses and waits on IPv4 UDP sockets, and turns SIGINT and SIGTERM into a state that
 * loops can poll. The waits tie the two together: CatchStopSignals blocks both signals, and ppoll
 * lets them in only while it sleeps, so an arriving signal cuts the wait short. A receiving loop
 * calls CatchStopSignals first, tests StopRequested between waits, and passes its result to
 * EndOfReceiving once its output is flushed. The signal state is shared by the whole process.
 */
#include "udp.h"

#include "cli.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <csignal>
#include <cstring>

namespace udp {
namespace {

// Builds the message before closing, since close may change errno. Returns -1 so that callers can
// return its result directly; a negative fd is not closed.
int Fail(int fd, const std::string& what, std::string* error) {
    *error = what + ": " + std::strerror(errno);
    if (fd >= 0) close(fd);
    return -1;
}

bool SetFlag(int fd, int option) {
    const int on = 1;
    return setsockopt(fd, SOL_SOCKET, option, &on, sizeof on) == 0;
}

}  // namespace

// The receive buffer is a wish: when neither request succeeds, the socket is still used with the
// size it has.
int BindAny(int port, int receiveBuffer, std::string* error) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Fail(fd, "cannot create a UDP socket", error);
    // Has to precede bind, which is where address reuse is checked.
    if (!SetFlag(fd, SO_REUSEADDR)) return Fail(fd, "cannot set SO_REUSEADDR", error);
    // Beyond net.core.rmem_max only with privilege; the plain request is the fallback.
    if (receiveBuffer > 0 &&
        setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &receiveBuffer, sizeof receiveBuffer) != 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    any.sin_port = htons(static_cast<uint16_t>(port));
    if (bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0)
        return Fail(fd, "cannot bind 0.0.0.0:" + std::to_string(port), error);
    return fd;
}

int OpenBroadcast(std::string* error) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Fail(fd, "cannot create a UDP socket", error);
    if (!SetFlag(fd, SO_REUSEADDR)) return Fail(fd, "cannot set SO_REUSEADDR", error);
    // Without this permission the kernel refuses a send to a broadcast address.
    if (!SetFlag(fd, SO_BROADCAST)) return Fail(fd, "cannot set SO_BROADCAST", error);
    return fd;
}

bool Resolve(const std::string& host, int port, sockaddr_in* address) {
    *address = sockaddr_in{};
    address->sin_family = AF_INET;
    address->sin_port = htons(static_cast<uint16_t>(port));
    // A dotted quad is settled here, without a name lookup.
    if (inet_pton(AF_INET, host.c_str(), &address->sin_addr) == 1) return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    // The hints ask for IPv4 only, which makes the cast to sockaddr_in below valid. The first
    // address found is used.
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
    address->sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return true;
}

bool SendTo(int fd, const sockaddr_in& to, const std::string& bytes, std::string* error) {
    const ssize_t sent = sendto(fd, bytes.data(), bytes.size(), 0,
                                reinterpret_cast<const sockaddr*>(&to), sizeof to);
    // sendto sets errno only when it returns -1, so a short count gets a fixed text instead.
    if (sent == static_cast<ssize_t>(bytes.size())) return true;
    *error = "cannot send to " + HostText(to) + ":" + std::to_string(ntohs(to.sin_port)) + ": " +
             (sent < 0 ? std::strerror(errno) : "short send");
    return false;
}

std::string HostText(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = "0.0.0.0";
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return text;
}

}  // namespace udp

namespace cli {
namespace {

// The type a signal handler may write to while the main program reads it.
volatile std::sig_atomic_t stopSignal = 0;
// True once waitMask is filled in; until then the waits pass no mask and leave the signals as they
// are.
bool catching = false;
// The stop signals stay blocked except inside a wait, so none can slip in between the
// check of the flag and the start of the wait.
sigset_t waitMask;

void OnStopSignal(int signal) { stopSignal = signal; }

}  // namespace

std::int64_t MonotonicMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool StopRequested() {
    // Before CatchStopSignals nothing is blocked by it, so the flag alone decides.
    if (stopSignal != 0 || !catching) return stopSignal != 0;
    // Busy loops rarely wait, so a signal may still be pending.
    sigset_t pending;
    // Only looks: the signal stays pending and is delivered in a later wait.
    sigpending(&pending);
    return sigismember(&pending, SIGINT) == 1 || sigismember(&pending, SIGTERM) == 1;
}

int StopSignal() {
    if (stopSignal != 0 || !catching) return stopSignal;
    sigset_t pending;
    sigpending(&pending);
    // With both pending, SIGINT wins.
    if (sigismember(&pending, SIGINT) == 1) return SIGINT;
    if (sigismember(&pending, SIGTERM) == 1) return SIGTERM;
    return 0;
}

void EndByStopSignal() {
    const int signal = StopSignal();
    if (signal == 0) return;
    // The default action must be back before the signal is unblocked, or the handler would run and
    // the process live on.
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    std::raise(signal);  // pending while blocked; delivered when unblocked below
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    _exit(128 + signal);  // not reached
}

int EndOfReceiving(const char* subcommand, bool written, int failure, int port) {
    if (!written) {
        std::fprintf(stderr, "tarnwick-cli %s: cannot write standard output\n", subcommand);
        return EXIT_OUTPUT;
    }
    if (failure != 0) {
        std::fprintf(stderr, "tarnwick-cli %s: cannot receive on port %d: %s\n", subcommand, port,
                     std::strerror(failure));
        return EXIT_NETWORK;
    }
    EndByStopSignal();
    return 0;
}

void CatchStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    // A SIGINT that the parent ignores (a background job of a shell, nohup) stays ignored.
    struct sigaction inherited {};
    // A null new action only reads the current one.
    sigaction(SIGINT, nullptr, &inherited);
    const bool interruptIgnored = inherited.sa_handler == SIG_IGN;
    if (!interruptIgnored) sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    if (!interruptIgnored) sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Keeps the previous mask in waitMask, so the waits restore whatever else the parent had
    // blocked.
    sigprocmask(SIG_BLOCK, &stopSignals, &waitMask);
    sigdelset(&waitMask, SIGINT);  // a parent may hand them down blocked
    sigdelset(&waitMask, SIGTERM);
    // Set last, as the waits use waitMask from here on.
    catching = true;
}

}  // namespace cli

namespace udp {

namespace {

bool WaitFor(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    // Splits milliseconds into seconds and nanoseconds: 2500 gives 2 s and 500000000 ns. A
    // negative timeout passes a null pointer instead, which waits without limit.
    timespec limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000000L};
    const int ready = ppoll(&p, 1, timeoutMs < 0 ? nullptr : &limit,
                            cli::catching ? &cli::waitMask : nullptr);
    // An error or hang-up shows as ready: the write that follows tells it.
    return ready > 0 && (p.revents & (events | POLLERR | POLLHUP | POLLNVAL));
}

}  // namespace

bool WaitReadable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    timespec limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000000L};
    const int ready = ppoll(&p, 1, timeoutMs < 0 ? nullptr : &limit,
                            cli::catching ? &cli::waitMask : nullptr);
    // An interrupted wait gives -1 and so looks like a timeout; callers tell them apart with
    // StopRequested.
    return ready > 0 && (p.revents & POLLIN);
}

bool WaitWritable(int fd, int timeoutMs) { return WaitFor(fd, POLLOUT, timeoutMs); }

int WaitAny(pollfd* fds, int n, int timeoutMs) {
    timespec limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000000L};
    // The result is ppoll's own, and the caller reads each descriptor's revents.
    return ppoll(fds, static_cast<nfds_t>(n), timeoutMs < 0 ? nullptr : &limit,
                 cli::catching ? &cli::waitMask : nullptr);
}

}  // namespace udp
