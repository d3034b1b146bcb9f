// The toolkit's own socket-event path with nothing behind it: the ceiling of an intake that
// reads one datagram per socket event, measured beside the main window in the same run.
#pragma once

#include <wx/frame.h>
#include <wx/socket.h>

#include <atomic>
#include <utility>
#include <vector>

/// Datagrams handled, and when the first and the last after a mark were handled (GUI thread).
struct Intake {
    std::atomic<long> handled{0};
    std::atomic<long> mark{0};
    std::atomic<double> firstAt{0};
    std::atomic<double> lastAt{0};
    /// While tracing: (datagrams handled so far, when) after each Hit, written on the GUI
    /// thread; read only once tracing is off and the GUI thread has come round.
    std::atomic<bool> tracing{false};
    std::vector<std::pair<long, double>> trace;

    /// One datagram handled now.
    void Hit() { Hit(1, 0); }
    /// n datagrams handled one after the other since startedAt, the last one now; a burst's
    /// first datagram among them counts as handled after its share of that time.
    void Hit(long n, double startedAt);
    /// Starts a timed burst: the next Hit is its first.
    void Mark() { mark = handled.load(); }
};

/// A frame of the main window's size whose announcement-like socket only reads: RecvFrom,
/// and with logLine also the "Got %d bytes from %s" verbose line (counted by the log target).
class ReferenceFrame : public wxFrame {
public:
    ReferenceFrame(int port, bool logLine, Intake* intake);
    ~ReferenceFrame() override;
    int Fd() const { return static_cast<int>(m_socket->GetSocket()); }

private:
    void OnSocket(wxSocketEvent& event);

    wxDatagramSocket* m_socket;
    bool m_logLine;
    Intake* m_intake;
};
