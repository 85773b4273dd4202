// What the grid paints: the empty grid, row heights, text placement, grid
// lines, selection colours and frames, borders, the update bracket, a
// handler raising while painting, and the repaint bands.
#include <gtest/gtest.h>

#include <algorithm>

#include "grid_fixture.h"
#include "lib/foundation/class_tools.h"

namespace {

constexpr TColor kBack = RGB(255, 255, 240);
constexpr TColor kLine = RGB(200, 0, 0);

// The first and last column holding a pixel other than `back` in rows
// [y0, y1) of columns [x0, x1); (-1, -1) when none.
std::pair<int, int> InkColumns(const qx::gui::testing::Snapshot& s, int x0, int x1, int y0, int y1, TColor back) {
  int first = -1, last = -1;
  for (int x = x0; x < x1; ++x)
    for (int y = y0; y < y1; ++y)
      if (s.Pixel(x, y) != back) {
        if (first < 0) first = x;
        last = x;
        break;
      }
  return {first, last};
}

}  // namespace

class GridPaint : public GridTest {
 protected:
  GridPaint() {
    grid->SetBounds(0, 0, 300, 200);
    grid->SetColor(kBack);
    grid->SetGridLineColor(kLine);
  }
  void Fill(int cols, int rows, std::vector<int> widths) {
    grid->SetCols(cols);
    grid->SetRows(rows);
    for (int i = 0; i < static_cast<int>(widths.size()); ++i) grid->SetColWidths(i, widths[static_cast<size_t>(i)]);
  }
  void Focus() {
    form->Show();
    grid->SetFocus();
    ASSERT_TRUE(grid->MIsActiveControl());
  }
};

TEST_F(GridPaint, EmptyGridShowsColourOrSelectionWhenFocused) {
  auto s = Shot();
  ASSERT_EQ(s.Width, 300);
  for (TPoint p : {TPoint(0, 0), TPoint(30, 10), TPoint(299, 199), TPoint(150, 100)})
    EXPECT_EQ(s.Pixel(p.x, p.y), kBack) << p.x << "," << p.y;
  grid->SetShowEmptySelection(true);
  Focus();
  s = Shot();
  // The base's only cell shows the selection; the rest stays background.
  EXPECT_EQ(s.Pixel(10, 5), ColorToRGB(clHighlight));
  EXPECT_EQ(s.Pixel(299, 199), kBack);
  SavePng("empty_focused.png");
}

TEST_F(GridPaint, RowHeightFollowsLinesAndGridLine) {
  grid->SetLinesPerRow(2);
  EXPECT_EQ(grid->RowHeight(), 2 * (WgHeight() + 3) + 1);
  grid->SetShowHorizontalLine(false);
  EXPECT_EQ(grid->RowHeight(), 2 * (WgHeight() + 3));
  grid->SetShowHorizontalLine(true);
  grid->SetGridLineSize(3);
  EXPECT_EQ(grid->RowHeight(), 2 * (WgHeight() + 3) + 3);
  // A larger font on the second line only.
  grid->OnChangeFont.Code = [this](TObject*, int, int, TFont* f) {
    if (grid->CurrentTextLine() == 1) f->SetSize(f->Size() * 2);
  };
  grid->AutoAdjustRowHeight();
  EXPECT_GT(grid->TextLineHeight(1), grid->TextLineHeight(0));
  EXPECT_EQ(grid->TextLineHeight(2), 0);
  EXPECT_EQ(grid->RowHeight(), grid->TextLineHeight(0) + grid->TextLineHeight(1) + 3);
  EXPECT_EQ(grid->CurrentTextLine(), 0);
}

TEST_F(GridPaint, TextPlacementByAlignment) {
  Fill(1, 1, {120});
  grid->SetShowVerticalLine(false);
  grid->SetShowHorizontalLine(false);
  grid->SetHideSelection(true);  // no highlight while inactive
  grid->SetStyle(mgsRowSelect);
  grid->SetHideSelection(false);
  grid->SetColor(clWhite);
  TMAlignment al = maLeftTop;
  grid->OnGetText.Code = [](TObject*, int, int, AnsiString& t) { t = "HIH"; };
  grid->OnGetAlignment.Code = [&](TObject*, int, int, TMAlignment& a) { a = al; };
  grid->OnGetColors.Code = [](TObject*, int, int, TColor& bg, TColor& fg, bool) {
    bg = clWhite;
    fg = clBlack;
  };
  TCanvas* c = ScreenCanvas();
  c->Font()->Assign(grid->Font());
  const int tw = c->TextWidth("HIH");
  const int h = grid->RowHeight();
  al = maLeftTop;
  auto s = Shot();
  auto ink = InkColumns(s, 0, 120, 0, h, clWhite);
  // The measured text box starts 3 pixels in; the glyphs may start a
  // little inside it.
  EXPECT_GE(ink.first, 3);
  EXPECT_LE(ink.first, 3 + 2);
  al = maRightBottom;
  grid->Invalidate();
  s = Shot();
  auto ink_r = InkColumns(s, 0, 120, 0, h, clWhite);
  EXPECT_EQ(ink_r.first - ink.first, 120 - 3 - tw - 3);
  al = maCenter;
  grid->Invalidate();
  s = Shot();
  auto ink_c = InkColumns(s, 0, 120, 0, h, clWhite);
  EXPECT_EQ(ink_c.first - ink.first, (120 - tw) / 2 - 3);
}

TEST_F(GridPaint, GridLinesAtTheRightAndBottomOfEachCell) {
  for (int size = 1; size <= 3; ++size) {
    Fill(3, 2, {40, 55, 31});
    grid->SetGridLineSize(size);
    grid->SetHideSelection(true);
    const int h = grid->RowHeight();
    auto s = Shot();
    int x = 0;
    for (int w : {40, 55, 31}) {
      // Inside the cell: background; its last `size` columns: the line
      // (row 1, away from the current cell's focus frame).
      EXPECT_EQ(s.Pixel(x + w - size - 1, h + 2), kBack) << size;
      for (int k = 1; k <= size; ++k) EXPECT_EQ(s.Pixel(x + w - k, h + 2), kLine) << size << " " << x;
      EXPECT_EQ(s.Pixel(x + 2, 2 * h - size - 1), kBack) << size;
      for (int k = 1; k <= size; ++k) EXPECT_EQ(s.Pixel(x + 2, 2 * h - k), kLine) << size;
      x += w;
    }
    // Both kinds shown: nothing but background beyond the cells.
    EXPECT_EQ(s.Pixel(x + 5, h - 1), kBack);
    EXPECT_EQ(s.Pixel(5, 2 * h + 3), kBack);
    EXPECT_EQ(s.Pixel(x - 1, 2 * h + 3), kBack);
  }
}

TEST_F(GridPaint, SingleKindLinesRunOnBeyondTheCells) {
  Fill(2, 2, {40, 50});
  grid->SetHideSelection(true);
  grid->SetShowVerticalLine(false);
  const int h = grid->RowHeight();
  auto s = Shot();
  // Horizontal lines continue to the right edge; below the rows nothing.
  EXPECT_EQ(s.Pixel(200, h - 1), kLine);
  EXPECT_EQ(s.Pixel(299, 2 * h - 1), kLine);
  EXPECT_EQ(s.Pixel(200, h - 2), kBack);
  EXPECT_EQ(s.Pixel(200, 3 * h - 1), kBack);
  grid->SetShowVerticalLine(true);
  grid->SetShowHorizontalLine(false);
  s = Shot();
  // Vertical lines continue down to the bottom; right of the columns
  // nothing.
  EXPECT_EQ(s.Pixel(39, 190), kLine);
  EXPECT_EQ(s.Pixel(89, 199), kLine);
  EXPECT_EQ(s.Pixel(38, 190), kBack);
  EXPECT_EQ(s.Pixel(150, 190), kBack);
  SavePng("vertical_lines_only.png");
}

TEST_F(GridPaint, CellStatusTable) {
  Fill(3, 3, {40, 40, 40});
  grid->SetSelCol(1);
  grid->SetSelRow(1);
  grid->MultiSelectRow(0, true, false);
  grid->MultiSelectRow(1, true, false);
  struct Case {
    TMGridStyle style;
    bool active;
    TMGridMode mode;
    bool hide;
    // Expectations for cells (0,1), (1,1), (0,0): highlighted/focus/wide.
    const char* expect;  // "HFW HFW HFW" with '-' for false
  };
  const Case cases[] = {
      {mgsCellSelect, false, mgmNormal, false, "--- H-- ---"},
      {mgsCellSelect, false, mgmNormal, true, "--- -F- ---"},
      {mgsCellSelect, true, mgmNormal, false, "--- HF- ---"},
      {mgsCellSelect, true, mgmNormal, true, "--- H-- ---"},
      {mgsRowSelect, false, mgmNormal, false, "H-- H-- ---"},
      {mgsRowSelect, false, mgmNormal, true, "-FW -FW ---"},
      {mgsRowSelect, true, mgmStatic, false, "HFW HFW ---"},
      {mgsRowSelect, true, mgmStatic, true, "H-- H-- ---"},
      {mgsRowSelect, true, mgmNormal, true, "H-- HF- ---"},
      {mgsMultiRowSelect, false, mgmNormal, false, "H-- H-- H--"},
      {mgsMultiRowSelect, false, mgmNormal, true, "-FW -FW ---"},
      {mgsMultiRowSelect, true, mgmStatic, true, "HFW HFW H--"},
      {mgsMultiRowSelect, true, mgmNormal, false, "H-- HF- H--"},
  };
  // The inactive cases first: the grid keeps the focus once given.
  std::vector<Case> ordered(std::begin(cases), std::end(cases));
  std::stable_sort(ordered.begin(), ordered.end(), [](const Case& a, const Case& b) { return a.active < b.active; });
  for (const Case& c : ordered) {
    if (c.active && !grid->MIsActiveControl()) Focus();
    ASSERT_EQ(grid->MIsActiveControl(), c.active);
    // Style changes clear the multi-row selection; put it back (in the
    // other styles selecting a row moves the current cell).
    grid->SetStyle(c.style);
    if (c.style == mgsMultiRowSelect) {
      grid->MultiSelectRow(0, true, false);
      grid->MultiSelectRow(1, true, false);
    }
    grid->SetMode(c.mode);
    grid->SetHideSelection(c.hide);
    std::string got;
    for (auto [col, row] : {std::pair{0, 1}, std::pair{1, 1}, std::pair{0, 0}}) {
      bool hl, ff, wf;
      grid->DoGetCellStatus(col, row, hl, ff, wf);
      if (!got.empty()) got += ' ';
      got += hl ? 'H' : '-';
      got += ff ? 'F' : '-';
      got += wf ? 'W' : '-';
    }
    EXPECT_EQ(got, c.expect) << int(c.style) << " active " << c.active << " mode " << int(c.mode) << " hide "
                             << c.hide;
  }
}

TEST_F(GridPaint, SelectionColoursInBothLooks) {
  Fill(2, 2, {50, 50});
  grid->SetHideSelection(false);
  auto s = Shot();
  EXPECT_EQ(s.Pixel(3, 3), ColorToRGB(clHighlight));
  EXPECT_EQ(s.Pixel(53, 3), kBack);
  SavePng("classic_cell_selected.png");
  grid->SetControlDrawStyle(mokcdsAero);
  s = Shot();
  EXPECT_EQ(s.Pixel(3, 3), VexShiftColor(kBack, grid->AeroColorFocusFrame(), 20, 0));
  EXPECT_EQ(grid->ForegroundColor(true), grid->Font()->Color());
  SavePng("aero_cell_selected.png");
}

TEST_F(GridPaint, WideFrameJoinsAcrossTheRow) {
  Fill(3, 3, {40, 40, 40});
  grid->SetStyle(mgsRowSelect);
  grid->SetSelRow(1);
  grid->SetGridLineSize(0);
  const int h = grid->RowHeight();
  auto s = Shot();
  // The focus rectangle's top edge: a dotted line along the whole row, so
  // some of its pixels differ from the background in each column, and the
  // joins at the column edges carry the pattern on.
  for (int col = 0; col < 3; ++col) {
    int dots = 0;
    for (int x = col * 40; x < col * 40 + 40; ++x) dots += s.Pixel(x, h) != kBack;
    EXPECT_GE(dots, 15) << col;
  }
  int dots_row0 = 0;
  for (int x = 0; x < 120; ++x) dots_row0 += s.Pixel(x, 0) != kBack;
  EXPECT_EQ(dots_row0, 0);
  SavePng("row_focus_frame.png");
  grid->SetStyle(mgsMultiRowSelect);
  grid->SetHideSelection(false);
  grid->MultiSelectRow(0, true, false);
  grid->MultiSelectRow(2, true, false);
  s = Shot();
  EXPECT_EQ(s.Pixel(5, 3), ColorToRGB(clHighlight));
  EXPECT_EQ(s.Pixel(5, h + 3), kBack);
  EXPECT_EQ(s.Pixel(85, 2 * h + 3), ColorToRGB(clHighlight));
  SavePng("multi_row_selection.png");
}

namespace {

class BorderedGrid : public TestGrid {
 public:
  using TestGrid::TestGrid;
  bool GetCellBorderWidths(TRect& w, int, int) override {
    w = TRect(2, 2, 2, 2);
    return true;
  }
};

}  // namespace

TEST_F(GridPaint, SubclassBordersInBothLooks) {
  auto* g = new BorderedGrid(form.get());
  g->SetParent(form.get());
  g->SetBounds(0, 0, 200, 100);
  g->SetColor(kBack);
  g->SetCols(2);
  g->SetRows(1);
  g->SetColWidths(0, 60);
  g->SetGridLineSize(0);
  // The border enters the automatic row height.
  EXPECT_EQ(g->RowHeight(), WgHeight() + 3 + 4);
  auto s = qx::gui::testing::Grab(g);
  // A sunken edge: shadow at the top left, highlight at the bottom right.
  EXPECT_EQ(s.Pixel(70, 0), ColorToRGB(clBtnShadow));
  EXPECT_EQ(s.Pixel(60 + g->ColWidths(1) - 1, g->RowHeight() - 1), ColorToRGB(clBtnHighlight));
  EXPECT_EQ(s.Pixel(75, 6), kBack);
  g->SetControlDrawStyle(mokcdsAero);
  s = qx::gui::testing::Grab(g);
  // The outer frame in the cell's colour (not focused, enabled).
  EXPECT_NE(s.Pixel(100, 0), ColorToRGB(clBtnShadow));
  EXPECT_EQ(s.Pixel(75, 6), kBack);
  EXPECT_TRUE(qx::gui::testing::SaveControlToPng(g, AnsiString((PictureFolder() + "/aero_borders.png").c_str())));
}

TEST_F(GridPaint, NothingIsPaintedUnderBeginUpdate) {
  Fill(2, 2, {50, 50});
  int asked = 0;
  grid->OnGetText.Code = [&](TObject*, int, int, AnsiString& t) {
    ++asked;
    t = "x";
  };
  grid->BeginUpdate();
  Shot();
  EXPECT_EQ(asked, 0);
  grid->EndUpdate();
  Shot();
  EXPECT_EQ(asked, 4);
}

TEST_F(GridPaint, RaisingHandlerLeavesNoPaintingStateBehind) {
  Fill(2, 2, {50, 50});
  grid->SetLinesPerRow(2);
  grid->SetCurrentTextLine(0);
  bool raise = true;
  grid->OnGetText.Code = [&](TObject*, int, int, AnsiString& t) {
    if (raise && grid->CurrentTextLine() == 1) throw Exception("bad cell");
    t = "ok";
  };
  EXPECT_THROW(grid->Paint(), Exception);
  EXPECT_FALSE(grid->Painting());
  EXPECT_EQ(grid->CurrentTextLine(), 0);
  EXPECT_EQ(grid->group_opened, 1);
  EXPECT_EQ(grid->group_closed, 1);
  EXPECT_EQ(grid->GetClientRect(), grid->ClientRect());
  raise = false;
  int before = grid->group_opened;
  Shot();
  EXPECT_GT(grid->group_opened, before);
  EXPECT_EQ(grid->group_opened, grid->group_closed);
}

TEST_F(GridPaint, CheckBoxOnTheEditedLineOnly) {
  Fill(1, 1, {150});
  grid->SetLinesPerRow(2);
  grid->SetHideSelection(true);
  grid->OnGetEditStyle.Code = [](TObject*, int, int, TMEditStyle& s, bool& a) {
    s = mesRightCheck;
    a = true;
  };
  grid->OnGetEditedLine.Code = [](TObject*, int, int, int& l) { l = 1; };
  std::vector<int> painted_lines;
  grid->OnPaintCheckbox.Code = [&](TObject*, TCanvas*, const TRect& r, int, int, bool, bool, bool, bool) {
    painted_lines.push_back(grid->CurrentTextLine());
    EXPECT_EQ(r.Right, 150 - 1);
    EXPECT_EQ(r.Width(), grid->CheckWidth());
  };
  Shot();
  EXPECT_EQ(painted_lines, std::vector<int>{1});
  grid->OnPaintCheckbox.Clear();
  grid->OnGetCheckState.Code = [](TObject*, int, int, bool& c, bool&) { c = true; };
  grid->Invalidate();
  auto s = Shot();
  // A checked box in the classic look: a frame and a tick at the right of
  // the second line, nothing at the right of the first.
  const int l0 = grid->TextLineHeight(0);
  int ink1 = 0, ink0 = 0;
  for (int x = 150 - grid->CheckWidth(); x < 148; ++x) {
    for (int y = l0 + 1; y < grid->RowHeight() - 2; ++y) ink1 += s.Pixel(x, y) != kBack;
    for (int y = 2; y < l0 - 1; ++y) ink0 += s.Pixel(x, y) != kBack;
  }
  EXPECT_GT(ink1, 30);
  EXPECT_EQ(ink0, 0);
  SavePng("check_box_right.png");
}

TEST_F(GridPaint, RepaintRequestsAreBands) {
  Fill(3, 20, {40, 60, 50});
  form->Show();
  const int h = grid->RowHeight();
  const int cw = grid->ClientWidth(), ch = grid->ClientHeight();
  grid->bands.clear();
  grid->InvalidateRowEx(2);
  grid->InvalidateCellEx(1, 3);
  grid->InvalidateColEx(2);
  grid->InvalidateRowEx(19);  // last row: down to the bottom, but below
  grid->InvalidateRowEx(-1);
  grid->InvalidateCellEx(3, 0);
  ASSERT_EQ(grid->bands.size(), 3u);
  EXPECT_EQ(grid->bands[0], TRect(0, 2 * h, cw, 3 * h));
  EXPECT_EQ(grid->bands[1], TRect(40, 3 * h, 100, 4 * h));
  EXPECT_EQ(grid->bands[2], TRect(100, 0, cw, ch));
  (void)ch;
}
