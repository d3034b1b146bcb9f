// The panel's grid finds the same rows and columns as the toolkit's grid-bag sizer, for the
// shapes where the toolkit trims what spanning items made too large.
#include "config/panel_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A grid item of fixed size without a window, so that no control's own best size enters the
// comparison. Rows and columns count from 0; shown comes last with a default, so that most entries
// can leave it out.
struct Spacer {
    int row, col, rowSpan, colSpan, width, height;
    bool shown = true;
};

struct Shape {
    std::string what;
    int vgap, hgap;
    std::vector<Spacer> items;
};

// Taking the base class lets the same code fill both grids. It returns nothing because ASSERT can
// be used only in a void function.
void Fill(wxGridBagSizer* grid, const Shape& shape) {
    for (const Spacer& s : shape.items) {
        wxSizerItem* item = grid->Add(s.width, s.height, wxGBPosition(s.row, s.col), wxGBSpan(s.rowSpan, s.colSpan));
        ASSERT_NE(item, nullptr);
        item->Show(s.shown);
    }
}

// As vectors the values can be compared with == and are printed when they differ.
std::vector<int> Ints(const wxArrayInt& values) { return std::vector<int>(values.begin(), values.end()); }

}  // namespace

TEST(PanelGrid, RowsColumnsAndSizeAreTheToolkitsOwn) {
    const Shape shapes[] = {
        {"empty", 2, 0, {}},
        {"one cell", 2, 0, {{0, 0, 1, 1, 30, 10}}},
        {"the panel's: a name over three columns, then rows of six",
         2, 0,
         {{0, 0, 1, 3, 60, 12}, {0, 3, 1, 1, 40, 12}, {1, 0, 1, 3, 200, 14}, {1, 5, 1, 1, 16, 16},
          {2, 0, 1, 6, 300, 12}, {3, 0, 1, 1, 50, 14}, {3, 1, 1, 1, 20, 20}, {3, 2, 1, 1, 90, 24},
          {3, 5, 1, 1, 16, 16}, {4, 0, 1, 1, 45, 14}, {4, 2, 1, 1, 90, 24}}},
        {"a wide item over two columns, a narrow one under its first", 0, 3,
         {{0, 0, 1, 2, 101, 10}, {1, 0, 1, 1, 10, 10}, {1, 1, 1, 1, 20, 10}}},
        {"a tall item over three rows beside short ones", 5, 1,
         {{0, 0, 3, 1, 10, 95}, {0, 1, 1, 1, 10, 10}, {2, 1, 1, 1, 10, 40}, {3, 0, 1, 2, 7, 7}}},
        {"spanning both ways, with a hidden cell", 4, 2,
         {{0, 0, 2, 2, 80, 60}, {0, 2, 1, 1, 15, 15, false}, {1, 2, 1, 1, 15, 25}, {2, 1, 1, 2, 50, 9}}},
        {"every item hidden", 2, 2, {{0, 0, 1, 1, 10, 10, false}, {1, 1, 1, 1, 10, 10, false}}},
        {"empty rows and columns between", 1, 1, {{0, 0, 1, 1, 10, 10}, {3, 4, 1, 1, 20, 30}}},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        wxGridBagSizer toolkit(shape.vgap, shape.hgap);
        PanelGrid ours(shape.vgap, shape.hgap);
        Fill(&toolkit, shape);
        Fill(&ours, shape);
        // CalcMin has to come first: it works out the row heights and column widths that the next
        // two checks read.
        EXPECT_EQ(ours.CalcMin(), toolkit.CalcMin());
        EXPECT_EQ(Ints(ours.GetRowHeights()), Ints(toolkit.GetRowHeights()));
        EXPECT_EQ(Ints(ours.GetColWidths()), Ints(toolkit.GetColWidths()));
        // Laid out at a larger size, as the panel is: the same growth.
        const int cols = static_cast<int>(toolkit.GetColWidths().size());
        // At most the first two columns grow, and fewer where there are fewer: one for "one cell",
        // none for "empty".
        for (int col = 0; col < std::min(2, cols); ++col) {
            toolkit.AddGrowableCol(col);
            ours.AddGrowableCol(col);
        }
        if (shape.items.empty()) continue;
        // Each grid gets 50 pixels more width than its own minimum, which the growable columns
        // take up; the widths read afterwards include that growth.
        toolkit.SetDimension(wxPoint(0, 0), toolkit.CalcMin() + wxSize(50, 20));
        ours.SetDimension(wxPoint(0, 0), ours.CalcMin() + wxSize(50, 20));
        EXPECT_EQ(Ints(ours.GetColWidths()), Ints(toolkit.GetColWidths()));
    }
}
