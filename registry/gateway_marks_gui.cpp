/*
 * Keeps the marks of a gateway list current: row icons, tooltips, spoken descriptions and the
 * identity line of one chosen row. Heard feeds an arrival into m_states and a timer ages the rows
 * each second; both then call Redraw, which gathers the changed rows in m_changed and tells the
 * list, the assist and the turned-quiet callback. Rows that do not fit in one slice are finished
 * by a second timer. Icons and texts are worked out on request from m_states and m_gateways, so a
 * row must have the same number in both.
 */
#include "registry/gateway_marks.h"

#include "net/interfaces.h"
#include "registry/gateway_list_assist.h"
#include "registry/row_state_text.h"
#include "registry/visible_text.h"

#include <wx/brush.h>
#include <wx/graphics.h>
#include <wx/pen.h>
#include <wx/image.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/settings.h>
#include <wx/stattext.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>

namespace {

constexpr int AGE_INTERVAL_MS = 1000;
// The longest that telling changed rows goes on before the window's other work comes first.
constexpr std::chrono::milliseconds REDRAW_SLICE(2);
constexpr int ICON_SIZE = 16;

registry::Millis SteadyMs(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

// The same clock as Arrival::heard, so that ages come from subtracting like from like and a change
// of the wall clock does not touch them.
registry::Millis NowMs() { return SteadyMs(std::chrono::steady_clock::now()); }

// An icon drawn on a transparent square: nothing, a hollow dot, or a warning triangle.
wxBitmap DrawIcon(int size, GatewayMarks::Icon icon) {
    wxImage image(size, size);
    image.InitAlpha();
    // InitAlpha leaves an image without a mask fully opaque; clearing the alpha makes the square
    // transparent before anything is drawn. Without a graphics context the icon stays an empty
    // square.
    std::memset(image.GetAlpha(), 0, static_cast<std::size_t>(size) * size);
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(image));
    const double s = size;
    if (gc && icon == GatewayMarks::QUIET_MARK) {
        gc->SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT), std::max(1, size / 8)));
        gc->SetBrush(*wxTRANSPARENT_BRUSH);
        gc->DrawEllipse(s * 0.25, s * 0.25, s * 0.5, s * 0.5);
    } else if (gc && icon == GatewayMarks::DUPLICATE_MARK) {
        wxGraphicsPath triangle = gc->CreatePath();
        triangle.MoveToPoint(s * 0.5, s * 0.06);
        triangle.AddLineToPoint(s * 0.97, s * 0.92);
        triangle.AddLineToPoint(s * 0.03, s * 0.92);
        triangle.CloseSubpath();
        gc->SetPen(wxPen(wxColour(140, 90, 0), 1));
        gc->SetBrush(wxBrush(wxColour(242, 180, 0)));
        gc->DrawPath(triangle);
        gc->SetPen(*wxTRANSPARENT_PEN);
        gc->SetBrush(*wxBLACK_BRUSH);
        gc->DrawRectangle(s * 0.44, s * 0.32, s * 0.12, s * 0.34);
        gc->DrawRectangle(s * 0.44, s * 0.72, s * 0.12, s * 0.12);
    }
    // The context writes its drawing back into the image when it is destroyed, so it has to go
    // before the bitmap is made.
    gc.reset();
    return wxBitmap(image);
}

}  // namespace

GatewayMarks::GatewayMarks(wxListCtrl* list, GatewayListAssist* assist, const registry::Gateways* gateways,
                           std::function<void(int row)> turnedQuiet)
    : m_list(list), m_assist(assist), m_gateways(gateways), m_turnedQuiet(std::move(turnedQuiet)) {
    const int size = m_list->FromDIP(ICON_SIZE);
    m_icons = std::make_unique<wxImageList>(size, size, false, 3);
    // An image's index is its place in this order: 0 for no mark, 1 for quiet, 2 for duplicate.
    for (Icon icon : {NO_MARK, QUIET_MARK, DUPLICATE_MARK}) m_icons->Add(DrawIcon(size, icon));
    // SetImageList leaves ownership with m_icons, which is why the destructor takes the images off
    // the list again.
    m_list->SetImageList(m_icons.get(), wxIMAGE_LIST_SMALL);
    m_ageTimer.Bind(wxEVT_TIMER, &GatewayMarks::OnTick, this);
    m_ageTimer.Start(AGE_INTERVAL_MS);
    // Calls RedrawSome directly, since Redraw returns early while m_redrawPosted is set. Rows
    // changed in the meantime are appended behind those still waiting.
    m_redrawTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        m_states.TakeChanged(&m_changed);
        RedrawSome();
    });
}

GatewayMarks::~GatewayMarks() {
    m_ageTimer.Stop();
    m_redrawTimer.Stop();
    m_list->SetImageList(nullptr, wxIMAGE_LIST_SMALL);
}

// The gateway must already be stored at this row, because its arrival and record are read back
// from m_gateways.
void GatewayMarks::Heard(int row) {
    const registry::Gateway& gateway = m_gateways->At(row);
    // An arrival without its time (a caller that hands over texts alone) is heard now.
    const bool timed = gateway.arrival.heard != std::chrono::steady_clock::time_point();
    m_states.Heard(static_cast<std::size_t>(row), timed ? SteadyMs(gateway.arrival.heard) : NowMs(),
                   gateway.arrival.interfaceIndex, gateway.record);
    // RedrawSome indexes m_toldQuiet by changed row, so it must cover this row before Redraw runs.
    // Clearing the entry lets the gateway's next quiet spell be told again.
    if (m_toldQuiet.size() <= static_cast<std::size_t>(row)) m_toldQuiet.resize(row + 1, 0);
    m_toldQuiet[row] = 0;
    Redraw();
    if (row == m_identityRow) UpdateIdentity();
}

// Guards the lookups below: a row of -1, or one that m_states has not reached yet, gets an empty
// or neutral answer instead of an index out of range.
bool GatewayMarks::Known(long row) const {
    return row >= 0 && static_cast<std::size_t>(row) < m_states.Size();
}

bool GatewayMarks::Quiet(long row) const { return Known(row) && m_states.Quiet(row); }

// A duplicate address wins over quiet: a row that is both shows the triangle, and its quietness is
// left to the tooltip.
GatewayMarks::Icon GatewayMarks::IconOf(long row) const {
    if (!Known(row)) return NO_MARK;
    if (m_states.Duplicate(row)) return DUPLICATE_MARK;
    return m_states.Quiet(row) ? QUIET_MARK : NO_MARK;
}

std::string GatewayMarks::Description(long row) const {
    if (!Known(row)) return std::string();
    const registry::WhoText who = [this](std::size_t other) {
        const registry::Gateway& g = m_gateways->At(static_cast<int>(other));
        return registry::GatewayWho(g.columns[0], g.key);
    };
    return registry::RowDescription(m_states, row, NowMs(), who);
}

// Up to three parts, split by line feeds: the identity, the quiet text if the row is quiet, and
// the duplicates if there are some.
std::string GatewayMarks::Tooltip(long row) const {
    if (!Known(row)) return std::string();
    const registry::WhoText who = [this](std::size_t other) {
        const registry::Gateway& g = m_gateways->At(static_cast<int>(other));
        return registry::GatewayWho(g.columns[0], g.key);
    };
    const std::string duplicates = registry::DuplicateTip(m_states.Duplicates(row), who);
    std::string tip = Identity(row);
    if (m_states.Quiet(row)) tip += "\n" + registry::QuietText(AgeMs(row));
    return duplicates.empty() ? tip : tip + "\n" + duplicates;
}

registry::Millis GatewayMarks::AgeMs(long row) const {
    return Known(row) ? m_states.AgeMs(row, NowMs()) : 0;
}

std::string GatewayMarks::Identity(long row) const {
    if (!Known(row)) return std::string();
    const registry::Gateway& gateway = m_gateways->At(static_cast<int>(row));
    registry::Identity identity;
    identity.key = gateway.key;
    identity.sender = netif::HostText(gateway.arrival.sender);
    identity.interfaceName = gateway.arrival.interfaceName;
    identity.heard = std::chrono::system_clock::to_time_t(gateway.arrival.heardWall);
    return registry::IdentityLine(identity, AgeMs(row));
}

std::vector<std::string> GatewayMarks::CopiedFields(long row) const {
    if (!Known(row)) return {};
    const registry::Gateway& gateway = m_gateways->At(static_cast<int>(row));
    return {registry::VisibleText(gateway.key), netif::HostText(gateway.arrival.sender),
            registry::VisibleText(gateway.arrival.interfaceName),
            registry::UtcText(std::chrono::system_clock::to_time_t(gateway.arrival.heardWall))};
}

// Created on the first call, as a child of that call's panel; later calls return the same control
// and ignore their argument. It stays hidden until ShowIdentityOf names a known row.
wxStaticText* GatewayMarks::IdentityLine(wxWindow* panel) {
    if (!m_identity) {
        m_identity = new wxStaticText(panel, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                      wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END, "identityLine");
        m_identity->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
        m_identity->Hide();
    }
    return m_identity;
}

void GatewayMarks::ShowIdentityOf(int row) {
    // An unknown row is kept as -1, which hides the line and makes UpdateIdentity return at once.
    m_identityRow = Known(row) ? row : -1;
    if (!m_identity) return;
    m_identity->Show(m_identityRow >= 0);
    UpdateIdentity();
}

void GatewayMarks::UpdateIdentity() {
    if (!m_identity || m_identityRow < 0) return;
    const wxString text = wxString::FromUTF8(Identity(m_identityRow));
    // The same text is not set again: no redraw for a second that shows no change.
    if (m_identity->GetLabelText() != text) {
        // SetLabelText escapes ampersands, so one in a gateway's text is shown and not taken for a
        // mnemonic. GetLabelText undoes this, which keeps the comparison above true to the plain
        // text.
        m_identity->SetLabelText(text);
        m_identity->SetToolTip(text);
    }
}

void GatewayMarks::AgeNow() {
    m_states.Age(NowMs());
    Redraw();
    UpdateIdentity();
}

void GatewayMarks::OnTick(wxTimerEvent&) { AgeNow(); }

void GatewayMarks::Redraw() {
    // Taken even while a slice is pending: the new rows join m_changed and the timer that is
    // already set will tell them.
    m_states.TakeChanged(&m_changed);
    if (m_changed.empty() || m_redrawPosted) return;  // most announcements and seconds change no row
    RedrawSome();
}

void GatewayMarks::RedrawSome() {
    // Thousands of rows may turn quiet in one second: they are told in slices, between which
    // the window reads its socket, so that no datagram waits for all of them.
    m_redrawPosted = false;
    const auto until = std::chrono::steady_clock::now() + REDRAW_SLICE;
    const long shown = m_list->GetItemCount();
    const long top = m_list->GetTopItem(), bottom = top + m_list->GetCountPerPage();
    std::size_t done = 0;
    for (; done < m_changed.size(); ++done) {
        // The clock is read once in 64 rows, first at done = 63, so a slice gets through at least
        // 63 rows, or all that are left, however slow they are.
        if (done % 64 == 63 && std::chrono::steady_clock::now() >= until) break;
        const std::size_t row = m_changed[done];
        const long item = static_cast<long>(row);
        // A row out of view is drawn as it is when it comes into view.
        if (item < shown && item >= top && item <= bottom) m_list->RefreshItem(item);
        if (item < shown) m_assist->RowDescriptionChanged(item);
        // Told once for each quiet spell, though a row may come up here several times while it is
        // quiet, for instance when another gateway with its address changes.
        if (m_states.Quiet(row) && !m_toldQuiet[row]) {
            m_toldQuiet[row] = 1;
            if (m_turnedQuiet) m_turnedQuiet(static_cast<int>(row));
        }
    }
    // Only the rows already told are dropped; the rest keep their order for the next slice.
    m_changed.erase(m_changed.begin(), m_changed.begin() + static_cast<std::ptrdiff_t>(done));
    if (m_changed.empty()) return;
    // On a timer, not as a posted call: the toolkit handles posted calls one after another
    // until none is left, a timer's tick comes after the socket's.
    m_redrawPosted = true;
    m_redrawTimer.StartOnce(1);
}
