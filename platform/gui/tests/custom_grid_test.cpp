// The base grid's geometry: draw information, cell rectangles, hit tests,
// moving the current cell and scrolling with and without thumb tracking.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/gui/custom_grid.h"
#include "platform/gui/forms.h"
#include "platform/gui/test_support.h"

using namespace qx::gui::testing;

namespace {

// Checks the base grid through its public calls, through simulated keys and mouse, and through
// scroll bar messages. Probe stands in for a derived grid: its overrides record what the grid
// asks, and its fields let a test refuse a cell or a key. BaseGrid builds a fresh form and grid
// for each test, with sizes chosen so that expected positions can be worked out by hand. Tests
// that need focus or real mouse input show the form first.
class Probe : public TCustomGrid {
 public:
  using TCustomGrid::TCustomGrid;
  // Filled by SelectCell in call order, refused cells included, since the cell is stored before
  // the answer is given.
  std::vector<std::pair<int, int>> asked;
  bool refuse = false;
  int top_left_changes = 0;
  WORD vetoed = 0;  // a key CanGridAcceptKey refuses
  // GetEditText returns this for whichever cell is asked, so an opened editor starts with it.
  AnsiString text = "cell";

 protected:
  // The veto comes first; other keys get the base class's decision. The default veto of 0 matches
  // no real key.
  bool CanGridAcceptKey(WORD key, TShiftState shift) override {
    return key != vetoed && TCustomGrid::CanGridAcceptKey(key, shift);
  }
  AnsiString GetEditText(int, int) override { return text; }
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
    // The form is the grid's owner and destroys it, so the fixture holds g as a plain pointer and
    // deletes only the form.
    g = new Probe(form.get());
    g->SetParent(form.get());
    g->SetBounds(0, 0, 200, 100);
    // Without bars or grid lines the cells have the full 200 x 100, and cell edges are plain sums
    // of widths and heights. ScrollBars tests switch bars on themselves.
    g->SetScrollBars(ssNone);
    g->SetGridLineWidth(0);
    g->SetDefaultRowHeight(20);
    g->SetColCount(6);
    g->SetRowCount(10);
    g->SetFixedCols(0);
    g->SetFixedRows(0);
    // Column edges fall at 0, 30, 70, 120, 180, 250 and 330; row edges at multiples of 20. The
    // coordinates in the tests below come from these sums.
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
  // The boundary counts the partly visible fifth column but is cut at the client edge: min(250,
  // 200) gives 200.
  EXPECT_EQ(di.Horz.GridBoundary, std::min(180 + 70, g->ClientWidth()));
  EXPECT_EQ(di.Vert.LastFullVisibleCell, 4);
  EXPECT_EQ(g->VisibleColCount(), 4);
  EXPECT_EQ(g->VisibleRowCount(), 5);
  // Column 2 starts at 30 + 40 = 70 and is 50 wide; row 1 spans 20 to 40.
  EXPECT_EQ(g->CellRect(2, 1), TRect(70, 20, 120, 40));
  int c = 0, r = 0;
  g->MouseToCell(75, 45, c, r);
  EXPECT_EQ(c, 2);
  EXPECT_EQ(r, 2);
  // A miss on one axis clears both results: y = 5 lies in row 0, yet the row comes back as -1 too.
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
  // Exactly one question: the fixture's own setup asked nothing, and one move asks once.
  ASSERT_EQ(g->asked.size(), 1u);
  EXPECT_EQ(g->asked[0], (std::pair<int, int>{0, 7}));
  // Row 7 must be the last of five visible rows, so the top is 7 - 5 + 1 = 3.
  EXPECT_EQ(g->TopRow(), 3);  // five rows fit
  EXPECT_GE(g->top_left_changes, 1);
  g->refuse = true;
  g->SetCol(3);
  EXPECT_EQ(g->Col(), 0);
  g->refuse = false;
  // A row past the end is clamped to the last one, 9, rather than ignored.
  g->SetRow(99);
  EXPECT_EQ(g->Row(), 9);
  g->SetColCount(0);
  EXPECT_EQ(g->ColCount(), 1);
}

TEST_F(BaseGrid, ThumbTrackingDecidesWhetherDraggingScrolls) {
  // The last argument says the call comes from a thumb still being dragged; without
  // goThumbTracking such a call leaves the view alone.
  g->ScrollTo(0, 3, true);
  EXPECT_EQ(g->TopRow(), 0);
  g->ScrollTo(0, 3, false);
  EXPECT_EQ(g->TopRow(), 3);
  g->SetOptions(g->Options() << goThumbTracking);
  g->ScrollTo(0, 99, true);
  EXPECT_EQ(g->TopRow(), g->VertScrollRange());
}

TEST_F(BaseGrid, KeysMoveTheCurrentCell) {
  g->SetOptions(g->Options() << goTabs);
  form->Show();
  g->SetFocus();
  ASSERT_TRUE(g->Focused());
  const TShiftState none, ctrl{TShiftState() << ssCtrl}, shift{TShiftState() << ssShift};
  struct Case {
    WORD key;
    TShiftState mods;
    int c, r;    // from
    int ec, er;  // to
  };
  // A page is five rows here, so Next goes 0 to 5 and Prior 7 to 2. Tab wraps from the last column
  // to the next row and Shift+Tab wraps back, but neither leaves the grid's first or last cell.
  const Case cases[] = {
      {VK_DOWN, none, 0, 0, 0, 1},   {VK_UP, none, 0, 0, 0, 0},     {VK_RIGHT, none, 0, 0, 1, 0},
      {VK_LEFT, none, 1, 0, 0, 0},   {VK_NEXT, none, 0, 0, 0, 5},   {VK_PRIOR, none, 0, 7, 0, 2},
      {VK_HOME, none, 3, 4, 0, 4},   {VK_HOME, ctrl, 3, 4, 0, 0},   {VK_END, none, 1, 4, 5, 4},
      {VK_END, ctrl, 1, 4, 5, 9},    {VK_TAB, none, 5, 2, 0, 3},    {VK_TAB, shift, 0, 3, 5, 2},
      {VK_TAB, none, 5, 9, 5, 9},    {VK_TAB, shift, 0, 0, 0, 0},
  };
  for (const Case& k : cases) {
    g->SetCol(k.c);
    g->SetRow(k.r);
    // SetRow may have scrolled the view, so the top is set again for a known start. With ten rows
    // and five visible, 5 is the highest top that still fills the view.
    g->SetTopRow(std::min(k.r, 5));
    SimulateKey(k.key, k.mods, g);
    EXPECT_EQ((std::pair{g->Col(), g->Row()}), (std::pair{k.ec, k.er})) << k.key << " " << k.mods.Bits();
  }
  // A key the grid does not accept moves nothing; without goTabs Tab is not
  // the grid's.
  g->SetRow(4);
  g->vetoed = VK_DOWN;
  SimulateKey(VK_DOWN, none, g);
  EXPECT_EQ(g->Row(), 4);
  g->SetOptions(g->Options() >> goTabs);
  g->SetCol(0);
  EXPECT_EQ(g->Perform(WM_GETDLGCODE), DLGC_WANTARROWS);
}

TEST_F(BaseGrid, EditorKeysCharactersAndDialogCode) {
  g->SetOptions(g->Options() << goEditing << goTabs);
  // Compare the plain DLGC_WANTARROWS of the previous test: goTabs and goEditing together add the
  // other two flags.
  EXPECT_EQ(g->Perform(WM_GETDLGCODE), DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTCHARS);
  form->Show();
  g->SetFocus();
  // F2 opens the editor on the cell's text, which takes the keys.
  SimulateKey(VK_F2, TShiftState(), g);
  ASSERT_TRUE(g->EditorMode());
  ASSERT_TRUE(g->InplaceEditor()->Visible());
  EXPECT_EQ(g->InplaceEditor()->GetText(), u"cell");
  EXPECT_TRUE(g->InplaceEditor()->Focused());
  // Down in the editor goes to the grid.
  SimulateKey(VK_DOWN);
  EXPECT_EQ(g->Row(), 1);
  // Enter closes it and gives the keys back.
  SimulateKey(VK_RETURN);
  EXPECT_FALSE(g->EditorMode());
  EXPECT_FALSE(g->InplaceEditor()->Visible());
  EXPECT_TRUE(g->Focused());
  // A typed character opens it with that character.
  SimulateKey('Z', TShiftState(), g);
  ASSERT_TRUE(g->EditorMode());
  // The key arrives without Shift, hence the small letter, and it replaces the old text instead of
  // being appended.
  EXPECT_EQ(g->InplaceEditor()->GetText(), u"z");
}

TEST_F(BaseGrid, PressMovesTheCellAndTheWheelMovesTheRow) {
  form->Show();
  SimulateClick(g, {75, 45});
  EXPECT_EQ((std::pair{g->Col(), g->Row()}), (std::pair{2, 2}));
  EXPECT_TRUE(g->Focused());
  EXPECT_EQ(g->GridState(), gsNormal);
  SimulateMouseWheel(g, {75, 45}, -120);
  EXPECT_EQ(g->Row(), 3);
  // One notch is 120, so 240 moves two rows up, 3 to 1. The click at y = 25 below relies on row 1
  // being current.
  SimulateMouseWheel(g, {75, 45}, 240);
  EXPECT_EQ(g->Row(), 1);
  // A press on the current cell of an editing grid opens the editor.
  g->SetOptions(g->Options() << goEditing);
  SimulateClick(g, {75, 25});
  EXPECT_TRUE(g->EditorMode());
}

TEST_F(BaseGrid, ScrollBarsShowWhileCellsDoNotFitAndFollowTheView) {
  form->Show();
  g->SetScrollBars(ssBoth);
  HWND h = g->Handle();
  // Six columns of 330 pixels and ten rows of 200 in 200 x 100: both bars,
  // and the client area makes room for them.
  EXPECT_EQ(g->ClientWidth(), 200 - GetSystemMetrics(SM_CXVSCROLL));
  EXPECT_EQ(g->ClientHeight(), 100 - GetSystemMetrics(SM_CYHSCROLL));
  SCROLLINFO si;
  si.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(h, SB_VERT, &si));
  // The vertical range counts rows, not pixels: ten rows give a maximum of 9, and the page is the
  // number of visible rows.
  EXPECT_EQ(si.nMax, 9);
  EXPECT_EQ(si.nPage, static_cast<UINT>(g->VisibleRowCount()));
  EXPECT_EQ(si.nPos, 0);
  g->SetTopRow(3);
  EXPECT_EQ(GetScrollPos(h, SB_VERT), 3);
  // The bar's own messages scroll the view.
  struct Case {
    int bar, code, thumb;
    bool tracking_option;
    int left, top;  // expected
  };
  // The cases run in order and each starts from the view the one before it left, beginning at top
  // row 3; reordering them changes the expected values.
  const Case cases[] = {
      {SB_VERT, SB_LINEDOWN, 0, false, 0, 4},      {SB_VERT, SB_LINEUP, 0, false, 0, 3},
      {SB_VERT, SB_PAGEDOWN, 0, false, 0, 6},      {SB_VERT, SB_TOP, 0, false, 0, 0},
      {SB_VERT, SB_THUMBTRACK, 5, false, 0, 0},    {SB_VERT, SB_THUMBPOSITION, 5, false, 0, 5},
      {SB_VERT, SB_THUMBTRACK, 2, true, 0, 2},     {SB_HORZ, SB_LINEDOWN, 0, false, 1, 2},
      {SB_HORZ, SB_BOTTOM, 0, false, 3, 2},
  };
  for (const Case& c : cases) {
    g->SetOptions(c.tracking_option ? g->Options() << goThumbTracking : g->Options() >> goThumbTracking);
    // The low word carries the scroll code and the high word the thumb position, which matters
    // only for the two thumb codes.
    g->Perform(c.bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(c.code, c.thumb), 0);
    EXPECT_EQ((std::pair{g->LeftCol(), g->TopRow()}), (std::pair{c.left, c.top})) << c.bar << " " << c.code;
    EXPECT_EQ(GetScrollPos(h, c.bar), c.bar == SB_VERT ? c.top : c.left);
  }
  // Everything fits: no bars; ssVertical never shows the horizontal one.
  g->SetTopRow(0);
  g->SetLeftCol(0);
  g->SetRowCount(2);
  g->SetColCount(2);
  EXPECT_EQ(g->ClientWidth(), 200);
  EXPECT_EQ(g->ClientHeight(), 100);
  // Six columns are 330 pixels wide again, so a horizontal bar would be needed if ssVertical
  // allowed one.
  g->SetColCount(6);
  g->SetScrollBars(ssVertical);
  EXPECT_EQ(g->ClientHeight(), 100);
  g->SetScrollBars(ssNone);
  EXPECT_EQ(g->ClientWidth(), 200);
}

TEST_F(BaseGrid, DraggingTheThumbScrollsAtOnceOnlyWithThumbTracking) {
  form->Show();
  g->SetScrollBars(ssVertical);
  g->SetColCount(2);
  // The bar lies just right of the client area, so this must be computed after the bar has
  // appeared and narrowed ClientWidth.
  const int bar_x = g->ClientWidth() + GetSystemMetrics(SM_CXVSCROLL) / 2;
  const int thumb_y = GetSystemMetrics(SM_CYVSCROLL) + 3;  // just inside the thumb at the top
  for (bool tracking : {false, true}) {
    // Back to the top before each pass: the thumb must be under thumb_y again or the press would
    // miss it.
    g->SetTopRow(0);
    g->SetOptions(tracking ? g->Options() << goThumbTracking : g->Options() >> goThumbTracking);
    SimulateMouse(g, WM_LBUTTONDOWN, {bar_x, thumb_y});
    SimulateMouse(g, WM_MOUSEMOVE, {bar_x, thumb_y + 40}, TShiftState() << ssLeft);
    if (tracking)
      EXPECT_GT(g->TopRow(), 0);
    else
      EXPECT_EQ(g->TopRow(), 0);
    // Letting go applies the dragged position in both modes, so the view has moved even where the
    // drag itself changed nothing.
    SimulateMouse(g, WM_LBUTTONUP, {bar_x, thumb_y + 40});
    EXPECT_GT(g->TopRow(), 0) << tracking;
  }
}
