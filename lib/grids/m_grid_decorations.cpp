// Decorations of grid cells: the first column's tab, the tree structure
// (branch lines and expand buttons) and the owner-drawn image space.
#include <algorithm>

#include "lib/controls/named_pictures.h"
#include "lib/foundation/class_tools.h"
#include "platform/rtl/conversions.h"
#include "lib/grids/m_custom_grid.h"

int TMCustomGrid::GetTreeButtonSize() { return std::max(16, line_heights_[0] * 3 / 4); }

void TMCustomGrid::GrantTreeBranches(int count) {
  count = std::max(count, 0);
  if (branch_capacity_ >= count) return;
  branches_ = std::make_unique<bool[]>(static_cast<size_t>(count) + 20);
  branch_capacity_ = count + 20;
}

void TMCustomGrid::ComputeTreeBranches(int row, int level) {
  GrantTreeBranches(level + 1);
  std::fill(branches_.get(), branches_.get() + level + 1, false);
  // The handler sees exactly the array it may fill, never beyond it.
  if (OnTreeBranches &&
      OnTreeBranches(row, std::span<bool>(branches_.get(), static_cast<size_t>(branch_capacity_)), level))
    return;
  std::fill(branches_.get(), branches_.get() + level + 1, false);
  int m = level;
  for (int r = row + 1; r < rows_; ++r) {
    bool hc = false, ex = false;
    const int l = GetTreeNodeLevelAndState(r, hc, ex);
    if (l < 0) break;
    if (l <= m) {
      branches_[static_cast<size_t>(l)] = true;
      m = l - 1;
      if (m < 0) break;
    }
  }
}

void TMCustomGrid::PaintFirstColumnDecorations(TCanvas* canvas, TRect& r, int row, bool row_look, bool focus_frame,
                                               bool wide_frame) {
  const int tab = GetFirstColTab(row);
  if (tab > 0) {
    const TRect t(r.Left, r.Top, std::min(r.Right, r.Left + tab), r.Bottom);
    if (!t.IsEmpty()) {
      DoPaintFirstColTab(canvas, t, row, row_look, focus_frame, wide_frame);
      r.Left = t.Right;
    }
  }
  bool has_children = false, expanded = false;
  const int level = GetTreeNodeLevelAndState(row, has_children, expanded);
  if (level < 0) return;
  ComputeTreeBranches(row, level);
  const int b = GetTreeButtonSize();
  int x = r.Left;
  for (int k = 0; k <= level; ++k) {
    const TRect sq(x, r.Top, std::min(x + b, r.Right), r.Bottom);
    if (sq.IsEmpty()) continue;
    const bool flag = branches_[static_cast<size_t>(k)];
    if (k < level)
      DoPaintTreeStructure(canvas, sq, row, flag && row > 0, flag, false, false, false, row_look, focus_frame,
                           wide_frame);
    else
      DoPaintTreeStructure(canvas, sq, row, row > 0, flag, true, has_children, expanded, row_look, focus_frame,
                           wide_frame);
    x = sq.Right;
  }
  r.Left = std::max(r.Left, x);
}

void TMCustomGrid::DoPaintFirstColTab(TCanvas* canvas, const TRect& rect, int row, bool row_look, bool, bool) {
  TColor bg = BackgroundColor(row_look), fg = ForegroundColor(row_look);
  current_text_line_ = 0;
  DoGetColors(0, row, bg, fg, row_look);
  DoPaintBackground(canvas, rect, TPoint(rect.Left, rect.Top), bg);
}

void TMCustomGrid::DoPaintTreeStructure(TCanvas* canvas, const TRect& rect, int row, bool line_up, bool line_down,
                                        bool node_level, bool has_children, bool expanded, bool row_look,
                                        bool focus_frame, bool wide_frame) {
  if (OnPaintTreeStructure) {
    OnPaintTreeStructure(this, canvas, rect, row, line_up, line_down, node_level, has_children, expanded, row_look,
                         wide_frame);
    return;
  }
  (void)focus_frame;
  const TColor bg = BackgroundColor(false), fg = ForegroundColor(false);
  current_text_line_ = 0;
  canvas->Font()->Assign(Font());
  DoPaintBackground(canvas, rect, TPoint(rect.Left, rect.Top), bg);
  if (draw_style_ == mokcdsAero) {
    const TColor line = VexShiftColor(fg, bg, 80, 0);
    const TMokFunctionBtnSymbol sym =
        !has_children ? fbsTreeBranch : (expanded ? fbsTreeExpanded : fbsTreeCollapsed);
    TMokComboBox::PaintFunctionBtn(canvas, rect, sym, clNone, line, clNone, fg, 0, false, line_up, node_level,
                                   line_down);
    return;
  }
  if (!has_children) return;
  const int cx = rect.Left + GetTreeButtonSize() / 2, cy = rect.Top + rect.Height() / 2;
  const TColor old_pen = canvas->Pen()->Color();
  canvas->Pen()->SetColor(fg);
  if (!expanded) {
    canvas->MoveTo(cx - 3, cy + 6);
    canvas->LineTo(cx + 3, cy);
    canvas->LineTo(cx - 3, cy - 6);
    canvas->LineTo(cx - 3, cy + 6);
  } else {
    canvas->MoveTo(cx - 5, cy + 5);
    canvas->LineTo(cx + 5, cy + 5);
    canvas->LineTo(cx + 5, cy - 5);
    canvas->LineTo(cx - 5, cy + 5);
  }
  canvas->Pen()->SetColor(old_pen);
}

bool TMCustomGrid::GetGraphicNames(int col, int row, TGraphicNames& g) {
  if (!picture_list_ || !OnGetGraphicNames) return false;
  g = TGraphicNames();
  for (int i = 0; i < 2; ++i) g.width[i] = g.height[i] = graphic_height_reserve_;
  OnGetGraphicNames(this, g.width[0], g.height[0], g.name[0], g.second[0], g.effect[0], g.width[1], g.height[1],
                    g.name[1], g.second[1], g.effect[1], col, row);
  for (int i = 0; i < 2; ++i) {
    g.width[i] = std::max(g.width[i], 0);
    g.height[i] = std::max(g.height[i], 0);
  }
  return true;
}

bool TMCustomGrid::DoOwnerDrawImagesGetSpace(int& width, int col, int row) {
  width = 0;
  TGraphicNames g;
  if (OnOwnerDrawImagesGetSpace && OnOwnerDrawImagesPaint) {
    OnOwnerDrawImagesGetSpace(this, width, col, row);
    width = std::max(width, 0);
  } else if (GetGraphicNames(col, row, g)) {
    for (int i = 0; i < 2; ++i) {
      if (g.width[i] <= 0 || g.height[i] <= 0) continue;
      width = graphic_vertical_layout_ ? std::max(width, g.width[i]) : width + g.width[i];
    }
  }
  return width > 0;
}

bool TMCustomGrid::DoOwnerDrawImagesPaint(TCanvas* canvas, const TRect& rect, int col, int row, bool highlighted) {
  if (OnOwnerDrawImagesGetSpace && OnOwnerDrawImagesPaint) {
    OnOwnerDrawImagesPaint(this, canvas, rect, col, row, highlighted);
    return true;
  }
  TGraphicNames g;
  if (!GetGraphicNames(col, row, g)) return false;
  auto valid = [&](int i) { return g.width[i] > 0 && g.height[i] > 0; };
  if (!valid(0) && !valid(1)) return false;
  TColor t;
  if (!uniform_image_background_) {
    TColor bg = BackgroundColor(highlighted), fg = ForegroundColor(highlighted);
    current_text_line_ = 0;
    DoGetColors(col, row, bg, fg, highlighted);
    t = ColorToRGB(bg);
  } else {
    t = ColorToRGB(BackgroundColor(false));
  }
  TPoint at[2];
  if (!graphic_vertical_layout_) {
    at[0] = TPoint(rect.Left, (rect.Top + rect.Bottom - g.height[0]) / 2);
    at[1] = TPoint(rect.Left + g.width[0], (rect.Top + rect.Bottom - g.height[1]) / 2);
  } else {
    const int mid = (rect.Top + rect.Bottom) / 2;
    at[0] = TPoint((rect.Left + rect.Right - g.width[0]) / 2, mid - g.height[0]);
    at[1] = TPoint((rect.Left + rect.Right - g.width[1]) / 2, mid);
  }
  for (int i = 0; i < 2; ++i) {
    if (!valid(i)) continue;
    auto find = [&](const AnsiString& n) -> TMNamedPicture* {
      return Trim(std::string_view(n.data(), n.size())).empty() ? nullptr : picture_list_->FindPicture(n);
    };
    TMNamedPicture* p = find(g.name[i]);
    TMNamedPicture* q = find(g.second[i]);
    if (!p) {
      p = q;
      q = nullptr;
    }
    if (!p) continue;
    if (TBitmap* bmp = p->GetBmpRes(g.effect[i] ? 1 : 0, t, g.width[i], g.height[i], q))
      canvas->Draw(at[i].x, at[i].y, bmp);
  }
  return true;
}

int TMCustomGrid::FindImageSpace(int col, int row, bool highlighted, TImageChoice& c) {
  c = TImageChoice();
  int width = 0;
  if (DoOwnerDrawImagesGetSpace(width, col, row)) return width;
  if (!state_images_ && !images_) return 0;
  c.show_state = col == 0 && state_images_;
  c.show_image = col == 0 && images_;
  DoGetImages(col, row, c.show_state, c.show_image, c.state_index, c.state_overlay, c.image_index, c.image_overlay,
              highlighted);
  if (!state_images_) c.show_state = false;
  if (!images_) c.show_image = false;
  return (c.show_state ? state_images_->Width() : 0) + (c.show_image ? images_->Width() : 0);
}

void TMCustomGrid::PaintListImages(TCanvas* canvas, const TRect& content, int left_check, const TImageChoice& c,
                                   const std::array<TColor, 10>& line_bg) {
  int x = 1 + left_check;
  const int saved_line = current_text_line_;
  auto one = [&](TCustomImageList* list, std::unique_ptr<TBitmap>& bmp, int index, int overlay) {
    if (!bmp) bmp = std::make_unique<TBitmap>();
    if (bmp->Width() != list->Width() || bmp->Height() != list->Height()) {
      bmp->SetWidth(list->Width());
      bmp->SetHeight(list->Height());
    }
    const int bh = bmp->Height();
    const int dy = (GetRowHeight() - bh) / 2;
    int top = -dy;
    for (int i = 0; i < lines_per_row_; ++i) {
      current_text_line_ = i;
      int a = 0, b = bh;
      if (lines_per_row_ >= 2) {
        a = top;
        b = top + line_heights_[static_cast<size_t>(i)];
        top = b;
        a = std::clamp(a, 0, bh);
        b = std::clamp(b, 0, bh);
      }
      if (b > a)
        DoPaintBackground(bmp->Canvas(), TRect(0, a, bmp->Width(), b),
                          TPoint(content.Left + x, content.Top + dy + a), line_bg[static_cast<size_t>(i)]);
    }
    if (index >= 0 && index < list->Count()) {
      list->Draw(bmp->Canvas(), 0, 0, index);
      if (overlay >= 0 && overlay < list->Count()) list->Draw(bmp->Canvas(), 0, 0, overlay);
      canvas->Draw(content.Left + x, content.Top + dy, bmp.get());
    }
    x += bmp->Width();
  };
  if (c.show_state) one(state_images_, state_image_bmp_, c.state_index, c.state_overlay);
  if (c.show_image) one(images_, image_bmp_, c.image_index, c.image_overlay);
  current_text_line_ = saved_line;
}
