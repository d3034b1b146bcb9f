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
    for (int row = 0; row < rows; ++row) {
        int extra = INT_MAX;
        for (int col = 0; col < cols; ++col) {
            wxGBSizerItem* item = at[row * cols + col];
            if (!item || !item->IsShown()) continue;
            int endrow, endcol;
            item->GetEndPos(endrow, endcol);
            if (endrow != row) continue;
            int height = item->CalcMin().GetHeight();
            if (item->GetPos() != wxGBPosition(row, col)) {
                for (int r = item->GetPos().GetRow(); r < row; ++r) height -= m_rowHeights[r] + GetHGap();
                height = std::max(height, 0);
            }
            extra = std::min(extra, m_rowHeights[row] - height);
        }
        if (extra && extra != INT_MAX) m_rowHeights[row] -= extra;
    }
    for (int col = 0; col < cols; ++col) {
        int extra = INT_MAX;
        for (int row = 0; row < rows; ++row) {
            wxGBSizerItem* item = at[row * cols + col];
            if (!item || !item->IsShown()) continue;
            int endrow, endcol;
            item->GetEndPos(endrow, endcol);
            if (endcol != col) continue;
            int width = item->CalcMin().GetWidth();
            if (item->GetPos() != wxGBPosition(row, col)) {
                for (int c = item->GetPos().GetCol(); c < col; ++c) width -= m_colWidths[c] + GetVGap();
                width = std::max(width, 0);
            }
            extra = std::min(extra, m_colWidths[col] - width);
        }
        if (extra && extra != INT_MAX) m_colWidths[col] -= extra;
    }
}
