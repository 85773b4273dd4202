/*
 * Links a control to a data set: notices flow from the set to the control's handler, and field
 * reads and edits by name flow back. SetDataSet keeps dataSet_ and the set's interfaces_ list in
 * step, so both must change together. The operations by name go through Reach, so a failed
 * condition gives an empty text or leaves everything untouched.
 */
#include "lib/data/data_interface.h"

#include <algorithm>

#include "lib/data/field.h"

TMDataInterface::TMDataInterface(TComponent* owner, TComponent* control) : TComponent(owner), control_(control) {}

TMDataInterface::~TMDataInterface() {
  try {
    SetDataSet(nullptr);
  } catch (...) {
    // The handler's failure must not keep a dead interface in the list.
  }
  // Still set only when the mdiaDetached handler threw, because SetDataSet clears the pointer
  // after that call. The entry is removed here without calling the handler again.
  if (dataSet_) {
    auto& list = dataSet_->interfaces_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    dataSet_ = nullptr;
  }
  OnNotify.Clear();
}

void TMDataInterface::SetDataSet(TMCustomDataSet* dataSet) {
  if (dataSet == dataSet_) return;
  if (dataSet_) {
    // Runs while the old link is intact, so the handler can still use DataSet(); if it throws,
    // nothing has changed.
    if (OnNotify) OnNotify(this, mdiaDetached, 0);
    auto& list = dataSet_->interfaces_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  dataSet_ = dataSet;
  if (dataSet_) {
    dataSet_->interfaces_.push_back(this);
    if (OnNotify) OnNotify(this, mdiaAttached, 0);
  }
}

void TMDataInterface::NotifyOwner(TMCustomDataSet* dataSet, TMDataInterfaceAction action, int parameter) {
  if (dataSet && dataSet == dataSet_ && OnNotify) OnNotify(this, action, parameter);
}

TMField* TMDataInterface::Reach(const AnsiString& name, bool change) const {
  if (!dataSet_) return nullptr;
  if (change && dataSet_->GetReadOnly()) return nullptr;
  if (!dataSet_->Active() || dataSet_->GetIsEmpty()) return nullptr;
  return dataSet_->FindField(name);
}

AnsiString TMDataInterface::GetEditText(const AnsiString& name) const {
  TMField* f = Reach(name, false);
  return f ? f->GetEditText() : AnsiString();
}

AnsiString TMDataInterface::GetDisplayText(const AnsiString& name) const {
  TMField* f = Reach(name, false);
  return f ? f->GetDisplayText() : AnsiString();
}

void TMDataInterface::SetEditText(const AnsiString& name, const AnsiString& text) {
  if (TMField* f = Reach(name, true)) f->SetEditText(text);
}

// When Reach gives nil, list and rows keep the caller's values.
void TMDataInterface::GetDropList(const AnsiString& name, TStrings* list, int& rows) const {
  if (TMField* f = Reach(name, false)) f->GetDropList(list, rows);
}

void TMDataInterface::SetFromDropList(const AnsiString& name, const AnsiString& text, int index) {
  if (TMField* f = Reach(name, true)) f->SetFromDropList(text, index);
}

void TMDataInterface::SetFromDateTimeEditor(const AnsiString& name, TDateTime date) {
  if (TMField* f = Reach(name, true)) f->SetFromDateTimeEditor(date);
}

void TMDataInterface::PrepareCalendar(const AnsiString& name, TMCalendarData& data) const {
  if (TMField* f = Reach(name, false)) f->PrepareCalendar(data);
}

// Passes false for change, so a click also reaches a field of a read-only set.
void TMDataInterface::RiseBtnClickEvent(const AnsiString& name, bool value) {
  if (TMField* f = Reach(name, false)) f->RiseBtnClickEvent(value);
}
