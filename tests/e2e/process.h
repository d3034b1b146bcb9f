// Child processes and UDP sockets for the tests that run tarnwick-cli on the network.
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace e2e {

/// True inside a network namespace that has no interface but loopback.
bool IsolatedNamespace();

/// A program started with its standard output on a pipe (standard error passes through).
class Process {
public:
    explicit Process(const std::vector<std::string>& argv);
    ~Process();  ///< kills the process if it still runs

    /// Reads output until it holds `text` or `timeoutMs` passes; true when it does.
    bool WaitForOutput(const std::string& text, int timeoutMs);
    /// Reads the output to its end and waits for the exit; the exit status (128 + N for a
    /// process ended by signal N, as a shell reports it), or -1 when the process has not
    /// ended within `timeoutMs` (it is then killed).
    int Finish(int timeoutMs);
    void Signal(int signal);
    const std::string& Output() const { return m_out; }

private:
    int ReadSome(int timeoutMs);
    pid_t m_pid = -1;
    int m_fd = -1;
    std::string m_out;
};

/// Waits until one more UDP socket than `before` is bound to the port; false after timeoutMs.
bool WaitBound(int port, int before, int timeoutMs);
/// The UDP sockets bound to the port now.
int BoundCount(int port);

/// A UDP socket bound to 0.0.0.0:port, with address reuse when asked; -1 on failure.
int BindUdp(int port, bool reuse);
/// Sends one datagram to host:port from a fresh socket that may broadcast.
void SendUdp(const std::string& host, int port, const std::string& bytes);

struct Datagram {
    std::string bytes;
    std::string destination;  ///< the address it was sent to
};
/// Receives one datagram within timeoutMs (IP_PKTINFO is set on the socket first).
bool ReceiveUdp(int fd, int timeoutMs, Datagram* datagram);

}  // namespace e2e
