/*
 * Implements a scrolling cell grid that paints its cells, tracks one current cell, and can lay an
 * in-place text editor over it. Keys, mouse presses, drags, timer ticks and wheel turns are turned
 * into a target cell for FocusCell, which asks SelectCell, scrolls the cell into view and
 * refreshes the editor. Scroll bar messages instead move the top left cell and leave the current
 * one alone. Painting, hit testing and scroll ranges share the geometry worked out by CalcAxis.
 * Descendants supply the drawing and cell text through virtual methods, and since these may
 * destroy the grid, a ControlWatch is tested before members are used again.
 */
#include "platform/gui/custom_grid.h"

#include <algorithm>

#include "platform/gui/application.h"
#include "platform/gui/control_private.h"

TInplaceEdit::TInplaceEdit(TComponent* owner) : TEdit(owner) {}

// Loads the current cell into the editor. The mask goes in before the text, because SetText
// formats what it is given with the mask in force at that moment.
void TInplaceEdit::UpdateContents() {
  if (!grid_) return;
  SetEditMask(grid_->GetEditMask(grid_->col_, grid_->row_));
  SetMaxLength(grid_->GetEditLimit());
  SetText(AnsiToWide(grid_->GetEditText(grid_->col_, grid_->row_)));
}

void TInplaceEdit::Dispatch(TMessage& m) {
  if (m.Msg == WM_GETDLGCODE) {
    TEdit::Dispatch(m);
    // The inherited answer is extended, not replaced. Asking for the arrows lets Up and Down reach
    // KeyDown, which hands them to the grid; Tab is asked for only when the grid uses it to move
    // between cells.
    m.Result |= DLGC_WANTARROWS;
    if (grid_ && grid_->Options().Contains(goTabs)) m.Result |= DLGC_WANTTAB;
    return;
  }
  TEdit::Dispatch(m);
}

void TInplaceEdit::SetEditMask(const AnsiString& m) {
  if (m == edit_mask_) return;
  // The plain text has to be read while the old mask can still strip its own formatting; the
  // SetText below then formats it again under the new mask.
  const UnicodeString text = GetText();
  edit_mask_ = m;
  mask_ = TEditMask(AnsiToWide(m));
  SetText(text);
}

// Returns the value with the mask's formatting taken out, so callers such as HideEditor never
// store the displayed form. SetText is the opposite direction.
UnicodeString TInplaceEdit::GetText() const {
  if (mask_.Empty()) return TEdit::GetText();
  return mask_.Text(TEdit::GetText());
}

void TInplaceEdit::SetText(const UnicodeString& s) {
  TEdit::SetText(mask_.Empty() ? s : mask_.Format(s));
}

// Handles Delete itself in a masked edit, passes the row, page, Tab and Esc keys to the grid, and
// leaves the rest to the line edit. Left, Right, Home and End therefore move the caret, not the
// current cell.
void TInplaceEdit::KeyDown(WORD& key, TShiftState shift) {
  if (key == VK_DELETE && !mask_.Empty() && !ReadOnly()) {
    UnicodeString d = EditText();
    const int caret = SelStart();
    mask_.Delete(d, caret);
    // The string is already in displayed form, so it goes straight to the inherited SetText; this
    // class's own SetText would format it a second time.
    TEdit::SetText(d);
    SetSelStart(caret);
    key = 0;
    return;
  }
  bool to_grid = false;
  switch (key) {
    case VK_UP: case VK_DOWN: case VK_PRIOR: case VK_NEXT: case VK_ESCAPE: to_grid = true; break;
    case VK_TAB: to_grid = !shift.Contains(ssAlt); break;
    default: break;
  }
  if (to_grid && grid_) {
    // The grid may free itself (and this editor) on the way.
    qx::gui::ControlWatch watch(this);
    grid_->KeyDown(key, shift);
    if (!watch.Alive()) return;
    key = 0;
    return;
  }
  TEdit::KeyDown(key, shift);
}

// The grid sees the character first, so Enter can close the editor from here. What is left goes
// through the inherited KeyPress, which may clear the key, and only then is it applied to the
// mask.
void TInplaceEdit::KeyPress(char16_t& key) {
  if (grid_) {
    qx::gui::ControlWatch watch(this);
    // This call can hide the editor or destroy it along with the grid, so nothing of this object
    // may be used afterwards until the watch has been tested.
    grid_->KeyPress(key);
    if (!watch.Alive()) return;
  }
  // Enter and Esc belong to the grid; the line edit would only beep.
  if (key == u'\r' || key == 0x1B) key = 0;
  if (key) TEdit::KeyPress(key);
  if (!key || mask_.Empty() || ReadOnly()) return;
  // A masked edit places the character itself.
  UnicodeString d = EditText();
  int caret = SelStart();
  if (key == 8) {
    mask_.Backspace(d, caret);
  } else if (key >= 32) {
    // Type works on the copy and moves the caret through its argument. A refused character only
    // beeps; the text and caret are still written back below.
    if (!mask_.Type(d, caret, key)) MessageBeep(0);
  } else {
    // Other control characters keep their key value and are not applied to the mask.
    return;
  }
  // Clearing the key marks the character as used, since its effect is already in the text set
  // below.
  key = 0;
  TEdit::SetText(d);
  SetSelStart(caret);
}

TCustomGrid::TCustomGrid(TComponent* owner) : TCustomControl(owner) {
  // The cells and the area beyond them are painted in full: a repaint
  // needs no erasing first.
  SetControlStyle(ControlStyle() << csOpaque);
  // goEditing is not among the starting options, so CanEditShow refuses the editor until
  // SetOptions adds it.
  options_ = TGridOptions{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect};
  SetBounds(Left(), Top(), 320, 120);
}

TCustomGrid::~TCustomGrid() = default;

// Keeps at least one column and at least one that is not fixed, so that fixed_cols_ <= col_count_
// - 1 holds for the std::clamp calls elsewhere, which need ordered bounds. Going from 10 columns
// to 3 with 5 fixed leaves 2 fixed and pulls a current column of 7 back to 2.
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
  // The hook runs once all indexes are valid for the new count, and receives the old counts.
  SizeChanged(old_cols, row_count_);
  Invalidate();
  UpdateScrollBars();
}

// Does for rows what SetColCount does for columns. There is no list of heights to trim, since
// every row has the default height.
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
  UpdateScrollBars();
}

// At least one column stays unfixed. The current and leftmost columns are pushed out of the fixed
// area when it grows, but stay where they are when it shrinks.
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

// Setting the default also discards every individual width. There is no early return for an
// unchanged value, because that call still has widths to clear.
void TCustomGrid::SetDefaultColWidth(int v) {
  default_col_width_ = std::max(v, 0);
  col_widths_.clear();
  Invalidate();
  UpdateScrollBars();
}

void TCustomGrid::SetDefaultRowHeight(int v) {
  v = std::max(v, 0);
  if (v == default_row_height_) return;
  default_row_height_ = v;
  ClampInView();
  Invalidate();
  UpdateScrollBars();
}

// The width list reaches only as far as the highest column ever given its own width; columns past
// its end use the default.
int TCustomGrid::ColWidths(int col) const {
  if (col >= 0 && col < static_cast<int>(col_widths_.size())) return col_widths_[static_cast<size_t>(col)];
  return default_col_width_;
}

void TCustomGrid::SetColWidths(int col, int width) {
  if (col < 0 || col >= col_count_) return;
  width = std::max(width, 0);
  if (ColWidths(col) == width) return;
  // Columns before this one are filled in with the current default. Setting column 4 on an empty
  // list stores five entries, the first four holding the default width.
  if (static_cast<int>(col_widths_.size()) <= col)
    col_widths_.resize(static_cast<size_t>(col) + 1, default_col_width_);
  col_widths_[static_cast<size_t>(col)] = width;
  Invalidate();
  UpdateScrollBars();
}

void TCustomGrid::SetGridLineWidth(int v) {
  grid_line_width_ = std::max(v, 0);
  Invalidate();
}

void TCustomGrid::SetOptions(const TGridOptions& v) {
  if (v == options_) return;
  options_ = v;
  // The options are already stored here, and hiding the editor writes its text back to the cell.
  if (!options_.Contains(goEditing)) HideEditor();
  Invalidate();
}

// ---------------------------------------------------------------------------
// Geometry

void TCustomGrid::CalcAxis(TGridAxisDrawInfo& a, int extent, int first, int count, bool horz) {
  // Measures one direction of the grid, with each cell counted together with the line after it.
  // With no fixed cells, an extent of 200 and cells of 64 plus a line of 1, cells end at 65, 130,
  // 195 and 260: GridBoundary is cut to 200, the last whole cell is the third and FullVisBoundary
  // is 195.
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
  // The loop never ran because the fixed cells leave no room, so no scrolling cell lies past their
  // boundary.
  if (i <= first) a.GridBoundary = a.FixedBoundary;
  // The last cell that fits whole.
  int full = a.FixedBoundary;
  // Starts at the first cell, so even when that cell is too big to fit it counts as visible. The
  // visible counts are thus at least 1, and paging always advances.
  a.LastFullVisibleCell = first;
  for (int k = first; k <= last && k < count; ++k) {
    // The trailing line must fit too: three cells of 65 need 195, and an extent of 194 gives only
    // two whole cells.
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

// Gives the cell's area without its grid lines, or an empty rectangle when the cell is scrolled
// off or starts beyond the client area. A cell cut by the edge still returns its full size.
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

// Finds the cell under a point, giving -1 for both coordinates unless both hit a cell. Pixels of a
// grid line belong to the cell before it. With top row 5 and a height of 25 including the line, y
// = 60 gives 5 + 60 / 25 = 7.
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
    // Zero row height with zero line width would otherwise divide by zero.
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

// Takes positions counted from the first unfixed cell, as the scroll bars do, and clamps them, so
// callers may pass values out of range.
void TCustomGrid::ScrollTo(int col_pos, int row_pos, bool thumb_tracking_drag) {
  // While the thumb is dragged the grid follows only with thumb tracking;
  // the release (thumb_tracking_drag false) always moves.
  if (thumb_tracking_drag && !options_.Contains(goThumbTracking)) return;
  MoveTopLeft(std::clamp(col_pos, 0, HorzScrollRange()) + fixed_cols_,
              std::clamp(row_pos, 0, VertScrollRange()) + fixed_rows_);
}

// Scrolls the view without touching the current cell, which may leave it; UpdateEdit then moves or
// hides the editor. An unchanged position returns before any repaint or TopLeftChanged call.
void TCustomGrid::MoveTopLeft(int left, int top) {
  left = std::clamp(left, fixed_cols_, col_count_ - 1);
  top = std::clamp(top, fixed_rows_, row_count_ - 1);
  if (left == left_col_ && top == top_row_) return;
  left_col_ = left;
  top_row_ = top;
  Invalidate();
  UpdateScrollBars();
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
    // Drops columns from the left until the current one fits, but never the current one itself,
    // even if it is wider than the view. In a width of 200 with columns of 65, going to column 4
    // from left column 0 shrinks 325 to 260 to 195 and ends with left column 2.
    while (left < col_ && w > c.Width()) {
      w -= ColWidths(left) + grid_line_width_;
      ++left;
    }
  }
  const int h = default_row_height_ + grid_line_width_;
  if (c.Height() > 0 && h > 0) {
    const int fit = std::max(1, c.Height() / h);
    // With room for 4 rows and the top at 0, row 10 gives a top of 10 - 4 + 1 = 7, so rows 7 to 10
    // show.
    if (row_ >= top + fit) top = row_ - fit + 1;
  }
  if (left != left_col_ || top != top_row_) {
    left_col_ = left;
    top_row_ = top;
    Invalidate();
    UpdateScrollBars();
    TopLeftChanged();
  }
}

// Single route for changing the current cell. The target is clamped out of the fixed area, an
// unchanged cell returns without asking SelectCell, and a refusal from SelectCell leaves
// everything as it was.
void TCustomGrid::FocusCell(int col, int row) {
  col = std::clamp(col, fixed_cols_, col_count_ - 1);
  row = std::clamp(row, fixed_rows_, row_count_ - 1);
  if (col == col_ && row == row_) return;
  if (!SelectCell(col, row)) return;
  // The old cell must be marked before ClampInView can change the offsets from which its rectangle
  // is computed.
  InvalidateCell(col_, row_);
  col_ = col;
  row_ = row;
  ClampInView();
  InvalidateCell(col_, row_);
  UpdateEdit();
}

void TCustomGrid::Resize() {
  TCustomControl::Resize();
  UpdateScrollBars();
  InvalidateEditor();
}

void TCustomGrid::WidgetCreated() {
  TCustomControl::WidgetCreated();
  // A new window starts without bars.
  bars_shown_[0] = bars_shown_[1] = false;
  UpdateScrollBars();
}

void TCustomGrid::SetScrollBars(TScrollStyle v) {
  if (v == scroll_bars_) return;
  scroll_bars_ = v;
  UpdateScrollBars();
}

// A bar shows while the cells along it do not all fit; showing one takes
// room from the other direction, so the decision is made again until it
// holds.
void TCustomGrid::UpdateScrollBars() {
  // Resize calls this method too, so the flag stops a size change caused by showing a bar from
  // starting a nested update.
  if (!HandleAllocated() || updating_bars_) return;
  updating_bars_ = true;
  HWND h = Handle();
  const bool may_h = scroll_bars_ == ssHorizontal || scroll_bars_ == ssBoth;
  const bool may_v = scroll_bars_ == ssVertical || scroll_bars_ == ssBoth;
  // Limited to three rounds, so two bars that keep changing each other's need cannot loop for
  // ever.
  for (int round = 0; round < 3; ++round) {
    const bool show_h = may_h && (HorzScrollRange() > 0 || left_col_ > fixed_cols_);
    const bool show_v = may_v && (VertScrollRange() > 0 || top_row_ > fixed_rows_);
    const bool was_h = bars_shown_[0], was_v = bars_shown_[1];
    if (show_h == was_h && show_v == was_v) break;
    bars_shown_[0] = show_h;
    bars_shown_[1] = show_v;
    if (show_h != was_h) ShowScrollBar(h, SB_HORZ, show_h);
    if (show_v != was_v) ShowScrollBar(h, SB_VERT, show_v);
  }
  auto set = [&](int bar, int first, int count, int visible) {
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    si.nMax = std::max(0, count - 1);
    // The page size gives the thumb its length and limits its travel to nMax - nPage + 1. With 10
    // unfixed rows and 4 visible, nMax is 9 and the last position is 6.
    si.nPage = static_cast<UINT>(std::max(1, visible));
    si.nPos = first;
    SetScrollInfo(h, bar, &si, TRUE);
  };
  if (bars_shown_[0]) set(SB_HORZ, left_col_ - fixed_cols_, col_count_ - fixed_cols_, VisibleColCount());
  if (bars_shown_[1]) set(SB_VERT, top_row_ - fixed_rows_, row_count_ - fixed_rows_, VisibleRowCount());
  updating_bars_ = false;
}

void TCustomGrid::WMScroll(int bar, TMessage& m) {
  const int code = LOWORD(m.WParam);
  const int thumb = HIWORD(m.WParam);
  const bool vert = bar == SB_VERT;
  int cpos = left_col_ - fixed_cols_, rpos = top_row_ - fixed_rows_;
  // The reference lets one switch serve both directions; the other position passes through
  // unchanged. The SB_LINEUP and SB_PAGEUP family has the same values as the left and right codes.
  int& pos = vert ? rpos : cpos;
  const int page = std::max(1, vert ? VisibleRowCount() : VisibleColCount());
  bool tracking = false;
  switch (code) {
    case SB_LINEUP: --pos; break;
    case SB_LINEDOWN: ++pos; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    case SB_TOP: pos = 0; break;
    // Deliberately past the end; ScrollTo cuts it to the scroll range.
    case SB_BOTTOM: pos = vert ? row_count_ : col_count_; break;
    case SB_THUMBTRACK: pos = thumb; tracking = true; break;
    case SB_THUMBPOSITION: pos = thumb; break;
    default: return;
  }
  ScrollTo(cpos, rpos, tracking);
}

// ---------------------------------------------------------------------------
// Painting

void TCustomGrid::Paint() {
  // Draws from the top left cell until the client area is used up, including cells cut by its
  // edges. The control is opaque, so any pixel not filled here would keep its old content.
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
        // The right strip includes the corner below it and the bottom strip stops at the cell's
        // right edge, so the two do not overlap.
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
  // Two pieces that do not overlap: beside the cells down to the last row, then the full width
  // below. With cells ending at 195 by 100 in a 320 by 120 area, they are (195, 0, 320, 100) and
  // (0, 100, 320, 120).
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

// With these defaults the editor opens empty and its text is dropped; a descendant overrides the
// pair to connect the cells to its data.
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

// ---------------------------------------------------------------------------
// Keyboard

bool TCustomGrid::CanGridAcceptKey(WORD, TShiftState) { return true; }

// Works out a target cell and leaves the move to FocusCell. The in-place editor also calls this
// for the keys it passes on. A key cleared by the inherited handler, or refused by
// CanGridAcceptKey, moves nothing.
void TCustomGrid::KeyDown(WORD& key, TShiftState shift) {
  qx::gui::ControlWatch watch(this);
  TCustomControl::KeyDown(key, shift);
  if (!watch.Alive() || key == 0) return;
  if (!CanGridAcceptKey(key, shift)) {
    key = 0;
    return;
  }
  if (!watch.Alive()) return;
  const bool ctrl = shift.Contains(ssCtrl);
  int c = col_, r = row_;
  const int page = std::max(1, VisibleRowCount());
  switch (key) {
    case VK_UP: --r; break;
    case VK_DOWN: ++r; break;
    case VK_LEFT: --c; break;
    case VK_RIGHT: ++c; break;
    case VK_PRIOR: r -= page; break;
    case VK_NEXT: r += page; break;
    case VK_HOME:
      if (ctrl) r = fixed_rows_;
      c = fixed_cols_;
      break;
    case VK_END:
      if (ctrl) r = row_count_ - 1;
      c = col_count_ - 1;
      break;
    case VK_TAB:
      if (!options_.Contains(goTabs) || shift.Contains(ssAlt)) return;
      if (shift.Contains(ssShift)) {
        // Tab runs on across row ends: with 5 columns, none fixed, Tab at column 4 of row 2 goes
        // to column 0 of row 3, and Shift+Tab goes back. At the first or last cell it returns
        // without moving or clearing the key.
        if (--c < fixed_cols_) {
          if (r <= fixed_rows_) return;
          c = col_count_ - 1;
          --r;
        }
      } else if (++c >= col_count_) {
        if (r >= row_count_ - 1) return;
        c = fixed_cols_;
        ++r;
      }
      break;
    case VK_F2:
      SetEditorMode(true);
      return;
    default:
      return;
  }
  FocusCell(std::clamp(c, fixed_cols_, col_count_ - 1), std::clamp(r, fixed_rows_, row_count_ - 1));
}

void TCustomGrid::KeyPress(char16_t& key) {
  qx::gui::ControlWatch watch(this);
  TCustomControl::KeyPress(key);
  if (!watch.Alive()) return;
  if (key == u'\r' && !options_.Contains(goAlwaysShowEditor)) {
    if (editor_mode_)
      HideEditor();
    else
      ShowEditor();
    key = 0;
  }
}

void TCustomGrid::WMChar(TMessage& m) {
  const auto ch = static_cast<char16_t>(m.WParam);
  // Printable characters and backspace open the editor directly and do not pass through the grid's
  // KeyPress. Enter and the other control characters take the inherited route, which is how Enter
  // reaches the toggle there.
  if (options_.Contains(goEditing) && (ch == 8 || ch >= 32) && ch != 0x7F)
    ShowEditorChar(ch);
  else
    TCustomControl::WMChar(m);
}

void TCustomGrid::WMGetDlgCode(TMessage& m) {
  m.Result = DLGC_WANTARROWS;
  if (options_.Contains(goTabs)) m.Result |= DLGC_WANTTAB;
  if (options_.Contains(goEditing)) m.Result |= DLGC_WANTCHARS;
}

// The editor opens with the typed character in place of the cell's text
// (a backspace empties it).
void TCustomGrid::ShowEditorChar(char16_t ch) {
  ShowEditor();
  // The editor may be refused by CanEditShow or not be created at all, in which case the character
  // is dropped.
  if (!editor_ || !editor_->Visible()) return;
  UnicodeString text;
  if (ch != 8) text.push_back(ch);
  editor_->SetText(text);
  editor_->SetSelStart(static_cast<int>(text.size()));
}

void TCustomGrid::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_CHAR: WMChar(m); return;
    case WM_GETDLGCODE: WMGetDlgCode(m); return;
    case WM_TIMER: WMTimer(m); return;
    case WM_HSCROLL: case WM_VSCROLL:
      // A zero LParam means the window's own bar; a scroll bar control sends its handle there and
      // is left to the inherited Dispatch.
      if (m.LParam == 0) {
        WMScroll(m.Msg == WM_VSCROLL ? SB_VERT : SB_HORZ, m);
        m.Result = 0;
        return;
      }
      break;
    // Ends the drag, then still lets the inherited handling see the message.
    case WM_CANCELMODE: case CM_CANCELMODE: EndSelecting(); break;
    default: break;
  }
  TCustomControl::Dispatch(m);
}

// ---------------------------------------------------------------------------
// Mouse

void TCustomGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  qx::gui::ControlWatch watch(this);
  // Focus is taken before the cell is chosen. Focus changes can run other code, hence the watch
  // test right after.
  if (!ComponentState().Contains(csDesigning) && CanFocus() && !Focused()) {
    SetFocus();
    if (!watch.Alive()) return;
  }
  if (button == mbLeft && !shift.Contains(ssDouble)) {
    const TGridCoord c = MouseCoord(x, y);
    if (c.X >= fixed_cols_ && c.Y >= fixed_rows_) {
      // A press on the cell that is already current opens the editor; a press on another cell
      // selects it and starts a drag.
      if (options_.Contains(goEditing) && c.X == col_ && c.Y == row_) {
        ShowEditor();
      } else {
        grid_state_ = gsSelecting;
        last_mouse_ = TPoint(x, y);
        // The timer keeps the selection moving every 60 ms while the mouse is held still beyond an
        // edge, when no mouse move messages arrive.
        if (HandleAllocated()) SetTimer(Handle(), 1, 60, nullptr);
        FocusCell(c.X, c.Y);
      }
      if (!watch.Alive()) return;
    }
  }
  TCustomControl::MouseDown(button, shift, x, y);
}

void TCustomGrid::MouseMove(TShiftState shift, int x, int y) {
  if (grid_state_ == gsSelecting) {
    qx::gui::ControlWatch watch(this);
    last_mouse_ = TPoint(x, y);
    const TGridCoord c = MouseCoord(x, y);
    // MouseCoord gives -1 outside the cells, and fixed counts are never negative, so this one test
    // rejects both misses and fixed cells.
    if (c.X >= fixed_cols_ && c.Y >= fixed_rows_) FocusCell(c.X, c.Y);
    if (!watch.Alive()) return;
  }
  TCustomControl::MouseMove(shift, x, y);
}

void TCustomGrid::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (grid_state_ == gsSelecting) {
    qx::gui::ControlWatch watch(this);
    // The drag ends first, so the timer cannot move the current cell again after the final
    // position is taken.
    EndSelecting();
    const TGridCoord c = MouseCoord(x, y);
    if (c.X >= fixed_cols_ && c.Y >= fixed_rows_) FocusCell(c.X, c.Y);
    if (!watch.Alive()) return;
  }
  TCustomControl::MouseUp(button, shift, x, y);
}

void TCustomGrid::EndSelecting() {
  if (grid_state_ != gsSelecting) return;
  grid_state_ = gsNormal;
  if (HandleAllocated()) KillTimer(Handle(), 1);
}

// While a drag selection lasts, a mouse beyond an edge scrolls one cell
// that way on each tick and the current cell follows.
void TCustomGrid::WMTimer(TMessage& m) {
  if (m.WParam != 1 || grid_state_ != gsSelecting) {
    // Goes to the inherited Dispatch, since the grid's own would send the timer message straight
    // back here.
    TCustomControl::Dispatch(m);
    return;
  }
  const TRect cr = ClientRect();
  int c = col_, r = row_;
  if (last_mouse_.y >= cr.Bottom) ++r;
  else if (last_mouse_.y < cr.Top) --r;
  if (last_mouse_.x >= cr.Right) ++c;
  else if (last_mouse_.x < cr.Left) --c;
  c = std::clamp(c, fixed_cols_, col_count_ - 1);
  r = std::clamp(r, fixed_rows_, row_count_ - 1);
  // FocusCell scrolls through ClampInView once the new cell is out of view. Past a corner both
  // directions step together.
  if (c != col_ || r != row_) FocusCell(c, r);
}

// The wheel moves the current cell one row, not just the view, and reports itself handled even on
// the last row.
bool TCustomGrid::DoMouseWheelDown(TShiftState shift, TPoint mouse_pos) {
  if (TCustomControl::DoMouseWheelDown(shift, mouse_pos)) return true;
  if (row_ < row_count_ - 1) FocusCell(col_, row_ + 1);
  return true;
}

bool TCustomGrid::DoMouseWheelUp(TShiftState shift, TPoint mouse_pos) {
  if (TCustomControl::DoMouseWheelUp(shift, mouse_pos)) return true;
  if (row_ > fixed_rows_) FocusCell(col_, row_ - 1);
  return true;
}

// ---------------------------------------------------------------------------
// Editor

void TCustomGrid::ShowEditor() {
  // Set first because CanEditShow tests it.
  editor_mode_ = true;
  if (!CanEditShow()) return;
  if (!editor_) {
    // Created on first use and kept for later cells; the default CreateEditor makes the grid its
    // owner.
    editor_ = CreateEditor();
    if (!editor_) return;
    editor_->SetGrid(this);
  }
  editor_->SetParent(this);
  {
    qx::gui::ControlWatch watch(this);
    editor_->UpdateContents();
    if (!watch.Alive() || !editor_) return;
  }
  InvalidateEditor();
  const bool had_focus = Focused();
  editor_->SetVisible(true);
  // The editor takes the keys from a grid that had them.
  if (had_focus && editor_->Visible() && editor_->CanFocus()) editor_->SetFocus();
}

void TCustomGrid::HideEditor() {
  // Cleared before the text is written back, so an UpdateEdit triggered from SetEditText returns
  // early and does not reload the editor.
  editor_mode_ = false;
  if (editor_ && editor_->Visible()) {
    qx::gui::ControlWatch watch(this);
    SetEditText(col_, row_, WideToAnsi(editor_->GetText()));
    if (!watch.Alive() || !editor_) return;
    // The keys come back to the grid (its focus, not a new entry) before
    // the editor goes, so the form does not pass them on elsewhere.
    if (editor_->Focused() && CanFocus()) TCustomControl::SetFocus();
    editor_->SetVisible(false);
  }
}

void TCustomGrid::InvalidateEditor() {
  if (!editor_ || !editor_->Visible()) return;
  const TRect r = CellRect(col_, row_);
  // A cell scrolled out of view has no rectangle, so the editor is hidden instead of being left
  // over another cell.
  if (r.IsEmpty())
    editor_->SetVisible(false);
  else
    editor_->SetBoundsRect(r);
}

void TCustomGrid::UpdateEdit() {
  if (!editor_mode_ || !editor_ || !editor_->Visible()) return;
  editor_->UpdateContents();
  InvalidateEditor();
}
