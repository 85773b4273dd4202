// The data grid over an in-memory data set under a header: rows are
// records, columns the fields named like the active sections, and the data
// set is back where it was after every hook.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/data/data_set.h"
#include "lib/data/fields.h"
#include "lib/foundation/vex_integers.h"
#include "lib/grids/m_data_grid.h"
#include "lib/grids/m_header.h"
#include "lib/grids/m_inplace_edit.h"
#include "platform/gui/forms.h"
#include "platform/gui/test_support.h"
#include "platform/rtl/string_list.h"

namespace {

class RecordingDataGrid : public TMDataGrid {
 public:
  using TMDataGrid::TMDataGrid;
  std::vector<TRect> bands;

 protected:
  void InvalidateBand(const TRect& r) override {
    bands.push_back(r);
    TMDataGrid::InvalidateBand(r);
  }
};

// Hears the data set beside the grid and notes each new position.
struct PositionLog {
  explicit PositionLog(TMDataSet& ds) : link(nullptr, nullptr) {
    link.OnNotify.Code = [this, &ds](TMDataInterface*, TMDataInterfaceAction a, int p) {
      if (a == mdiaPositionChanged) positions.push_back(ds.GetPosition());
      if (a == mdiaBookmarkChanged) bookmarks.push_back(p);
    };
    link.SetDataSet(&ds);
  }
  std::vector<int> positions, bookmarks;
  TMDataInterface link;
};

class DataGridTest : public ::testing::Test {
 protected:
  DataGridTest() : form(new TForm(nullptr)), ds(form.get()) {
    form->SetBounds(0, 0, 420, 300);
    header = new TMHeader(form.get());
    header->SetParent(form.get());
    header->SetBounds(0, 0, 400, 24);
    for (const char* name : {"Kod", "Nazwa"}) AddSection(name, 120);
    grid = new RecordingDataGrid(form.get());
    grid->SetParent(form.get());
    grid->SetBounds(0, header->Height(), 400, 220);
    grid->SetHeader(header);
    for (auto [name, type] : {std::pair{"Nazwa", mftString}, std::pair{"Cena", mftFloat}}) {
      TMField* f = ds.Fields()->Add();
      f->SetName(name);
      f->SetType(type);
    }
  }
  TMSection* AddSection(const char* name, int size) {
    TMSection* s = header->Sections()->Add();
    s->SetName(name);
    s->SetTitle(name);
    s->SetSize(size);
    return s;
  }
  void Fill(int n) {
    if (!ds.Active()) ds.Open();
    for (int i = 0; i < n; ++i) {
      ds.Append();
      ds.FieldByName("Nazwa")->SetAsString("Towar " + std::to_string(ds.GetCount() - 1));
      ds.FieldByName("Cena")->SetAsFloat((ds.GetCount() - 1) * 1.5);
    }
  }
  void Attach(int n) {
    grid->SetDataSet(&ds);
    Fill(n);
  }
  AnsiString Text(int col, int row) {
    AnsiString s;
    grid->DoGetText(col, row, s);
    return s;
  }
  std::unique_ptr<TForm> form;
  TMDataSet ds;
  TMHeader* header;
  RecordingDataGrid* grid;
};

}  // namespace

TEST_F(DataGridTest, RowsFollowTheDataSet) {
  EXPECT_EQ(grid->Rows(), 0);
  grid->SetRows(10);
  EXPECT_EQ(grid->Rows(), 0);
  EXPECT_EQ(grid->Mode(), mgmStatic);
  EXPECT_EQ(grid->Style(), mgsRowSelect);
  EXPECT_EQ(grid->Cols(), 2);

  grid->SetDataSet(&ds);
  EXPECT_EQ(grid->Rows(), 0);  // closed
  Fill(25);
  EXPECT_EQ(grid->Rows(), 25);
  ds.SetPosition(7);
  EXPECT_EQ(grid->GetSelRow(), 7);
  grid->SetSelRow(3);
  EXPECT_EQ(ds.GetPosition(), 3);
  grid->SetRows(2);
  EXPECT_EQ(grid->Rows(), 25);
  ds.Close();
  EXPECT_EQ(grid->Rows(), 0);
  ds.Open();
  Fill(4);
  EXPECT_EQ(grid->Rows(), 4);
  grid->SetDataSet(nullptr);
  EXPECT_EQ(grid->Rows(), 0);
  EXPECT_EQ(ds.InterfaceCount(), 0);
}

TEST_F(DataGridTest, ColumnsShowTheFieldsNamedLikeTheirSections) {
  Attach(25);
  EXPECT_EQ(Text(0, 3), "");  // Kod: no such field
  EXPECT_EQ(Text(1, 3), "Towar 3");
  grid->OnGetFieldByColumn.Code = [this](TObject*, TMField*& f, TMCustomDataSet* set, int col) {
    EXPECT_EQ(set, &ds);
    if (col == 0) f = ds.FieldByName("Cena");
  };
  ds.SetPosition(2);
  const AnsiString price = ds.FieldByName("Cena")->GetDisplayText();
  ds.SetPosition(0);
  EXPECT_FALSE(price.empty());
  EXPECT_EQ(Text(0, 2), price);
  grid->OnGetFieldByColumn.Clear();

  // The event runs also without a field, and the edit text prefers its
  // own event.
  grid->OnGetText.Code = [](TObject*, int col, int row, AnsiString& t) {
    t += "|" + std::to_string(col) + "," + std::to_string(row);
  };
  EXPECT_EQ(Text(0, 5), "|0,5");
  EXPECT_EQ(Text(1, 5), "Towar 5|1,5");
  AnsiString edit;
  grid->DoGetEditText(1, 6, edit);
  EXPECT_EQ(edit, "Towar 6|1,6");
  grid->OnGetEditText.Code = [](TObject*, int, int, AnsiString& t) { t = "<" + t + ">"; };
  edit.clear();
  grid->DoGetEditText(1, 6, edit);
  EXPECT_EQ(edit, "<Towar 6>");

  // Accepted text reaches the field of the row, or only the event.
  grid->DoAcceptEditText(1, 8, "Nowy", -1);
  ds.SetPosition(8);
  EXPECT_EQ(ds.FieldByName("Nazwa")->GetAsString(), "Nowy");
  int accepted = 0;
  grid->OnAcceptText.Code = [&](TObject*, int, int, const AnsiString&, int) { ++accepted; };
  grid->DoAcceptEditText(1, 8, "Inny", -1);
  EXPECT_EQ(accepted, 1);
  EXPECT_EQ(ds.FieldByName("Nazwa")->GetAsString(), "Nowy");
}

TEST_F(DataGridTest, TheDataSetIsBackAfterEveryHook) {
  Attach(25);
  ds.SetPosition(5);
  TMField* nazwa = ds.FieldByName("Nazwa");
  nazwa->SetEditStyle(mesRightCheck);
  std::vector<int> seen;
  auto note = [&] { seen.push_back(ds.GetPosition()); };
  nazwa->OnGetText.Code = [&](TMField*, AnsiString& t, bool) {
    note();
    t = "x";
  };
  grid->OnGetColors.Code = [&](TObject*, int, int, TColor&, TColor&, bool) { note(); };
  grid->OnGetAlignment.Code = [&](TObject*, int, int, TMAlignment&) { note(); };
  grid->OnGetFirstColTab.Code = [&](TObject*, int, int&) { note(); };
  grid->OnChangeFont.Code = [&](TObject*, int, int, TFont*) { note(); };
  grid->OnGetDropList.Code = [&](TObject*, int, int, TStrings*, int&) { note(); };
  grid->OnGetEditLimit.Code = [&](TObject*, int, int, int&) { note(); };
  grid->OnGetEditMask.Code = [&](TObject*, int, int, AnsiString&) { note(); };
  grid->OnPrepareCalendar.Code = [&](TObject*, int, int, TMCalendarData&) { note(); };
  grid->OnGetBoldDays.Code = [&](TObject*, int, int, int, int, TVexSetOfIntegers*) { note(); };
  grid->OnGetEditStyle.Code = [&](TObject*, int, int, TMEditStyle&, bool&) { note(); };
  grid->OnGetCheckState.Code = [&](TObject*, int, int, bool&, bool&) { note(); };
  grid->OnButtonClick.Code = [&](TObject*, int, int, bool&) { note(); };
  grid->OnAcceptDateTime.Code = [&](TObject*, int, int, TDateTime) { note(); };
  grid->OnGetImagesEx.Code = [&](TObject*, int, int, bool&, bool&, int&, int&, int&, int&, bool) { note(); };
  const int row = 9;
  const std::vector<std::function<void()>> hooks = {
      [&] { Text(1, row); },
      [&] {
        AnsiString s;
        grid->DoGetEditText(1, row, s);
      },
      [&] {
        TColor b = clWhite, f = clBlack;
        grid->DoGetColors(1, row, b, f, false);
      },
      [&] {
        TMAlignment a = maLeftTop;
        grid->DoGetAlignment(1, row, a);
      },
      [&] { grid->GetFirstColTab(row); },
      [&] { grid->DoChangeFont(1, row, grid->Font()); },
      [&] {
        TStringList l;
        int rows = 0;
        grid->DoGetDropList(1, row, &l, rows);
      },
      [&] {
        int limit = 0;
        grid->DoGetEditLimit(1, row, limit);
      },
      [&] {
        AnsiString m;
        grid->DoGetEditMask(1, row, m);
      },
      [&] {
        TMCalendarData d;
        grid->DoPrepareCalendar(1, row, d);
      },
      [&] {
        TVexSetOfIntegers days(31);
        grid->DoGetBoldDays(1, row, 2026, 12, &days);
      },
      [&] {
        TMEditStyle s;
        bool a;
        grid->DoGetEditStyle(1, row, s, a);
      },
      [&] {
        bool c, g, a, d;
        grid->GetCheckState(1, row, c, g, a, d);
      },
      [&] {
        bool v = true;
        grid->DoEditButtonClick(1, row, v);
      },
      [&] { grid->DoAcceptDateTime(1, row, 45000); },
      [&] {
        bool ss, si;
        int a, b, c, d;
        grid->DoGetImages(1, row, ss, si, a, b, c, d, false);
      },
  };
  for (size_t i = 0; i < hooks.size(); ++i) {
    seen.clear();
    hooks[i]();
    EXPECT_FALSE(seen.empty()) << "hook " << i;
    for (int p : seen) EXPECT_EQ(p, row) << "hook " << i;
    EXPECT_EQ(ds.GetPosition(), 5) << "hook " << i;
    EXPECT_EQ(ds.GetScrollUpdateCount(), 0) << "hook " << i;
  }

  grid->OnGetText.Code = [](TObject*, int, int, AnsiString&) { throw Exception(u"handler failed"); };
  EXPECT_THROW(Text(1, 12), Exception);
  EXPECT_EQ(ds.GetPosition(), 5);
  EXPECT_EQ(ds.GetScrollUpdateCount(), 0);

  // A handler that empties or closes the set while a cell is edited.
  grid->OnGetText.Clear();
  grid->OnAcceptText.Code = [this](TObject*, int, int, const AnsiString&, int) { ds.Clear(); };
  grid->DoAcceptEditText(1, 20, "x", -1);
  EXPECT_EQ(ds.GetScrollUpdateCount(), 0);
  EXPECT_EQ(grid->Rows(), 0);
  Fill(3);
  grid->OnAcceptText.Code = [this](TObject*, int, int, const AnsiString&, int) { ds.Close(); };
  grid->DoAcceptEditText(1, 2, "x", -1);
  EXPECT_EQ(ds.GetScrollUpdateCount(), 0);
  EXPECT_EQ(grid->Rows(), 0);
  grid->OnAcceptText.Clear();

  // Without a usable data set the hooks answer their defaults quietly.
  EXPECT_EQ(Text(1, 1), "");
  grid->DoAcceptEditText(1, 1, "x", -1);
}

TEST_F(DataGridTest, EditStylesAndCheckStatesFollowTheReadOnlyRules) {
  Attach(25);
  grid->SetMode(mgmNormal);
  TMField* nazwa = ds.FieldByName("Nazwa");
  nazwa->SetEditStyle(mesDrop);
  auto style = [&](int col = 1) {
    TMEditStyle s = mesEdit;
    bool allow = true;
    grid->DoGetEditStyle(col, 2, s, allow);
    return std::pair{s, allow};
  };
  EXPECT_EQ(style(), std::pair(mesDrop, true));
  EXPECT_EQ(style(0), std::pair(mesStatic, false));  // no field
  grid->SetReadOnly(true);
  EXPECT_EQ(style(), std::pair(mesEdit, false));
  grid->SetReadOnly(false);
  ds.SetReadOnly(true);
  EXPECT_EQ(style(), std::pair(mesEdit, false));
  ds.SetReadOnly(false);
  grid->SetMode(mgmStatic);
  EXPECT_EQ(style(), std::pair(mesStatic, false));
  nazwa->SetEditStyle(mesLeftCheck);
  EXPECT_EQ(style(), std::pair(mesLeftCheck, false));
  grid->SetMode(mgmNormal);
  grid->SetReadOnly(true);
  EXPECT_EQ(style(), std::pair(mesLeftCheck, true));
  grid->SetReadOnly(false);
  grid->BeginUpdate();
  EXPECT_EQ(style(), std::pair(mesStatic, false));
  grid->EndUpdate();

  // A read-only set's check cell is locked whatever the event says.
  ds.SetReadOnly(true);
  grid->OnGetCheckState.Code = [](TObject*, int, int, bool& checked, bool& allow) {
    checked = true;
    allow = true;
  };
  bool checked = false, grayed = true, allow = true, dimmed = false;
  grid->GetCheckState(1, 2, checked, grayed, allow, dimmed);
  EXPECT_TRUE(checked);
  EXPECT_FALSE(grayed);
  EXPECT_FALSE(allow);
  EXPECT_TRUE(dimmed);
  ds.SetReadOnly(false);
  grid->GetCheckState(1, 2, checked, grayed, allow, dimmed);
  EXPECT_TRUE(allow);
  EXPECT_FALSE(dimmed);

  int calls = 0;
  grid->OnGetEditedLine.Code = [&](TObject*, int, int, int& line) {
    ++calls;
    line = calls == 1 ? 7 : -1;
  };
  EXPECT_EQ(grid->GetEditedLine(1, 2), 0);  // one line a row: not asked
  EXPECT_EQ(calls, 0);
  grid->SetLinesPerRow(3);
  EXPECT_EQ(grid->GetEditedLine(1, 2), 2);
  EXPECT_EQ(grid->GetEditedLine(1, 2), 0);
}

TEST_F(DataGridTest, MultiRowSelectionIsTheDataSetsBookmarks) {
  Attach(25);
  PositionLog log(ds);
  grid->SetStyle(mgsMultiRowSelect);
  grid->MultiSelectRow(4, true, false);
  EXPECT_TRUE(ds.Bookmarks()->Contains(4));
  EXPECT_TRUE(grid->IsRowMultiSelected(4));
  EXPECT_EQ(log.bookmarks, std::vector<int>{4});
  grid->MultiSelectRow(4, true, false);
  EXPECT_EQ(log.bookmarks, std::vector<int>{4});
  grid->InternalMultiSelectRow(25, true);
  EXPECT_FALSE(ds.Bookmarks()->Contains(25));
  ds.Bookmarks()->Add(30);
  grid->InternalMultiSelectRow(30, true);  // beyond the records: removed
  EXPECT_FALSE(ds.Bookmarks()->Contains(30));
  grid->MultiSelectRow(4, false, false);
  EXPECT_FALSE(ds.Bookmarks()->Contains(4));
  EXPECT_EQ(log.bookmarks, (std::vector<int>{4, 30, 4}));
  ds.Close();
  EXPECT_EQ(grid->InternalMultiSelectedRows(), nullptr);
}

TEST_F(DataGridTest, EveryDataSetNoticeHasItsReaction) {
  AddSection("Cena", 100);
  form->Show();
  Attach(25);
  ds.SetPosition(2);
  grid->bands.clear();
  const int h = grid->RowHeight();
  struct Row {
    TMDataInterfaceAction action;
    std::function<void()> cause;
    std::function<void()> check;
  };
  auto bands = [&] {
    std::vector<TRect> b = grid->bands;
    grid->bands.clear();
    return b;
  };
  const std::vector<Row> table = {
      {mdiaDetached, [&] { grid->SetDataSet(nullptr); }, [&] { EXPECT_EQ(grid->Rows(), 0); }},
      {mdiaAttached, [&] { grid->SetDataSet(&ds); },
       [&] {
         EXPECT_EQ(grid->Rows(), 25);
         EXPECT_EQ(grid->GetSelRow(), 2);
       }},
      {mdiaBeginUpdate, [&] { ds.BeginUpdate(); }, [&] { EXPECT_EQ(grid->UpdateCount(), 1); }},
      {mdiaRecordAppended, [&] { Fill(1); },
       [&] { EXPECT_EQ(grid->Rows(), 25); }},  // still updating: rows wait
      {mdiaEndUpdate, [&] { ds.EndUpdate(); },
       [&] {
         EXPECT_EQ(grid->UpdateCount(), 0);
         EXPECT_EQ(grid->Rows(), 26);
       }},
      {mdiaClosing, [&] { ds.Close(); }, [&] { EXPECT_EQ(grid->Rows(), 0); }},
      {mdiaOpened, [&] { ds.Open(); }, [&] { EXPECT_EQ(grid->Rows(), 0); }},
      {mdiaRecordAppended, [&] { Fill(3); }, [&] { EXPECT_EQ(grid->Rows(), 3); }},
      {mdiaRecordDeleted, [&] { ds.Delete(); }, [&] { EXPECT_EQ(grid->Rows(), 2); }},
      {mdiaPositionChanged, [&] { ds.SetPosition(0); }, [&] { EXPECT_EQ(grid->GetSelRow(), 0); }},
      {mdiaScrollUpdate,
       [&] {
         ds.BeginScrollUpdate();
         ds.SetPosition(1);
         EXPECT_EQ(grid->GetSelRow(), 0);  // a visit is not followed
         ds.EndScrollUpdate();
         ds.SetPosition(1);
         ds.BeginScrollUpdate();
         ds.EndScrollUpdate();
       },
       [&] { EXPECT_EQ(grid->GetSelRow(), 1); }},
      {mdiaFieldChanged,
       [&] {
         bands();
         ds.FieldByName("Cena")->SetAsFloat(99);
       },
       [&] {
         // Only the Cena cell of row 1: the third column.
         const std::vector<TRect> b = bands();
         ASSERT_EQ(b.size(), 1u);
         EXPECT_EQ(b[0].Top, h);
         EXPECT_EQ(b[0].Left, 240);
       }},
      {mdiaFieldChanged,
       [&] {
         header->Sections()->ByName("Cena")->SetActive(false);
         bands();
         ds.FieldByName("Cena")->SetAsFloat(98);
       },
       [&] { EXPECT_TRUE(bands().empty()); }},
      {mdiaBookmarkChanged,
       [&] {
         ds.SetPosition(0);
         bands();
         ds.SetBookmark(true);
       },
       [&] {
         const std::vector<TRect> b = bands();
         ASSERT_FALSE(b.empty());
         EXPECT_EQ(b[0].Top, 0);
       }},
  };
  for (const Row& r : table) {
    SCOPED_TRACE(r.action);
    r.cause();
    r.check();
  }
}

TEST_F(DataGridTest, APaintWalksTheVisibleRecordsForwardOnce) {
  form->Show();
  Attach(25);
  ds.SetPosition(12);
  grid->SetTopRow(9);
  PositionLog log(ds);
  int field_asks = 0;
  grid->OnGetFieldByColumn.Code = [&](TObject*, TMField*&, TMCustomDataSet*, int) { ++field_asks; };
  qx::gui::testing::Grab(grid);
  ASSERT_GE(log.positions.size(), 3u);
  EXPECT_EQ(log.positions.front(), grid->TopRow());
  EXPECT_EQ(log.positions.back(), 12);
  for (size_t i = 1; i + 1 < log.positions.size(); ++i)
    EXPECT_EQ(log.positions[i], log.positions[i - 1] + 1) << i;
  EXPECT_EQ(field_asks, grid->Cols());  // once per column for the pass
  EXPECT_EQ(ds.GetPosition(), 12);
  EXPECT_EQ(ds.GetScrollUpdateCount(), 0);
  EXPECT_EQ(grid->GetSelRow(), 12);

  std::filesystem::create_directories(std::string(QX_BINARY_DIR) + "/lib/grids/pictures");
  AddSection("Cena", 100)->SetAlignment(maRightBottom);
  ds.SetPosition(1);
  EXPECT_TRUE(qx::gui::testing::SaveControlToPng(
      form.get(), AnsiString(std::string(QX_BINARY_DIR) + "/lib/grids/pictures/data_grid.png")));
}

TEST_F(DataGridTest, AHandlerThatFailsOrChangesTheSetWhilePaintingLeavesNoScrollUpdateOpen) {
  form->Show();
  Attach(25);
  ds.SetPosition(3);
  // The core grid closes a pass that started, also when a cell raises; a
  // pass whose start raises closes itself.
  grid->OnGetFieldByColumn.Code = [](TObject*, TMField*&, TMCustomDataSet*, int) {
    throw Exception(u"no field");
  };
  EXPECT_THROW(grid->BeforeGroupPaint(), Exception);
  EXPECT_EQ(ds.GetScrollUpdateCount(), 0);
  EXPECT_EQ(ds.GetPosition(), 3);
  grid->AfterGroupPaint();
  EXPECT_EQ(ds.GetScrollUpdateCount(), 0);
  grid->OnGetFieldByColumn.Clear();
  grid->OnGetText.Code = [](TObject*, int, int row, AnsiString&) {
    if (row == 6) throw Exception(u"painting failed");
  };
  grid->BeforeGroupPaint();
  EXPECT_EQ(ds.GetScrollUpdateCount(), 1);
  Text(1, 5);
  EXPECT_THROW(Text(1, 6), Exception);
  grid->AfterGroupPaint();
  EXPECT_EQ(ds.GetScrollUpdateCount(), 0);
  EXPECT_EQ(ds.GetPosition(), 3);

  // Records deleted and the set closed by handlers in the middle of a pass.
  grid->OnGetText.Code = [this](TObject*, int, int row, AnsiString&) {
    if (row == 4 && ds.GetCount() > 5) {
      ds.SetPosition(0);
      while (ds.GetCount() > 5) ds.Delete();
    }
  };
  qx::gui::testing::Grab(grid);
  EXPECT_EQ(ds.GetScrollUpdateCount(), 0);
  EXPECT_EQ(grid->Rows(), 5);
  EXPECT_LT(ds.GetPosition(), 5);
  grid->OnGetText.Code = [this](TObject*, int, int row, AnsiString&) {
    if (row == 1) ds.Close();
  };
  qx::gui::testing::Grab(grid);
  EXPECT_EQ(ds.GetScrollUpdateCount(), 0);
  EXPECT_EQ(grid->Rows(), 0);
  grid->OnGetText.Clear();
  ds.Open();
  Fill(3);
  grid->OnGetText.Code = [this](TObject*, int, int row, AnsiString&) {
    if (row == 1) grid->SetDataSet(nullptr);
  };
  qx::gui::testing::Grab(grid);
  EXPECT_EQ(ds.GetScrollUpdateCount(), 0);
  EXPECT_EQ(grid->Rows(), 0);
}

TEST_F(DataGridTest, TheCellEditorWritesIntoTheRecordOfItsRow) {
  form->Show();
  Attach(25);
  grid->SetMode(mgmNormal);
  ds.SetPosition(3);
  grid->SetSelCol(1);
  grid->SetFocus();
  grid->SetEditorMode(true);
  auto* e = dynamic_cast<TMInplaceEdit*>(grid->InplaceEditor());
  ASSERT_TRUE(e && e->Visible());
  EXPECT_EQ(e->Text(), u"Towar 3");
  e->SetText(u"Zmieniony");
  grid->HideEditorNoMove();
  EXPECT_EQ(ds.GetPosition(), 3);
  EXPECT_EQ(ds.FieldByName("Nazwa")->GetAsString(), "Zmieniony");
  EXPECT_EQ(ds.GetScrollUpdateCount(), 0);

  // A read-only set opens a plain editor that changes nothing.
  ds.SetReadOnly(true);
  TMEditStyle style;
  bool allow;
  grid->DoGetEditStyle(1, 3, style, allow);
  EXPECT_EQ(style, mesEdit);
  EXPECT_FALSE(allow);
}
