#include "lib/data/custom_data_set.h"

#include "lib/data/fields.h"
#include "lib/errors/data_errors.h"

namespace {

[[noreturn]] void RaiseData(std::int32_t code) { EMException::Raise<EMDataError>(code, AnsiString()); }

}  // namespace

TMCustomDataSet::TMCustomDataSet(TComponent* owner)
    : TComponent(owner), fields_(std::make_unique<TMFields>(this)) {}

TMCustomDataSet::~TMCustomDataSet() {
  if (active_) {
    active_ = false;
    eof_ = true;
    position_ = -1;
  }
  // The fields lose their slots before they go, so none closes the set again.
  fields_->ResetDSIndexes(false);
  fields_.reset();
}

void TMCustomDataSet::Published(TPublisher<TMCustomDataSet>& p) {
  p.Collection("Fields", &TMCustomDataSet::Fields);
}

void TMCustomDataSet::SetFields(TMFields* value) { fields_->Assign(value); }

int TMCustomDataSet::GetFieldCount() const { return fields_->Count(); }

TMField* TMCustomDataSet::FindField(const AnsiString& name) const { return fields_->Find(name); }

TMField* TMCustomDataSet::FieldByName(const AnsiString& name) const { return fields_->ByName(name); }

void TMCustomDataSet::SetActive(bool value) {
  if (value == active_) return;
  if (value) {
    fields_->ResetDSIndexes(true);
    try {
      DoActivate();
      fields_->SetDSIndexes();
    } catch (...) {
      eof_ = true;
      fields_->ResetDSIndexes(true);
      throw;
    }
    active_ = true;
    ReapplyPosition();
    NotifyInterfaces(mdiaOpened, 0);
    return;
  }
  active_ = false;
  position_ = -1;
  try {
    NotifyInterfaces(mdiaClosing, 0);
  } catch (...) {
    // A receiver cannot keep the data set open.
  }
  fields_->ResetDSIndexes(false);
  try {
    DoDeactivate();
  } catch (...) {
    eof_ = true;
    fields_->ResetDSIndexes(false);
    throw;
  }
  eof_ = true;
  fields_->ResetDSIndexes(false);
}

void TMCustomDataSet::CheckActive() const {
  if (!active_) RaiseData(341);
}

void TMCustomDataSet::CheckNotActive() const {
  if (active_) RaiseData(342);
}

void TMCustomDataSet::CheckNotEmpty() const {
  if (GetIsEmpty()) RaiseData(343);
}

void TMCustomDataSet::CheckNotReadOnly() const {
  if (GetReadOnly()) RaiseData(344);
}

int TMCustomDataSet::GetCount() const { return active_ ? DoGetCount() : 0; }

int TMCustomDataSet::GetPosition() const { return !active_ || GetIsEmpty() ? -1 : position_; }

void TMCustomDataSet::ReapplyPosition() {
  position_ = GetRealPosition();
  eof_ = position_ < 0;
}

void TMCustomDataSet::NotifyInterfaces(TMDataInterfaceAction, int) {}

void TMCustomDataSet::SetCurrentFieldNull(int, int) {}
void TMCustomDataSet::SetCurrentStringFieldValue(int, int, const AnsiString&) {}
void TMCustomDataSet::SetCurrentIntegerFieldValue(int, int, int) {}
void TMCustomDataSet::SetCurrentFloatFieldValue(int, int, double) {}
void TMCustomDataSet::SetCurrentExtendedFieldValue(int, int, mextended) {}
void TMCustomDataSet::SetCurrentDateTimeFieldValue(int, int, TDateTime) {}

bool TMCustomDataSet::WasPreviousFieldNull(int, int) const { return true; }
AnsiString TMCustomDataSet::GetPreviousStringFieldValue(int, int) const { return AnsiString(); }
int TMCustomDataSet::GetPreviousIntegerFieldValue(int, int) const { return 0; }
double TMCustomDataSet::GetPreviousFloatFieldValue(int, int) const { return 0.0; }
mextended TMCustomDataSet::GetPreviousExtendedFieldValue(int, int) const { return 0.0; }
TDateTime TMCustomDataSet::GetPreviousDateTimeFieldValue(int, int) const { return 0.0; }
