// When the cell editor may show and what it edits, leaving and cancelling
// it, storing its text, the clicks of its button, arrows and check box, and
// the drop-down list's and calendar's choices.
#include "lib/grids/m_custom_grid.h"
#include "lib/grids/m_inplace_edit.h"
#include "lib/grids/m_grid_support.h"

using qx::grids::AliveWatch;
using qx::grids::IsCheckStyle;

namespace {
bool HasTextEditor(TMEditStyle s) {
  return s == mesEdit || s == mesButton || s == mesUpDown || s == mesDrop || s == mesCalendar;
}
}  // namespace

bool TMCustomGrid::CanEditShow() {
  bool ok = Options().Contains(goEditing) && EditorMode() && !ComponentState().Contains(csDesigning) &&
            HandleAllocated() && (mode_ == mgmPreferEdit || MIsActiveControl());
  cancel_mark_ = false;
  // Away from the grid the editor stays only where the focus already is.
  if (ok && !Focused()) ok = InplaceEditor() && InplaceEditor()->Focused();
  if (mode_ == mgmStatic) ok = false;
  if (ok) {
    TMEditStyle es = mesStatic;
    bool allow = false;
    DoGetEditStyle(GetSelCol(), GetSelRow(), es, allow);
    if (es == mesStatic || (IsCheckStyle(es) && !allow)) ok = false;
  }
  if (!ok) TCustomGrid::HideEditor();
  return ok;
}

AnsiString TMCustomGrid::GetEditText(int col, int row) {
  AnsiString s;
  DoGetEditText(col, row, s);
  return s;
}

// Masks and limits apply only where the text can be edited.
AnsiString TMCustomGrid::GetEditMask(int col, int row) {
  AnsiString s;
  TMEditStyle es = mesStatic;
  bool allow = false;
  DoGetEditStyle(col, row, es, allow);
  if (!HasTextEditor(es) || !allow) return s;
  DoGetEditMask(col, row, s);
  return s;
}

int TMCustomGrid::GetEditLimit() {
  int limit = 0;
  TMEditStyle es = mesStatic;
  bool allow = false;
  DoGetEditStyle(GetSelCol(), GetSelRow(), es, allow);
  if (!HasTextEditor(es) || !allow) return 0;
  DoGetEditLimit(GetSelCol(), GetSelRow(), limit);
  return limit;
}

TInplaceEdit* TMCustomGrid::CreateEditor() { return new TMInplaceEdit(this); }

void TMCustomGrid::UpdateEditorContents() {
  if (auto* e = dynamic_cast<TMInplaceEdit*>(InplaceEditor()))
    e->UpdateEditorContents();
  else
    InvalidateEditor();
}

bool TMCustomGrid::GetExtendedEdition() {
  auto* e = dynamic_cast<TMInplaceEdit*>(InplaceEditor());
  return EditorMode() && e && e->Visible() && e->ListVisible();
}

AnsiString TMCustomGrid::CurrentEditorText(int col, int row) {
  if (col < 0 || row < 0 || col >= Cols() || row >= Rows()) return AnsiString();
  if (EditorMode() && InplaceEditor() && InplaceEditor()->Visible()) return WideToAnsi(InplaceEditor()->Text());
  return GetEditText(col, row);
}

TMEditStyle TMCustomGrid::SelectedEditStyle() {
  TMEditStyle es = mesStatic;
  bool allow = false;
  DoGetEditStyle(GetSelCol(), GetSelRow(), es, allow);
  return es;
}

void TMCustomGrid::GetDropList(TStrings* items, int& visible_rows) {
  if (SelectedEditStyle() == mesDrop) DoGetDropList(GetSelCol(), GetSelRow(), items, visible_rows);
}

void TMCustomGrid::PrepareCalendar(TMCalendarData& data) {
  if (SelectedEditStyle() == mesCalendar) DoPrepareCalendar(GetSelCol(), GetSelRow(), data);
}

void TMCustomGrid::GetBoldDays(int year, int month, TVexSetOfIntegers* days) {
  if (SelectedEditStyle() == mesCalendar) DoGetBoldDays(GetSelCol(), GetSelRow(), year, month, days);
}

// A chosen item is taken even when it equals the current text.
void TMCustomGrid::DropSelect(int item_index, const AnsiString& text) {
  if (item_index < 0 || accepting_ || SelectedEditStyle() != mesDrop) return;
  AliveWatch watch(this);
  accepting_ = true;
  try {
    DoAcceptEditText(GetSelCol(), GetSelRow(), text, item_index);
    if (watch.Alive()) OnAfterEdit(this);
  } catch (...) {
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

void TMCustomGrid::DateTimeSelect(TDateTime value) {
  if (SelectedEditStyle() != mesCalendar) return;
  AliveWatch watch(this);
  DoAcceptDateTime(GetSelCol(), GetSelRow(), value);
  if (watch.Alive()) OnAfterEdit(this);
}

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
