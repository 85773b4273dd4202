#include "lib/grids/m_editor.h"

#include "lib/grids/m_grid_support.h"
#include "lib/grids/m_text_grid.h"
#include "platform/rtl/conversions.h"

using qx::grids::IsCheckStyle;

namespace {
constexpr unsigned EditorPublishing = qx::grids::gpNoRows | qx::grids::gpNoThumbTracking | qx::grids::gpNoReport |
                                      qx::grids::gpNoTreeEvents | qx::grids::gpNoHeader | qx::grids::gpNoLines;
}  // namespace

// ---------------------------------------------------------------------------
// TMCustomEditor

TMCustomEditor::TMCustomEditor(TComponent* owner) : TMCustomGrid(owner) { Construct(); }

TMCustomEditor::TMCustomEditor(HWND parent) : TMCustomGrid(parent) { Construct(); }

void TMCustomEditor::Construct() {
  SetGridLineSize(0);
  SetShowHorizontalLine(false);
  SetShowVerticalLine(false);
  SetHeader(nullptr);
  SetScrollBars(ssNone);
  SetCols(1);
  SetRows(1);
  SetMode(mgmPreferEdit);
  SetStyle(mgsCellSelect);
  SetMAutoSize(true);
}

int TMCustomEditor::FittingHeight() {
  const int frame = HandleAllocated() ? Height() - ClientHeight() : 0;
  return GetRowHeight() + frame;
}

void TMCustomEditor::SetMAutoSize(bool v) {
  SetAutoRowHeight(v);
  if (v) SetBounds(Left(), Top(), Width(), Height());
}

void TMCustomEditor::SetBounds(int left, int top, int width, int height) {
  if (AutoRowHeight()) height = FittingHeight();
  TMCustomGrid::SetBounds(left, top, width, height);
}

void TMCustomEditor::Invalidate() {
  TMCustomGrid::Invalidate();
  // A row height that changed (a new font) takes the control's height
  // with it.
  if (fitting_ || !AutoRowHeight() || Height() == FittingHeight()) return;
  fitting_ = true;
  qx::grids::Finally done{[this] { fitting_ = false; }};
  SetBounds(Left(), Top(), Width(), Height());
}

void TMCustomEditor::ResetView() {
  InvalidateCellEx(0, 0);
  if (EditorMode()) UpdateEditorContents();
}

void TMCustomEditor::CorrectEditStyle(TMEditStyle& style, bool& allow_edit, bool locked) {
  if (style == mesStatic) {
    allow_edit = false;
  } else if (IsCheckStyle(style)) {
    if (Mode() == mgmStatic || locked) allow_edit = false;
  } else if (Mode() == mgmStatic) {
    style = mesStatic;
    allow_edit = false;
  } else if (ReadOnly() || locked) {
    style = mesEdit;
    allow_edit = false;
  }
}

// ---------------------------------------------------------------------------
// TMEditor

TMEditor::TMEditor(TComponent* owner) : TMCustomEditor(owner) {}

TMEditor::TMEditor(HWND parent) : TMCustomEditor(parent) {}

void TMEditor::Published(TPublisher<TMEditor>& p) {
  using E = TMEditor;
  qx::grids::PublishGrid(p, EditorPublishing, mgmPreferEdit, mgsCellSelect);
  p.Boolean("MAutoSize", &E::MAutoSize, &E::SetMAutoSize).Default(true);
  p.String("EditMask", &E::EditMask, &E::SetEditMask);
  p.String("Text", &E::Text, &E::SetText);
  p.Integer("DropDownRows", &E::DropDownRows, &E::SetDropDownRows).Default(7);
  p.StringList("DropList", &E::DropList);
}

void TMEditor::SetText(const AnsiString& v) {
  if (v == text_) return;
  text_ = v;
  ResetView();
}

void TMEditor::SetDropList(TStrings* v) {
  if (v && v != drop_list_.get()) drop_list_->Assign(*v);
}

void TMEditor::DoGetText(int col, int row, AnsiString& text) {
  if (IsTheCell(col, row)) text = text_;
  TMCustomEditor::DoGetText(col, row, text);
}

void TMEditor::DoGetEditText(int col, int row, AnsiString& text) {
  if (IsTheCell(col, row)) text = text_;
  TMCustomEditor::DoGetEditText(col, row, text);
}

void TMEditor::DoGetEditMask(int col, int row, AnsiString& mask) {
  if (IsTheCell(col, row)) mask = edit_mask_;
  TMCustomEditor::DoGetEditMask(col, row, mask);
}

void TMEditor::DoAcceptEditText(int col, int row, const AnsiString& text, int item_index) {
  if (!IsTheCell(col, row) || OnAcceptText)
    TMCustomEditor::DoAcceptEditText(col, row, text, item_index);
  else
    SetText(text);
}

void TMEditor::GetCheckState(int col, int row, bool& checked, bool& grayed, bool& allow_edit, bool& dimmed) {
  const bool locked = ReadOnly() || !IsTheCell(col, row);
  checked = false;
  grayed = false;
  allow_edit = !locked;
  dimmed = locked;
  if (!IsTheCell(col, row)) return;
  checked = StrToIntDef(std::string_view(Trim(text_)), 0) != 0;
  if (OnGetCheckTriState)
    OnGetCheckTriState(this, col, row, checked, grayed, allow_edit, dimmed);
  else if (OnGetCheckStateEx)
    OnGetCheckStateEx(this, col, row, checked, allow_edit, dimmed);
  else if (OnGetCheckState)
    OnGetCheckState(this, col, row, checked, allow_edit);
  if (locked) allow_edit = false;
  if (!allow_edit) dimmed = true;
}

void TMEditor::DoGetDropList(int col, int row, TStrings* items, int& visible_rows) {
  if (IsTheCell(col, row)) {
    if (items) items->SetText(drop_list_->Text());
    visible_rows = drop_down_rows_;
  }
  TMCustomEditor::DoGetDropList(col, row, items, visible_rows);
}

// ---------------------------------------------------------------------------
// TMDataEditor

TMDataEditor::TMDataEditor(TComponent* owner) : TMCustomEditor(owner) {
  data_interface_ = new TMDataInterface(this, this);
  data_interface_->OnNotify.Code = [this](TMDataInterface* i, TMDataInterfaceAction a, int p) {
    DataInterfaceNotify(i, a, p);
  };
}

TMDataEditor::TMDataEditor(HWND parent) : TMCustomEditor(parent) {
  data_interface_ = new TMDataInterface(this, this);
  data_interface_->OnNotify.Code = [this](TMDataInterface* i, TMDataInterfaceAction a, int p) {
    DataInterfaceNotify(i, a, p);
  };
}

TMDataEditor::~TMDataEditor() {
  TMDataInterface* i = data_interface_;
  delete i;
  data_interface_ = nullptr;
}

void TMDataEditor::Published(TPublisher<TMDataEditor>& p) {
  using E = TMDataEditor;
  qx::grids::PublishGrid(p, EditorPublishing, mgmPreferEdit, mgsCellSelect);
  p.Boolean("MAutoSize", &E::MAutoSize, &E::SetMAutoSize).Default(true);
  p.Component<TMCustomDataSet>("DataSet", &E::GetDataSet, &E::SetDataSet);
  p.String("FieldName", &E::FieldName, &E::SetFieldName);
}

void TMDataEditor::SetDataSet(TMCustomDataSet* data_set) {
  if (data_interface_) data_interface_->SetDataSet(data_set);
}

void TMDataEditor::SetFieldName(const AnsiString& v) {
  const AnsiString name = Trim(v);
  if (name == field_name_) return;
  if (!name.empty()) TMField::ValidateName(name);
  field_name_ = name;
}

TMField* TMDataEditor::GetField() const {
  TMCustomDataSet* ds = GetDataSet();
  return ds ? ds->FindField(field_name_) : nullptr;
}

TMField* TMDataEditor::Readable(int col, int row) const {
  if (!IsTheCell(col, row)) return nullptr;
  TMField* f = GetField();
  TMCustomDataSet* ds = GetDataSet();
  return f && ds->Active() && !ds->GetIsEmpty() ? f : nullptr;
}

void TMDataEditor::DoGetText(int col, int row, AnsiString& text) {
  TMField* f = Readable(col, row);
  if (!f) return;
  text = f->GetDisplayText();
  OnGetText(this, col, row, text);
}

void TMDataEditor::DoGetEditText(int col, int row, AnsiString& text) {
  TMField* f = Readable(col, row);
  if (!f) return;
  text = f->GetEditText();
  if (OnGetEditText)
    OnGetEditText(this, col, row, text);
  else
    OnGetText(this, col, row, text);
}

void TMDataEditor::DoAcceptEditText(int col, int row, const AnsiString& text, int item_index) {
  TMField* f = Readable(col, row);
  if (!f) return;
  if (OnAcceptText)
    OnAcceptText(this, col, row, text, item_index);
  else
    f->SetFromDropList(text, item_index);
}

void TMDataEditor::DoGetEditStyle(int col, int row, TMEditStyle& style, bool& allow_edit) {
  style = mesStatic;
  allow_edit = false;
  TMField* f = Readable(col, row);
  if (!f || UpdateCount() > 0) return;
  f->RetrieveEditStyle(style, allow_edit);
  OnGetEditStyle(this, col, row, style, allow_edit);
  TMCustomDataSet* ds = GetDataSet();
  CorrectEditStyle(style, allow_edit, ds && ds->GetReadOnly());
}

void TMDataEditor::GetCheckState(int col, int row, bool& checked, bool& grayed, bool& allow_edit, bool& dimmed) {
  TMField* f = Readable(col, row);
  TMCustomDataSet* ds = GetDataSet();
  const bool locked = ReadOnly() || !f || ds->GetReadOnly();
  checked = false;
  grayed = false;
  allow_edit = !locked;
  dimmed = locked;
  if (!f) return;
  f->GetCheckState(checked, allow_edit);
  if (OnGetCheckTriState)
    OnGetCheckTriState(this, col, row, checked, grayed, allow_edit, dimmed);
  else if (OnGetCheckStateEx)
    OnGetCheckStateEx(this, col, row, checked, allow_edit, dimmed);
  else if (OnGetCheckState)
    OnGetCheckState(this, col, row, checked, allow_edit);
  if (locked) allow_edit = false;
  if (!allow_edit) dimmed = true;
}

void TMDataEditor::DoGetEditLimit(int col, int row, int& limit) {
  if (TMField* f = Readable(col, row)) {
    limit = f->EditLimit();
    OnGetEditLimit(this, col, row, limit);
  }
}

void TMDataEditor::DoGetEditMask(int col, int row, AnsiString& mask) {
  if (TMField* f = Readable(col, row)) {
    mask = f->EditMask();
    OnGetEditMask(this, col, row, mask);
  }
}

void TMDataEditor::DoGetAlignment(int col, int row, TMAlignment& alignment) {
  if (TMField* f = Readable(col, row)) {
    alignment = f->Alignment();
    OnGetAlignment(this, col, row, alignment);
  }
}

void TMDataEditor::DoGetDropList(int col, int row, TStrings* items, int& visible_rows) {
  if (TMField* f = Readable(col, row)) {
    f->GetDropList(items, visible_rows);
    OnGetDropList(this, col, row, items, visible_rows);
  }
}

void TMDataEditor::DoPrepareCalendar(int col, int row, TMCalendarData& data) {
  if (TMField* f = Readable(col, row)) {
    f->PrepareCalendar(data);
    OnPrepareCalendar(this, col, row, data);
  }
}

void TMDataEditor::DoGetBoldDays(int col, int row, int year, int month, TVexSetOfIntegers* days) {
  if (TMField* f = Readable(col, row)) {
    f->GetBoldDays(year, month, days);
    OnGetBoldDays(this, col, row, year, month, days);
  }
}

void TMDataEditor::DoEditButtonClick(int col, int row, bool& value) {
  TMField* f = Readable(col, row);
  if (!f) return;
  if (OnButtonClick)
    OnButtonClick(this, col, row, value);
  else
    f->RiseBtnClickEvent(value);
}

void TMDataEditor::DoAcceptDateTime(int col, int row, TDateTime value) {
  TMField* f = Readable(col, row);
  if (!f) return;
  if (OnAcceptDateTime)
    OnAcceptDateTime(this, col, row, value);
  else
    f->SetFromDateTimeEditor(value);
}

void TMDataEditor::DataInterfaceNotify(TMDataInterface* data_interface, TMDataInterfaceAction action, int) {
  switch (action) {
    case mdiaBeginUpdate:
      CancelEditor();
      BeginUpdate();
      break;
    case mdiaEndUpdate:
      EndUpdate();
      ResetView();
      break;
    case mdiaBookmarkChanged: break;
    case mdiaPositionChanged:
    case mdiaScrollUpdate: {
      TMCustomDataSet* ds = data_interface->DataSet();
      if (UpdateCount() == 0 && ds && ds->Active() && ds->GetScrollUpdateCount() == 0) ResetView();
      break;
    }
    default: ResetView(); break;
  }
}
