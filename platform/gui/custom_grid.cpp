#include "platform/gui/custom_grid.h"

#include <algorithm>

TInplaceEdit::TInplaceEdit(TComponent* owner) : TEdit(owner) {}

TCustomGrid::TCustomGrid(TComponent* owner) : TCustomControl(owner) {
  options_ = TGridOptions{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect};
  SetBounds(Left(), Top(), 320, 120);
}

TCustomGrid::~TCustomGrid() = default;

void TCustomGrid::SetColCount(int v) {
  v = std::max(v, 1);
  if (v == col_count_) return;
  const int old_cols = col_count_;
  col_count_ = v;
  col_widths_.resize(static_cast<size_t>(std::min<int>(col_widths_.size(), v)));
  fixed_cols_ = std::min(fixed_cols_, v - 1);
  if (col_ >= v) col_ = v - 1;
  if (left_col_ >= v) left_col_ = v - 1;
  ClampInView();
  SizeChanged(old_cols, row_count_);
  Invalidate();
}

void TCustomGrid::SetRowCount(int v) {
  v = std::max(v, 1);
  if (v == row_count_) return;
  const int old_rows = row_count_;
  row_count_ = v;
  fixed_rows_ = std::min(fixed_rows_, v - 1);
  if (row_ >= v) row_ = v - 1;
  if (top_row_ >= v) top_row_ = v - 1;
  ClampInView();
  SizeChanged(col_count_, old_rows);
  Invalidate();
}

void TCustomGrid::SetFixedCols(int v) {
  fixed_cols_ = std::clamp(v, 0, col_count_ - 1);
  col_ = std::max(col_, fixed_cols_);
  left_col_ = std::max(left_col_, fixed_cols_);
  Invalidate();
}

void TCustomGrid::SetFixedRows(int v) {
  fixed_rows_ = std::clamp(v, 0, row_count_ - 1);
  row_ = std::max(row_, fixed_rows_);
  top_row_ = std::max(top_row_, fixed_rows_);
  Invalidate();
}

void TCustomGrid::SetDefaultColWidth(int v) {
  default_col_width_ = std::max(v, 0);
  col_widths_.clear();
  Invalidate();
}

void TCustomGrid::SetDefaultRowHeight(int v) {
  v = std::max(v, 0);
  if (v == default_row_height_) return;
  default_row_height_ = v;
  ClampInView();
  Invalidate();
}

int TCustomGrid::ColWidths(int col) const {
  if (col >= 0 && col < static_cast<int>(col_widths_.size())) return col_widths_[static_cast<size_t>(col)];
  return default_col_width_;
}

void TCustomGrid::SetColWidths(int col, int width) {
  if (col < 0 || col >= col_count_) return;
  width = std::max(width, 0);
  if (ColWidths(col) == width) return;
  if (static_cast<int>(col_widths_.size()) <= col)
    col_widths_.resize(static_cast<size_t>(col) + 1, default_col_width_);
  col_widths_[static_cast<size_t>(col)] = width;
  Invalidate();
}

void TCustomGrid::SetGridLineWidth(int v) {
  grid_line_width_ = std::max(v, 0);
  Invalidate();
}

void TCustomGrid::SetOptions(const TGridOptions& v) {
  if (v == options_) return;
  options_ = v;
  if (!options_.Contains(goEditing)) HideEditor();
  Invalidate();
}

// ---------------------------------------------------------------------------
// Geometry

void TCustomGrid::CalcAxis(TGridAxisDrawInfo& a, int extent, int first, int count, bool horz) {
  a.EffectiveLineWidth = grid_line_width_;
  a.FixedCellCount = horz ? fixed_cols_ : fixed_rows_;
  a.FixedBoundary = 0;
  for (int i = 0; i < a.FixedCellCount; ++i) a.FixedBoundary += AxisSize(i, horz) + a.EffectiveLineWidth;
  a.GridExtent = extent;
  a.FirstGridCell = first;
  a.GridCellCount = count;
  // The last cell that starts inside the client area, and where it ends.
  int pos = a.FixedBoundary;
  int last = first;
  int i = first;
  for (; i < count && pos < extent; ++i) {
    pos += AxisSize(i, horz) + a.EffectiveLineWidth;
    last = i;
  }
  a.GridBoundary = std::min(pos, extent);
  if (i <= first) a.GridBoundary = a.FixedBoundary;
  // The last cell that fits whole.
  int full = a.FixedBoundary;
  a.LastFullVisibleCell = first;
  for (int k = first; k <= last && k < count; ++k) {
    const int end = full + AxisSize(k, horz) + a.EffectiveLineWidth;
    if (end > extent) break;
    full = end;
    a.LastFullVisibleCell = k;
  }
  a.FullVisBoundary = full;
  if (a.LastFullVisibleCell < first) a.LastFullVisibleCell = first;
}

void TCustomGrid::CalcDrawInfo(TGridDrawInfo& info) {
  const TRect c = ClientRect();
  CalcAxis(info.Horz, c.Width(), left_col_, col_count_, true);
  CalcAxis(info.Vert, c.Height(), top_row_, row_count_, false);
}

TRect TCustomGrid::CellRect(int col, int row) {
  if (col < left_col_ || row < top_row_ || col >= col_count_ || row >= row_count_) return TRect(0, 0, 0, 0);
  TGridDrawInfo di;
  CalcDrawInfo(di);
  int x = 0;
  for (int i = left_col_; i < col; ++i) {
    x += ColWidths(i) + grid_line_width_;
    if (x >= di.Horz.GridExtent) return TRect(0, 0, 0, 0);
  }
  const int y = (row - top_row_) * (default_row_height_ + grid_line_width_);
  if (y >= di.Vert.GridExtent) return TRect(0, 0, 0, 0);
  return TRect(x, y, x + ColWidths(col), y + default_row_height_);
}

int TCustomGrid::VisibleColCount() {
  TGridDrawInfo di;
  CalcDrawInfo(di);
  return std::min(col_count_ - left_col_, di.Horz.LastFullVisibleCell - left_col_ + 1);
}

int TCustomGrid::VisibleRowCount() {
  TGridDrawInfo di;
  CalcDrawInfo(di);
  return std::min(row_count_ - top_row_, di.Vert.LastFullVisibleCell - top_row_ + 1);
}

TGridCoord TCustomGrid::MouseCoord(int x, int y) {
  TGridCoord r{-1, -1};
  TGridDrawInfo di;
  CalcDrawInfo(di);
  if (x >= 0 && x < di.Horz.GridBoundary) {
    int pos = 0;
    for (int i = left_col_; i < col_count_; ++i) {
      pos += ColWidths(i) + grid_line_width_;
      if (x < pos) {
        r.X = i;
        break;
      }
    }
  }
  if (y >= 0 && y < di.Vert.GridBoundary) {
    const int h = default_row_height_ + grid_line_width_;
    if (h > 0) {
      const int i = top_row_ + y / h;
      if (i < row_count_) r.Y = i;
    }
  }
  if (r.X < 0 || r.Y < 0) r = TGridCoord{-1, -1};
  return r;
}

void TCustomGrid::MouseToCell(int x, int y, int& col, int& row) {
  const TGridCoord c = MouseCoord(x, y);
  col = c.X;
  row = c.Y;
}

void TCustomGrid::InvalidateCell(int col, int row) {
  const TRect r = CellRect(col, row);
  if (!r.IsEmpty()) InvalidateRect(r, false);
}

int TCustomGrid::HorzScrollRange() { return std::max(0, col_count_ - VisibleColCount()); }
int TCustomGrid::VertScrollRange() { return std::max(0, row_count_ - VisibleRowCount()); }

void TCustomGrid::ScrollTo(int col_pos, int row_pos, bool thumb_tracking_drag) {
  // While the thumb is dragged the grid follows only with thumb tracking;
  // the release (thumb_tracking_drag false) always moves.
  if (thumb_tracking_drag && !options_.Contains(goThumbTracking)) return;
  MoveTopLeft(std::clamp(col_pos, 0, HorzScrollRange()) + fixed_cols_,
              std::clamp(row_pos, 0, VertScrollRange()) + fixed_rows_);
}

void TCustomGrid::MoveTopLeft(int left, int top) {
  left = std::clamp(left, fixed_cols_, col_count_ - 1);
  top = std::clamp(top, fixed_rows_, row_count_ - 1);
  if (left == left_col_ && top == top_row_) return;
  left_col_ = left;
  top_row_ = top;
  Invalidate();
  UpdateEdit();
  TopLeftChanged();
}

// Keeps the current cell in view, scrolling as little as possible.
void TCustomGrid::ClampInView() {
  int left = left_col_, top = top_row_;
  if (col_ < left) left = col_;
  if (row_ < top) top = row_;
  const TRect c = ClientRect();
  if (c.Width() > 0) {
    int w = 0;
    for (int i = left; i <= col_; ++i) w += ColWidths(i) + grid_line_width_;
    while (left < col_ && w > c.Width()) {
      w -= ColWidths(left) + grid_line_width_;
      ++left;
    }
  }
  const int h = default_row_height_ + grid_line_width_;
  if (c.Height() > 0 && h > 0) {
    const int fit = std::max(1, c.Height() / h);
    if (row_ >= top + fit) top = row_ - fit + 1;
  }
  if (left != left_col_ || top != top_row_) {
    left_col_ = left;
    top_row_ = top;
    Invalidate();
    TopLeftChanged();
  }
}

void TCustomGrid::FocusCell(int col, int row) {
  col = std::clamp(col, fixed_cols_, col_count_ - 1);
  row = std::clamp(row, fixed_rows_, row_count_ - 1);
  if (col == col_ && row == row_) return;
  if (!SelectCell(col, row)) return;
  InvalidateCell(col_, row_);
  col_ = col;
  row_ = row;
  ClampInView();
  InvalidateCell(col_, row_);
  UpdateEdit();
}

void TCustomGrid::Resize() {
  TCustomControl::Resize();
  InvalidateEditor();
}

// ---------------------------------------------------------------------------
// Painting

void TCustomGrid::Paint() {
  TCanvas* cv = Canvas();
  TGridDrawInfo di;
  CalcDrawInfo(di);
  const int lw = grid_line_width_;
  int y = 0;
  for (int row = top_row_; row < row_count_ && y < di.Vert.GridExtent; ++row) {
    int x = 0;
    for (int col = left_col_; col < col_count_ && x < di.Horz.GridExtent; ++col) {
      const int w = ColWidths(col);
      const TRect r(x, y, x + w, y + default_row_height_);
      TGridDrawState state;
      if (col == col_ && row == row_) {
        state << gdSelected;
        if (Focused()) state << gdFocused;
      }
      if (default_drawing_) {
        cv->Brush()->SetColor(state.Contains(gdSelected) ? clHighlight : Color());
        cv->FillRect(r);
      }
      DrawCell(col, row, r, state);
      if (lw > 0) {
        cv->Brush()->SetColor(clBtnFace);
        cv->FillRect(TRect(r.Right, r.Top, r.Right + lw, r.Bottom + lw));
        cv->FillRect(TRect(r.Left, r.Bottom, r.Right, r.Bottom + lw));
      }
      x += w + lw;
    }
    y += default_row_height_ + lw;
  }
  // The client area beyond the cells shows the control's colour; a
  // descendant that answers a smaller client area paints it itself.
  const TRect c = GetClientRect();
  cv->Brush()->SetColor(Color());
  if (di.Horz.GridBoundary < c.Right)
    cv->FillRect(TRect(di.Horz.GridBoundary, c.Top, c.Right, std::min(di.Vert.GridBoundary, c.Bottom)));
  if (di.Vert.GridBoundary < c.Bottom) cv->FillRect(TRect(c.Left, di.Vert.GridBoundary, c.Right, c.Bottom));
}

void TCustomGrid::DrawCell(int, int, const TRect&, TGridDrawState) {}

bool TCustomGrid::SelectCell(int, int) { return true; }
void TCustomGrid::TopLeftChanged() {}
void TCustomGrid::SizeChanged(int, int) {}

// ---------------------------------------------------------------------------
// Editor host

TInplaceEdit* TCustomGrid::CreateEditor() { return new TInplaceEdit(this); }

bool TCustomGrid::CanEditShow() {
  return options_.Contains(goEditing) && editor_mode_ && HandleAllocated();
}

AnsiString TCustomGrid::GetEditText(int, int) { return AnsiString(); }
void TCustomGrid::SetEditText(int, int, const AnsiString&) {}
AnsiString TCustomGrid::GetEditMask(int, int) { return AnsiString(); }
int TCustomGrid::GetEditLimit() { return 0; }

void TCustomGrid::SetEditorMode(bool v) {
  if (v == editor_mode_) return;
  if (v) {
    editor_mode_ = true;
    ShowEditor();
  } else {
    HideEditor();
  }
}

void TCustomGrid::ShowEditor() {
  editor_mode_ = true;
  if (!CanEditShow()) return;
  if (!editor_) {
    editor_ = CreateEditor();
    if (!editor_) return;
    editor_->SetGrid(this);
  }
  editor_->SetParent(this);
  editor_->SetEditMask(GetEditMask(col_, row_));
  editor_->SetMaxLength(GetEditLimit());
  editor_->SetText(AnsiToWide(GetEditText(col_, row_)));
  InvalidateEditor();
  editor_->SetVisible(true);
}

void TCustomGrid::HideEditor() {
  editor_mode_ = false;
  if (editor_ && editor_->Visible()) {
    SetEditText(col_, row_, WideToAnsi(editor_->GetText()));
    editor_->SetVisible(false);
  }
}

void TCustomGrid::InvalidateEditor() {
  if (!editor_ || !editor_->Visible()) return;
  const TRect r = CellRect(col_, row_);
  if (r.IsEmpty())
    editor_->SetVisible(false);
  else
    editor_->SetBoundsRect(r);
}

void TCustomGrid::UpdateEdit() {
  if (!editor_mode_ || !editor_ || !editor_->Visible()) return;
  editor_->SetEditMask(GetEditMask(col_, row_));
  editor_->SetMaxLength(GetEditLimit());
  editor_->SetText(AnsiToWide(GetEditText(col_, row_)));
  InvalidateEditor();
}
