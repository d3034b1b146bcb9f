// A one-shot timer for work that comes round many times a second.
#pragma once

#include <wx/timer.h>

#include <cstdint>

/// A one-shot timer whose tick reaches its owner as the toolkit's own timer event, through
/// the event filters and handlers as usual. On GTK the tick comes from a GLib source of its
/// own, made once: the toolkit's timers start its idle pass after every tick (idle events to
/// every window, the log flushed, pending deletions), and a GLib timeout is a new source each
/// time it is started, both of which cost more than a short tick's own work. Whatever the
/// tick leaves pending (a posted event, a changed size) asks for that pass itself.
class LeanTimer {
public:
    LeanTimer(wxEvtHandler* owner, int id);
    ~LeanTimer();
    LeanTimer(const LeanTimer&) = delete;
    LeanTimer& operator=(const LeanTimer&) = delete;

    /// Ticks once, `milliseconds` from now; a running timer starts again.
    void StartOnce(int milliseconds);
    void Stop();
    bool IsRunning() const;

private:
    wxTimer m_timer;              // the event's source; the timer itself runs only off GTK
    struct LeanSource* m_source = nullptr;  // the GLib source, attached while the timer lives
    friend struct LeanSource;
};
