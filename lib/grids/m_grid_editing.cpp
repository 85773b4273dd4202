// Leaving and cancelling the cell editor, storing its text, and the clicks
// of its button, arrows and check box.
#include "lib/grids/m_custom_grid.h"
#include "lib/grids/m_grid_support.h"

using qx::grids::AliveWatch;
using qx::grids::IsCheckStyle;

// The editor is closed without taking its text.
void TMCustomGrid::CancelEditor() {
  if (InplaceEditor() && InplaceEditor()->Visible()) {
    cancel_mark_ = true;
    TCustomGrid::HideEditor();
  } else if (EditorMode()) {
    TCustomGrid::HideEditor();
  }
}

void TMCustomGrid::HideEditorGoForward() {
  AliveWatch watch(this);
  TCustomGrid::HideEditor();
  if (watch.Alive()) Navigate(mgnEditAccepted, true, mrcAddRow, true);
}

void TMCustomGrid::HideEditorNoMove() {
  AliveWatch watch(this);
  TCustomGrid::HideEditor();
  if (watch.Alive()) Navigate(mgnNoMove, false, mrcNone, false);
}

void TMCustomGrid::SetEditText(int col, int row, const AnsiString& value) {
  if (cancel_mark_) {
    cancel_mark_ = false;
    return;
  }
  if (col != GetSelCol() || row != GetSelRow()) return;
  TMEditStyle es = mesStatic;
  bool allow = false;
  DoGetEditStyle(col, row, es, allow);
  if (es == mesStatic || IsCheckStyle(es) || !allow || accepting_) return;
  AnsiString current;
  DoGetEditText(col, row, current);
  if (current == value) return;
  AliveWatch watch(this);
  accepting_ = true;
  try {
    DoAcceptEditText(col, row, value, -1);
    if (watch.Alive()) OnAfterEdit(this);
  } catch (...) {
    // A refused text stays in the editor on its cell.
    if (watch.Alive()) {
      try {
        Navigate(mgnNoMove, false, mrcNone, false);
      } catch (...) {
      }
      if (watch.Alive()) accepting_ = false;
    }
    throw;
  }
  if (watch.Alive()) accepting_ = false;
}

bool TMCustomGrid::EditButtonClick(int col, bool value) {
  TMEditStyle es = mesStatic;
  bool allow = false;
  DoGetEditStyle(col, GetSelRow(), es, allow);
  bool v = false;
  switch (es) {
    case mesButton: v = false; break;
    case mesUpDown: case mesRightCheck: case mesLeftCheck: v = value; break;
    default: return false;
  }
  AliveWatch watch(this);
  DoEditButtonClick(col, GetSelRow(), v);
  if (watch.Alive()) OnAfterEdit(this);
  return es == mesButton ? v : false;
}
