// The settings panel's grid: the grid-bag sizer that places every cell.
#pragma once

#include <wx/gbsizer.h>

#include <vector>

/// wxGridBagSizer's layout, its size found with a table of the cells: the toolkit's own looks
/// through every item for each cell of the grid, at each size asked (for a panel of 32
/// interfaces a twelfth of its build).
class PanelGrid : public wxGridBagSizer {
public:
    using wxGridBagSizer::wxGridBagSizer;

    /// The rows' heights and the columns' widths, and the size they add up to.
    wxSize CalcMin() override;

private:
    void TrimOverflow();
    /// The overflow pass over the rows (`rows`) or the columns; `at` holds each cell's item.
    void TrimAxis(const std::vector<wxGBSizerItem*>& at, bool rows);
};
