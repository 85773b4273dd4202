// Focus entry and exit of TMCustomGrid and what it finishes once its window
// exists or the focus has arrived.
#include <algorithm>

#include "lib/grids/m_custom_grid.h"
#include "lib/grids/m_grid_support.h"
#include "platform/gui/forms.h"

using qx::grids::AliveWatch;

bool TMCustomGrid::Finishing() const {
  return ComponentState().Contains(csDestroying) || ComponentState().Contains(csDesigning);
}

void TMCustomGrid::SetFocus() {
  if (!CanFocus()) return;
  const bool was_active = MIsActiveControl();
  AliveWatch watch(this);
  TCustomGrid::SetFocus();
  if (watch.Alive() && !was_active) Navigate(mgnEnter, false, mrcNone, false);
}

// The selection looks different with and without the focus.
void TMCustomGrid::RepaintSelection() {
  if ((rows_ == 0 || cols_ == 0) && show_empty_selection_) {
    Invalidate();
    return;
  }
  switch (style_) {
    case mgsRowSelect: InvalidateRowEx(GetSelRow()); break;
    case mgsMultiRowSelect:
      if (hide_selection_)
        Invalidate();
      else
        InvalidateRowEx(GetSelRow());
      break;
    case mgsCellSelect: InvalidateCellEx(GetSelCol(), GetSelRow()); break;
  }
}

void TMCustomGrid::DoEnter() {
  AliveWatch watch(this);
  TCustomGrid::DoEnter();
  if (!watch.Alive()) return;
  RepaintSelection();
  // Once the focus has settled the editor state is decided again (a grid
  // that prefers editing opens its editor).
  if (HandleAllocated() && !Finishing()) PostMessage(Handle(), WM_AFTER_GRID_ENTER, 0, 0);
}

void TMCustomGrid::DoExit() {
  AliveWatch watch(this);
  try {
    TCustomGrid::HideEditor();
  } catch (...) {
    // A refused text keeps the focus in the grid.
    if (watch.Alive()) SetFocus();
    throw;
  }
  if (!watch.Alive()) return;
  TCustomGrid::DoExit();
  if (watch.Alive()) RepaintSelection();
}

void TMCustomGrid::CreateWnd() {
  TCustomGrid::CreateWnd();
  if (HandleAllocated() && !Finishing()) {
    PostMessage(Handle(), WM_GRID_HANDLE_CREATED, 0, 0);
    PostMessage(Handle(), WM_ADJUST_TO_HEADER, 0, 0);
  }
}

// The selected cell comes into view once the window knows its size.
void TMCustomGrid::WMGridHandleCreated() {
  const int r = GetSelRow();
  const int lo = std::max(0, r + 1 - CalcVisibleMaxRowCount());
  const int hi = std::max(lo, std::min(r, rows_ - 1));
  if (TopRow() < lo)
    SetTopRow(lo);
  else if (TopRow() > hi)
    SetTopRow(hi);
  if (style_ != mgsCellSelect) return;
  const int c = GetSelCol();
  if (c < 0) return;
  if (c < LeftCol()) {
    SetLeftCol(c);
    return;
  }
  const int cw = GetClientRect().Width();
  int w = 0, x = c;
  for (; x >= 0; --x) {
    if (x < cols_) w += ColWidths(x);
    if (w > cw) break;
  }
  const int left = std::min(x < 0 ? 0 : x + 1, c);
  if (left > LeftCol()) SetLeftCol(left);
}
