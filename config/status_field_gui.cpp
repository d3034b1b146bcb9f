#include "config/status_field.h"

#include "config/status_text.h"

#include <wx/statusbr.h>

#include <algorithm>

namespace {

const int FIELD = 1;
// Room that the field keeps beside its text: the size grip and the field's own border.
const int MARGIN = 40;
// What the first field keeps when it gives up room: enough for "Ready".
const int FIRST_FIELD_LEAST = 60;

}  // namespace

StatusField::StatusField(wxStatusBar* bar, std::vector<int> defaultWidths)
    : m_bar(bar), m_defaultWidths(std::move(defaultWidths)) {
    m_bar->SetStatusWidths(static_cast<int>(m_defaultWidths.size()), m_defaultWidths.data());
    m_bar->Bind(wxEVT_SIZE, &StatusField::OnSize, this);
}

StatusField::~StatusField() {
    m_bar->Unbind(wxEVT_SIZE, &StatusField::OnSize, this);
}

void StatusField::Show(const std::string& text, const std::vector<std::string>& names) {
    m_text = text;
    m_names = names;
    Fit();
}

bool StatusField::Fits(const std::string& text) const {
    wxRect rect;
    if (!m_bar->GetFieldRect(FIELD, rect)) return true;
    return m_bar->GetTextExtent(wxString::FromUTF8(text)).x + m_bar->FromDIP(MARGIN) <= rect.width;
}

void StatusField::Fit() {
    // Back to the usual split first: a text that fits it needs no room from the first field.
    if (m_narrowedFirst) {
        m_bar->SetStatusWidths(static_cast<int>(m_defaultWidths.size()), m_defaultWidths.data());
        m_narrowedFirst = false;
    }
    const auto fits = [this](const std::string& t) { return Fits(t); };
    std::string shown = statustext::Shortened(m_text, m_names, fits);
    if (!Fits(shown)) {
        // The names alone cannot make the room: the first field gives up what the whole text
        // needs, down to what "Ready" needs, and the names are shortened only as far as then needed.
        const int need = m_bar->GetTextExtent(wxString::FromUTF8(m_text)).x + m_bar->FromDIP(MARGIN);
        const int first = std::max(m_bar->FromDIP(FIRST_FIELD_LEAST), m_bar->GetClientSize().x - need);
        const int widths[] = {first, -1};
        m_bar->SetStatusWidths(2, widths);
        m_narrowedFirst = true;
        shown = statustext::Shortened(m_text, m_names, fits);
    }
    const wxString whole = wxString::FromUTF8(m_text);
    if (m_bar->GetStatusText(FIELD) != wxString::FromUTF8(shown))
        m_bar->SetStatusText(wxString::FromUTF8(shown), FIELD);
    if (m_text.empty()) m_bar->UnsetToolTip();
    else if (!m_bar->GetToolTip() || m_bar->GetToolTipText() != whole) m_bar->SetToolTip(whole);
}

void StatusField::OnSize(wxSizeEvent& event) {
    event.Skip();
    if (!m_text.empty()) m_bar->CallAfter([this] { Fit(); });
}
