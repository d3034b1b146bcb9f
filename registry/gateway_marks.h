// The list's freshness and duplicate marks in the window: a quiet row's grey text, column 0's
// icon, each row's accessible description, tooltip and copied fields, the panel's identity
// line, and a once-a-second ageing pass that redraws only the rows whose state changed. The
// rules and texts are registry::RowStates and registry/row_state_text.h, as `list` has them.
#pragma once

#include "registry/gateways.h"
#include "registry/row_state.h"

#include <wx/event.h>
#include <wx/timer.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class GatewayListAssist;
class wxImageList;
class wxListCtrl;
class wxStaticText;
class wxWindow;

class GatewayMarks : public wxEvtHandler {
public:
    /// Column 0's icons, in the list's small image list.
    enum Icon { NO_MARK, QUIET_MARK, DUPLICATE_MARK };

    /// Marks the rows of `list`, which shows `gateways`; `turnedQuiet(row)` hears of each row
    /// as it turns quiet.
    GatewayMarks(wxListCtrl* list, GatewayListAssist* assist, const registry::Gateways* gateways,
                 std::function<void(int row)> turnedQuiet);
    ~GatewayMarks() override;

    /// After the gateways took an announcement of the row.
    void Heard(int row);
    /// Asks memory for what Heard(row) reads: the row's state, or with `addresses` (once
    /// the state has come) the addresses it holds.
    void Prefetch(int row, bool addresses) const { m_states.Prefetch(static_cast<std::size_t>(row), addresses); }

    bool Quiet(long row) const;
    Icon IconOf(long row) const;
    /// "duplicate address 192.168.1.2, also NAME (KEY); quiet, last heard N s ago", or empty.
    std::string Description(long row) const;
    /// The identity line, then a line per duplicate address.
    std::string Tooltip(long row) const;
    /// "KEY · from SENDER on IF · heard HH:MM:SS (N s ago)".
    std::string Identity(long row) const;
    /// What Ctrl+C copies after the columns: key, sender, interface and last heard (UTC).
    std::vector<std::string> CopiedFields(long row) const;
    /// Milliseconds since the row was last heard.
    registry::Millis AgeMs(long row) const;

    /// The panel's identity line, a child of `panel` made on first use.
    wxStaticText* IdentityLine(wxWindow* panel);
    /// Which row the identity line shows, -1 for none (it is then hidden).
    void ShowIdentityOf(int row);

    /// Ages the rows now, as the timer does each second (tests).
    void AgeNow();

private:
    friend class FrameProbe;  // the benches hold the ageing while they take a picture

    bool Known(long row) const;
    void OnTick(wxTimerEvent& event);
    void Redraw();
    void RedrawSome();
    void UpdateIdentity();

    wxListCtrl* m_list;
    GatewayListAssist* m_assist;
    const registry::Gateways* m_gateways;
    std::function<void(int)> m_turnedQuiet;
    registry::RowStates m_states;
    std::unique_ptr<wxImageList> m_icons;
    std::vector<char> m_toldQuiet;  // by row: whether turnedQuiet was told so
    std::vector<std::size_t> m_changed;  // rows not yet redrawn and told
    bool m_redrawPosted = false;          // the rest of m_changed comes on m_redrawTimer
    wxTimer m_redrawTimer;
    wxTimer m_ageTimer;
    wxStaticText* m_identity = nullptr;
    int m_identityRow = -1;
};
