// The intake's re-read timer without the toolkit's idle pass after each tick.
#include "app/lean_timer.h"

#ifdef __WXGTK__
#include <glib.h>

// A source that the main loop asks each turn whether its deadline has come: starting and
// stopping the timer only set the deadline, with no source made, attached or removed.
struct LeanSource {
    GSource base;
    LeanTimer* timer;
    gint64 deadline;  // on the monotonic clock in microseconds; -1 while stopped

    static gboolean Prepare(GSource* source, gint* timeout) {
        const gint64 deadline = reinterpret_cast<LeanSource*>(source)->deadline;
        if (deadline < 0) {
            *timeout = -1;
            return FALSE;
        }
        const gint64 left = deadline - g_source_get_time(source);
        *timeout = left <= 0 ? 0 : static_cast<gint>((left + 999) / 1000);
        return left <= 0;
    }

    static gboolean Check(GSource* source) {
        const gint64 deadline = reinterpret_cast<LeanSource*>(source)->deadline;
        return deadline >= 0 && g_source_get_time(source) >= deadline;
    }

    static gboolean Dispatch(GSource* source, GSourceFunc, gpointer) {
        LeanSource* lean = reinterpret_cast<LeanSource*>(source);
        lean->deadline = -1;
        // As the toolkit's own timers send it, less the idle pass that they ask for after.
        wxTimerEvent event(lean->timer->m_timer);
        lean->timer->m_timer.GetOwner()->SafelyProcessEvent(event);
        return G_SOURCE_CONTINUE;
    }
};

namespace {
GSourceFuncs leanSourceFuncs = {&LeanSource::Prepare, &LeanSource::Check, &LeanSource::Dispatch,
                                nullptr, nullptr, nullptr};
}  // namespace

LeanTimer::LeanTimer(wxEvtHandler* owner, int id) : m_timer(owner, id) {
    m_source = reinterpret_cast<LeanSource*>(g_source_new(&leanSourceFuncs, sizeof(LeanSource)));
    m_source->timer = this;
    m_source->deadline = -1;
    g_source_attach(&m_source->base, nullptr);
}

LeanTimer::~LeanTimer() {
    g_source_destroy(&m_source->base);
    g_source_unref(&m_source->base);
}

void LeanTimer::StartOnce(int milliseconds) {
    // Set on the main loop's own thread, between its waits: the next wait is computed from it.
    m_source->deadline = g_get_monotonic_time() + static_cast<gint64>(milliseconds) * 1000;
}

void LeanTimer::Stop() { m_source->deadline = -1; }

bool LeanTimer::IsRunning() const { return m_source->deadline >= 0; }

#else

LeanTimer::LeanTimer(wxEvtHandler* owner, int id) : m_timer(owner, id) {}
LeanTimer::~LeanTimer() { m_timer.Stop(); }
void LeanTimer::StartOnce(int milliseconds) { m_timer.StartOnce(milliseconds); }
void LeanTimer::Stop() { m_timer.Stop(); }
bool LeanTimer::IsRunning() const { return m_timer.IsRunning(); }

#endif
