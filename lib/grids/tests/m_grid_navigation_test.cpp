// Navigation: the default effect of every move, Navigate applying moves,
// both key tables, Tab in and out of the grid, the editor keys, the check
// and tree keys and the dialog code.
#include <gtest/gtest.h>

#include <stdexcept>

#include "nav_fixture.h"
#include "platform/gui/std_controls.h"

using namespace qx::gui::testing;

TEST_F(NavTest, DefaultNavigationTable) {
  grid->HandleNeeded();
  ASSERT_EQ(grid->ClientWidth(), 200);
  ASSERT_EQ(grid->ClientHeight(), 100);
  ASSERT_EQ(grid->CalcVisibleMaxRowCount(), 5);
  struct Case {
    TMGridNavigation move;
    int c, r, L, T;          // given
    int ec, er, eL, eT;      // expected
  };
  // Widths 30 40 50 60 70 80 in 200 pixels; five rows of 20 in 100.
  const Case cases[] = {
      {mgnNoMove, 2, 3, 0, 0, 2, 3, 0, 0},
      {mgnEnter, 2, 3, 0, 0, 2, 3, 0, 0},
      {mgnClick, 2, 3, 0, 0, 2, 3, 0, 0},
      {mgnDblClick, 2, 3, 0, 0, 2, 3, 0, 0},
      {mgnEditCancelled, 2, 3, 0, 0, 2, 3, 0, 0},
      {mgnReturn, 2, 3, 0, 0, 3, 3, 0, 0},
      {mgnReturn, 5, 3, 0, 0, 0, 4, 0, 0},
      {mgnReturn, 5, 19, 0, 15, 5, 19, 0, 15},
      {mgnNext, 5, 3, 0, 0, 0, 4, 0, 0},
      {mgnEditAccepted, 4, 3, 0, 0, 5, 3, 0, 0},
      {mgnPrevious, 0, 4, 0, 0, 5, 3, 0, 0},
      {mgnPrevious, 0, 0, 0, 0, 0, 0, 0, 0},
      {mgnLeft, 0, 3, 0, 0, 0, 3, 0, 0},
      {mgnLeft, 3, 3, 0, 0, 2, 3, 0, 0},
      {mgnRight, 5, 3, 0, 0, 5, 3, 0, 0},
      {mgnUp, 1, 0, 0, 0, 1, 0, 0, 0},
      {mgnDown, 1, 3, 0, 0, 1, 4, 0, 0},
      {mgnDown, 1, 19, 0, 15, 1, 19, 0, 15},
      // Page left: to the left column, else back while the widths fit.
      {mgnPgLeft, 3, 3, 0, 0, 0, 3, 0, 0},
      {mgnPgLeft, 5, 3, 5, 0, 3, 3, 5, 0},
      {mgnPgLeft, 0, 3, 0, 0, -1, 3, 0, 0},
      // Page right: to the last fully visible column, else on while they fit.
      {mgnPgRight, 0, 3, 0, 0, 3, 3, 0, 0},
      {mgnPgRight, 3, 3, 0, 0, 5, 3, 0, 0},
      {mgnPgRight, 1, 3, 2, 0, 4, 3, 2, 0},
      {mgnPgUp, 2, 10, 0, 5, 2, 5, 0, 5},
      {mgnPgUp, 2, 10, 0, 10, 2, 6, 0, 10},
      {mgnPgDown, 2, 0, 0, 0, 2, 4, 0, 0},
      {mgnPgDown, 2, 4, 0, 0, 2, 8, 0, 0},
      {mgnScrollLeft, 2, 3, 2, 0, 2, 3, 1, 0},
      {mgnScrollLeft, 2, 3, 0, 0, 2, 3, 0, 0},
      {mgnScrollRight, 2, 3, 0, 0, 2, 3, 1, 0},
      {mgnScrollRight, 4, 3, 3, 0, 4, 3, 4, 0},
      {mgnScrollRight, 4, 3, 4, 0, 4, 3, 4, 0},
      {mgnScrollUp, 2, 3, 0, 3, 2, 3, 0, 2},
      {mgnScrollUp, 2, 3, 0, 0, 2, 3, 0, 0},
      {mgnScrollDown, 2, 3, 0, 14, 2, 3, 0, 15},
      {mgnScrollDown, 2, 3, 0, 15, 2, 3, 0, 15},
      {mgnScrollFirstCol, 2, 3, 4, 0, 2, 3, 0, 0},
      {mgnScrollLastCol, 2, 3, 0, 0, 2, 3, 4, 0},
      {mgnScrollFirstRow, 2, 3, 0, 7, 2, 3, 0, 0},
      {mgnScrollLastRow, 2, 3, 0, 0, 2, 3, 0, 15},
      {mgnFirstCol, 4, 3, 0, 0, 0, 3, 0, 0},
      {mgnLastCol, 1, 3, 0, 0, 5, 3, 0, 0},
      {mgnFirstRow, 2, 9, 0, 0, 2, 0, 0, 0},
      {mgnLastRow, 2, 3, 0, 0, 2, 19, 0, 0},
      {mgnFirstCell, 4, 9, 0, 0, 0, 0, 0, 0},
      {mgnLastCell, 1, 3, 0, 0, 5, 19, 0, 0},
  };
  for (const Case& k : cases) {
    // The visible column count is the base's, from its own left column.
    grid->SetLeftCol(k.L);
    int c = k.c, r = k.r, L = k.L, T = k.T;
    bool e = false;
    grid->DefaultNavigation(k.move, c, r, L, T, e);
    EXPECT_EQ((std::vector<int>{c, r, L, T}), (std::vector<int>{k.ec, k.er, k.eL, k.eT})) << int(k.move);
  }
}

TEST_F(NavTest, StaticRowGridsSubstituteMoves) {
  struct Case {
    TMGridNavigation move;
    int ec, er, eL;  // from column 3, row 5, left column 2
  };
  const Case cases[] = {
      {mgnReturn, 2, 6, 2},      {mgnNext, 2, 6, 2},        {mgnEditAccepted, 2, 6, 2}, {mgnPrevious, 2, 4, 2},
      {mgnLeft, 1, 5, 1},        {mgnRight, 3, 5, 3},       {mgnPgLeft, 0, 5, 0},       {mgnPgRight, 4, 5, 4},
      {mgnFirstCol, 2, 0, 2},    {mgnFirstCell, 2, 0, 2},   {mgnLastCol, 2, 19, 2},     {mgnLastCell, 2, 19, 2},
      {mgnUp, 2, 4, 2},          {mgnScrollRight, 3, 5, 3},
  };
  grid->SetMode(mgmStatic);
  for (TMGridStyle style : {mgsRowSelect, mgsMultiRowSelect}) {
    grid->SetStyle(style);
    for (const Case& k : cases) {
      grid->SetLeftCol(2);
      int c = 3, r = 5, L = 2, T = 0;
      bool e = true;
      grid->DefaultNavigation(k.move, c, r, L, T, e);
      EXPECT_EQ((std::vector<int>{c, r, L}), (std::vector<int>{k.ec, k.er, k.eL})) << int(style) << " " << int(k.move);
      EXPECT_FALSE(e);
    }
  }
  // A static cell grid keeps its moves.
  grid->SetStyle(mgsCellSelect);
  int c = 3, r = 5, L = 2, T = 0;
  bool e = false;
  grid->DefaultNavigation(mgnRight, c, r, L, T, e);
  EXPECT_EQ((std::vector<int>{c, r, L}), (std::vector<int>{4, 5, 2}));
}

TEST_F(NavTest, EditorFlagFollowsTheMode) {
  struct Case {
    TMGridMode mode;
    TMGridNavigation move;
    bool given, expected;
  };
  const Case cases[] = {
      {mgmStatic, mgnNoMove, true, false},     {mgmStatic, mgnDown, false, false},
      {mgmNormal, mgnNoMove, true, true},      {mgmNormal, mgnNoMove, false, false},
      {mgmNormal, mgnDown, true, false},       {mgmNormal, mgnScrollDown, true, true},
      {mgmPreferEdit, mgnNoMove, false, true}, {mgmPreferEdit, mgnDown, false, true},
  };
  for (const Case& k : cases) {
    grid->SetMode(k.mode);
    int c = 1, r = 1, L = 0, T = 0;
    bool e = k.given;
    grid->DefaultNavigation(k.move, c, r, L, T, e);
    EXPECT_EQ(e, k.expected) << int(k.mode) << " " << int(k.move) << " " << k.given;
  }
}

TEST_F(NavTest, NavigateKeepsInViewClampsAndNeedsCells) {
  grid->HandleNeeded();
  // Down on the last row keeps the cell and pulls it into view.
  Start(1, 19, 0, 19);
  ASSERT_EQ(grid->TopRow(), 0);
  grid->Navigate(mgnDown, false, mrcNone, false);
  EXPECT_EQ(State(), "1,19 0,15 a:19 {}");
  // In the multi-row style it leaves selection and anchor alone.
  grid->SetStyle(mgsMultiRowSelect);
  Start(1, 19, 0, 3);
  grid->SelectedRows().Add(7);
  grid->Navigate(mgnDown, true, mrcSelectRowOnly, true);
  EXPECT_EQ(State(), "1,19 0,15 a:3 {7,19}");
  EXPECT_EQ(moves, std::vector<TMGridNavigation>{mgnDown});
  // Out-of-range answers of the handler are clamped.
  grid->SetStyle(mgsCellSelect);
  Start(1, 1, 0, 1);
  grid->OnNavigation.Code = [](TObject*, TMGridNavigation, int& c, int& r, int& L, int& T, bool&, bool& handled) {
    c = 99;
    r = -5;
    L = 99;
    T = -3;
    handled = true;
  };
  grid->Navigate(mgnNoMove, false, mrcNone, false);
  EXPECT_EQ(grid->GetSelCol(), 5);
  EXPECT_EQ(grid->GetSelRow(), 0);
  EXPECT_EQ(grid->LeftCol(), 5);
  EXPECT_EQ(grid->TopRow(), 0);
  // Without rows the handler is asked and nothing is applied.
  int asked = 0;
  grid->OnNavigation.Code = [&](TObject*, TMGridNavigation, int& c, int&, int& L, int&, bool&, bool&) {
    ++asked;
    c = 2;
    L = 2;
  };
  grid->SetSelCol(0);
  grid->SetLeftCol(0);
  grid->SetRows(0);
  grid->Navigate(mgnRight, false, mrcNone, false);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(grid->Col(), 0);
  EXPECT_EQ(grid->LeftCol(), 0);
}

TEST_F(NavTest, HandlerRaisingInNavigateLeavesNoSelectingMark) {
  grid->SetStyle(mgsMultiRowSelect);
  Start(0, 2, 0, 2);
  grid->OnSelectCell.Code = [](TObject*) { throw Exception("refused"); };
  EXPECT_THROW(grid->Navigate(mgnDown, false, mrcSelectRowOnly, true), Exception);
  EXPECT_THROW(grid->MultiSelectRange(4, 6, true, false), Exception);
  grid->OnSelectCell.Clear();
  // The mark is off: the cursor moves again.
  grid->SetSelRow(9);
  EXPECT_EQ(grid->GetSelRow(), 9);
  EXPECT_EQ(grid->Row(), 9);
}

// Each key with its modifiers through the window, checked against the
// move OnNavigation saw and the state the move left.
TEST_F(NavTest, MultiRowKeyTable) {
  grid->SetStyle(mgsMultiRowSelect);
  grid->SetTabStop(false);
  Focus();
  const TShiftState none, ctrl{TShiftState() << ssCtrl}, shift{TShiftState() << ssShift},
      both{TShiftState() << ssCtrl << ssShift};
  struct Case {
    WORD key;
    TShiftState mods;
    TMGridNavigation move;
    const char* state;
  };
  // From column 2, row 5, top row 3, anchor 3, selection {5}.
  const Case cases[] = {
      {VK_TAB, none, mgnNext, "3,5 0,3 a:5 {5}"},
      {VK_TAB, ctrl, mgnNext, "3,5 0,3 a:3 {5}"},
      {VK_TAB, shift, mgnPrevious, "1,5 0,3 a:5 {5}"},
      {VK_TAB, both, mgnPrevious, "1,5 0,3 a:3 {5}"},
      {VK_LEFT, none, mgnLeft, "1,5 0,3 a:5 {5}"},
      {VK_LEFT, ctrl, mgnLeft, "1,5 0,3 a:3 {5}"},
      {VK_LEFT, shift, mgnLeft, "1,5 0,3 a:3 {3-5}"},
      {VK_LEFT, both, mgnPgLeft, "0,5 0,3 a:3 {3-5}"},
      {VK_RIGHT, none, mgnRight, "3,5 0,3 a:5 {5}"},
      {VK_RIGHT, ctrl, mgnRight, "3,5 0,3 a:3 {5}"},
      {VK_RIGHT, shift, mgnRight, "3,5 0,3 a:3 {3-5}"},
      {VK_RIGHT, both, mgnPgRight, "3,5 0,3 a:3 {3-5}"},
      {VK_UP, none, mgnUp, "2,4 0,3 a:4 {4}"},
      {VK_UP, ctrl, mgnUp, "2,4 0,3 a:3 {5}"},
      {VK_UP, shift, mgnUp, "2,4 0,3 a:3 {3-4}"},
      {VK_UP, both, mgnUp, "2,4 0,3 a:3 {3-4}"},
      {VK_DOWN, none, mgnDown, "2,6 0,3 a:6 {6}"},
      {VK_DOWN, ctrl, mgnDown, "2,6 0,3 a:3 {5}"},
      {VK_DOWN, shift, mgnDown, "2,6 0,3 a:3 {3-6}"},
      {VK_DOWN, both, mgnDown, "2,6 0,3 a:3 {3-6}"},
      {VK_HOME, none, mgnFirstCol, "0,5 0,3 a:5 {5}"},
      {VK_HOME, ctrl, mgnFirstCol, "0,5 0,3 a:3 {5}"},
      {VK_HOME, shift, mgnFirstCol, "0,5 0,3 a:3 {3-5}"},
      {VK_HOME, both, mgnFirstCell, "0,0 0,0 a:3 {0-3}"},
      {VK_END, none, mgnLastCol, "5,5 4,3 a:5 {5}"},
      {VK_END, ctrl, mgnLastCol, "5,5 4,3 a:3 {5}"},
      {VK_END, shift, mgnLastCol, "5,5 4,3 a:3 {3-5}"},
      {VK_END, both, mgnLastCell, "5,19 4,15 a:3 {3-19}"},
      {VK_PRIOR, none, mgnPgUp, "2,3 0,3 a:3 {3}"},
      {VK_PRIOR, ctrl, mgnPgUp, "2,3 0,3 a:3 {5}"},
      {VK_PRIOR, shift, mgnPgUp, "2,3 0,3 a:3 {3}"},
      {VK_PRIOR, both, mgnFirstRow, "2,0 0,0 a:3 {0-3}"},
      {VK_NEXT, none, mgnPgDown, "2,7 0,3 a:7 {7}"},
      {VK_NEXT, ctrl, mgnPgDown, "2,7 0,3 a:3 {5}"},
      {VK_NEXT, shift, mgnPgDown, "2,7 0,3 a:3 {3-7}"},
      {VK_NEXT, both, mgnLastRow, "2,19 0,15 a:3 {3-19}"},
  };
  for (const Case& k : cases) {
    Start(2, 5, 3, 3);
    SimulateKey(k.key, k.mods, grid);
    EXPECT_EQ(moves, std::vector<TMGridNavigation>{k.move}) << k.key << " " << k.mods.Bits();
    EXPECT_EQ(State(), k.state) << k.key << " " << k.mods.Bits();
  }
}

TEST_F(NavTest, PlainKeyTable) {
  grid->SetTabStop(false);
  Focus();
  const TShiftState none, ctrl{TShiftState() << ssCtrl}, shift{TShiftState() << ssShift},
      both{TShiftState() << ssCtrl << ssShift};
  struct Case {
    WORD key;
    TMGridNavigation plain, with_ctrl, with_shift;  // mgnNoMove: left to the base
  };
  const Case cases[] = {
      {VK_TAB, mgnNext, mgnNoMove, mgnPrevious},      {VK_LEFT, mgnLeft, mgnPgLeft, mgnNoMove},
      {VK_RIGHT, mgnRight, mgnPgRight, mgnNoMove},    {VK_UP, mgnUp, mgnScrollUp, mgnNoMove},
      {VK_DOWN, mgnDown, mgnScrollDown, mgnNoMove},   {VK_HOME, mgnFirstCol, mgnFirstCell, mgnNoMove},
      {VK_END, mgnLastCol, mgnLastCell, mgnNoMove},   {VK_PRIOR, mgnPgUp, mgnFirstRow, mgnNoMove},
      {VK_NEXT, mgnPgDown, mgnLastRow, mgnNoMove},
  };
  for (TMGridStyle style : {mgsCellSelect, mgsRowSelect}) {
    grid->SetStyle(style);
    for (const Case& k : cases) {
      const std::pair<TShiftState, TMGridNavigation> columns[] = {
          {none, k.plain}, {ctrl, k.with_ctrl}, {shift, k.with_shift}, {both, mgnNoMove}};
      for (auto [mods, move] : columns) {
        Start(2, 5, 3, 3);
        SimulateKey(k.key, mods, grid);
        const auto expected = move == mgnNoMove ? std::vector<TMGridNavigation>{} : std::vector{move};
        EXPECT_EQ(moves, expected) << int(style) << " " << k.key << " " << mods.Bits();
        // The base never moves the cell by these keys.
        if (move == mgnNoMove) {
          EXPECT_EQ(State(), "2,5 0,3 a:5 {}") << k.key << " " << mods.Bits();
        }
      }
    }
  }
}

TEST_F(NavTest, TabLeavesOrWalksTheCells) {
  auto* before = new TEdit(form.get());
  before->SetParent(form.get());
  before->SetBounds(210, 0, 80, 24);
  auto* after = new TEdit(form.get());
  after->SetParent(form.get());
  after->SetBounds(210, 40, 80, 24);
  before->SetTabOrder(0);
  after->SetTabOrder(2);
  grid->SetTabOrder(1);
  ASSERT_EQ(grid->TabOrder(), 1);
  Focus();
  moves.clear();
  SimulateKey(VK_TAB, TShiftState(), grid);
  EXPECT_TRUE(after->Focused());
  EXPECT_TRUE(moves.empty());
  // Focus coming back is an entry.
  grid->SetFocus();
  EXPECT_EQ(moves, std::vector<TMGridNavigation>{mgnEnter});
  moves.clear();
  SimulateKey(VK_TAB, TShiftState() << ssShift, grid);
  EXPECT_TRUE(before->Focused());
  EXPECT_TRUE(moves.empty());
  // Without TabStop: the next cell, wrapping, and nothing past the last.
  grid->SetTabStop(false);
  grid->SetFocus();
  Start(5, 3, 0, 3);
  SimulateKey(VK_TAB, TShiftState(), grid);
  EXPECT_EQ(grid->GetSelCol(), 0);
  EXPECT_EQ(grid->GetSelRow(), 4);
  Start(5, 19, 15, 19);
  SimulateKey(VK_TAB, TShiftState(), grid);
  EXPECT_EQ(moves, std::vector<TMGridNavigation>{mgnNext});
  EXPECT_EQ(grid->GetSelCol(), 5);
  EXPECT_EQ(grid->GetSelRow(), 19);
  EXPECT_TRUE(grid->Focused());
}

namespace {

// Gives up (raises) when asked too often, so a walk that never ends fails
// instead of hanging.
class CountingEdit : public TEdit {
 public:
  using TEdit::TEdit;
  int asked = 0;
  bool CanFocus() override {
    if (++asked > 100) throw Exception("the walk does not end");
    return TEdit::CanFocus();
  }
};

}  // namespace

// A grid that is its own outermost parent is missing from the tab order it
// walks; with candidates that can take the focus but are not showing, the
// walk ends after one round instead of cycling for ever.
TEST(GridTabWalk, EndsAfterOneRoundOfCandidates) {
  NavGrid grid(static_cast<TComponent*>(nullptr));
  grid.SetCols(2);
  grid.SetRows(2);
  auto* a = new CountingEdit(&grid);
  a->SetParent(&grid);
  auto* b = new CountingEdit(&grid);
  b->SetParent(&grid);
  a->SetTabStop(true);
  b->SetTabStop(true);
  ASSERT_TRUE(a->CanFocus());
  ASSERT_FALSE(a->Showing());
  EXPECT_EQ(TMCustomGrid::FindNextControlForParent(&grid, &grid, true, true, false), a);
  EXPECT_EQ(TMCustomGrid::FindNextControlForParent(&grid, a, true, true, false), b);
  EXPECT_EQ(TMCustomGrid::FindNextControlForParent(&grid, a, false, true, true), b);
  WORD key = VK_TAB;
  EXPECT_NO_THROW(grid.KeyDown(key, TShiftState()));
  EXPECT_LE(a->asked + b->asked, 10);
  EXPECT_EQ(grid.GetSelCol(), 0);
  // Nothing qualifies: none, also for an empty tab order.
  a->SetEnabled(false);
  b->SetEnabled(false);
  EXPECT_EQ(TMCustomGrid::FindNextControlForParent(&grid, a, true, true, false), nullptr);
  TEdit lone(static_cast<TComponent*>(nullptr));
  EXPECT_EQ(TMCustomGrid::FindNextControlForParent(&lone, nullptr, true, false, false), nullptr);
}

TEST_F(NavTest, EditorKeysAndCharacters) {
  std::vector<std::string> accepted;
  grid->OnGetEditStyle.Code = [](TObject*, int, int, TMEditStyle& s, bool& a) {
    s = mesEdit;
    a = true;
  };
  grid->OnGetText.Code = [](TObject*, int, int, AnsiString& t) { t = "abc"; };
  grid->OnAcceptText.Code = [&](TObject*, int c, int r, const AnsiString& t, int) {
    accepted.push_back(std::to_string(c) + "," + std::to_string(r) + " " + std::string(t.c_str()));
  };
  Focus();
  Start(0, 0, 0, 0);
  // F2 opens the editor; Esc cancels it: nothing accepted.
  SimulateKey(VK_F2, TShiftState(), grid);
  ASSERT_TRUE(grid->EditorMode());
  ASSERT_TRUE(grid->InplaceEditor()->Visible());
  SimulateText(u"xy");
  SimulateKey(VK_ESCAPE);
  EXPECT_FALSE(grid->EditorMode());
  EXPECT_FALSE(grid->InplaceEditor()->Visible());
  EXPECT_TRUE(accepted.empty());
  EXPECT_EQ(moves, std::vector<TMGridNavigation>{mgnEditCancelled});
  EXPECT_TRUE(grid->Focused());
  // A typed character opens the editor with it; Enter accepts and moves on.
  moves.clear();
  SimulateKey('Q', TShiftState(), grid);
  ASSERT_TRUE(grid->EditorMode());
  EXPECT_EQ(grid->InplaceEditor()->GetText(), u"q");
  SimulateKey(VK_RETURN);
  EXPECT_EQ(accepted, std::vector<std::string>{"0,0 q"});
  EXPECT_EQ(moves, std::vector<TMGridNavigation>{mgnEditAccepted});
  EXPECT_EQ(grid->GetSelCol(), 1);
  EXPECT_FALSE(grid->EditorMode());
  // Enter on a closed editor opens it; on a cell without editor it moves.
  SimulateKey(VK_RETURN, TShiftState(), grid);
  EXPECT_TRUE(grid->EditorMode());
  SimulateKey(VK_ESCAPE);
  grid->OnGetEditStyle.Clear();
  moves.clear();
  SimulateKey(VK_RETURN, TShiftState(), grid);
  EXPECT_FALSE(grid->EditorMode());
  EXPECT_EQ(moves, std::vector<TMGridNavigation>{mgnReturn});
  EXPECT_EQ(grid->GetSelCol(), 2);
}

TEST_F(NavTest, SpaceInMultiRowNeverOpensTheEditor) {
  grid->SetStyle(mgsMultiRowSelect);
  grid->OnGetEditStyle.Code = [](TObject*, int, int, TMEditStyle& s, bool& a) {
    s = mesEdit;
    a = true;
  };
  std::u16string pressed;
  grid->OnKeyPress.Code = [&](TObject*, char16_t& ch) { pressed.push_back(ch); };
  Focus();
  Start(1, 4, 0, 4);
  grid->SelectedRows().Clear();
  SimulateKey(VK_SPACE, TShiftState(), grid);
  EXPECT_FALSE(grid->EditorMode());
  EXPECT_EQ(Selection(), "{4}");  // Space adds the row
  EXPECT_EQ(pressed, u" ");
  SimulateKey(VK_SPACE, TShiftState() << ssCtrl, grid);
  EXPECT_EQ(Selection(), "{}");  // Ctrl+Space toggles it
  SimulateKey('K', TShiftState(), grid);
  EXPECT_TRUE(grid->EditorMode());
  EXPECT_EQ(grid->InplaceEditor()->GetText(), u"k");
}

TEST_F(NavTest, AlwaysWantCharsAndTheDialogCode) {
  struct Case {
    TMGridMode mode;
    bool always;
    LRESULT code;
  };
  const Case cases[] = {
      {mgmNormal, false, DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTCHARS},
      {mgmStatic, false, DLGC_WANTARROWS | DLGC_WANTTAB},
      {mgmStatic, true, DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTCHARS},
  };
  for (const Case& k : cases) {
    grid->SetMode(k.mode);
    grid->SetAlwaysWantChars(k.always);
    EXPECT_EQ(grid->Perform(WM_GETDLGCODE), k.code) << int(k.mode) << k.always;
  }
  // The program sees the characters first: one it takes opens nothing.
  grid->SetMode(mgmNormal);
  grid->SetAlwaysWantChars(true);
  grid->OnGetEditStyle.Code = [](TObject*, int, int, TMEditStyle& s, bool& a) {
    s = mesEdit;
    a = true;
  };
  std::u16string seen;
  grid->OnKeyPress.Code = [&](TObject*, char16_t& ch) {
    seen.push_back(ch);
    if (ch == u'x') ch = 0;
  };
  Focus();
  SimulateKey('X', TShiftState(), grid);
  EXPECT_FALSE(grid->EditorMode());
  SimulateKey('Y', TShiftState(), grid);
  EXPECT_TRUE(grid->EditorMode());
  EXPECT_EQ(seen, u"xy");
}

TEST_F(NavTest, CheckKeys) {
  grid->SetCols(3);
  grid->OnGetEditStyle.Code = [](TObject*, int c, int, TMEditStyle& s, bool& a) {
    s = c == 0 ? mesLeftCheck : mesEdit;
    a = true;
  };
  bool allow = true;
  grid->OnGetCheckState.Code = [&](TObject*, int, int r, bool& checked, bool& a) {
    checked = r == 1;
    a = allow;
  };
  std::vector<std::string> clicks;
  grid->OnButtonClick.Code = [&](TObject*, int c, int r, bool& v) {
    clicks.push_back(std::to_string(c) + "," + std::to_string(r) + (v ? " on" : " off"));
  };
  Focus();
  struct Case {
    bool allow;
    TMGridStyle style;
    int col, row;
    WORD key;
    TShiftState mods;
    const char* click;  // "" for none
  };
  const Case cases[] = {
      {true, mgsCellSelect, 0, 0, VK_SPACE, TShiftState(), "0,0 on"},
      {true, mgsCellSelect, 0, 1, VK_SPACE, TShiftState(), "0,1 off"},
      {true, mgsCellSelect, 0, 0, VK_RETURN, TShiftState() << ssCtrl, "0,0 on"},
      {false, mgsCellSelect, 0, 0, VK_SPACE, TShiftState(), ""},
      {true, mgsCellSelect, 1, 0, VK_SPACE, TShiftState(), ""},
      // Row styles toggle the check of column 0 wherever the cursor is.
      {true, mgsRowSelect, 2, 1, VK_SPACE, TShiftState(), "0,1 off"},
  };
  for (const Case& k : cases) {
    grid->SetStyle(k.style);
    allow = k.allow;
    Start(k.col, k.row, 0, 0);
    clicks.clear();
    SimulateKey(k.key, k.mods, grid);
    EXPECT_EQ(clicks, *k.click ? std::vector<std::string>{k.click} : std::vector<std::string>{})
        << k.col << "," << k.row << " " << k.key;
  }
}

namespace {

// Rows of levels 0 1 2 2 1 0 0; a row has children when the next row is one
// level deeper. The handler records what it is asked and keeps the state.
struct Tree {
  std::vector<int> levels{0, 1, 2, 2, 1, 0, 0};
  std::vector<bool> expanded = std::vector<bool>(7, false);
  std::vector<std::string> asked;
  bool HasChildren(int r) const { return r + 1 < int(levels.size()) && levels[r + 1] == levels[r] + 1; }
  void Attach(TMCustomGrid* g) {
    g->OnGetTreeNodeState.Code = [this](TObject*, int r, int& level, bool& hc, bool& ex) {
      level = levels[r];
      hc = HasChildren(r);
      ex = expanded[r];
    };
    g->OnExpandOrCollapseTreeBranch.Code = [this](TObject*, int r, int&, bool expand) {
      asked.push_back((expand ? "expand " : "collapse ") + std::to_string(r));
      if (r < 0)
        expanded.assign(expanded.size(), expand);
      else
        expanded[r] = expand;
    };
  }
};

}  // namespace

TEST_F(NavTest, TreeKeys) {
  Tree tree;
  tree.Attach(grid);
  grid->SetRows(7);
  grid->SetStyle(mgsRowSelect);
  grid->SetMode(mgmStatic);
  Focus();
  struct Case {
    int row;
    bool expanded;  // of that row before the key
    WORD key;
    TShiftState mods;
    const char* asked;  // "" for none
    int sel_row;
  };
  const TShiftState none, shift{TShiftState() << ssShift};
  const Case cases[] = {
      {0, false, VK_ADD, none, "expand 0", 0},
      {0, true, VK_ADD, none, "", 0},
      {0, true, VK_SUBTRACT, none, "collapse 0", 0},
      {2, false, VK_ADD, none, "", 2},  // no children
      {1, false, VK_ADD, shift, "expand -1", 1},
      {1, true, VK_SUBTRACT, shift, "collapse -1", 1},
      {1, false, VK_RIGHT, none, "expand 1", 1},
      {1, true, VK_RIGHT, none, "", 2},   // to the first child
      {1, true, VK_LEFT, none, "collapse 1", 1},
      {3, false, VK_LEFT, none, "", 1},   // a leaf goes to its parent
      {4, false, VK_LEFT, none, "", 0},
      {0, false, VK_LEFT, none, "", 0},
      {2, false, VK_RIGHT, shift, "expand -1", 2},
  };
  for (const Case& k : cases) {
    tree.expanded.assign(7, false);
    tree.expanded[k.row] = k.expanded;
    Start(0, k.row, 0, k.row);
    tree.asked.clear();
    SimulateKey(k.key, k.mods, grid);
    EXPECT_EQ(tree.asked, *k.asked ? std::vector<std::string>{k.asked} : std::vector<std::string>{})
        << k.row << " " << k.key;
    EXPECT_EQ(grid->GetSelRow(), k.sel_row) << k.row << " " << k.key;
    EXPECT_TRUE(moves.empty());
  }
  // Report grids keep Left and Right for moving.
  grid->SetReport(true);
  Start(0, 1, 0, 1);
  tree.asked.clear();
  SimulateKey(VK_RIGHT, none, grid);
  EXPECT_TRUE(tree.asked.empty());
  EXPECT_EQ(moves, std::vector<TMGridNavigation>{mgnRight});
}

TEST_F(NavTest, HandlerFreeingTheFormEndsTheKey) {
  Focus();
  TForm* f = form.release();
  grid->OnNavigation.Code = [f](TObject*, TMGridNavigation, int&, int&, int&, int&, bool&, bool&) { delete f; };
  SimulateKeyDown(VK_DOWN, TShiftState(), grid);
  SimulateKeyUp(VK_DOWN);
}

TEST_F(NavTest, NavigateOpensAndClosesTheEditorByMode) {
  grid->OnGetEditStyle.Code = [](TObject*, int, int, TMEditStyle& s, bool& a) {
    s = mesEdit;
    a = true;
  };
  Focus();
  grid->SetMode(mgmPreferEdit);
  grid->Navigate(mgnDown, false, mrcNone, false);
  EXPECT_EQ(grid->GetSelRow(), 1);
  EXPECT_TRUE(grid->EditorMode());
  EXPECT_TRUE(grid->InplaceEditor()->Visible());
  grid->SetMode(mgmNormal);
  grid->Navigate(mgnNoMove, false, mrcNone, false);
  EXPECT_TRUE(grid->EditorMode());
  grid->Navigate(mgnRight, false, mrcNone, false);
  EXPECT_EQ(grid->GetSelCol(), 1);
  EXPECT_FALSE(grid->EditorMode());
  EXPECT_FALSE(grid->InplaceEditor()->Visible());
  // A static grid never shows it.
  grid->SetMode(mgmStatic);
  grid->Navigate(mgnNoMove, false, mrcNone, false);
  EXPECT_FALSE(grid->EditorMode());
}
