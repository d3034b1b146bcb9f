// The status line's second field: whole sentences whose values are never cut. A text too
// long for the field has the names in it shortened first; then the first field gives up room.
#pragma once

#include <string>
#include <vector>

class wxSizeEvent;
class wxStatusBar;

class StatusField {
public:
    /// Serves field 1 of the bar, whose fields are otherwise `defaultWidths` (as SetStatusWidths).
    StatusField(wxStatusBar* bar, std::vector<int> defaultWidths);
    ~StatusField();
    StatusField(const StatusField&) = delete;
    StatusField& operator=(const StatusField&) = delete;

    /// Shows the text, with `names` in it shortened in turn when it does not fit; the whole
    /// text is the field's tooltip.
    void Show(const std::string& text, const std::vector<std::string>& names = {});
    /// The whole text last shown.
    const std::string& Text() const { return m_text; }

private:
    void Fit();
    void OnSize(wxSizeEvent& event);
    bool Fits(const std::string& text) const;

    wxStatusBar* m_bar;
    std::vector<int> m_defaultWidths;
    std::string m_text;
    std::vector<std::string> m_names;
    bool m_narrowedFirst = false;  // the first field gave its room to this one
};
