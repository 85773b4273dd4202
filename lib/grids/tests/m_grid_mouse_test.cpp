// The mouse: the parts of a cell a point hits, what presses and releases
// move, toggle and report, the multi-row selection by mouse and by call, the
// drag that never selects, and the wheel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nav_fixture.h"
#include "platform/gui/application.h"

using namespace qx::gui::testing;

namespace {

// Three columns 120, 60 and 60 wide; four rows of two text lines with
// lines of size 2. Column 0: tree rows of levels 0, 1 and 2 with children,
// and a tab of 8 on row 3; column 1: a left check box with a state image
// and an image; column 2: a right check box on line 1.
class HitTest : public ::testing::Test {
 protected:
  HitTest() : form(new TForm(nullptr)) {
    form->SetBounds(0, 0, 400, 300);
    grid = new NavGrid(form.get());
    grid->SetParent(form.get());
    grid->SetBounds(0, 0, 300, 200);
    states = new TImageList(form.get());
    images = new TImageList(form.get());
    states->SetWidth(16);
    images->SetWidth(16);
    grid->SetStateImages(states);
    grid->SetImages(images);
    grid->SetCheckWidth(16);
    grid->SetLinesPerRow(2);
    grid->SetGridLineSize(2);
    grid->SetCols(3);
    grid->SetColWidths(0, 120);
    grid->SetColWidths(1, 60);
    grid->SetColWidths(2, 60);
    grid->SetRows(4);
    grid->OnGetTreeNodeState.Code = [](TObject*, int r, int& level, bool& hc, bool& ex) {
      if (r > 2) return;
      level = r;
      hc = true;
      ex = true;
    };
    grid->OnExpandOrCollapseTreeBranch.Code = [this](TObject*, int r, int&, bool e) {
      branches.push_back((e ? "expand " : "collapse ") + std::to_string(r));
    };
    grid->OnGetFirstColTab.Code = [](TObject*, int r, int& w) { w = r == 3 ? 8 : 0; };
    grid->OnGetEditStyle.Code = [](TObject*, int c, int, TMEditStyle& s, bool& a) {
      s = c == 0 ? mesEdit : c == 1 ? mesLeftCheck : mesRightCheck;
      a = true;
    };
    grid->OnGetImagesEx.Code = [](TObject*, int c, int, bool& ss, bool& si, int& a, int&, int& b, int&, bool) {
      ss = si = c == 1;
      a = b = 0;
    };
    grid->OnGetEditedLine.Code = [](TObject*, int c, int, int& l) { l = c == 2 ? 1 : 0; };
    grid->OnGetCheckState.Code = [this](TObject*, int, int, bool& checked, bool& allow) {
      checked = false;
      allow = allow_check;
    };
    grid->OnButtonClick.Code = [this](TObject*, int c, int r, bool& v) {
      clicks.push_back(std::to_string(c) + "," + std::to_string(r) + (v ? " on" : " off"));
    };
    grid->OnMouseUp.Code = [this](TObject*, TMouseButton, TShiftState, int, int) { ++mouse_ups; };
    grid->OnNavigation.Code = [this](TObject*, TMGridNavigation m, int&, int&, int&, int&, bool&, bool&) {
      moves.push_back(m);
    };
    grid->OnCellClick.Code = [this](TObject*, int c, int r, int, int, TMouseButton, TShiftState) {
      cell_clicks.push_back(std::to_string(c) + "," + std::to_string(r));
    };
    H = grid->RowHeight();
    lh = grid->TextLineHeight(0);
  }
  int Y0(int row) const { return row * H + 2; }
  int Y1(int row) const { return row * H + lh + 2; }
  std::string Hit(int x, int y) {
    int col = -1, row = -1;
    grid->MouseToCell(x, y, col, row);
    TMCellHit h;
    if (!grid->CellHit(x, y, col, row, h)) return "none";
    std::string s;
    auto add = [&](bool f, const char* n) {
      if (!f) return;
      if (!s.empty()) s += " ";
      s += n;
    };
    add(h.border, "border");
    add(h.vertical_line, "vline");
    add(h.horizontal_line, "hline");
    add(h.tab, "tab");
    add(h.tree, "tree");
    add(h.tree_button, "button");
    add(h.check_area, "check");
    add(h.check_on_line, "on-line");
    add(h.state_image, "state");
    add(h.image, "image");
    if (h.line >= 0) add(true, ("line" + std::to_string(h.line)).c_str());
    return s;
  }
  void Click(int x, int y) {
    SimulateMouse(grid, WM_LBUTTONDOWN, {x, y});
    SimulateMouse(grid, WM_LBUTTONUP, {x, y});
  }
  void Reset() {
    moves.clear();
    clicks.clear();
    cell_clicks.clear();
    branches.clear();
    mouse_ups = 0;
  }
  std::unique_ptr<TForm> form;
  NavGrid* grid;
  TImageList* states;
  TImageList* images;
  int H = 0, lh = 0;
  bool allow_check = true;
  std::vector<std::string> clicks, cell_clicks, branches;
  std::vector<TMGridNavigation> moves;
  int mouse_ups = 0;
};

}  // namespace

TEST_F(HitTest, CellHitTable) {
  ASSERT_EQ(grid->GetTreeButtonSize(), 16);
  ASSERT_EQ(H, 2 * lh + 2);
  struct Case {
    const char* what;
    int x, y;
    const char* hit;
  };
  const Case cases[] = {
      // Tree squares at 0-15, 16-31, 32-47: point 40 on a level-2 row.
      {"level 2 own square", 40, Y0(2), "tree button"},
      {"level 2 middle square", 20, Y0(2), "tree"},
      {"level 2 first square", 5, Y0(2), "tree"},
      {"level 2 text", 50, Y0(2), "line0"},
      {"level 2 second line", 50, Y1(2), "line1"},
      {"level 0 own square", 10, Y0(0), "tree button"},
      {"level 0 text", 17, Y0(0), "line0"},
      {"level 1 parent square", 10, Y0(1), "tree"},
      {"level 1 own square", 20, Y0(1), "tree button"},
      {"tab", 4, Y0(3), "tab"},
      {"after the tab", 10, Y0(3), "line0"},
      {"horizontal line", 50, H - 1, "hline"},
      {"vertical line", 118, Y0(0), "vline"},
      {"both lines", 119, H - 1, "vline hline"},
      // Column 1: check 120-135, state image 136-151, image 152-167.
      {"left check on its line", 125, Y0(0), "check on-line"},
      {"left check space on line 1", 125, Y1(0), "check"},
      {"state image", 140, Y0(0), "state"},
      {"image", 160, Y1(0), "image"},
      {"text right of the images", 170, Y1(0), "line1"},
      // Column 2: the right check box (222-237) only on line 1.
      {"right check on line 1", 230, Y1(0), "check on-line"},
      {"right check place on line 0", 230, Y0(0), "line0"},
      {"text before the check", 190, Y1(0), "line1"},
      {"beyond the columns", 250, Y0(0), "none"},
      {"below the rows", 50, 4 * H + 3, "none"},
  };
  for (const Case& c : cases) EXPECT_EQ(Hit(c.x, c.y), c.hit) << c.what;
  // Without children the own square is only tree.
  grid->OnGetTreeNodeState.Code = [](TObject*, int, int& level, bool&, bool&) { level = 2; };
  EXPECT_EQ(Hit(40, Y0(2)), "tree");
  // Cell borders come first.
  grid->border = 2;
  EXPECT_EQ(Hit(1, Y0(3)), "border");
  EXPECT_EQ(Hit(5, Y0(3)), "tab");
  EXPECT_EQ(Hit(121, Y0(3)), "border");
}

TEST_F(HitTest, ClicksOnLinesAndTreesMoveNothing) {
  form->Show();
  grid->SetFocus();
  Reset();
  Click(150, 3 * H + H - 1);  // the horizontal line of cell (1, 3)
  Click(5, Y0(2));            // tree squares of row 2
  Click(118, Y0(1));          // a vertical line
  EXPECT_EQ(grid->GetSelCol(), 0);
  EXPECT_EQ(grid->GetSelRow(), 0);
  EXPECT_FALSE(grid->EditorMode());
  EXPECT_TRUE(moves.empty());
  EXPECT_TRUE(cell_clicks.empty());
  EXPECT_EQ(mouse_ups, 3);
  // The tab, an image or a text line move the cell and report the click.
  Click(4, Y0(3));
  EXPECT_EQ(grid->GetSelRow(), 3);
  Click(160, Y0(1));
  EXPECT_EQ(grid->GetSelCol(), 1);
  EXPECT_EQ(grid->GetSelRow(), 1);
  EXPECT_EQ(moves, (std::vector<TMGridNavigation>{mgnClick, mgnClick}));
  EXPECT_EQ(cell_clicks, (std::vector<std::string>{"0,3", "1,1"}));
  // A tree button toggles its branch on the release over it.
  Reset();
  Click(40, Y0(2));
  EXPECT_EQ(branches, std::vector<std::string>{"collapse 2"});
  EXPECT_TRUE(moves.empty());
}

TEST_F(HitTest, CheckTogglesOnceOnTheSelectedCell) {
  form->Show();
  grid->SetFocus();
  grid->SetSelCol(1);
  Reset();
  Click(125, Y0(0));
  EXPECT_EQ(clicks, std::vector<std::string>{"1,0 on"});
  EXPECT_EQ(mouse_ups, 1);
  EXPECT_FALSE(grid->EditorMode());
  // Pressed on one check box, released on another: nothing.
  Reset();
  SimulateMouse(grid, WM_LBUTTONDOWN, {125, Y0(0)});
  SimulateMouse(grid, WM_MOUSEMOVE, {125, Y0(1)});
  SimulateMouse(grid, WM_LBUTTONUP, {125, Y0(1)});
  EXPECT_TRUE(clicks.empty());
  EXPECT_EQ(mouse_ups, 1);
  // Without allow edit nothing toggles.
  allow_check = false;
  grid->SetSelRow(0);
  Reset();
  Click(125, Y0(0));
  EXPECT_TRUE(clicks.empty());
}

TEST_F(HitTest, DoubleClickNavigatesOnTheSecondRelease) {
  form->Show();
  grid->SetFocus();
  Reset();
  SimulateMouse(grid, WM_LBUTTONDOWN, {50, Y0(2)});
  SimulateMouse(grid, WM_LBUTTONUP, {50, Y0(2)});
  SimulateMouse(grid, WM_LBUTTONDBLCLK, {50, Y0(2)});
  SimulateMouse(grid, WM_LBUTTONUP, {50, Y0(2)});
  EXPECT_EQ(moves, (std::vector<TMGridNavigation>{mgnClick, mgnDblClick}));
}

TEST_F(HitTest, ReleaseOutsideTheCellsAndARaisingClickHandler) {
  form->Show();
  grid->SetFocus();
  Reset();
  Click(260, Y0(1));
  Click(50, 4 * H + 5);
  EXPECT_EQ(cell_clicks, (std::vector<std::string>{"-1,-1", "-1,-1"}));
  EXPECT_TRUE(moves.empty());
  // A handler that raises is shown once and the release goes on.
  std::vector<std::string> shown;
  Application->OnException.Code = [&](TObject*, Exception* e) { shown.push_back(e->MessageA().c_str()); };
  grid->OnCellClick.Code = [](TObject*, int, int, int, int, TMouseButton, TShiftState) {
    throw Exception("no click");
  };
  Reset();
  Click(50, Y0(1));
  Application->OnException.Clear();
  EXPECT_EQ(shown, std::vector<std::string>{"no click"});
  EXPECT_EQ(mouse_ups, 1);
  EXPECT_EQ(grid->GetSelRow(), 1);
}

TEST_F(HitTest, HandlersFreeingTheFormEndTheClick) {
  form->Show();
  grid->SetFocus();
  TForm* f = form.release();
  grid->OnCellClick.Code = [f](TObject*, int, int, int, int, TMouseButton, TShiftState) { delete f; };
  SimulateMouse(grid, WM_LBUTTONDOWN, {50, Y0(1)});
  SimulateMouse(grid, WM_LBUTTONUP, {50, Y0(1)});
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(NavTest, MultiRowByMouse) {
  grid->SetStyle(mgsMultiRowSelect);
  Focus();
  Start(1, 0, 0, 0);
  grid->SelectedRows().Clear();
  struct Case {
    int row;
    TShiftState mods;
    const char* state;
  };
  const Case cases[] = {
      {0, TShiftState(), "1,0 0,0 a:0 {0}"},
      {2, TShiftState() << ssShift, "1,2 0,0 a:0 {0-2}"},
      {4, TShiftState() << ssCtrl, "1,4 0,0 a:4 {0-2,4}"},
      {3, TShiftState() << ssCtrl << ssShift, "1,3 0,0 a:4 {0-4}"},
      {1, TShiftState() << ssCtrl, "1,1 0,0 a:1 {0,2-4}"},
      {2, TShiftState(), "1,2 0,0 a:2 {2}"},
  };
  for (const Case& c : cases) {
    SimulateMouse(grid, WM_LBUTTONDOWN, {45, c.row * 20 + 8}, c.mods);
    SimulateMouse(grid, WM_LBUTTONUP, {45, c.row * 20 + 8}, c.mods);
    EXPECT_EQ(State(), c.state) << c.row << " " << c.mods.Bits();
  }
}

TEST_F(NavTest, MultiRowOperations) {
  grid->SetStyle(mgsMultiRowSelect);
  int selects = 0;
  grid->OnSelectCell.Code = [&](TObject*) { ++selects; };
  Start(0, 0, 0, 0);
  grid->SelectedRows().Clear();
  grid->MultiSelectRange(5, 2, true, false);
  EXPECT_EQ(Selection(), "{2-5}");
  EXPECT_EQ(selects, 1);
  // Exclusive: only the range remains.
  selects = 0;
  grid->SelectedRows().Add(12);
  grid->MultiSelectRange(8, 7, true, true);
  EXPECT_EQ(Selection(), "{7-8}");
  EXPECT_EQ(selects, 1);
  // A row that already is the selection alone changes nothing.
  grid->SelectedRows().Clear();
  grid->SelectedRows().Add(7);
  selects = 0;
  grid->MultiSelectRow(7, true, true);
  EXPECT_EQ(selects, 0);
  grid->SelectedRows().Add(2);
  grid->MultiSelectRow(7, true, true);
  EXPECT_EQ(Selection(), "{7}");
  EXPECT_EQ(selects, 1);
  grid->MultiSelectAll(true);
  EXPECT_EQ(Selection(), "{0-19}");
  grid->MultiSelectAll(false);
  EXPECT_EQ(Selection(), "{}");
  // Rows outside the grid are never selected; outside the multi-row style
  // selecting a row moves the cursor.
  EXPECT_FALSE(grid->IsRowMultiSelected(-1));
  EXPECT_FALSE(grid->IsRowMultiSelected(20));
  grid->SetStyle(mgsRowSelect);
  grid->MultiSelectRow(9, true, false);
  EXPECT_EQ(grid->GetSelRow(), 9);
  EXPECT_TRUE(grid->IsRowMultiSelected(9));
  EXPECT_FALSE(grid->IsRowMultiSelected(8));
  grid->SetMRAnchor(3);
  EXPECT_EQ(grid->MRAnchor(), 9);
}

TEST_F(NavTest, StaticRowClickKeepsTheHorizontalScroll) {
  grid->SetMode(mgmStatic);
  grid->SetStyle(mgsRowSelect);
  Focus();
  grid->SetLeftCol(2);
  // Columns from the left column 2: 0-49, 50-109.
  SimulateClick(grid, {70, 4 * 20 + 8});
  EXPECT_EQ(grid->GetSelRow(), 4);
  EXPECT_EQ(grid->LeftCol(), 2);
  EXPECT_EQ(grid->GetSelCol(), 2);
}

namespace {

class BareGrid : public TCustomGrid {
 public:
  using TCustomGrid::TCustomGrid;
};

}  // namespace

TEST_F(NavTest, PressDraggedBelowNeitherSelectsNorScrolls) {
  auto* bare = new BareGrid(form.get());
  bare->SetParent(form.get());
  bare->SetBounds(200, 0, 200, 100);
  bare->SetGridLineWidth(0);
  bare->SetDefaultRowHeight(20);
  bare->SetColCount(6);
  bare->SetRowCount(20);
  Focus();
  VirtualClock clock;
  for (TCustomGrid* g : {static_cast<TCustomGrid*>(grid), static_cast<TCustomGrid*>(bare)}) {
    SimulateMouse(g, WM_LBUTTONDOWN, {45, 28});
    SimulateMouse(g, WM_MOUSEMOVE, {45, 160}, TShiftState() << ssLeft);
    clock.Advance(1000);
    if (g == grid) {
      EXPECT_EQ(g->Row(), 1);
      EXPECT_EQ(g->TopRow(), 0);
      EXPECT_EQ(g->GridState(), gsNormal);
    } else {
      EXPECT_EQ(g->GridState(), gsSelecting);
      EXPECT_GT(g->Row(), 5);
      EXPECT_GT(g->TopRow(), 0);
    }
    SimulateMouse(g, WM_LBUTTONUP, {45, 160});
    EXPECT_EQ(g->GridState(), gsNormal);
  }
}

TEST_F(NavTest, WheelTable) {
  Focus();
  struct Case {
    TMGridStyle style;
    int delta;
    TShiftState mods;
    TMGridNavigation move;  // mgnNoMove: none
    const char* state;
  };
  const TShiftState none, ctrl{TShiftState() << ssCtrl}, shift{TShiftState() << ssShift},
      both{TShiftState() << ssCtrl << ssShift};
  // From column 2, row 5, top row 3, anchor 3, selection {5}.
  const Case cases[] = {
      {mgsMultiRowSelect, -120, none, mgnDown, "2,6 0,3 a:6 {6}"},
      {mgsMultiRowSelect, -120, ctrl, mgnDown, "2,6 0,3 a:3 {5}"},
      {mgsMultiRowSelect, -120, shift, mgnDown, "2,6 0,3 a:3 {3-6}"},
      {mgsMultiRowSelect, -120, both, mgnDown, "2,6 0,3 a:3 {3-6}"},
      {mgsMultiRowSelect, 120, none, mgnUp, "2,4 0,3 a:4 {4}"},
      {mgsMultiRowSelect, 120, shift, mgnUp, "2,4 0,3 a:3 {3-4}"},
      {mgsCellSelect, -120, none, mgnDown, "2,6 0,3 a:6 {}"},
      {mgsCellSelect, -120, ctrl, mgnScrollDown, "2,5 0,4 a:5 {}"},
      {mgsCellSelect, -120, shift, mgnNoMove, "2,5 0,3 a:5 {}"},
      {mgsCellSelect, 120, both, mgnNoMove, "2,5 0,3 a:5 {}"},
      {mgsCellSelect, 120, none, mgnUp, "2,4 0,3 a:4 {}"},
      {mgsCellSelect, 120, ctrl, mgnScrollUp, "2,5 0,2 a:5 {}"},
  };
  for (const Case& c : cases) {
    grid->SetStyle(c.style);
    Start(2, 5, 3, 3);
    SimulateMouseWheel(grid, {45, 50}, c.delta, c.mods);
    const auto expected = c.move == mgnNoMove ? std::vector<TMGridNavigation>{} : std::vector{c.move};
    EXPECT_EQ(moves, expected) << int(c.style) << " " << c.delta << " " << c.mods.Bits();
    EXPECT_EQ(State(), c.state) << int(c.style) << " " << c.delta << " " << c.mods.Bits();
  }
  // A handler of the wheel event takes it.
  grid->OnMouseWheelDown.Code = [](TObject*, TShiftState, TPoint, bool& handled) { handled = true; };
  Start(2, 5, 3, 3);
  SimulateMouseWheel(grid, {45, 50}, -120);
  EXPECT_TRUE(moves.empty());
}
