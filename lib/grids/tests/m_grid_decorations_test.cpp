// Decorations of the first column: the tab, tree branch flags, button
// sizes, the classic triangles and Aero symbols, and owner-drawn images.
#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "grid_fixture.h"
#include "lib/controls/named_pictures.h"

namespace {

constexpr TColor kBack = RGB(255, 255, 240);

// One tree call as painted.
struct Square {
  int row;
  TRect rect;
  bool up, down, node, children, expanded;
};

}  // namespace

class GridTree : public GridTest {
 protected:
  GridTree() {
    grid->SetBounds(0, 0, 300, 300);
    grid->SetColor(kBack);
    grid->SetCols(1);
    grid->SetColWidths(0, 200);
    grid->OnGetTreeNodeState.Code = [this](TObject*, int row, int& level, bool& hc, bool& ex) {
      level = levels[static_cast<size_t>(row)];
      hc = row + 1 < static_cast<int>(levels.size()) && levels[static_cast<size_t>(row) + 1] > level;
      ex = hc;
    };
    grid->OnExpandOrCollapseTreeBranch.Code = [](TObject*, int, int&, bool) {};
    grid->OnPaintTreeStructure.Code = [this](TObject*, TCanvas*, const TRect& r, int row, bool up, bool down,
                                             bool node, bool hc, bool ex, bool, bool) {
      squares.push_back({row, r, up, down, node, hc, ex});
    };
  }
  void SetLevels(std::vector<int> l) {
    levels = std::move(l);
    grid->SetRows(static_cast<int>(levels.size()));
  }
  std::vector<Square> Row(int row) {
    std::vector<Square> out;
    for (const Square& s : squares)
      if (s.row == row) out.push_back(s);
    return out;
  }
  std::vector<int> levels;
  std::vector<Square> squares;
};

TEST_F(GridTree, ButtonSizeFollowsTheFirstLine) {
  grid->OnChangeFont.Code = [](TObject*, int, int, TFont* f) { f->SetHeight(-40); };
  grid->ComputeTextLineHeights();
  const int h = grid->TextLineHeight(0);
  EXPECT_EQ(grid->GetTreeButtonSize(), std::max(16, h * 3 / 4));
  grid->OnChangeFont.Clear();
  grid->ComputeTextLineHeights();
  if (grid->TextLineHeight(0) <= 22) {
    EXPECT_EQ(grid->GetTreeButtonSize(), 16);
  }
}

TEST_F(GridTree, BranchFlagsFromTheRowsBelow) {
  // 0: a        (level 0)
  // 1:   b      (1)  has a later sibling e
  // 2:     c    (2)  parent b is not the last child
  // 3:     d    (2)  last child of b
  // 4:   e      (1)  last child of a
  // 5:     f    (2)
  SetLevels({0, 1, 2, 2, 1, 2});
  grid->Invalidate();
  Shot();
  const int b = grid->GetTreeButtonSize();
  auto r2 = Row(2);
  ASSERT_EQ(r2.size(), 3u);
  EXPECT_TRUE(r2[0].down == false);  // level 0: no later root
  EXPECT_TRUE(r2[1].down);           // b continues to e
  EXPECT_TRUE(r2[1].up);
  EXPECT_TRUE(r2[2].node);
  EXPECT_TRUE(r2[2].down);  // d follows c
  EXPECT_EQ(r2[2].rect.Left, 2 * b);
  EXPECT_EQ(r2[2].rect.Width(), b);
  auto r5 = Row(5);
  ASSERT_EQ(r5.size(), 3u);
  EXPECT_FALSE(r5[1].down);  // e was the last child
  EXPECT_FALSE(r5[1].up);    // nothing continues through square 1
  EXPECT_FALSE(r5[2].down);
  // Row 0 never draws upward.
  auto r0 = Row(0);
  ASSERT_EQ(r0.size(), 1u);
  EXPECT_FALSE(r0[0].up);
  EXPECT_TRUE(r0[0].children);
  // A handler that answers false leaves the computed flags.
  int asked = 0;
  size_t span_size = 0;
  grid->OnTreeBranches = [&](int, std::span<bool> flags, int level) {
    ++asked;
    span_size = flags.size();
    for (int i = 0; i <= level; ++i) flags[static_cast<size_t>(i)] = true;
    return false;
  };
  squares.clear();
  grid->Invalidate();
  Shot();
  EXPECT_GT(asked, 0);
  EXPECT_EQ(span_size, static_cast<size_t>(grid->TreeBranchCapacity()));
  EXPECT_FALSE(Row(5)[1].down);
  // Answering true: its flags are used.
  grid->OnTreeBranches = [](int, std::span<bool> flags, int level) {
    for (int i = 0; i <= level; ++i) flags[static_cast<size_t>(i)] = true;
    return true;
  };
  squares.clear();
  grid->Invalidate();
  Shot();
  EXPECT_TRUE(Row(5)[1].down);
  EXPECT_GE(grid->TreeBranchCapacity(), 3);
}

TEST_F(GridTree, TabShiftsTheTreeAndBranchArrayGrows) {
  SetLevels({0, 1});
  grid->OnGetFirstColTab.Code = [](TObject*, int, int& w) { w = 10; };
  grid->Invalidate();
  Shot();
  auto r1 = Row(1);
  ASSERT_EQ(r1.size(), 2u);
  EXPECT_EQ(r1[0].rect.Left, 10);
  grid->GrantTreeBranches(-3);
  const int cap = grid->TreeBranchCapacity();
  grid->GrantTreeBranches(cap + 1);
  EXPECT_EQ(grid->TreeBranchCapacity(), cap + 1 + 20);
}

TEST_F(GridTree, ClassicTrianglesAndAeroSymbols) {
  grid->OnPaintTreeStructure.Clear();
  SetLevels({0, 1, 1, 0, 1});
  grid->SetGridLineSize(0);
  grid->SetHideSelection(true);
  grid->SetSelRow(2);
  const int b = grid->GetTreeButtonSize();
  const int h = grid->RowHeight();
  auto s = Shot();
  // Row 0 (expanded): the triangle's horizontal edge at cy + 5.
  const int cx = b / 2, cy = h / 2;
  EXPECT_NE(s.Pixel(cx, cy + 5), kBack);
  EXPECT_EQ(s.Pixel(cx, cy - 4), kBack);
  // Row 1 (no children): nothing in the classic look.
  for (int x = 0; x < 2 * b; ++x) EXPECT_EQ(s.Pixel(x, h + cy), kBack) << x;
  SavePng("tree_classic.png");
  grid->SetControlDrawStyle(mokcdsAero);
  s = Shot();
  // Branch lines in the Aero look: the child row shows ink in its square.
  int ink = 0;
  for (int x = b; x < 2 * b; ++x)
    for (int y = h; y < 2 * h; ++y) ink += s.Pixel(x, y) != kBack;
  EXPECT_GT(ink, 0);
  SavePng("tree_aero.png");
}

TEST_F(GridTest, OwnerDrawnImagesTakeSpaceOnlyWithBothEvents) {
  grid->SetCols(2);
  grid->SetRows(2);
  int w = -1;
  grid->OnOwnerDrawImagesGetSpace.Code = [](TObject*, int& width, int, int) { width = 20; };
  EXPECT_FALSE(grid->DoOwnerDrawImagesGetSpace(w, 0, 0));
  EXPECT_EQ(w, 0);
  std::vector<TRect> painted;
  grid->OnOwnerDrawImagesPaint.Code = [&](TObject*, TCanvas*, const TRect& r, int, int, bool) {
    painted.push_back(r);
  };
  EXPECT_TRUE(grid->DoOwnerDrawImagesGetSpace(w, 0, 0));
  EXPECT_EQ(w, 20);
  grid->SetColWidths(0, 80);
  grid->Invalidate();
  Shot();
  ASSERT_FALSE(painted.empty());
  EXPECT_EQ(painted[0].Left, 1);
  EXPECT_EQ(painted[0].Width(), 20);
}

namespace {

// A solid 16 x 16 picture; with `half` only its left half, the rest in the
// mask colour (transparent).
void AddSolid(TImageList& list, TColor color, bool half) {
  TBitmap b(16, 16);
  b.SetPixelFormat(pf24bit);
  b.Canvas()->Brush()->SetColor(clFuchsia);
  b.Canvas()->FillRect(TRect(0, 0, 16, 16));
  b.Canvas()->Brush()->SetColor(color);
  b.Canvas()->FillRect(TRect(0, 0, half ? 8 : 16, 16));
  list.AddMasked(&b, clFuchsia);
}

}  // namespace

TEST_F(GridTest, ListImagesWithOverlaysAndBadIndexes) {
  constexpr TColor back = RGB(250, 250, 250);
  grid->SetBounds(0, 0, 200, 100);
  grid->SetColor(back);
  grid->SetCols(2);
  grid->SetRows(3);
  grid->SetColWidths(0, 80);
  grid->SetLinesPerRow(2);
  TImageList* list = new TImageList(form.get());
  list->SetSize(16, 16);
  AddSolid(*list, RGB(255, 0, 0), false);
  AddSolid(*list, RGB(0, 0, 255), true);
  grid->SetImages(list);
  grid->SetSelRow(2);
  grid->SetHideSelection(true);
  // Row 0: image 0 with overlay 1; row 1: an index beyond the list.
  grid->OnGetImages.Code = [](TObject*, int row, int&, int&, int& i, int& o, bool) {
    i = row == 0 ? 0 : 7;
    o = row == 0 ? 1 : 9;
  };
  TMCustomGrid::TImageChoice c;
  EXPECT_EQ(grid->FindImageSpace(0, 0, false, c), 16);
  EXPECT_EQ(grid->FindImageSpace(1, 0, false, c), 0);  // other columns: no space
  auto s = Shot();
  const int h = grid->RowHeight();
  const int dy = (h - 16) / 2;
  EXPECT_EQ(s.Pixel(1 + 3, dy + 8), RGB(0, 0, 255));   // the overlay's half
  EXPECT_EQ(s.Pixel(1 + 12, dy + 8), RGB(255, 0, 0));  // the image shows through
  for (int x = 1; x < 17; ++x) EXPECT_EQ(s.Pixel(x, h + dy + 8), back) << x;  // only background
  SavePng("list_images.png");
}

TEST_F(GridTest, LeftCheckBoxWithAndWithoutImages) {
  grid->SetBounds(0, 0, 300, 100);
  grid->SetCols(1);
  grid->SetRows(1);
  grid->SetColWidths(0, 200);
  grid->SetLinesPerRow(2);
  grid->OnGetEditStyle.Code = [](TObject*, int, int, TMEditStyle& st, bool& a) {
    st = mesLeftCheck;
    a = true;
  };
  grid->SetHideSelection(false);  // highlighted, no focus frame; colours below
  grid->OnGetText.Code = [](TObject*, int, int, AnsiString& t) { t = "I"; };
  grid->OnGetColors.Code = [](TObject*, int, int, TColor& bg, TColor& fg, bool) {
    bg = clWhite;
    fg = clBlack;
  };
  auto first_ink = [&](int from, int y0, int y1) {
    auto s = Shot();
    for (int x = from; x < 200; ++x)
      for (int y = y0; y < y1; ++y)
        if (s.Pixel(x, y) != clWhite) return x;
    return -1;
  };
  const int l0 = grid->TextLineHeight(0);
  const int h = grid->RowHeight();
  // Without images only the edited line (0) moves right.
  const int cw = grid->CheckWidth();
  int x0 = first_ink(cw, 1, l0 - 1), x1 = first_ink(0, l0 + 1, h - 2);
  EXPECT_EQ(x0 - x1, cw);
  EXPECT_GE(x1, 3);
  // With images every line's text moves by the check width and the image.
  TImageList* list = new TImageList(form.get());
  list->SetSize(16, 16);
  AddSolid(*list, RGB(255, 0, 0), false);
  grid->SetImages(list);
  grid->OnGetImages.Code = [](TObject*, int, int&, int&, int& i, int&, bool) { i = 0; };
  x0 = first_ink(cw + 17, 1, l0 - 1);
  const int x1i = first_ink(cw + 17, l0 + 1, h - 2);
  EXPECT_EQ(x0, x1 + cw + 16);
  EXPECT_EQ(x1i, x1 + cw + 16);
  SavePng("left_check_images.png");
}

namespace {

void AddPicture(TMPicList& list, const char* name, TColor color) {
  TMNamedPicture* p = list.Pictures()->Add();
  p->SetName(name);
  TBitmap b(16, 16);
  b.SetPixelFormat(pf24bit);
  b.Canvas()->Brush()->SetColor(color);
  b.Canvas()->FillRect(TRect(0, 0, 16, 16));
  // The bottom-left pixel is the transparent colour of a bitmap picture.
  b.Canvas()->Brush()->SetColor(RGB(0, 255, 0));
  b.Canvas()->FillRect(TRect(0, 15, 1, 16));
  p->Picture()->SetGraphic(&b);
}

// The bounding box of the pixels of one colour.
TRect Where(TBitmap& b, TColor c) {
  TRect r(1000, 1000, -1, -1);
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      const std::uint8_t* px = b.ScanLine(y) + 3 * x;
      if (RGB(px[2], px[1], px[0]) != c) continue;
      r.Left = std::min(r.Left, x);
      r.Top = std::min(r.Top, y);
      r.Right = std::max(r.Right, x + 1);
      r.Bottom = std::max(r.Bottom, y + 1);
    }
  return r;
}

}  // namespace

TEST_F(GridTest, NamedPicturesPlacesAndFallbacks) {
  TMPicList* pics = new TMPicList(form.get());
  AddPicture(*pics, "red", RGB(255, 0, 0));
  AddPicture(*pics, "blue", RGB(0, 0, 255));
  grid->SetCols(1);
  grid->SetRows(1);
  grid->SetPictureList(pics);
  AnsiString n1 = "red", s1 = "", n2 = "blue", s2 = "";
  grid->OnGetGraphicNames.Code = [&](TObject*, int& w1, int& h1, AnsiString& a1, AnsiString& b1, bool&, int& w2,
                                     int& h2, AnsiString& a2, AnsiString& b2, bool&, int, int) {
    EXPECT_EQ(w1, 16);  // preset to the reserve
    EXPECT_EQ(h2, 16);
    (void)h1;
    (void)w2;
    a1 = n1;
    b1 = s1;
    a2 = n2;
    b2 = s2;
  };
  // Pictures enter the automatic row height: two stacked in the vertical
  // layout.
  grid->SetGraphicVerticalLayout(true);
  EXPECT_GE(grid->RowHeight(), 32);
  int w = 0;
  EXPECT_TRUE(grid->DoOwnerDrawImagesGetSpace(w, 0, 0));
  EXPECT_EQ(w, 16);
  TBitmap b(40, 40);
  b.SetPixelFormat(pf24bit);
  b.Canvas()->Brush()->SetColor(clWhite);
  b.Canvas()->FillRect(TRect(0, 0, 40, 40));
  EXPECT_TRUE(grid->DoOwnerDrawImagesPaint(b.Canvas(), TRect(0, 0, 40, 40), 0, 0, false));
  EXPECT_EQ(Where(b, RGB(255, 0, 0)), TRect(12, 4, 28, 20));
  EXPECT_EQ(Where(b, RGB(0, 0, 255)), TRect(12, 20, 28, 36));
  // Side by side: twice the width; a first name not found falls back to
  // the second name, drawn alone.
  grid->SetGraphicVerticalLayout(false);
  EXPECT_TRUE(grid->DoOwnerDrawImagesGetSpace(w, 0, 0));
  EXPECT_EQ(w, 32);
  n1 = "missing";
  s1 = "blue";
  n2 = "  ";
  b.Canvas()->FillRect(TRect(0, 0, 40, 40));
  EXPECT_TRUE(grid->DoOwnerDrawImagesPaint(b.Canvas(), TRect(0, 0, 40, 40), 0, 0, false));
  EXPECT_EQ(Where(b, RGB(0, 0, 255)), TRect(0, 12, 16, 28));
  EXPECT_EQ(Where(b, RGB(255, 0, 0)).Right, -1);
}
