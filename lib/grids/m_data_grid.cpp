#include "lib/grids/m_data_grid.h"

#include <algorithm>

#include "lib/data/fields.h"
#include "lib/foundation/vex_integers.h"
#include "lib/grids/m_grid_support.h"
#include "lib/grids/m_slave.h"
#include "lib/grids/m_text_grid.h"

using qx::grids::IsCheckStyle;

TMDataGrid::TMDataGrid(TComponent* owner) : TMCustomGrid(owner) { Construct(); }

TMDataGrid::TMDataGrid(HWND parent) : TMCustomGrid(parent) { Construct(); }

void TMDataGrid::Construct() {
  data_interface_ = new TMDataInterface(this, this);
  data_interface_->OnNotify.Code = [this](TMDataInterface* i, TMDataInterfaceAction a, int p) {
    DataInterfaceNotify(i, a, p);
  };
  SetMode(mgmStatic);
  SetStyle(mgsRowSelect);
}

TMDataGrid::~TMDataGrid() {
  TMDataInterface* i = data_interface_;
  delete i;  // leaves its data set, which the grid still hears
  data_interface_ = nullptr;
  field_cache_.clear();
}

void TMDataGrid::Published(TPublisher<TMDataGrid>& p) {
  using G = TMDataGrid;
  using namespace qx::grids;
  PublishGrid(p, gpNoRows | gpNoThumbTracking | gpNoReport | gpNoTreeEvents, mgmStatic, mgsRowSelect);
  p.Component<TMCustomDataSet>("DataSet", &G::GetDataSet, &G::SetDataSet);
  p.Event("OnGetFieldByColumn", &G::OnGetFieldByColumn);
}

TMCustomDataSet* TMDataGrid::GetDataSet() const { return data_interface_ ? data_interface_->DataSet() : nullptr; }

void TMDataGrid::SetDataSet(TMCustomDataSet* data_set) {
  if (data_interface_) data_interface_->SetDataSet(data_set);
}

TMCustomDataSet* TMDataGrid::Usable() const {
  TMCustomDataSet* ds = GetDataSet();
  return ds && ds != detaching_ && ds->Active() ? ds : nullptr;
}

TMField* TMDataGrid::DoGetFieldByColumn(TMCustomDataSet* data_set, int col) {
  TMField* field = nullptr;
  TMCustomHeader* h = GetHeader();
  if (data_set && h && col >= 0 && col < h->GetActiveSectionCount())
    field = data_set->FindField(h->GetActiveSections(col)->Name());
  OnGetFieldByColumn(this, field, data_set, col);
  return field;
}

TMField* TMDataGrid::FieldOf(TMCustomDataSet* data_set, int col, bool cached) {
  if (cached && painting_set_ && painting_set_ == data_set && col >= 0 &&
      col < static_cast<int>(field_cache_.size()))
    return field_cache_[static_cast<size_t>(col)];
  return DoGetFieldByColumn(data_set, col);
}

// ---------------------------------------------------------------------------
// Row positioning

TMCustomDataSet* TMDataGrid::BeginScrollUpdate() {
  if (Updating()) return nullptr;
  TMCustomDataSet* ds = Usable();
  if (!ds) return nullptr;
  held_.push_back(ds);
  try {
    ds->BeginScrollUpdate();
  } catch (...) {
    // The position was remembered before another control's handler
    // failed: the bracket is closed again.
    try {
      EndScrollUpdate(ds);
    } catch (...) {
    }
    throw;
  }
  return ds;
}

void TMDataGrid::EndScrollUpdate(TMCustomDataSet* data_set) {
  auto it = std::find(held_.rbegin(), held_.rend(), data_set);
  if (it == held_.rend()) return;  // released when the data set left
  held_.erase(std::next(it).base());
  data_set->EndScrollUpdate();
}

void TMDataGrid::ReleaseScrollUpdates(TMCustomDataSet* data_set) {
  if (painting_set_ == data_set) {
    painting_set_ = nullptr;
    field_cache_.clear();
  }
  for (;;) {
    auto it = std::find(held_.begin(), held_.end(), data_set);
    if (it == held_.end()) break;
    held_.erase(it);
    try {
      data_set->EndScrollUpdate();
    } catch (...) {
      // The data set is leaving; its other controls' failures stay theirs.
    }
  }
}

template <class F>
bool TMDataGrid::AtRow(int row, F&& work) {
  // Inside a painting pass the pass's own bracket restores the position,
  // so the cells walk the records forward without a bracket each.
  if (painting_set_ && !Updating() && painting_set_ == Usable()) {
    TMCustomDataSet* ds = painting_set_;
    ds->SetPosition(row);
    if (ds->GetPosition() != row) return false;
    work(ds);
    return true;
  }
  TMCustomDataSet* ds = BeginScrollUpdate();
  if (!ds) return false;
  bool reached = false;
  try {
    ds->SetPosition(row);
    if (ds->GetPosition() == row && ds == Usable()) {
      reached = true;
      work(ds);
    }
  } catch (...) {
    try {
      EndScrollUpdate(ds);
    } catch (...) {
    }
    throw;
  }
  EndScrollUpdate(ds);
  return reached;
}

// ---------------------------------------------------------------------------
// Hooks: the field first, then the event

void TMDataGrid::DoGetText(int col, int row, AnsiString& text) {
  AtRow(row, [&](TMCustomDataSet* ds) {
    if (TMField* f = FieldOf(ds, col, true)) text = f->GetDisplayText();
    OnGetText(this, col, row, text);
  });
}

void TMDataGrid::DoGetEditText(int col, int row, AnsiString& text) {
  AtRow(row, [&](TMCustomDataSet* ds) {
    if (TMField* f = FieldOf(ds, col, false)) text = f->GetEditText();
    if (OnGetEditText)
      OnGetEditText(this, col, row, text);
    else
      OnGetText(this, col, row, text);
  });
}

void TMDataGrid::DoGetDropList(int col, int row, TStrings* items, int& visible_rows) {
  AtRow(row, [&](TMCustomDataSet* ds) {
    if (TMField* f = FieldOf(ds, col, false)) f->GetDropList(items, visible_rows);
    OnGetDropList(this, col, row, items, visible_rows);
  });
}

void TMDataGrid::DoPrepareCalendar(int col, int row, TMCalendarData& data) {
  AtRow(row, [&](TMCustomDataSet* ds) {
    if (TMField* f = FieldOf(ds, col, false)) f->PrepareCalendar(data);
    OnPrepareCalendar(this, col, row, data);
  });
}

void TMDataGrid::DoGetBoldDays(int col, int row, int year, int month, TVexSetOfIntegers* days) {
  AtRow(row, [&](TMCustomDataSet* ds) {
    if (TMField* f = FieldOf(ds, col, false)) f->GetBoldDays(year, month, days);
    OnGetBoldDays(this, col, row, year, month, days);
  });
}

void TMDataGrid::DoGetEditLimit(int col, int row, int& limit) {
  AtRow(row, [&](TMCustomDataSet* ds) {
    if (TMField* f = FieldOf(ds, col, false)) limit = f->EditLimit();
    OnGetEditLimit(this, col, row, limit);
  });
}

void TMDataGrid::DoGetEditMask(int col, int row, AnsiString& mask) {
  AtRow(row, [&](TMCustomDataSet* ds) {
    if (TMField* f = FieldOf(ds, col, false)) mask = f->EditMask();
    OnGetEditMask(this, col, row, mask);
  });
}

void TMDataGrid::DoGetEditStyle(int col, int row, TMEditStyle& style, bool& allow_edit) {
  style = mesStatic;
  allow_edit = false;
  if (col < 0 || col >= Cols() || row < 0 || row >= Rows() || !Usable() || Updating()) return;
  bool set_read_only = false;
  AtRow(row, [&](TMCustomDataSet* ds) {
    if (TMField* f = FieldOf(ds, col, true)) f->RetrieveEditStyle(style, allow_edit);
    OnGetEditStyle(this, col, row, style, allow_edit);
    set_read_only = ds == GetDataSet() && ds->GetReadOnly();
  });
  if (style == mesStatic) {
    allow_edit = false;
  } else if (IsCheckStyle(style)) {
    if (Mode() == mgmStatic) allow_edit = false;
  } else if (Mode() == mgmStatic) {
    style = mesStatic;
    allow_edit = false;
  } else if (ReadOnly() || set_read_only) {
    style = mesEdit;
    allow_edit = false;
  }
}

void TMDataGrid::GetCheckState(int col, int row, bool& checked, bool& grayed, bool& allow_edit, bool& dimmed) {
  checked = false;
  grayed = false;
  allow_edit = !ReadOnly();
  dimmed = ReadOnly();
  bool locked = ReadOnly();
  auto lock = [&] {
    if (locked) allow_edit = false;
    if (!allow_edit) dimmed = true;
  };
  auto events = [&] {
    if (OnGetCheckTriState)
      OnGetCheckTriState(this, col, row, checked, grayed, allow_edit, dimmed);
    else if (OnGetCheckStateEx)
      OnGetCheckStateEx(this, col, row, checked, allow_edit, dimmed);
    else if (OnGetCheckState)
      OnGetCheckState(this, col, row, checked, allow_edit);
  };
  // The events see the record of the row when there is one.
  const bool reached = AtRow(row, [&](TMCustomDataSet* ds) {
    if (TMField* f = FieldOf(ds, col, true)) f->GetCheckState(checked, allow_edit);
    locked = locked || ds->GetReadOnly();
    lock();
    events();
  });
  if (!reached) events();
  lock();
}

// ---------------------------------------------------------------------------
// Hooks: the event replaces the field

void TMDataGrid::DoAcceptEditText(int col, int row, const AnsiString& text, int item_index) {
  AtRow(row, [&](TMCustomDataSet* ds) {
    if (OnAcceptText)
      OnAcceptText(this, col, row, text, item_index);
    else if (TMField* f = FieldOf(ds, col, false))
      f->SetFromDropList(text, item_index);
  });
}

void TMDataGrid::DoEditButtonClick(int col, int row, bool& value) {
  AtRow(row, [&](TMCustomDataSet* ds) {
    if (OnButtonClick)
      OnButtonClick(this, col, row, value);
    else if (TMField* f = FieldOf(ds, col, false))
      f->RiseBtnClickEvent(value);
  });
}

void TMDataGrid::DoAcceptDateTime(int col, int row, TDateTime value) {
  AtRow(row, [&](TMCustomDataSet* ds) {
    if (OnAcceptDateTime)
      OnAcceptDateTime(this, col, row, value);
    else if (TMField* f = FieldOf(ds, col, false))
      f->SetFromDateTimeEditor(value);
  });
}

// ---------------------------------------------------------------------------
// Hooks that only position the data set for their event

void TMDataGrid::DoGetColors(int col, int row, TColor& background, TColor& foreground, bool selected) {
  if (!OnGetColors) return;
  AtRow(row, [&](TMCustomDataSet*) { OnGetColors(this, col, row, background, foreground, selected); });
}

void TMDataGrid::DoChangeFont(int col, int row, TFont* font) {
  if (!OnChangeFont) return;
  AtRow(row, [&](TMCustomDataSet*) { OnChangeFont(this, col, row, font); });
}

void TMDataGrid::DoGetImages(int col, int row, bool& show_state, bool& show_image, int& state_index,
                             int& state_overlay, int& image_index, int& image_overlay, bool selected) {
  if (!OnGetImagesEx && !(col == 0 && OnGetImages)) return;
  AtRow(row, [&](TMCustomDataSet*) {
    TMCustomGrid::DoGetImages(col, row, show_state, show_image, state_index, state_overlay, image_index,
                              image_overlay, selected);
  });
}

int TMDataGrid::GetFirstColTab(int row) {
  int value = 0;
  if (!OnGetFirstColTab) return value;
  AtRow(row, [&](TMCustomDataSet*) { OnGetFirstColTab(this, row, value); });
  return value;
}

int TMDataGrid::GetEditedLine(int col, int row) {
  int line = 0;
  if (LinesPerRow() < 2 || !OnGetEditedLine) return line;
  AtRow(row, [&](TMCustomDataSet*) { OnGetEditedLine(this, col, row, line); });
  return std::clamp(line, 0, LinesPerRow() - 1);
}

void TMDataGrid::DoGetAlignment(int col, int row, TMAlignment& alignment) {
  if (col < 0 || col >= Cols() || row < 0 || row >= Rows()) return;
  if (TMCustomHeader* h = GetHeader())
    if (TMSection* s = h->FindActiveSection(col)) alignment = s->Alignment();
  if (!OnGetAlignment) return;
  AtRow(row, [&](TMCustomDataSet*) { OnGetAlignment(this, col, row, alignment); });
}

// ---------------------------------------------------------------------------
// Painting

void TMDataGrid::BeforeGroupPaint() {
  TMCustomDataSet* ds = BeginScrollUpdate();
  painting_set_ = ds;
  if (!ds) return;
  try {
    ds->SetPosition(TopRow());
    const size_t cols = static_cast<size_t>(std::max(Cols(), 0));
    if (field_cache_.size() > cols) field_cache_.resize(cols);
    for (size_t i = 0; i < cols && painting_set_ == ds; ++i) {
      TMField* f = DoGetFieldByColumn(ds, static_cast<int>(i));
      if (i < field_cache_.size())
        field_cache_[i] = f;
      else
        field_cache_.push_back(f);
    }
    field_cache_.shrink_to_fit();
  } catch (...) {
    // The painting will not start, so nothing else closes the bracket.
    painting_set_ = nullptr;
    field_cache_.clear();
    try {
      EndScrollUpdate(ds);
    } catch (...) {
    }
    throw;
  }
}

void TMDataGrid::AfterGroupPaint() {
  TMCustomDataSet* ds = painting_set_;
  if (!ds) return;
  painting_set_ = nullptr;
  EndScrollUpdate(ds);
}

void TMDataGrid::DrawCell(int col, int row, const TRect& rect, TGridDrawState state) {
  if (row < 0 || row >= Rows()) {
    TMCustomGrid::DrawCell(col, row, rect, state);
    return;
  }
  AtRow(row, [&](TMCustomDataSet*) { TMCustomGrid::DrawCell(col, row, rect, state); });
}

// ---------------------------------------------------------------------------
// Selection and rows

bool TMDataGrid::SelectCell(int col, int row) {
  if (!Updating()) {
    TMCustomDataSet* ds = Usable();
    if (ds && ds->GetScrollUpdateCount() == 0) ds->SetPosition(row);
  }
  TMCustomGrid::SelectCell(col, row);
  return true;
}

void TMDataGrid::SetSelRow(int row) {
  if (row == GetSelRow() || Updating()) return;
  if (TMCustomDataSet* ds = Usable()) {
    ds->SetPosition(row);
    TMCustomGrid::SetSelRow(ds == Usable() ? ds->GetPosition() : -1);
  } else {
    TMCustomGrid::SetSelRow(-1);
  }
}

void TMDataGrid::SetRows(int) {
  if (Updating()) return;
  TMCustomDataSet* ds = Usable();
  TMCustomGrid::SetRows(ds ? ds->GetCount() : 0);
}

void TMDataGrid::Invalidate() {
  if (!Updating()) {
    if (TMCustomDataSet* ds = Usable()) {
      if (Rows() != ds->GetCount()) TMCustomGrid::SetRows(ds->GetCount());
      if (GetSelRow() != ds->GetPosition()) TMCustomGrid::SetSelRow(ds->GetPosition());
    } else if (Rows() > 0) {
      TMCustomGrid::SetRows(0);
    }
  }
  TMCustomGrid::Invalidate();
}

TVexSetOfIntegers* TMDataGrid::InternalMultiSelectedRows() {
  TMCustomDataSet* ds = Usable();
  return ds ? ds->Bookmarks() : nullptr;
}

void TMDataGrid::InternalMultiSelectRow(int row, bool select) {
  TMCustomDataSet* ds = Usable();
  if (!ds) return;
  TVexSetOfIntegers* marks = ds->Bookmarks();
  const bool wanted = select && row >= 0 && row < ds->GetCount();
  if (wanted == marks->Contains(row)) return;
  if (wanted)
    marks->Add(row);
  else
    marks->Remove(row);
  ds->NotifyInterfaces(mdiaBookmarkChanged, row);
}

// ---------------------------------------------------------------------------
// Notices of the data set

void TMDataGrid::Refresh() {
  BeginUpdate();
  EndUpdate();
  // Without a window the grid repaints nothing, but its rows still follow.
  if (!HandleAllocated() && !Updating()) Invalidate();
}

void TMDataGrid::DataInterfaceNotify(TMDataInterface* data_interface, TMDataInterfaceAction action, int parameter) {
  TMCustomDataSet* set = data_interface->DataSet();
  switch (action) {
    case mdiaAttached:
    case mdiaDetached:
    case mdiaClosing:
    case mdiaOpened:
    case mdiaRecordDeleted:
      if (action == mdiaDetached) {
        // The set is on its way out: whatever the grid holds of it goes
        // now, and the refresh already sees the grid without it.
        detaching_ = set;
        ReleaseScrollUpdates(set);
      } else if (action == mdiaAttached) {
        detaching_ = nullptr;
      }
      if (action != mdiaRecordDeleted) field_cache_.clear();
      CancelEditor();
      Refresh();
      break;
    case mdiaBeginUpdate:
      CancelEditor();
      BeginUpdate();
      break;
    case mdiaEndUpdate:
      EndUpdate();
      if (!HandleAllocated() && !Updating()) Invalidate();
      break;
    case mdiaRecordAppended:
      SetEditorMode(false);
      Refresh();
      break;
    case mdiaFieldChanged: {
      TMCustomDataSet* ds = Usable();
      TMCustomHeader* h = GetHeader();
      if (Updating() || !ds || !h || parameter >= ds->GetFieldCount()) break;
      if (parameter < 0) {
        InvalidateRowEx(ds->GetPosition());
        break;
      }
      TMSection* s = h->FindSection(ds->Fields()->GetFields(parameter)->Name());
      if (s && s->Active()) InvalidateCellEx(h->GetActiveIndexOfSection(s->Index()), ds->GetPosition());
      break;
    }
    case mdiaBookmarkChanged:
      if (Updating() || !Usable()) break;
      InvalidateRowEx(parameter);
      SelectCell(GetSelCol(), GetSelRow());
      break;
    case mdiaPositionChanged:
    case mdiaScrollUpdate: {
      TMCustomDataSet* ds = Usable();
      if (!Updating() && ds && ds->GetScrollUpdateCount() == 0) SetSelRow(ds->GetPosition());
      break;
    }
    default: break;
  }
}
