// Focus entry and exit, and what the grid finishes after its window exists
// or the focus arrived.
#include <gtest/gtest.h>

#include "nav_fixture.h"
#include "platform/gui/application.h"
#include "platform/gui/std_controls.h"

using namespace qx::gui::testing;

namespace {

void EditEveryCell(TMCustomGrid* g) {
  g->OnGetEditStyle.Code = [](TObject*, int, int, TMEditStyle& s, bool& a) {
    s = mesEdit;
    a = true;
  };
}

}  // namespace

TEST_F(NavTest, TabbingIntoAPreferEditGridOpensTheEditor) {
  auto* edit = new TEdit(form.get());
  edit->SetParent(form.get());
  edit->SetBounds(210, 0, 80, 24);
  edit->SetTabOrder(0);
  grid->SetTabOrder(1);
  grid->SetMode(mgmPreferEdit);
  EditEveryCell(grid);
  form->Show();
  edit->SetFocus();
  ASSERT_TRUE(edit->Focused());
  SimulateKey(VK_TAB, TShiftState(), edit);
  EXPECT_TRUE(ProcessMessagesUntil([&] { return grid->InplaceEditor() && grid->InplaceEditor()->Visible(); }, 2000));
  EXPECT_TRUE(grid->EditorMode());
  EXPECT_EQ(moves.front(), mgnEnter);
}

TEST_F(NavTest, LeavingWithARefusedTextKeepsTheFocus) {
  auto* edit = new TEdit(form.get());
  edit->SetParent(form.get());
  edit->SetBounds(210, 0, 80, 24);
  EditEveryCell(grid);
  grid->OnAcceptText.Code = [](TObject*, int, int, const AnsiString&, int) { throw Exception("not a number"); };
  Focus();
  SimulateKey('A', TShiftState(), grid);
  ASSERT_TRUE(grid->EditorMode());
  // The refusal goes on to whoever moved the focus.
  EXPECT_THROW(edit->SetFocus(), Exception);
  EXPECT_FALSE(edit->Focused());
  EXPECT_TRUE(grid->Focused() || grid->InplaceEditor()->Focused());
  EXPECT_TRUE(grid->InplaceEditor()->Visible());
  EXPECT_EQ(grid->InplaceEditor()->GetText(), u"a");
  // An accepted text lets the focus go.
  grid->OnAcceptText.Clear();
  edit->SetFocus();
  EXPECT_TRUE(edit->Focused());
  EXPECT_FALSE(grid->InplaceEditor()->Visible());
}

TEST(GridWindow, SelectedRowComesIntoViewOnceTheWindowExists) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 400, 300);
  auto* grid = new NavGrid(&form);
  grid->SetScrollBars(ssNone);
  grid->SetBounds(0, 0, 200, 200);
  grid->SetCols(2);
  grid->SetRows(100);
  grid->SetRowHeight(20);
  grid->SetSelRow(50);
  grid->SetTopRow(0);
  ASSERT_FALSE(grid->HandleAllocated());
  grid->SetParent(&form);
  form.Show();
  EXPECT_TRUE(ProcessMessagesUntil([&] { return grid->TopRow() != 0; }, 2000));
  EXPECT_EQ(grid->TopRow(), 41);  // rows 41 to 50
  EXPECT_EQ(grid->GetSelRow(), 50);
}

TEST_F(NavTest, FontChangeMeasuresRowsAndGivesTheEditorTheFont) {
  EditEveryCell(grid);
  grid->SetAutoRowHeight(true);
  Focus();
  SimulateKey(VK_F2, TShiftState(), grid);
  ASSERT_TRUE(grid->InplaceEditor());
  const int before = grid->RowHeight();
  grid->Font()->SetSize(grid->Font()->Size() * 2);
  EXPECT_GT(grid->RowHeight(), before);
  EXPECT_EQ(grid->InplaceEditor()->Font()->Size(), grid->Font()->Size());
}

TEST(GridWindow, DestroyedWithItsMessagesPending) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 400, 300);
  auto* grid = new NavGrid(&form);
  grid->SetParent(&form);
  grid->SetCols(2);
  grid->SetRows(2);
  int moves = 0;
  grid->OnNavigation.Code = [&](TObject*, TMGridNavigation, int&, int&, int&, int&, bool&, bool&) { ++moves; };
  form.Show();
  grid->SetFocus();  // posts the after-entry message
  const int before = moves;
  delete grid;
  ProcessMessagesFor(50);
  EXPECT_EQ(moves, before);
}
