// The field's side of editing: texts for the controls, values taken back
// from editors, drop lists, calendars, buttons and check boxes.
#include "lib/data/field.h"

AnsiString TMField::GetEditText() {
  if (!OnGetText) return GetAsString();
  AnsiString text;
  OnGetText(this, text, false);
  return text;
}

AnsiString TMField::GetDisplayText() {
  if (!OnGetText) return GetAsString();
  AnsiString text;
  OnGetText(this, text, true);
  return text;
}

void TMField::SetEditText(const AnsiString& text) {
  if (OnSetText)
    OnSetText(this, text, -1);
  else
    SetAsString(text);
}

void TMField::SetFromDropList(const AnsiString& text, int index) {
  if (OnSetText)
    OnSetText(this, text, index);
  else
    SetAsString(text);
}

void TMField::SetFromDateTimeEditor(TDateTime date) {
  if (OnSetDateTime)
    OnSetDateTime(this, date);
  else
    SetAsDateTime(date);
}

void TMField::RetrieveEditStyle(TMEditStyle& style, bool& allowEdit) {
  style = EditStyle();
  allowEdit = AllowEdit();
  if (OnGetEditStyle) OnGetEditStyle(this, style, allowEdit);
}

void TMField::GetDropList(TStrings* list, int& rows) {
  if (OnPrepareDropList) OnPrepareDropList(this);
  if (list) list->SetText(DropList()->Text());
  rows = DropDownRows();
}

void TMField::PrepareCalendar(TMCalendarData& data) {
  if (OnPrepareCalendar) OnPrepareCalendar(this, data);
}

void TMField::GetBoldDays(int year, int month, TVexSetOfIntegers* days) {
  if (OnGetBoldDays) OnGetBoldDays(this, year, month, days);
}

void TMField::RiseBtnClickEvent(bool value) {
  if (EditStyle() == mesRightCheck || EditStyle() == mesLeftCheck) SetAsInteger(value ? 1 : 0);
  if (OnBtnClick) OnBtnClick(this, value);
}

void TMField::GetCheckState(bool& checked, bool& changeable) {
  try {
    checked = !GetIsNull() && GetAsInteger() != 0;
  } catch (...) {
    checked = false;
  }
  changeable = true;
  if (OnGetCheckState) OnGetCheckState(this, checked, changeable);
}
