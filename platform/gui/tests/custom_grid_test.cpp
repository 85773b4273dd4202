// The base grid's geometry: draw information, cell rectangles, hit tests,
// moving the current cell and scrolling with and without thumb tracking.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/gui/custom_grid.h"
#include "platform/gui/forms.h"

namespace {

class Probe : public TCustomGrid {
 public:
  using TCustomGrid::TCustomGrid;
  std::vector<std::pair<int, int>> asked;
  bool refuse = false;
  int top_left_changes = 0;

 protected:
  bool SelectCell(int c, int r) override {
    asked.push_back({c, r});
    return !refuse;
  }
  void TopLeftChanged() override { ++top_left_changes; }
};

class BaseGrid : public ::testing::Test {
 protected:
  BaseGrid() : form(new TForm(nullptr)) {
    form->SetBounds(0, 0, 400, 300);
    g = new Probe(form.get());
    g->SetParent(form.get());
    g->SetBounds(0, 0, 200, 100);
    g->SetGridLineWidth(0);
    g->SetDefaultRowHeight(20);
    g->SetColCount(6);
    g->SetRowCount(10);
    g->SetFixedCols(0);
    g->SetFixedRows(0);
    for (int i = 0; i < 6; ++i) g->SetColWidths(i, 30 + 10 * i);  // 30 40 50 60 70 80
  }
  std::unique_ptr<TForm> form;
  Probe* g;
};

}  // namespace

TEST_F(BaseGrid, DrawInfoCellRectsAndHits) {
  TGridDrawInfo di;
  g->CalcDrawInfo(di);
  EXPECT_EQ(di.Horz.GridExtent, g->ClientWidth());
  EXPECT_EQ(di.Horz.LastFullVisibleCell, 3);  // 30+40+50+60 = 180 fits 200
  EXPECT_EQ(di.Horz.GridBoundary, std::min(180 + 70, g->ClientWidth()));
  EXPECT_EQ(di.Vert.LastFullVisibleCell, 4);
  EXPECT_EQ(g->VisibleColCount(), 4);
  EXPECT_EQ(g->VisibleRowCount(), 5);
  EXPECT_EQ(g->CellRect(2, 1), TRect(70, 20, 120, 40));
  int c = 0, r = 0;
  g->MouseToCell(75, 45, c, r);
  EXPECT_EQ(c, 2);
  EXPECT_EQ(r, 2);
  g->MouseToCell(-1, 5, c, r);
  EXPECT_EQ(c, -1);
  EXPECT_EQ(r, -1);
  // Fewer columns than the width: the boundary ends at the last one.
  g->SetColCount(2);
  g->CalcDrawInfo(di);
  EXPECT_EQ(di.Horz.GridBoundary, 70);
  g->MouseToCell(100, 5, c, r);
  EXPECT_EQ(c, -1);
}

TEST_F(BaseGrid, MovesAskSelectCellAndScrollIntoView) {
  g->SetRow(7);
  EXPECT_EQ(g->Row(), 7);
  ASSERT_EQ(g->asked.size(), 1u);
  EXPECT_EQ(g->asked[0], (std::pair<int, int>{0, 7}));
  EXPECT_EQ(g->TopRow(), 3);  // five rows fit
  EXPECT_GE(g->top_left_changes, 1);
  g->refuse = true;
  g->SetCol(3);
  EXPECT_EQ(g->Col(), 0);
  g->refuse = false;
  g->SetRow(99);
  EXPECT_EQ(g->Row(), 9);
  g->SetColCount(0);
  EXPECT_EQ(g->ColCount(), 1);
}

TEST_F(BaseGrid, ThumbTrackingDecidesWhetherDraggingScrolls) {
  g->ScrollTo(0, 3, true);
  EXPECT_EQ(g->TopRow(), 0);
  g->ScrollTo(0, 3, false);
  EXPECT_EQ(g->TopRow(), 3);
  g->SetOptions(g->Options() << goThumbTracking);
  g->ScrollTo(0, 99, true);
  EXPECT_EQ(g->TopRow(), g->VertScrollRange());
}
