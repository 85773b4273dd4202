// Navigation of TMCustomGrid: the moves and their default effects, Navigate
// applying a move with the multi-row code and the editor state, and the
// keyboard that turns keys into moves.
#include <algorithm>

#include "lib/grids/m_custom_grid.h"
#include "lib/grids/m_grid_support.h"
#include "lib/grids/m_slave.h"

using qx::grids::AliveWatch;
using qx::grids::IsCheckStyle;

// Counts the whole rows that fit the client height: 105 pixels with rows of 20 give 5. The answer
// is at least 1, so T + count - 1 in the paging code never lies above T. The early return also
// keeps a zero row height out of the division.
int TMCustomGrid::CalcVisibleMaxRowCount() {
  const int h = GetRowHeight();
  if (!HandleAllocated() || h <= 0) return 1;
  return std::max(1, ClientHeight() / h);
}

// Offers the move to OnNavigation first. The handler gets the proposed cell, scroll position and
// editor state by reference, and unless it sets handled, the default effects start from whatever
// it left there. The grid itself is not touched here; Navigate applies the result.
void TMCustomGrid::DoNavigation(TMGridNavigation move, int& col, int& row, int& left, int& top,
                                bool& editor_open) {
  bool handled = false;
  // The handler may destroy the grid, so the object is asked whether it still lives before another
  // method runs on it.
  AliveWatch watch(this);
  OnNavigation(this, move, col, row, left, top, editor_open, handled);
  if (!handled && watch.Alive()) DefaultNavigation(move, col, row, left, top, editor_open);
}

// Works on the passed values alone: c and r are the current cell, L and T the first visible column
// and row, e whether the editor is to be open. A result may lie one outside the grid, as when
// paging left from column 0 gives -1; Navigate clamps it.
void TMCustomGrid::DefaultNavigation(TMGridNavigation move, int& c, int& r, int& L, int& T, bool& e) {
  const int c0 = c, r0 = r;
  const bool row_style = style_ != mgsCellSelect;
  if (mode_ == mgmStatic && row_style) {
    // Without a current cell of its own a static row grid scrolls sideways.
    switch (move) {
      // The move is rewritten before the main switch, so row moves stay row moves while column
      // moves become scrolling. Home and End turn into first and last row, because a column means
      // nothing to a selected row.
      case mgnReturn: case mgnNext: case mgnEditAccepted: move = mgnDown; break;
      case mgnPrevious: move = mgnUp; break;
      case mgnLeft: move = mgnScrollLeft; break;
      case mgnRight: move = mgnScrollRight; break;
      case mgnPgLeft: move = mgnScrollFirstCol; break;
      case mgnPgRight: move = mgnScrollLastCol; break;
      case mgnFirstCol: case mgnFirstCell: move = mgnFirstRow; break;
      case mgnLastCol: case mgnLastCell: move = mgnLastRow; break;
      default: break;
    }
  }
  const int cw = GetClientRect().Width(), ch = GetClientRect().Height();
  const int rh = GetRowHeight();
  switch (move) {
    // Runs through the cells in reading order. With 3 columns, cell (2, 0) is followed by (0, 1),
    // and the last cell of the grid stays where it is.
    case mgnReturn: case mgnNext: case mgnEditAccepted:
      if (c < cols_ - 1) {
        ++c;
      } else if (r < rows_ - 1) {
        c = 0;
        ++r;
      }
      break;
    case mgnPrevious:
      if (c > 0) {
        --c;
      } else if (r > 0) {
        c = cols_ - 1;
        --r;
      }
      break;
    case mgnLeft: if (c > 0) --c; break;
    case mgnRight: if (c < cols_ - 1) ++c; break;
    case mgnUp: if (r > 0) --r; break;
    case mgnDown: if (r < rows_ - 1) ++r; break;
    case mgnPgLeft:
      // The first press goes to the leftmost visible column. From there the walk adds widths until
      // they fill the client width: with columns of 50 and a width of 120, column 5 leads to
      // column 3, as 50 + 50 + 50 reaches 120.
      if (L < c) {
        c = L;
      } else {
        int w = ColWidths(c);
        for (--c; c > 0; --c) {
          w += ColWidths(c);
          if (w >= cw) break;
        }
      }
      break;
    case mgnPgRight: {
      // Mirrors the page to the left: first the last visible column, bounded by the grid's last,
      // then onward by one client width of columns.
      const int last = std::min(L + VisibleColCount() - 1, cols_ - 1);
      if (c < last) {
        c = last;
      } else {
        int w = ColWidths(c);
        for (++c; c < cols_ - 1; ++c) {
          w += ColWidths(c);
          if (w >= cw) break;
        }
      }
      break;
    }
    case mgnPgUp:
      if (T < r) {
        r = T;
      } else {
        // The height starts with the row being left, so that row counts as part of the new page.
        // With rows of 20 and a height of 100, row 10 leads to row 6, and rows 6 to 10 fill the
        // page.
        int h = rh;
        for (--r; r > 0; --r) {
          h += rh;
          if (h >= ch) break;
        }
      }
      break;
    case mgnPgDown: {
      const int last = std::min(T + CalcVisibleMaxRowCount() - 1, rows_ - 1);
      if (r < last) {
        r = last;
      } else {
        // Same count downwards: with rows of 20 and a height of 100, row 4 leads to row 8, unless
        // the last row comes first.
        int h = rh;
        for (++r; r < rows_ - 1; ++r) {
          h += rh;
          if (h >= ch) break;
        }
      }
      break;
    }
    case mgnScrollLeft: if (L > 0) --L; break;
    // Scrolling stops once the last column is among the visible ones: with 10 columns and 4
    // visible, L goes no further than 6.
    case mgnScrollRight: if (L + VisibleColCount() < cols_) ++L; break;
    case mgnScrollUp: if (T > 0) --T; break;
    case mgnScrollDown: if (T + CalcVisibleMaxRowCount() < rows_) ++T; break;
    case mgnScrollFirstCol: L = 0; break;
    case mgnScrollLastCol: {
      // Finds the smallest L from which the remaining columns still fit. With 5 columns of 50 and
      // a width of 120, columns 3 and 4 take 100 and a third would make 150, so L ends at 3. A
      // last column wider than the client area is still shown from its left edge.
      int w = cols_ < 1 ? 0 : ColWidths(cols_ - 1);
      for (L = cols_ - 1; L > 0; --L) {
        w += ColWidths(L - 1);
        if (w > cw) break;
      }
      L = std::max(L, 0);
      break;
    }
    case mgnScrollFirstRow: T = 0; break;
    // With 10 rows and 4 visible T becomes 6; when all rows fit, the difference is zero or
    // negative and T becomes 0.
    case mgnScrollLastRow: T = std::max(0, rows_ - CalcVisibleMaxRowCount()); break;
    case mgnFirstCol: c = 0; break;
    case mgnLastCol: c = cols_ - 1; break;
    case mgnFirstRow: r = 0; break;
    case mgnLastRow: r = rows_ - 1; break;
    case mgnFirstCell: c = 0; r = 0; break;
    case mgnLastCell: c = cols_ - 1; r = rows_ - 1; break;
    default: break;
  }
  // A static grid has no open editor, and in the row styles its current column simply follows the
  // scroll position.
  if (mode_ == mgmStatic) {
    e = false;
    if (row_style) c = L;
  }
  // This mode asks for the editor after each move, so the closing rule below leaves it out.
  if (mode_ == mgmPreferEdit) e = true;
  // Moving to another cell closes the editor; staying keeps it as it was.
  if ((c != c0 || r != r0) && mode_ != mgmPreferEdit) e = false;
}

// Computes the target first and applies it afterwards: multi-row selection, then scroll position,
// then current cell, then editor. Setters and selection calls can run program code that destroys
// the grid, hence the repeated checks of watch. With mgnNoMove it serves to apply a selection code
// or the editor state to the current cell.
void TMCustomGrid::Navigate(TMGridNavigation move, bool skip_if_unmoved, TMGridMultiRowCode code, bool set_anchor) {
  AliveWatch watch(this);
  int c = GetSelCol(), r = GetSelRow(), L = LeftCol(), T = TopRow();
  bool e = EditorMode();
  DoNavigation(move, c, r, L, T, e);
  // An empty grid must leave here, since std::clamp is undefined when the upper bound, here -1, is
  // below the lower one.
  if (!watch.Alive() || cols_ <= 0 || rows_ <= 0) return;
  L = std::clamp(L, 0, cols_ - 1);
  c = std::clamp(c, 0, cols_ - 1);
  T = std::clamp(T, 0, rows_ - 1);
  r = std::clamp(r, 0, rows_ - 1);
  // Repeats the static rules of DefaultNavigation, because a handler that set handled skips them
  // and may have returned other values.
  if (mode_ == mgmStatic) {
    e = false;
    if (style_ != mgsCellSelect) c = L;
  }
  // A move that stays put still pulls the current cell into view.
  const bool cursor_move = (move >= mgnReturn && move <= mgnPgDown) || (move >= mgnFirstCol && move <= mgnLastCell);
  // The range tests depend on the order of the TMGridNavigation values; a new value inserted
  // between them changes which moves count as cursor moves.
  if (cursor_move && c == GetSelCol() && r == GetSelRow() && HandleAllocated()) {
    const int cw = GetClientRect().Width(), ch = GetClientRect().Height();
    // x becomes the smallest first column that still shows the left edge of c. With columns of 50,
    // a width of 120 and c at 5, the columns 3 and 4 take 100, so x is 3. L is then held between x
    // and c.
    int x = c;
    for (int w = 0; x > 0; --x) {
      w += ColWidths(x - 1);
      if (w >= cw) break;
    }
    if (L > c)
      L = c;
    else if (L < x)
      L = x;
    // The same for rows: with rows of 20, a height of 100 and r at 10, y is 6, since rows 6 to 9
    // take 80 and leave room for row 10. T is held between y and r.
    int y = r;
    for (int h = 0; y > 0; --y) {
      h += GetRowHeight();
      if (h >= ch) break;
    }
    if (T > r)
      T = r;
    else if (T < y)
      T = y;
  }
  if (style_ == mgsMultiRowSelect) {
    // A key that could not move, such as Up on the first row, must not reset the selection. In
    // static mode the column is ignored, as it only follows the scrolling.
    if (skip_if_unmoved && r == GetSelRow() && (mode_ == mgmStatic || c == GetSelCol())) {
      code = mrcNone;
      set_anchor = false;
    }
    switch (code) {
      case mrcAddRow: MultiSelectRow(r, true, false); break;
      case mrcSelectRowOnly: MultiSelectRow(r, true, true); break;
      case mrcToggleRow: MultiSelectRow(r, !IsRowMultiSelected(r), false); break;
      // The range starts at anchor_, which the Shift moves leave alone. From anchor 3, pressing
      // Shift+Down twice passes rows 3 and 4, then 3 and 5, so the range grows from one fixed end.
      case mrcAddRange: MultiSelectRange(anchor_, r, true, false); break;
      case mrcSelectRangeOnly: MultiSelectRange(anchor_, r, true, true); break;
      default: break;
    }
    if (!watch.Alive()) return;
    // The anchor is set after the selection calls, so a range above still used the old one.
    if (set_anchor) SetMRAnchor(r);
  }
  if (L != LeftCol()) SetLeftCol(L);
  if (T != TopRow()) SetTopRow(T);
  if (!watch.Alive()) return;
  if (c != GetSelCol()) SetSelCol(c);
  if (!watch.Alive()) return;
  if (r != GetSelRow()) SetSelRow(r);
  if (!watch.Alive()) return;
  // The editor comes last and is compared with its present state, not the one read at the start,
  // because the setters above may already have opened or closed it.
  if (EditorMode() != e) {
    if (e)
      ShowEditor();
    else
      HideEditor();
  }
}

// ---------------------------------------------------------------------------
// Keyboard

TWinControl* TMCustomGrid::FindNextControlForParent(TWinControl* parent, TWinControl* current, bool forward,
                                                    bool need_tab_stop, bool need_same_parent) {
  if (!parent) return nullptr;
  std::vector<TWinControl*> list;
  parent->GetTabOrderList(list);
  const int n = static_cast<int>(list.size());
  if (n == 0) return nullptr;
  const auto at = std::find(list.begin(), list.end(), current);
  // When current is not in the list, the start is chosen so that the first step lands on an end:
  // on entry 0 going forward, on the last entry going backward.
  const int start = at != list.end() ? static_cast<int>(at - list.begin()) : (forward ? n - 1 : 0);
  int i = start;
  do {
    // Wraps at both ends; adding n keeps the backward index from turning negative. The start
    // itself is tested last, so current can be the answer when nothing else qualifies.
    i = forward ? (i + 1) % n : (i - 1 + n) % n;
    TWinControl* c = list[static_cast<size_t>(i)];
    if (c->CanFocus() && (!need_tab_stop || c->TabStop()) && (!need_same_parent || c->Parent() == parent)) return c;
  } while (i != start);
  return nullptr;
}

// Tab leaves the grid for the next control of the form that takes the
// focus. The walk ends at the grid, at none, or after one whole round of
// the candidates (a grid missing from the tab order would otherwise walk
// for ever among controls that are not showing).
void TMCustomGrid::TabOutOfGrid(bool forward) {
  // Climbing to the outermost parent makes the walk cover the whole form and not just the grid's
  // neighbours in its panel.
  TWinControl* top = this;
  while (top->Parent()) top = top->Parent();
  TWinControl* first = nullptr;
  TWinControl* c = this;
  for (;;) {
    c = FindNextControlForParent(top, c, forward, true, false);
    if (!c || c == this || c == first) return;
    if (c->TabStop() && c->Enabled() && c->Showing() && c->CanFocus()) {
      c->SetFocus();
      return;
    }
    // Remembers the first rejected candidate; meeting it again means that the round is complete.
    if (!first) first = c;
  }
}

// The keypad's plus and minus, and Left and Right, on tree rows. Answers
// true when the key was used up (cleared).
bool TMCustomGrid::TreeKey(WORD& key, TShiftState shift) {
  const bool ctrl = shift.Contains(ssCtrl), alt = shift.Contains(ssAlt), sh = shift.Contains(ssShift);
  if (!TreeCapable()) return false;
  const int row = GetSelRow();
  AliveWatch watch(this);
  // In the cell style plus and minus work only with the current cell in column 0, whereas the row
  // styles take them from any column.
  if ((key == VK_ADD || key == VK_SUBTRACT) && (GetSelCol() == 0 || style_ != mgsCellSelect) && !ctrl && !alt) {
    const bool plus = key == VK_ADD;
    bool changed = false;
    if (sh) {
      ExpandOrCollapseTreeBranch(-1, plus);
      changed = true;
    } else {
      bool has_children = false, expanded = false;
      const int level = GetTreeNodeLevelAndState(row, has_children, expanded);
      // Acts only when the state would change: plus on an expanded node or minus on a collapsed
      // one does nothing.
      if (level >= 0 && has_children && plus != expanded) {
        ExpandOrCollapseTreeBranch(row, plus);
        changed = true;
      }
    }
    if (changed && watch.Alive()) {
      InvalidateEditor();
      Invalidate();
    }
    // The key is not cleared here, so KeyDown carries on with it. True is returned only when the
    // grid is gone and KeyDown must stop.
    return !watch.Alive();
  }
  // Left and Right belong to the tree only in the row styles outside report_; in the cell style
  // they keep moving between columns.
  if ((key != VK_LEFT && key != VK_RIGHT) || report_ || style_ == mgsCellSelect || alt || ctrl) return false;
  const bool right = key == VK_RIGHT;
  if (sh) {
    ExpandOrCollapseTreeBranch(-1, right);
    if (!watch.Alive()) return true;
    Invalidate();
    key = 0;
    return true;
  }
  bool has_children = false, expanded = false;
  const int level = GetTreeNodeLevelAndState(row, has_children, expanded);
  if (right) {
    if (has_children && !expanded) {
      ExpandOrCollapseTreeBranch(row, true);
      if (watch.Alive()) Invalidate();
    } else if (has_children && expanded && row + 1 < rows_) {
      // Right on an open node steps to its first child, provided that the next row really is one
      // level deeper.
      bool hc = false, ex = false;
      if (GetTreeNodeLevelAndState(row + 1, hc, ex) == level + 1 && watch.Alive()) SetSelRow(row + 1);
    }
  } else if (has_children && expanded) {
    ExpandOrCollapseTreeBranch(row, false);
    if (watch.Alive()) Invalidate();
  } else if (level > 0) {
    // Left on a closed node or a leaf looks upwards for the parent, the nearest row of a lower
    // level. With levels 0, 1, 2, 2 the last row leads to row 1. Rows with a negative level are
    // passed over.
    for (int i = row - 1; i >= 0 && watch.Alive(); --i) {
      bool hc = false, ex = false;
      const int l = GetTreeNodeLevelAndState(i, hc, ex);
      if (l >= 0 && l < level) {
        SetSelRow(i);
        break;
      }
    }
  }
  // Cleared even when nothing moved, as on a leaf at level 0.
  if (watch.Alive()) key = 0;
  return true;
}

namespace {

// The four arguments of Navigate, in its order, so that KeyDown can pass a table hit straight on.
struct KeyMove {
  TMGridNavigation move;
  bool skip;
  TMGridMultiRowCode code;
  bool anchor;
};

// The moves of the multi-row style: columns no modifier, Ctrl, Shift,
// Ctrl+Shift.
bool MultiRowKeyMove(WORD key, int column, KeyMove& m) {
  struct Row {
    WORD key;
    TMGridNavigation moves[4];
  };
  static const Row rows[] = {
      {VK_TAB, {mgnNext, mgnNext, mgnPrevious, mgnPrevious}},
      {VK_LEFT, {mgnLeft, mgnLeft, mgnLeft, mgnPgLeft}},
      {VK_RIGHT, {mgnRight, mgnRight, mgnRight, mgnPgRight}},
      {VK_UP, {mgnUp, mgnUp, mgnUp, mgnUp}},
      {VK_DOWN, {mgnDown, mgnDown, mgnDown, mgnDown}},
      {VK_HOME, {mgnFirstCol, mgnFirstCol, mgnFirstCol, mgnFirstCell}},
      {VK_END, {mgnLastCol, mgnLastCol, mgnLastCol, mgnLastCell}},
      {VK_PRIOR, {mgnPgUp, mgnPgUp, mgnPgUp, mgnFirstRow}},
      {VK_NEXT, {mgnPgDown, mgnPgDown, mgnPgDown, mgnLastRow}},
  };
  for (const Row& r : rows) {
    if (r.key != key) continue;
    m.move = r.moves[column];
    // Tab's Shift column moves back like a plain Tab; Ctrl leaves the
    // selection alone; the other Shift columns select a range.
    const bool plain = column == 0 || (key == VK_TAB && column == 2);
    const bool ctrl = column == 1 || (key == VK_TAB && column == 3);
    if (plain)
      m = KeyMove{m.move, true, mrcSelectRowOnly, true};
    else if (ctrl)
      m = KeyMove{m.move, false, mrcNone, false};
    else
      m = KeyMove{m.move, true, mrcSelectRangeOnly, false};
    return true;
  }
  return false;
}

// The moves of the other styles: columns no modifier, Ctrl, Shift (only
// Tab); 0 marks a key left to the base.
bool PlainKeyMove(WORD key, int column, TMGridNavigation& move) {
  struct Row {
    WORD key;
    TMGridNavigation moves[3];
  };
  static const Row rows[] = {
      {VK_TAB, {mgnNext, mgnNoMove, mgnPrevious}},
      {VK_LEFT, {mgnLeft, mgnPgLeft, mgnNoMove}},
      {VK_RIGHT, {mgnRight, mgnPgRight, mgnNoMove}},
      {VK_UP, {mgnUp, mgnScrollUp, mgnNoMove}},
      {VK_DOWN, {mgnDown, mgnScrollDown, mgnNoMove}},
      {VK_HOME, {mgnFirstCol, mgnFirstCell, mgnNoMove}},
      {VK_END, {mgnLastCol, mgnLastCell, mgnNoMove}},
      {VK_PRIOR, {mgnPgUp, mgnFirstRow, mgnNoMove}},
      {VK_NEXT, {mgnPgDown, mgnLastRow, mgnNoMove}},
  };
  // The table has three columns, so Ctrl+Shift, which is column 3, must be turned away before it
  // is used as an index.
  if (column > 2) return false;
  for (const Row& r : rows) {
    if (r.key != key) continue;
    move = r.moves[column];
    return move != mgnNoMove;
  }
  return false;
}

}  // namespace

// Tries the readers of a key in a fixed order: open editor, leaving by Tab, check box or row
// selection, tree, then the move tables, with the inherited handler for what remains. Each stage
// can run program code, so watch is asked before the next one.
void TMCustomGrid::KeyDown(WORD& key, TShiftState shift) {
  AliveWatch watch(this);
  if (!EditorMode() && !CanProcessKeyDown(key, shift)) {
    key = 0;
    return;
  }
  if (!watch.Alive()) return;
  // The editor closes first, so that Tab is then treated as a key of the grid and not of the
  // editor.
  if (EditorMode() && key == VK_TAB) {
    HideEditor();
    if (!watch.Alive()) return;
  }
  const bool has_cells = cols_ > 0 && rows_ > 0;
  if (EditorMode() && has_cells) {
    TCustomGrid::KeyDown(key, shift);
    return;
  }
  const bool ctrl = shift.Contains(ssCtrl), alt = shift.Contains(ssAlt), sh = shift.Contains(ssShift);
  // Tab and Shift+Tab leave a grid that is a tab stop. The Tab entries of the move tables are
  // therefore reached only when TabStop() is false.
  if (key == VK_TAB && !ctrl && TabStop()) {
    TabOutOfGrid(!sh);
    if (watch.Alive()) TCustomGrid::KeyDown(key, shift);
    return;
  }
  if (!has_cells) {
    TCustomGrid::KeyDown(key, shift);
    return;
  }
  if (key == VK_SPACE || (key == VK_RETURN && (ctrl || alt))) {
    // The row styles have no current cell of their own to toggle, so the check box is looked for
    // in column 0.
    const int col = style_ != mgsCellSelect ? 0 : GetSelCol();
    const int row = GetSelRow();
    TMEditStyle es = mesStatic;
    bool allow = false;
    DoGetEditStyle(col, row, es, allow);
    if (!watch.Alive()) return;
    if (IsCheckStyle(es)) {
      bool checked = false, grayed = false, allow_edit = false, dimmed = false;
      GetCheckState(col, row, checked, grayed, allow_edit, dimmed);
      if (!watch.Alive()) return;
      // A check box that may not be edited still uses this branch, so Space on it does not fall
      // through to row selection.
      if (allow_edit) {
        EditButtonClick(col, !checked);
        if (!watch.Alive()) return;
        InvalidateRowEx(row);
      }
    } else if (key == VK_SPACE && style_ == mgsMultiRowSelect) {
      // Space alone adds the row, Ctrl toggles it, Shift selects from the anchor, and both select
      // this row only. The two Ctrl forms also move the anchor. The skip argument is false, as the
      // cell stays put and the code would otherwise be dropped.
      if (!ctrl && !sh)
        Navigate(mgnNoMove, false, mrcAddRow, false);
      else if (ctrl && !sh)
        Navigate(mgnNoMove, false, mrcToggleRow, true);
      else if (!ctrl)
        Navigate(mgnNoMove, false, mrcSelectRangeOnly, false);
      else
        Navigate(mgnNoMove, false, mrcSelectRowOnly, true);
      if (!watch.Alive()) return;
    }
  }
  if (TreeKey(key, shift) || !watch.Alive()) return;
  if (alt) {
    TCustomGrid::KeyDown(key, shift);
    if (!watch.Alive() || key == 0) return;
  }
  if (key == VK_TAB && TabStop()) {
    TCustomGrid::KeyDown(key, shift);
    return;
  }
  // Builds the table column from the modifiers: 0 for none, 1 for Ctrl, 2 for Shift, 3 for both.
  // The order must match the columns of the tables above.
  const int column = (ctrl ? 1 : 0) + (sh ? 2 : 0);
  if (style_ == mgsMultiRowSelect) {
    KeyMove m{};
    if (MultiRowKeyMove(key, column, m)) {
      Navigate(m.move, m.skip, m.code, m.anchor);
      return;
    }
  } else {
    TMGridNavigation move = mgnNoMove;
    if (PlainKeyMove(key, column, move)) {
      Navigate(move, false, mrcNone, false);
      return;
    }
  }
  TCustomGrid::KeyDown(key, shift);
}

// The keys refused here are those that KeyDown handles as moves. With the editor open, Left,
// Right, Home and End are left to the inherited answer, since they also move within the text.
bool TMCustomGrid::CanGridAcceptKey(WORD key, TShiftState shift) {
  if ((key == VK_UP || key == VK_DOWN || key == VK_RETURN) && shift.Contains(ssAlt)) return false;
  if (key == VK_TAB) return false;
  if (EditorMode()) {
    switch (key) {
      case VK_UP: case VK_DOWN: case VK_PRIOR: case VK_NEXT: return false;
      case VK_ESCAPE:
        CancelEditor();
        // No default move exists for this value, so the cell stays. It still passes through
        // Navigate, which opens the editor again in mgmPreferEdit unless a handler decides
        // otherwise.
        Navigate(mgnEditCancelled, false, mrcNone, false);
        return false;
      default: break;
    }
  } else {
    switch (key) {
      case VK_UP: case VK_DOWN: case VK_LEFT: case VK_RIGHT: case VK_PRIOR: case VK_NEXT: case VK_HOME: case VK_END:
        return false;
      default: break;
    }
  }
  return TCustomGrid::CanGridAcceptKey(key, shift);
}

void TMCustomGrid::KeyPress(char16_t& key) {
  AliveWatch watch(this);
  // Only the control's own key-press event; the base's Enter handling is
  // replaced below.
  TWinControl::KeyPress(key);
  if (!watch.Alive() || key != u'\r') return;
  if (EditorMode()) {
    HideEditorGoForward();
  } else {
    ShowEditor();
    // Enter tries to edit first. Only when the editor did not open, as in a grid without editing,
    // does it count as a move to the next cell.
    if (watch.Alive() && !EditorMode()) Navigate(mgnReturn, true, mrcSelectRowOnly, true);
  }
  key = 0;
}

void TMCustomGrid::GridWMChar(TMessage& m) {
  const auto ch = static_cast<char16_t>(m.WParam);
  // Decides which characters may open the editor. Carriage return, code 13, fails the test and so
  // goes to the default handler.
  const bool printable = (ch == 8 || ch >= 32) && ch != 0x7F;
  if (always_want_chars_ && !EditorMode()) {
    // The program sees the character first; what it leaves opens the editor.
    AliveWatch watch(this);
    if (DoKeyPress(m) || !watch.Alive()) return;
    if (printable && Options().Contains(goEditing))
      ShowEditorChar(static_cast<char16_t>(m.WParam));
    else
      DefaultHandler(m);
    return;
  }
  if (style_ == mgsMultiRowSelect && !EditorMode() && ch == u' ') {
    // Space selects rows here; it never opens the editor.
    if (!DoKeyPress(m)) DefaultHandler(m);
    return;
  }
  TCustomGrid::WMChar(m);
}

void TMCustomGrid::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_CHAR:
      GridWMChar(m);
      return;
    case WM_ADJUST_TO_HEADER:
      WMAdjustToHeader();
      return;
    case WM_ADJUST_HEADER:
      if (slave_) slave_->SizeChanged();
      return;
    case WM_AFTER_GRID_ENTER:
      // No cell changes here, but Navigate settles the editor state, so a grid in mgmPreferEdit
      // opens its editor on being entered.
      if (!Finishing()) Navigate(mgnNoMove, false, mrcNone, false);
      return;
    case WM_GRID_HANDLE_CREATED:
      if (!Finishing()) WMGridHandleCreated();
      return;
    case CM_ENABLEDCHANGED:
      // The inherited handling runs first, so the repaint request follows the change of state.
      TCustomGrid::Dispatch(m);
      if (HandleAllocated()) Invalidate();
      return;
    case CM_FONTCHANGED:
      // An existing editor gets the new font too, otherwise its text would differ from the cell
      // beneath it. The row height then follows from the new text height.
      if (InplaceEditor()) InplaceEditor()->Font()->Assign(*Font());
      AutoAdjustRowHeight();
      return;
    case WM_COMMAND:
      // The editor's text is stored when it hides, not at every keystroke.
      if (HIWORD(m.WParam) == EN_CHANGE && InplaceEditor() && InplaceEditor()->HandleAllocated() &&
          reinterpret_cast<HWND>(m.LParam) == InplaceEditor()->Handle()) {
        m.Result = 0;
        return;
      }
      break;
    case WM_GETDLGCODE:
      // Tells the dialog handling of Windows which keys to leave to the grid: arrows in every
      // case, Tab only with goTabs, characters only when they can open the editor or the program
      // wants them.
      m.Result = DLGC_WANTARROWS;
      if (Options().Contains(goTabs)) m.Result |= DLGC_WANTTAB;
      if (Options().Contains(goEditing) || always_want_chars_) m.Result |= DLGC_WANTCHARS;
      return;
    default:
      break;
  }
  TCustomGrid::Dispatch(m);
}
