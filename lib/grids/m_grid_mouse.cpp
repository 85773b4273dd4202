// The mouse side of TMCustomGrid: which part of a cell a point hits, what
// presses, releases and the wheel do, the selection of a cell and the
// multi-row selection with its anchor.
#include <algorithm>

#include "lib/errors/em_exception.h"
#include "lib/grids/m_custom_grid.h"
#include "lib/grids/m_grid_support.h"

using qx::grids::AliveWatch;
using qx::grids::Finally;

bool TMCustomGrid::CellHit(int x, int y, int col, int row, TMCellHit& hit) {
  hit = TMCellHit();
  if (col < LeftCol() || row < TopRow()) return false;
  int left = 0;
  for (int i = LeftCol(); i < col && i < cols_; ++i) left += ColWidths(i);
  int right = left + ColWidths(col);
  int top = (row - TopRow()) * GetRowHeight();
  int bottom = top + GetRowHeight();
  if (x < left || x >= right || y < top || y >= bottom) return false;
  TRect widths;
  if (GetCellBorderWidths(widths, col, row)) {
    left += widths.Left;
    top += widths.Top;
    right -= widths.Right;
    bottom -= widths.Bottom;
    if (x < left || x >= right || y < top || y >= bottom) {
      hit.border = true;
      return true;
    }
  }
  if (show_v_line_ && !LastColumnWithoutLine(col)) {
    right -= grid_line_size_;
    if (x >= right) hit.vertical_line = true;
  }
  if (show_h_line_) {
    bottom -= grid_line_size_;
    if (y >= bottom) hit.horizontal_line = true;
  }
  if (hit.vertical_line || hit.horizontal_line) return true;
  if (col == 0) {
    left += GetFirstColTab(row);
    if (x < left) {
      hit.tab = true;
      return true;
    }
    bool has_children = false, expanded = false;
    const int level = GetTreeNodeLevelAndState(row, has_children, expanded);
    if (level >= 0) {
      const int b = GetTreeButtonSize();
      left += (level + 1) * b;
      if (x < left) {
        hit.tree = true;
        hit.tree_button = has_children && x >= left - b;
        return true;
      }
    }
  }
  // The image space: owner-drawn or named pictures first, else the lists.
  int state_w = 0, image_w = 0;
  TImageChoice choice;
  const int space = FindImageSpace(col, row, false, choice);
  if (choice.show_state || choice.show_image) {
    state_w = choice.show_state ? state_images_->Width() : 0;
    image_w = choice.show_image ? images_->Width() : 0;
  } else {
    image_w = space;
  }
  TMEditStyle es = mesStatic;
  bool allow = false;
  DoGetEditStyle(col, row, es, allow);
  int e = 0, line = 0;
  if (lines_per_row_ > 1) {
    e = GetEditedLine(col, row);
    ComputeTextLineHeights();
    int b = bottom;
    for (line = lines_per_row_ - 1; line > 0; --line) {
      b -= line_heights_[static_cast<size_t>(line)];
      if (y >= b) break;
    }
  }
  int x0 = left;
  if (es == mesLeftCheck && (e == line || state_w > 0 || image_w > 0)) {
    x0 += check_width_;
    if (x < x0) {
      hit.check_area = true;
      hit.check_on_line = line == e;
      return true;
    }
  }
  if (es == mesRightCheck && line == e && x >= right - check_width_) {
    hit.check_area = hit.check_on_line = true;
    return true;
  }
  x0 += state_w;
  if (x < x0) {
    hit.state_image = true;
    return true;
  }
  x0 += image_w;
  if (x < x0) {
    hit.image = true;
    return true;
  }
  hit.line = line;
  return true;
}

bool TMCustomGrid::IsClickableCellArea(const TMCellHit& hit) {
  return hit.tab || hit.state_image || hit.image || hit.line >= 0;
}

void TMCustomGrid::DblClick() { double_click_ = true; }

void TMCustomGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  AliveWatch watch(this);
  if (shift.Contains(ssDouble)) {
    DblClick();
    shift >> ssDouble;
  }
  const int old_left = LeftCol();
  const bool was_editing = EditorMode();
  const bool was_selecting = GridState() == gsSelecting;
  int col = -1, row = -1;
  MouseToCell(x, y, col, row);
  TMCellHit hit;
  CellHit(x, y, col, row, hit);
  const bool clickable = IsClickableCellArea(hit);
  // A press on a line, a border or the tree squares must neither move the
  // current cell nor start a selection: the base sees a right press.
  const bool check = hit.check_area || hit.check_on_line;
  TCustomGrid::MouseDown(button == mbLeft && !clickable && !check ? mbRight : button, shift, x, y);
  if (!watch.Alive()) return;
  if (GridState() == gsSelecting) {
    // The grid never lets the base drag a selection along.
    if (was_selecting) {
      TCustomGrid::MouseMove(shift, x, y);
      if (!watch.Alive()) return;
    }
    EndSelecting();
  }
  if (mode_ == mgmStatic && style_ != mgsCellSelect) {
    // A click never scrolls a static row grid sideways.
    SetSelCol(old_left);
    if (!watch.Alive()) return;
    SetLeftCol(old_left);
  }
  if (button != mbLeft) return;
  if (!clickable && EditorMode() && !was_editing) CancelEditor();
  if (hit.check_on_line || hit.tree_button) {
    pressed_col_ = col;
    pressed_row_ = row;
  }
  if (style_ != mgsMultiRowSelect) return;
  const bool ctrl = shift.Contains(ssCtrl), sh = shift.Contains(ssShift);
  if (!EditorMode() && (ctrl || sh)) {
    if (!sh)
      Navigate(mgnNoMove, false, mrcToggleRow, true);
    else if (!ctrl)
      Navigate(mgnNoMove, false, mrcSelectRangeOnly, false);
    else
      Navigate(mgnNoMove, false, mrcAddRange, false);
  } else {
    Navigate(mgnNoMove, false, mrcSelectRowOnly, true);
  }
}

void TMCustomGrid::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  AliveWatch watch(this);
  const int pressed_col = pressed_col_, pressed_row = pressed_row_;
  pressed_col_ = pressed_row_ = -1;
  if (double_click_)
    shift << ssDouble;
  else
    shift >> ssDouble;
  double_click_ = false;
  int col = -1, row = -1;
  MouseToCell(x, y, col, row);
  const TPoint screen = ClientToScreen(TPoint(x, y));
  if (col < 0 || col >= cols_ || row < 0 || row >= rows_) {
    // A release beyond the cells still reports a click, on no cell.
    if (col < 0 || col >= cols_) col = -1;
    if (row < 0 || row >= rows_) row = -1;
    DoCellClick(col, row, screen.x, screen.y, button, shift);
    if (watch.Alive()) TCustomGrid::MouseUp(button, shift, x, y);
    return;
  }
  TMCellHit hit;
  CellHit(x, y, col, row, hit);
  if (button == mbLeft && col == pressed_col && row == pressed_row) {
    const bool row_look = mode_ == mgmStatic && style_ != mgsCellSelect;
    if (hit.check_on_line && row == GetSelRow() && (row_look || col == GetSelCol())) {
      bool checked = false, grayed = false, allow_edit = false, dimmed = false;
      GetCheckState(col, row, checked, grayed, allow_edit, dimmed);
      if (!watch.Alive()) return;
      if (allow_edit) {
        EditButtonClick(col, !checked);
        if (!watch.Alive()) return;
        TCustomGrid::MouseUp(button, shift, x, y);
        if (!watch.Alive()) return;
        InvalidateEditor();
        if (style_ != mgsCellSelect)
          InvalidateRowEx(row);
        else
          InvalidateCellEx(col, row);
        return;
      }
    } else if (hit.tree_button) {
      bool has_children = false, expanded = false;
      GetTreeNodeLevelAndState(row, has_children, expanded);
      if (!watch.Alive()) return;
      if (has_children) {
        ExpandOrCollapseTreeBranch(row, !expanded);
        if (!watch.Alive()) return;
        TCustomGrid::MouseUp(button, shift, x, y);
        if (!watch.Alive()) return;
        InvalidateEditor();
        Invalidate();
        return;
      }
    }
  }
  if (IsClickableCellArea(hit)) {
    if (button == mbLeft) {
      Navigate(shift.Contains(ssDouble) ? mgnDblClick : mgnClick, false, mrcNone, false);
      if (!watch.Alive()) return;
    }
    DoCellClick(col, row, screen.x, screen.y, button, shift);
    if (!watch.Alive()) return;
  }
  TCustomGrid::MouseUp(button, shift, x, y);
}

// One notch of the wheel: a row up or down (in the multi-row style with
// the selection following), or with Ctrl a scroll of the view.
bool TMCustomGrid::WheelMove(bool down, TShiftState shift) {
  const TMGridNavigation move = down ? mgnDown : mgnUp;
  const bool ctrl = shift.Contains(ssCtrl), sh = shift.Contains(ssShift);
  if (style_ == mgsMultiRowSelect) {
    if (!ctrl && !sh)
      Navigate(move, true, mrcSelectRowOnly, true);
    else if (!sh)
      Navigate(move, false, mrcNone, false);
    else
      Navigate(move, true, mrcSelectRangeOnly, false);
  } else if (!ctrl && !sh) {
    Navigate(move, false, mrcNone, false);
  } else if (!sh) {
    Navigate(down ? mgnScrollDown : mgnScrollUp, false, mrcNone, false);
  }
  return true;
}

bool TMCustomGrid::DoMouseWheelDown(TShiftState shift, TPoint mouse_pos) {
  // The control's own event first; the base grid's wheel moves are not used.
  if (TCustomControl::DoMouseWheelDown(shift, mouse_pos)) return true;
  return WheelMove(true, shift);
}

bool TMCustomGrid::DoMouseWheelUp(TShiftState shift, TPoint mouse_pos) {
  if (TCustomControl::DoMouseWheelUp(shift, mouse_pos)) return true;
  return WheelMove(false, shift);
}

void TMCustomGrid::DoCellClick(int col, int row, int x, int y, TMouseButton button, TShiftState shift) {
  // What the handler raises is shown at once and goes no further.
  try {
    OnCellClick(this, col, row, x, y, button, shift);
  } catch (Exception& e) {
    EMException::ShowExceptionNow(&e);
  } catch (std::exception& e) {
    Exception wrapped(e.what());
    EMException::ShowExceptionNow(&wrapped);
  }
}

// ---------------------------------------------------------------------------
// Selection

bool TMCustomGrid::SelectCell(int col, int row) {
  if (selecting_) return true;
  AliveWatch watch(this);
  const int old_row = GetSelRow();
  pending_col_ = col;
  pending_row_ = row;
  selecting_ = true;
  {
    // The mark goes whatever the handler does; a grid the handler freed is
    // left alone.
    Finally clear{[&] {
      if (watch.Alive()) selecting_ = false;
    }};
    OnSelectCell(this);
  }
  // A freed grid refuses, so the base does not move what is gone.
  if (!watch.Alive()) return false;
  if (style_ != mgsCellSelect) {
    InvalidateRowEx(old_row);
    InvalidateRowEx(row);
  }
  return true;
}

void TMCustomGrid::InternalMultiSelectRow(int row, bool select) {
  TVexSetOfIntegers* set = InternalMultiSelectedRows();
  if (!set || set->Contains(row) == select) return;
  if (select)
    set->Add(row);
  else
    set->Remove(row);
  InvalidateRowEx(row);
  SelectCell(GetSelCol(), GetSelRow());
}

void TMCustomGrid::MultiSelectRow(int row, bool select, bool exclusive) {
  TVexSetOfIntegers* set = style_ == mgsMultiRowSelect ? InternalMultiSelectedRows() : nullptr;
  const bool in_range = row >= 0 && row < rows_;
  if (!set) {
    if (select && in_range) SetSelRow(row);
    return;
  }
  if (!exclusive) {
    InternalMultiSelectRow(row, select);
    return;
  }
  const bool keep = select && in_range;
  const bool changed = keep ? !(set->GetCount() == 1 && set->Contains(row)) : !set->GetIsEmpty();
  const int top = TopRow();
  const int last = std::min(top + CalcVisibleMaxRowCount(), rows_ - 1);
  for (int i = top; i <= last; ++i) {
    if (set->Contains(i) && !(keep && i == row)) {
      set->Remove(i);
      InvalidateRowEx(i);
    }
  }
  set->Clear();
  if (keep) {
    set->Add(row);
    if (row >= top && row <= last) InvalidateRowEx(row);
  }
  if (changed) SelectCell(GetSelCol(), GetSelRow());
}

void TMCustomGrid::MultiSelectRange(int from, int to, bool select, bool exclusive) {
  if (rows_ <= 0 || style_ != mgsMultiRowSelect) return;
  TVexSetOfIntegers* set = InternalMultiSelectedRows();
  if (!set) return;
  from = std::clamp(from, 0, rows_ - 1);
  to = std::clamp(to, 0, rows_ - 1);
  if (to < from) std::swap(from, to);
  const int first = exclusive ? 0 : from, last = exclusive ? rows_ - 1 : to;
  AliveWatch watch(this);
  {
    // One OnSelectCell for the whole range, after it.
    const bool was = selecting_;
    if (!was) {
      pending_col_ = Col();
      pending_row_ = Row();
      selecting_ = true;
    }
    Finally clear{[&] {
      if (!was && watch.Alive()) selecting_ = false;
    }};
    for (int i = first; i <= last && watch.Alive(); ++i) InternalMultiSelectRow(i, i >= from && i <= to && select);
  }
  if (watch.Alive()) SelectCell(GetSelCol(), GetSelRow());
}

void TMCustomGrid::MultiSelectAll(bool select) {
  if (rows_ <= 0 || style_ != mgsMultiRowSelect || !InternalMultiSelectedRows()) return;
  MultiSelectRange(0, rows_ - 1, select, false);
}

bool TMCustomGrid::IsRowMultiSelected(int row) {
  if (row < 0 || row >= rows_) return false;
  TVexSetOfIntegers* set = style_ == mgsMultiRowSelect ? InternalMultiSelectedRows() : nullptr;
  if (!set) return row == GetSelRow();
  return set->Contains(row);
}

void TMCustomGrid::SetMRAnchor(int row) {
  if (rows_ <= 0)
    anchor_ = -1;
  else if (style_ != mgsMultiRowSelect)
    anchor_ = GetSelRow();
  else
    anchor_ = std::clamp(row, 0, rows_ - 1);
}
