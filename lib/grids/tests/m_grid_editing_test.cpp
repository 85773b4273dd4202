// Cell editing on the grid's side: when the editor may show, what it gets
// as mask and limit, what is stored on leaving or cancelling, drop-down
// choices and calendar dates, and the editor's current text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nav_fixture.h"
#include "platform/rtl/string_list.h"

using namespace qx::gui::testing;

namespace {

class EditingTest : public NavTest {
 protected:
  EditingTest() {
    grid->SetOptions(grid->Options() << goEditing);
    grid->OnGetEditStyle.Code = [this](TObject*, int, int, TMEditStyle& s, bool& a) {
      s = style;
      a = allow;
    };
    grid->OnGetEditText.Code = [this](TObject*, int c, int r, AnsiString& t) {
      t = AnsiString(("c" + std::to_string(c) + "r" + std::to_string(r)).c_str());
    };
    grid->OnAcceptText.Code = [this](TObject*, int c, int r, const AnsiString& t, int i) {
      accepted.push_back(std::to_string(c) + "," + std::to_string(r) + " " + t.c_str() + " " + std::to_string(i));
    };
    grid->OnAfterEdit.Code = [this](TObject*) { ++after; };
    // Masks are enforced by the editor: only the mask test sets one.
    grid->OnGetEditMask.Code = [this](TObject*, int, int, AnsiString& m) { m = mask; };
    grid->OnGetEditLimit.Code = [](TObject*, int, int, int& l) { l = 7; };
  }
  bool EditorShown() { return grid->InplaceEditor() && grid->InplaceEditor()->Visible(); }
  TMEditStyle style = mesEdit;
  bool allow = true;
  AnsiString mask;
  std::vector<std::string> accepted;
  int after = 0;
};

TEST_F(EditingTest, WhenTheEditorShows) {
  struct Case {
    TMGridMode mode;
    TMEditStyle style;
    bool allow;
    bool shown;
  } cases[] = {
      {mgmNormal, mesEdit, true, true},      {mgmNormal, mesEdit, false, true},
      {mgmStatic, mesEdit, true, false},     {mgmNormal, mesStatic, true, false},
      {mgmNormal, mesRightCheck, false, false}, {mgmNormal, mesLeftCheck, true, true},
      {mgmNormal, mesDrop, true, true},
  };
  Focus();
  for (const Case& c : cases) {
    grid->CancelEditor();
    grid->SetMode(c.mode);
    style = c.style;
    allow = c.allow;
    grid->SetEditorMode(true);
    EXPECT_EQ(EditorShown(), c.shown) << c.mode << " " << c.style << " " << c.allow;
  }
}

TEST_F(EditingTest, MaskAndLimitOnlyWhereTheTextCanBeEdited) {
  mask = "000";
  struct Case {
    TMEditStyle style;
    bool allow;
    const char* mask;
    int limit;
  } cases[] = {{mesEdit, true, "000", 7},   {mesEdit, false, "", 0},  {mesCalendar, true, "000", 7},
               {mesRightCheck, true, "", 0}, {mesStatic, true, "", 0}};
  for (const Case& c : cases) {
    style = c.style;
    allow = c.allow;
    EXPECT_EQ(std::string(grid->GetEditMask(1, 1).c_str()), c.mask) << c.style << c.allow;
    EXPECT_EQ(grid->GetEditLimit(), c.limit) << c.style << c.allow;
  }
}

TEST_F(EditingTest, StoringCancellingAndTheCurrentText) {
  Focus();
  Start(1, 2, 0, 2);
  SimulateKey('X', TShiftState(), grid);
  ASSERT_TRUE(EditorShown());
  EXPECT_EQ(std::string(grid->CurrentEditorText(1, 2).c_str()), "x");
  EXPECT_EQ(std::string(grid->CurrentEditorText(9, 2).c_str()), "");
  // Esc: nothing stored, the mark gone for the next edit.
  SimulateKey(VK_ESCAPE, TShiftState(), grid->InplaceEditor());
  EXPECT_FALSE(EditorShown());
  EXPECT_TRUE(accepted.empty());
  EXPECT_EQ(std::string(grid->CurrentEditorText(1, 2).c_str()), "c1r2");
  // An unchanged text fires nothing; a changed one once.
  grid->SetEditorMode(true);
  ASSERT_TRUE(EditorShown());
  grid->HideEditorNoMove();
  EXPECT_TRUE(accepted.empty());
  EXPECT_EQ(after, 0);
  grid->SetEditorMode(true);
  grid->InplaceEditor()->SetText(u"Łódź");
  grid->HideEditorNoMove();
  ASSERT_EQ(accepted.size(), 1u);
  EXPECT_EQ(accepted[0], "1,2 " + std::string(AnsiString(WideToAnsi(u"Łódź")).c_str()) + " -1");
  EXPECT_EQ(WideToAnsi(u"Łódź").size(), 4u);  // one byte a letter in the 8-bit data
  EXPECT_EQ(after, 1);
  // Read-only: a plain editor that stores nothing.
  allow = false;
  grid->SetEditorMode(true);
  ASSERT_TRUE(EditorShown());
  grid->InplaceEditor()->SetText(u"zz");
  grid->HideEditorNoMove();
  EXPECT_EQ(accepted.size(), 1u);
}

TEST_F(EditingTest, DropChoicesAndDates) {
  Focus();
  Start(1, 2, 0, 2);
  style = mesEdit;
  grid->DropSelect(0, "c1r2");  // not a drop-down cell
  style = mesDrop;
  grid->DropSelect(-1, "x");  // no item
  grid->DropSelect(3, "c1r2");  // the current text again still counts
  ASSERT_EQ(accepted.size(), 1u);
  EXPECT_EQ(accepted[0], "1,2 c1r2 3");
  // A nested choice while one is taken is ignored.
  grid->OnAcceptText.Code = [this](TObject*, int, int, const AnsiString& t, int) {
    accepted.push_back(t.c_str());
    grid->DropSelect(1, "inner");
  };
  grid->DropSelect(2, "outer");
  EXPECT_EQ(accepted.back(), "outer");
  EXPECT_EQ(accepted.size(), 2u);
  // A refused choice: the error reaches the caller and the mark is cleared.
  grid->OnAcceptText.Code = [](TObject*, int, int, const AnsiString&, int) { throw Exception("no"); };
  EXPECT_THROW(grid->DropSelect(0, "a"), Exception);
  grid->OnAcceptText.Code = [this](TObject*, int, int, const AnsiString& t, int) { accepted.push_back(t.c_str()); };
  grid->DropSelect(0, "b");
  EXPECT_EQ(accepted.back(), "b");

  std::vector<TDateTime> dates;
  grid->OnAcceptDateTime.Code = [&](TObject*, int, int, TDateTime d) { dates.push_back(d); };
  grid->DateTimeSelect(45000.0);
  style = mesCalendar;
  grid->DateTimeSelect(45001.0);
  ASSERT_EQ(dates.size(), 1u);
  EXPECT_EQ(static_cast<double>(dates[0]), 45001.0);

  auto* items = new TStringList();
  int rows = 0, asked = 0;
  grid->OnGetDropList.Code = [&](TObject*, int, int, TStrings*, int&) { ++asked; };
  grid->GetDropList(items, rows);  // calendar cell: no list
  style = mesDrop;
  grid->GetDropList(items, rows);
  EXPECT_EQ(asked, 1);
  delete items;
}

TEST_F(EditingTest, EditButtonClickAnswers) {
  Start(1, 2, 0, 2);
  int clicks = 0;
  grid->OnButtonClick.Code = [&](TObject*, int, int, bool& v) {
    ++clicks;
    v = true;
  };
  style = mesEdit;
  EXPECT_FALSE(grid->EditButtonClick(1, true));
  EXPECT_EQ(clicks, 0);
  style = mesButton;
  EXPECT_TRUE(grid->EditButtonClick(1, false));
  style = mesRightCheck;
  EXPECT_FALSE(grid->EditButtonClick(1, true));
  EXPECT_EQ(clicks, 2);
}

}  // namespace
