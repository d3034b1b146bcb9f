// The settings panel's grid: the toolkit's grid-bag layout, its size found from a table of cells.
#include "config/panel_grid.h"

#include <algorithm>
#include <climits>
#include <vector>

wxSize PanelGrid::CalcMin() {
    // As wxGridBagSizer::CalcMin, but for the overflow pass (TrimOverflow).
    if (m_children.GetCount() == 0) return m_emptyCellSize;
    m_rowHeights.Empty();
    m_colWidths.Empty();
    for (wxSizerItem* child : m_children) {
        wxGBSizerItem* item = static_cast<wxGBSizerItem*>(child);
        if (!item->IsShown()) continue;
        int row, col, endrow, endcol;
        item->GetPos(row, col);
        item->GetEndPos(endrow, endcol);
        while (static_cast<int>(m_rowHeights.GetCount()) <= endrow) m_rowHeights.Add(m_emptyCellSize.GetHeight());
        while (static_cast<int>(m_colWidths.GetCount()) <= endcol) m_colWidths.Add(m_emptyCellSize.GetWidth());
        const wxSize size(item->CalcMin());
        for (int r = row; r <= endrow; ++r)
            m_rowHeights[r] = std::max(m_rowHeights[r], size.GetHeight() / (endrow - row + 1));
        for (int c = col; c <= endcol; ++c)
            m_colWidths[c] = std::max(m_colWidths[c], size.GetWidth() / (endcol - col + 1));
    }
    TrimOverflow();
    AdjustForFlexDirection();
    m_cols = m_colWidths.GetCount();
    m_rows = m_rowHeights.GetCount();
    int width = 0, height = 0;
    for (int c = 0; c < m_cols; ++c) width += m_colWidths[c] + (c == m_cols - 1 ? 0 : m_hgap);
    for (int r = 0; r < m_rows; ++r) height += m_rowHeights[r] + (r == m_rows - 1 ? 0 : m_vgap);
    return wxSize(width, height);
}

void PanelGrid::TrimOverflow() {
    // wxGridBagSizer::AdjustForOverflow to the letter (its gaps too), each cell's item taken
    // from a table made in one pass: the first item that covers the cell, shown or not.
    const int rows = m_rowHeights.GetCount(), cols = m_colWidths.GetCount();
    std::vector<wxGBSizerItem*> at(static_cast<std::size_t>(rows) * cols, nullptr);
    for (wxSizerItem* child : m_children) {
        wxGBSizerItem* item = static_cast<wxGBSizerItem*>(child);
        int row, col, endrow, endcol;
        item->GetPos(row, col);
        item->GetEndPos(endrow, endcol);
        for (int r = std::max(row, 0); r <= endrow && r < rows; ++r)
            for (int c = std::max(col, 0); c <= endcol && c < cols; ++c)
                if (!at[r * cols + c]) at[r * cols + c] = item;
    }
    TrimAxis(at, true);
    TrimAxis(at, false);
}

void PanelGrid::TrimAxis(const std::vector<wxGBSizerItem*>& at, bool rows) {
    // One line of the grid at a time (a row, or a column): it gives up what none of the items
    // that end in it needs. The toolkit takes the horizontal gap for rows and the vertical one
    // for columns; so does this, for the same sizes.
    wxArrayInt& sizes = rows ? m_rowHeights : m_colWidths;
    const int cols = m_colWidths.GetCount();
    const int lines = sizes.GetCount(), across = rows ? cols : m_rowHeights.GetCount();
    const int gap = rows ? GetHGap() : GetVGap();
    for (int line = 0; line < lines; ++line) {
        int extra = INT_MAX;
        for (int k = 0; k < across; ++k) {
            const wxGBPosition cell = rows ? wxGBPosition(line, k) : wxGBPosition(k, line);
            wxGBSizerItem* item = at[cell.GetRow() * cols + cell.GetCol()];
            if (!item || !item->IsShown()) continue;
            int endRow, endCol;
            item->GetEndPos(endRow, endCol);
            if ((rows ? endRow : endCol) != line) continue;
            const wxGBPosition start = item->GetPos();
            const wxSize min = item->CalcMin();
            int size = rows ? min.GetHeight() : min.GetWidth();
            if (start != cell) {
                for (int l = rows ? start.GetRow() : start.GetCol(); l < line; ++l) size -= sizes[l] + gap;
                size = std::max(size, 0);
            }
            extra = std::min(extra, sizes[line] - size);
        }
        if (extra && extra != INT_MAX) sizes[line] -= extra;
    }
}
