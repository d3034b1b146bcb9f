// The intake's re-read timer without the toolkit's idle pass after each tick.
#include "app/lean_timer.h"

#ifdef __WXGTK__
#include <glib.h>
#endif

LeanTimer::LeanTimer(wxEvtHandler* owner, int id) : m_timer(owner, id) {}

LeanTimer::~LeanTimer() { Stop(); }

#ifdef __WXGTK__

struct LeanTimerTick {
    static gboolean Run(gpointer data) {
        auto* timer = static_cast<LeanTimer*>(data);
        timer->m_source = 0;
        // As the toolkit's own timers send it, less the idle pass that they ask for after.
        wxTimerEvent event(timer->m_timer);
        timer->m_timer.GetOwner()->SafelyProcessEvent(event);
        return G_SOURCE_REMOVE;
    }
};

void LeanTimer::StartOnce(int milliseconds) {
    Stop();
    m_source = g_timeout_add(static_cast<guint>(milliseconds), &LeanTimerTick::Run, this);
}

void LeanTimer::Stop() {
    if (m_source) g_source_remove(m_source);
    m_source = 0;
}

bool LeanTimer::IsRunning() const { return m_source != 0; }

#else

void LeanTimer::StartOnce(int milliseconds) { m_timer.StartOnce(milliseconds); }
void LeanTimer::Stop() { m_timer.Stop(); }
bool LeanTimer::IsRunning() const { return m_timer.IsRunning(); }

#endif
