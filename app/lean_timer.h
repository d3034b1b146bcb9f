// A one-shot timer for work that comes round many times a second.
#pragma once

#include <wx/timer.h>

/// A one-shot timer whose tick reaches its owner as the toolkit's own timer event, through
/// the event filters and handlers as usual. On GTK the tick is a GLib timeout of its own: the
/// toolkit's timers start its idle pass after every tick (idle events to every window, the
/// log flushed, pending deletions), which costs more than a short tick's own work. Whatever
/// the tick leaves pending (a posted event, a changed size) asks for that pass itself.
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
    wxTimer m_timer;      // the event's source; the timer itself runs only off GTK
    unsigned m_source = 0;  // the GLib timeout, while it runs
    friend struct LeanTimerTick;
};
