// The settings panel's grid: the grid-bag sizer that places every cell.
#pragma once

#include <wx/gbsizer.h>

/// wxGridBagSizer's layout, its size found with a table of the cells: the toolkit's own looks
/// every item up again for each cell of the grid, which at two hundred cells costs more than
/// measuring them.
class PanelGrid : public wxGridBagSizer {
public:
    using wxGridBagSizer::wxGridBagSizer;

    /// The rows' heights and the columns' widths, and the size they add up to.
    wxSize CalcMin() override;

private:
    void TrimOverflow();
};
