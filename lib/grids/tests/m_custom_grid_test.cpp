// The grid's model: construction, setters and their clamps, the row
// selection under a shrinking row count, the data hooks' corrections and
// fallbacks, and following the destruction of what it draws from.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "grid_fixture.h"
#include "lib/controls/named_pictures.h"
#include "lib/controls/wallpaper.h"
#include "platform/classes/form_text.h"
#include "platform/rtl/conversions.h"

TEST_F(GridTest, NewGridIsEmptyOverOneBaseCell) {
  EXPECT_EQ(grid->Cols(), 0);
  EXPECT_EQ(grid->Rows(), 0);
  EXPECT_EQ(grid->GetSelCol(), -1);
  EXPECT_EQ(grid->GetSelRow(), -1);
  EXPECT_EQ(grid->MRAnchor(), -1);
  EXPECT_EQ(grid->ColCount(), 1);
  EXPECT_EQ(grid->RowCount(), 1);
  EXPECT_EQ(grid->FixedCols(), 0);
  EXPECT_EQ(grid->FixedRows(), 0);
  EXPECT_EQ(grid->GridLineWidth(), 0);
  EXPECT_EQ(grid->Options(), (TGridOptions{goEditing, goTabs}));
  EXPECT_TRUE(grid->TabStop());
  EXPECT_EQ(grid->Mode(), mgmNormal);
  EXPECT_EQ(grid->Style(), mgsCellSelect);
  EXPECT_TRUE(grid->HideSelection());
  EXPECT_TRUE(grid->AutoRowHeight());
  EXPECT_EQ(grid->LinesPerRow(), 1);
  EXPECT_EQ(grid->GridLineSize(), 1);
  EXPECT_EQ(grid->GridLineColor(), clBtnFace);
  EXPECT_EQ(grid->AeroColorFocusFrame(), RGB(0, 120, 215));
  EXPECT_EQ(grid->AeroColorDisabledBk(), RGB(224, 224, 224));
  EXPECT_EQ(grid->AeroColorDisabledText(), RGB(80, 80, 80));
  EXPECT_EQ(grid->AeroColorDisabledFrame(), RGB(160, 160, 160));
  EXPECT_EQ(grid->GraphicHeightReserve(), 16);
  EXPECT_EQ(grid->CheckWidth(), GetSystemMetrics(SM_CXVSCROLL));
  EXPECT_EQ(grid->ControlDrawStyle(), mokcdsClassic);
  // One text line and a horizontal line of 1.
  EXPECT_EQ(grid->RowHeight(), WgHeight() + 3 + 1);
  // A grid made as the child of a window.
  TMCustomGrid child(form->Handle());
  EXPECT_EQ(child.Parent(), form.get());
  EXPECT_EQ(child.Cols(), 0);
}

TEST_F(GridTest, SettersClamp) {
  struct Case {
    const char* what;
    void (TMCustomGrid::*set)(int);
    int (TMCustomGrid::*get)() const;
    int in, out;
  };
  const Case cases[] = {
      {"LinesPerRow 0", &TMCustomGrid::SetLinesPerRow, &TMCustomGrid::LinesPerRow, 0, 1},
      {"LinesPerRow -4", &TMCustomGrid::SetLinesPerRow, &TMCustomGrid::LinesPerRow, -4, 1},
      {"LinesPerRow 11", &TMCustomGrid::SetLinesPerRow, &TMCustomGrid::LinesPerRow, 11, 10},
      {"GridLineSize 7", &TMCustomGrid::SetGridLineSize, &TMCustomGrid::GridLineSize, 7, 3},
      {"GridLineSize -1", &TMCustomGrid::SetGridLineSize, &TMCustomGrid::GridLineSize, -1, 0},
      {"GraphicHeightReserve 0", &TMCustomGrid::SetGraphicHeightReserve, &TMCustomGrid::GraphicHeightReserve, 0, 1},
      {"GraphicHeightReserve 1000", &TMCustomGrid::SetGraphicHeightReserve, &TMCustomGrid::GraphicHeightReserve,
       1000, 256},
      {"Cols -5", &TMCustomGrid::SetCols, &TMCustomGrid::Cols, -5, 0},
      {"Rows -5", &TMCustomGrid::SetRows, &TMCustomGrid::Rows, -5, 0},
  };
  for (const Case& c : cases) {
    (grid->*c.set)(c.in);
    EXPECT_EQ((grid->*c.get)(), c.out) << c.what;
  }
  grid->SetCols(0);
  EXPECT_EQ(grid->ColCount(), 1);
  grid->SetCols(4);
  EXPECT_EQ(grid->ColCount(), 4);
  EXPECT_EQ(grid->GetSelCol(), 0);
  // Mode follows into the base's editing option.
  grid->SetMode(mgmStatic);
  EXPECT_FALSE(grid->Options().Contains(goEditing));
  grid->SetMode(mgmPreferEdit);
  EXPECT_TRUE(grid->Options().Contains(goEditing));
  grid->SetThumbTracking(true);
  EXPECT_TRUE(grid->Options().Contains(goThumbTracking));
  grid->SetThumbTracking(false);
  EXPECT_FALSE(grid->Options().Contains(goThumbTracking));
}

TEST_F(GridTest, FewerRowsDropSelectedRowsAndMoveTheAnchor) {
  grid->SetStyle(mgsMultiRowSelect);
  grid->SetCols(2);
  grid->SetRows(10);
  // Rows came to an empty grid: the current row is selected and anchors.
  EXPECT_EQ(grid->MRAnchor(), 0);
  EXPECT_TRUE(grid->IsRowMultiSelected(0));
  for (int r : {3, 6, 8}) grid->MultiSelectRow(r, true, false);
  grid->SetMRAnchor(8);
  grid->SetRows(5);
  EXPECT_TRUE(grid->IsRowMultiSelected(0));
  EXPECT_TRUE(grid->IsRowMultiSelected(3));
  EXPECT_FALSE(grid->IsRowMultiSelected(6));
  EXPECT_FALSE(grid->IsRowMultiSelected(8));
  EXPECT_EQ(grid->SelectedRows().GetCount(), 2);
  EXPECT_EQ(grid->MRAnchor(), 4);
  grid->SetSelRow(3);
  EXPECT_EQ(grid->GetSelRow(), 3);
  grid->SetSelRow(99);
  EXPECT_EQ(grid->GetSelRow(), 4);
  grid->SetRows(0);
  EXPECT_EQ(grid->GetSelRow(), -1);
  EXPECT_EQ(grid->SelectedRows().GetCount(), 0);
}

TEST_F(GridTest, RowHeightIsStoredOnlyWithoutAutoRowHeight) {
  const int auto_h = grid->RowHeight();
  EXPECT_FALSE(grid->StoresRowHeight());
  grid->SetRowHeight(auto_h);  // the same height changes nothing
  EXPECT_TRUE(grid->AutoRowHeight());
  grid->SetRowHeight(40);
  EXPECT_FALSE(grid->AutoRowHeight());
  EXPECT_TRUE(grid->StoresRowHeight());
  EXPECT_EQ(grid->RowHeight(), 40);
  grid->SetLinesPerRow(3);  // no longer follows the text
  EXPECT_EQ(grid->RowHeight(), 40);
  grid->SetAutoRowHeight(true);
  EXPECT_EQ(grid->RowHeight(), 3 * (WgHeight() + 3) + 1);
}

TEST_F(GridTest, EditStyleCorrections) {
  grid->SetCols(2);
  grid->SetRows(2);
  struct Case {
    TMGridMode mode;
    bool read_only;
    TMEditStyle given;
    bool allow_given;
    TMEditStyle style;
    bool allow;
  };
  const Case cases[] = {
      {mgmNormal, false, mesStatic, true, mesStatic, false},
      {mgmNormal, false, mesDrop, true, mesDrop, true},
      {mgmNormal, false, mesLeftCheck, true, mesLeftCheck, true},
      {mgmStatic, false, mesEdit, true, mesStatic, false},
      {mgmStatic, false, mesCalendar, true, mesStatic, false},
      {mgmStatic, false, mesRightCheck, true, mesRightCheck, false},
      {mgmStatic, false, mesLeftCheck, true, mesLeftCheck, false},
      {mgmNormal, true, mesDrop, true, mesEdit, false},
      {mgmPreferEdit, true, mesButton, true, mesEdit, false},
      {mgmPreferEdit, true, mesRightCheck, true, mesRightCheck, true},
  };
  for (const Case& c : cases) {
    grid->SetMode(c.mode);
    grid->SetReadOnly(c.read_only);
    grid->OnGetEditStyle.Code = [&](TObject*, int, int, TMEditStyle& s, bool& a) {
      s = c.given;
      a = c.allow_given;
    };
    TMEditStyle s = mesEdit;
    bool a = true;
    grid->DoGetEditStyle(1, 1, s, a);
    EXPECT_EQ(s, c.style) << int(c.mode) << " " << c.read_only << " " << int(c.given);
    EXPECT_EQ(a, c.allow) << int(c.mode) << " " << c.read_only << " " << int(c.given);
    // Outside the grid: no editor, the handler is not asked.
    grid->DoGetEditStyle(2, 0, s, a);
    EXPECT_EQ(s, mesStatic);
    EXPECT_FALSE(a);
  }
}

TEST_F(GridTest, CheckStateCorrections) {
  struct Case {
    int handler;  // 0 none, 1 plain, 2 Ex, 3 tri-state (all three assigned from 1 up)
    bool read_only;
    bool allow_given, dimmed_given;
    bool checked, grayed, allow, dimmed;
  };
  const Case cases[] = {
      {0, false, true, false, false, false, true, false},
      {0, true, true, false, false, false, false, true},
      {1, false, false, false, true, false, false, true},
      {1, true, true, false, true, false, false, true},
      {2, false, true, true, true, false, true, true},
      {2, false, false, false, true, false, false, true},
      {3, false, true, false, true, true, true, false},
      {3, true, true, false, true, true, false, true},
  };
  for (const Case& c : cases) {
    grid->OnGetCheckState.Clear();
    grid->OnGetCheckStateEx.Clear();
    grid->OnGetCheckTriState.Clear();
    std::vector<int> asked;
    if (c.handler >= 1)
      grid->OnGetCheckState.Code = [&](TObject*, int, int, bool& ch, bool& a) {
        asked.push_back(1);
        ch = true;
        a = c.allow_given;
      };
    if (c.handler >= 2)
      grid->OnGetCheckStateEx.Code = [&](TObject*, int, int, bool& ch, bool& a, bool& d) {
        asked.push_back(2);
        ch = true;
        a = c.allow_given;
        d = c.dimmed_given;
      };
    if (c.handler >= 3)
      grid->OnGetCheckTriState.Code = [&](TObject*, int, int, bool& ch, bool& g, bool& a, bool& d) {
        asked.push_back(3);
        ch = g = true;
        a = c.allow_given;
        d = c.dimmed_given;
      };
    grid->SetReadOnly(c.read_only);
    bool ch = false, g = false, a = false, d = false;
    grid->GetCheckState(0, 0, ch, g, a, d);
    EXPECT_EQ(ch, c.checked) << c.handler << c.read_only;
    EXPECT_EQ(g, c.grayed) << c.handler << c.read_only;
    EXPECT_EQ(a, c.allow) << c.handler << c.read_only;
    EXPECT_EQ(d, c.dimmed) << c.handler << c.read_only;
    EXPECT_EQ(asked.size(), c.handler ? 1u : 0u);
    if (!asked.empty()) {
      EXPECT_EQ(asked[0], c.handler);
    }
  }
}

TEST_F(GridTest, TextAndImageHookFallbacks) {
  grid->SetCols(3);
  grid->SetRows(3);
  AnsiString s;
  grid->OnGetText.Code = [](TObject*, int c, int r, AnsiString& t) { t = "text" + IntToStr(c * 10 + r); };
  grid->DoGetEditText(1, 2, s);
  EXPECT_EQ(s, "text12");
  grid->OnGetEditText.Code = [](TObject*, int, int, AnsiString& t) { t = "edit"; };
  grid->DoGetEditText(1, 2, s);
  EXPECT_EQ(s, "edit");
  // Plain images are asked for column 0 only; the extended event for all
  // columns, and then the plain one never.
  std::vector<int> plain, ex;
  grid->OnGetImages.Code = [&](TObject*, int row, int&, int&, int& i, int&, bool) {
    plain.push_back(row);
    i = 5;
  };
  for (int col = 0; col < 3; ++col) {
    bool ss = false, si = false;
    int a = -1, b = -1, i = -1, d = -1;
    grid->DoGetImages(col, 1, ss, si, a, b, i, d, false);
    EXPECT_EQ(i, col == 0 ? 5 : -1) << col;
  }
  EXPECT_EQ(plain, std::vector<int>{1});
  grid->OnGetImagesEx.Code = [&](TObject*, int col, int, bool&, bool&, int&, int&, int&, int&, bool) {
    ex.push_back(col);
  };
  for (int col = 0; col < 3; ++col) {
    bool ss = false, si = false;
    int a = -1, b = -1, i = -1, d = -1;
    grid->DoGetImages(col, 1, ss, si, a, b, i, d, false);
  }
  EXPECT_EQ(plain, std::vector<int>{1});
  EXPECT_EQ(ex, (std::vector<int>{0, 1, 2}));
  // The edited line is clamped to the row's lines and asked only with more
  // than one.
  grid->OnGetEditedLine.Code = [](TObject*, int, int, int& l) { l = 7; };
  EXPECT_EQ(grid->GetEditedLine(0, 0), 0);
  grid->SetLinesPerRow(3);
  EXPECT_EQ(grid->GetEditedLine(0, 0), 2);
  // Tree state only when tree-capable.
  bool hc = true, ex2 = true;
  grid->OnGetTreeNodeState.Code = [](TObject*, int, int& level, bool& h, bool&) {
    level = 2;
    h = true;
  };
  EXPECT_EQ(grid->GetTreeNodeLevelAndState(0, hc, ex2), -1);
  EXPECT_FALSE(hc);
  grid->OnExpandOrCollapseTreeBranch.Code = [](TObject*, int, int&, bool) {};
  EXPECT_EQ(grid->GetTreeNodeLevelAndState(0, hc, ex2), 2);
  EXPECT_TRUE(hc);
  EXPECT_EQ(grid->GetTreeNodeLevelAndState(3, hc, ex2), -1);
}

TEST_F(GridTest, FollowsTheDestructionOfWhatItDrawsFrom) {
  auto* images = new TImageList(form.get());
  auto* states = new TImageList(form.get());
  auto* pics = new TMPicList(form.get());
  auto* wp = new TMWallpaper(form.get());
  grid->SetImages(images);
  grid->SetStateImages(states);
  grid->SetPictureList(pics);
  grid->SetWallpaper(wp);
  EXPECT_EQ(wp->RegisteredCount(), 1);
  delete images;
  EXPECT_EQ(grid->Images(), nullptr);
  EXPECT_EQ(grid->StateImages(), states);
  delete states;
  EXPECT_EQ(grid->StateImages(), nullptr);
  delete pics;
  EXPECT_EQ(grid->PictureList(), nullptr);
  delete wp;
  EXPECT_EQ(grid->Wallpaper(), nullptr);
  // And a grid that goes first leaves the wallpaper's registry.
  TMWallpaper other(nullptr);
  {
    TMCustomGrid g(static_cast<TComponent*>(nullptr));
    g.SetWallpaper(&other);
    EXPECT_EQ(other.RegisteredCount(), 1);
  }
  EXPECT_EQ(other.RegisteredCount(), 0);
}

TEST_F(GridTest, BeginEndUpdateNests) {
  grid->BeginUpdate();
  grid->BeginUpdate();
  EXPECT_EQ(grid->UpdateCount(), 2);
  grid->EndUpdate();
  grid->EndUpdate();
  grid->EndUpdate();
  EXPECT_EQ(grid->UpdateCount(), 0);
}

TEST_F(GridTest, PublishedLookStreamsAndDefaultsStayOut) {
  const AnsiString plain = ComponentToText(grid);
  for (const char* name : {"ControlDrawStyle", "AeroColor", "GraphicHeightReserve", "GraphicVerticalLayout",
                           "UniformImageBackground", "PictureList"})
    EXPECT_EQ(plain.find(name), AnsiString::npos) << name << "\n" << plain;
  grid->SetName("grid");
  grid->SetControlDrawStyle(mokcdsAero);
  grid->SetAeroColorFocusFrame(clRed);
  grid->SetAeroColorDisabledBk(RGB(1, 2, 3));
  grid->SetAeroColorDisabledText(clNavy);
  grid->SetAeroColorDisabledFrame(clGray);
  grid->SetGraphicHeightReserve(24);
  grid->SetGraphicVerticalLayout(true);
  grid->SetUniformImageBackground(true);
  const AnsiString text = ComponentToText(grid);
  EXPECT_NE(text.find("ControlDrawStyle = mokcdsAero"), AnsiString::npos) << text;
  EXPECT_NE(text.find("AeroColorFocusFrame = clRed"), AnsiString::npos) << text;
  EXPECT_NE(text.find("GraphicHeightReserve = 24"), AnsiString::npos) << text;
  TMCustomGrid copy(static_cast<TComponent*>(nullptr));
  ReadComponentFromText(text, &copy);
  EXPECT_EQ(copy.ControlDrawStyle(), mokcdsAero);
  EXPECT_EQ(copy.AeroColorFocusFrame(), clRed);
  EXPECT_EQ(copy.AeroColorDisabledBk(), RGB(1, 2, 3));
  EXPECT_EQ(copy.AeroColorDisabledText(), clNavy);
  EXPECT_EQ(copy.AeroColorDisabledFrame(), clGray);
  EXPECT_EQ(copy.GraphicHeightReserve(), 24);
  EXPECT_TRUE(copy.GraphicVerticalLayout());
  EXPECT_TRUE(copy.UniformImageBackground());
}
