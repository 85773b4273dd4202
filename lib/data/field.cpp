#include "lib/data/field.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "lib/data/custom_data_set.h"
#include "lib/data/data_set.h"
#include "lib/data/fields.h"
#include "lib/errors/data_errors.h"
#include "lib/foundation/class_tools.h"
#include "lib/foundation/dt_tools.h"
#include "lib/foundation/f_tools.h"
#include "lib/foundation/tx_tools.h"
#include "platform/rtl/conversions.h"

namespace {

[[noreturn]] void RaiseData(std::int32_t code, const AnsiString& text) {
  EMException::Raise<EMDataError>(code, text);
}

// A rounded number as a 32-bit integer: clamped to the range, NaN as 0
// (a plain cast of such values is undefined).
int ClampToInt(long double v) {
  if (std::isnan(v)) return 0;
  if (v >= static_cast<long double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (v <= static_cast<long double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

// Texts compared as the user's locale orders them: without regard to case
// first; texts that differ only in case put the lower-case letter first.
int CompareCaseSensitive(const AnsiString& a, const AnsiString& b) {
  const int r = AnsiCompareText(a, b);
  if (r != 0) return r;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i] != b[i]) return AnsiLowerChar(a[i]) == a[i] ? -1 : 1;
  return 0;
}

template <class T>
int Order(T a, T b) {
  if (a > b) return 1;
  if (b > a) return -1;
  return 0;  // equal, or a NaN on either side
}

// The data set when it is exactly the in-memory one: its values are read
// and written straight in its records, without the virtual hooks (a class
// derived from it may change the hooks and takes the general way).
const TMDataSet* ExactMemorySet(const TMCustomDataSet* ds) { return ds->ExactMemorySet(); }

// The collection when it is exactly the field collection, told by the
// address of its type's description alone (one object in this program);
// nil for anything else, which GetFields looks at further.
TMFields* ExactFields(TCollection* c) {
  return c && &typeid(*c) == &typeid(TMFields) ? static_cast<TMFields*>(c) : nullptr;
}

// The data set of a collection that is exactly the field collection; nil
// for any other collection.
TMCustomDataSet* ExactFieldsDataSet(TCollection* c) {
  const TMFields* fields = ExactFields(c);
  return fields ? fields->DataSet() : nullptr;
}

// A field's data set (from exactFieldsDataSet_) when it is open and exactly
// the in-memory one: a read then goes straight to its current record. Nil
// otherwise, and the read takes the general way, which raises whatever is
// to be raised.
const TMDataSet* OpenMemorySet(const TMCustomDataSet* ds) {
  // ExactMemorySet is the data set itself or nil: asked only as a test, so
  // the record is reached from the data set without waiting for it.
  if (!ds || !ds->Active() || !ds->ExactMemorySet()) return nullptr;
  return static_cast<const TMDataSet*>(ds);
}

[[noreturn]] void RaiseEmpty() { RaiseData(343, ""); }

// The open in-memory data set (as OpenMemorySet) when its current record
// is at hand; the place of the slot's value is then set as below. False
// otherwise: the read goes the general way, which looks the record up (and
// raises on a data set without records).
inline bool MemoryValueAtHand(const TMCustomDataSet* ds, int slot, const TMDataSet*& m, const void*& at) {
  m = OpenMemorySet(ds);
  void** record = nullptr;
  if (!m || !m->CurrentRecordAtHand(record)) return false;
  at = m->ValueIn(record, slot);
  return true;
}

// The number a slot keeps in place (its bytes as T; `null` for a null
// value) when the in-memory record is at hand, as MemoryValueAtHand.
template <class T>
inline bool NumberAtHand(const TMCustomDataSet* ds, int slot, T null, T& out) {
  const TMDataSet* m = nullptr;
  const void* at = nullptr;
  if (!MemoryValueAtHand(ds, slot, m, at)) return false;
  out = null;
  if (at) std::memcpy(&out, at, sizeof out);
  return true;
}

// Where that data set keeps the current value of a slot (nil: null, or no
// such slot); EMDataError 343 when it has no records.
inline const void* MemoryValue(const TMDataSet* m, int slot) {
  void** record = m->CurrentRecord();
  if (!record) RaiseEmpty();
  return m->ValueIn(record, slot);
}

// Whether the current value is not null and equals v (the raw writers'
// test); the in-memory data set's box is compared in place.
template <class T, class Hook>
bool Holds(const TMCustomDataSet* ds, int dsIndex, int dbIndex, const T& v, Hook hook) {
  if (const TMDataSet* m = ExactMemorySet(ds)) {
    const void* at = m->CurrentValue(dsIndex);
    if (!at) return false;
    if constexpr (std::is_same_v<T, AnsiString>) {
      return *static_cast<const AnsiString*>(at) == v;
    } else {
      T held;
      std::memcpy(&held, at, sizeof held);
      return held == v;
    }
  }
  return !ds->IsCurrentFieldNull(dsIndex, dbIndex) && (ds->*hook)(dsIndex, dbIndex) == v;
}

}  // namespace

const TMNameCodes TMField::Codes = {332, 333, 334, 335, 336, 337, &RaiseData};

TMField::TMField(TCollection* collection)
    : TMCustomNamedItem(collection),
      dropList_(std::make_unique<TStringList>()),
      exactFieldsDataSet_(ExactFieldsDataSet(Collection())) {}

void TMField::SetCollection(TCollection* collection) {
  try {
    TMCustomNamedItem::SetCollection(collection);
  } catch (...) {
    exactFieldsDataSet_ = ExactFieldsDataSet(Collection());
    throw;
  }
  exactFieldsDataSet_ = ExactFieldsDataSet(Collection());
}

TMField::~TMField() {
  // A field bound in an open data set closes it first, so the data set
  // never addresses a slot that is gone. Closing deletes the fields made by
  // binding: this one must not be among them a second time.
  TMCustomDataSet* ds = GetDataSet();
  if (ds && dsIndex_ >= 0) {
    imported_ = false;
    dsIndex_ = -1;
    try {
      ds->SetActive(false);
    } catch (...) {
      // A destructor cannot report it; the data set is closed all the same.
    }
  }
}

void TMField::Published(TPublisher<TMField>& p) {
  p.String("FieldName", &TMField::FieldName, &TMField::SetName);
  p.Enum("DataType", {"mftString", "mftInteger", "mftFloat", "mftExtended", "mftDateTime"}, &TMField::DataType,
         &TMField::SetType)
      .Default(mftString);
  p.Integer("EditLimit", &TMField::EditLimit, &TMField::SetEditLimit).Default(0);
  p.String("EditMask", &TMField::EditMask, &TMField::SetEditMask);
  p.Enum("EditStyle",
         {"mesStatic", "mesEdit", "mesButton", "mesUpDown", "mesDrop", "mesCalendar", "mesRightCheck",
          "mesLeftCheck"},
         &TMField::EditStyle, &TMField::SetEditStyle)
      .Default(mesEdit);
  p.Boolean("AllowEdit", &TMField::AllowEdit, &TMField::SetAllowEdit).Default(1);
  p.Enum("Alignment", {"maLeftTop", "maRightBottom", "maCenter"}, &TMField::Alignment, &TMField::SetAlignment)
      .Default(maLeftTop);
  p.StringList("DropList", &TMField::DropList);
  p.Integer("DropDownRows", &TMField::DropDownRows, &TMField::SetDropDownRows).Default(7);
  p.Integer("Param", &TMField::Param, &TMField::SetParam).Default(0);
  p.Event("OnGetText", &TMField::OnGetText);
  p.Event("OnSetText", &TMField::OnSetText);
  p.Event("OnPrepareDropList", &TMField::OnPrepareDropList);
  p.Event("OnSetDateTime", &TMField::OnSetDateTime);
  p.Event("OnPrepareCalendar", &TMField::OnPrepareCalendar);
  p.Event("OnGetBoldDays", &TMField::OnGetBoldDays);
  p.Event("OnBtnClick", &TMField::OnBtnClick);
  p.Event("OnGetCheckState", &TMField::OnGetCheckState);
  p.Event("OnGetEditStyle", &TMField::OnGetEditStyle);
}

// ---------------------------------------------------------------------------
// Naming and place.

AnsiString TMField::ValidateName(const AnsiString& name) {
  return TMCustomNamedItem::ValidateName(Trim(name), Codes);
}

AnsiString TMField::CreateValidName(const AnsiString& text) {
  const AnsiString name = MakeValidName(text);
  return name.empty() ? AnsiString("_") : name;
}

void TMField::CheckCanRename() {
  TMCustomDataSet* ds = GetDataSet();
  if (ds && dsIndex_ >= 0) ds->CheckNotActive();
}

TMFields* TMField::GetFields() const {
  // Every value access asks for the data set several times: the exact class
  // is checked first, which costs far less than a cast through the chain.
  // The same type's description is one object in this program, so its
  // address answers first; the full comparison and the cast stay for
  // anything else.
  TCollection* c = Collection();
  if (TMFields* f = ExactFields(c)) return f;
  if (!c) return nullptr;
  if (typeid(*c) == typeid(TMFields)) return static_cast<TMFields*>(c);
  return dynamic_cast<TMFields*>(c);
}

TMCustomDataSet* TMField::GetDataSet() const {
  TMFields* f = GetFields();
  return f ? f->DataSet() : nullptr;
}

void TMField::CheckDataSet(bool allowEmpty) const {
  TMCustomDataSet* ds = GetDataSet();
  if (!ds) RaiseData(331, "");
  ds->CheckActive();
  if (!allowEmpty && ds->GetIsEmpty()) RaiseData(343, "");
}

void TMField::SetType(TMFieldType type) {
  if (type == dataType_) return;
  TMCustomDataSet* ds = GetDataSet();
  if (ds && dsIndex_ >= 0) ds->CheckNotActive();
  dataType_ = type;
  dbType_ = type;
}

TMFieldType TMField::StorageType() const {
  TMCustomDataSet* ds = GetDataSet();
  return ds && ds->UseFieldDBTypes() ? dbType_ : dataType_;
}

void TMField::SetDropList(TStrings* value) {
  if (value) dropList_->Assign(*value);
}

// ---------------------------------------------------------------------------
// Conversions.

template <class F>
auto TMField::Guard(int code, F&& fn) const -> decltype(fn()) {
  try {
    return fn();
  } catch (...) {
    RaiseData(code, FieldName());
  }
}

AnsiString TMField::IntegerToString(int v) const {
  return Guard(305, [&] { return IntToStr(v); });
}

AnsiString TMField::FloatToString(double v) const {
  return Guard(309, [&] { return TfTools(v).ToString(0, 12); });
}

AnsiString TMField::ExtendedToString(mextended v) const {
  return Guard(313, [&] { return TxfTools(v).ToString(0, 12); });
}

AnsiString TMField::DateTimeToString(TDateTime v) const {
  return Guard(317, [&] { return TdtTools(v).ToString(fmt4YDateTime); });
}

int TMField::StringToInteger(const AnsiString& v) const {
  // A text that is no integer is refused, as the float slots refuse it,
  // rather than stored as 0.
  return Guard(301, [&] { return StrToInt(v); });
}

double TMField::StringToFloat(const AnsiString& v) const {
  return Guard(302, [&] { return TfTools().FromString(Trim(v), 12, true).Value(); });
}

mextended TMField::StringToExtended(const AnsiString& v) const {
  return Guard(303, [&] { return static_cast<mextended>(TxfTools().FromString(Trim(v), 12, true).Value()); });
}

TDateTime TMField::StringToDateTime(const AnsiString& v) const {
  return Guard(304, [&] { return TdtTools(0.0).FromString(v, fmt4YDateTime).Value(); });
}

int TMField::FloatToInteger(double v) const {
  return Guard(310, [&] { return ClampToInt(TfTools(v).Round(0)); });
}

int TMField::ExtendedToInteger(mextended v) const {
  return Guard(314, [&] { return ClampToInt(TxfTools(v).Round(0)); });
}

int TMField::DateTimeToInteger(TDateTime v) const {
  return Guard(318, [&] { return ClampToInt(std::trunc(v)); });
}

TDateTime TMField::IntegerToDateTime(int v) const {
  return Guard(308, [&] { return static_cast<TDateTime>(v); });
}

double TMField::DateTimeToFloat(TDateTime v) const {
  return Guard(319, [&] { return static_cast<double>(v); });
}

TDateTime TMField::FloatToDateTime(double v) const {
  return Guard(312, [&] { return static_cast<TDateTime>(v); });
}

mextended TMField::DateTimeToExtended(TDateTime v) const {
  return Guard(320, [&] { return static_cast<mextended>(v); });
}

TDateTime TMField::ExtendedToDateTime(mextended v) const {
  return Guard(316, [&] { return static_cast<TDateTime>(v); });
}

AnsiString TMField::DateTimeToStringField(TDateTime v) const {
  return Guard(321, [&] { return TdtTools(v).ToString(fmtDateTimeCompressed); });
}

TDateTime TMField::StringFieldToDateTime(const AnsiString& v) const {
  return Guard(322, [&] { return TdtTools(0.0).FromString(v, fmtDateTimeCompressed).Value(); });
}

// ---------------------------------------------------------------------------
// Reading.

bool TMField::HasSlot(bool allowEmpty) const {
  CheckDataSet(allowEmpty);
  return dsIndex_ >= 0;
}

TMCustomDataSet* TMField::SlotDataSet(bool allowEmpty) const {
  // CheckDataSet's checks, with the data set looked up once for the whole
  // read or write.
  TMCustomDataSet* ds = GetDataSet();
  if (!ds) RaiseData(331, "");
  ds->CheckActive();
  if (!allowEmpty) {
    // The in-memory data set answers without a virtual call.
    const TMDataSet* m = ds->ExactMemorySet();
    if (m ? m->TMDataSet::GetIsEmpty() : ds->GetIsEmpty()) RaiseData(343, "");
  }
  return dsIndex_ >= 0 ? ds : nullptr;
}

bool TMField::CurrentNull() const { return GetDataSet()->IsCurrentFieldNull(dsIndex_, dbIndex_); }

bool TMField::GetIsNull() const {
  const TMDataSet* m = nullptr;
  const void* at = nullptr;
  if (MemoryValueAtHand(exactFieldsDataSet_, dsIndex_, m, at)) return !at;
  return GeneralIsNull();
}

bool TMField::GeneralIsNull() const {
  const TMCustomDataSet* ds = SlotDataSet(false);
  if (!ds) return true;
  if (const TMDataSet* m = ExactMemorySet(ds)) return !m->CurrentValue(dsIndex_);
  return ds->IsCurrentFieldNull(dsIndex_, dbIndex_);
}

bool TMField::ReadStored(StoredValue& v) const {
  const TMDataSet* m = OpenMemorySet(exactFieldsDataSet_);
  const TMCustomDataSet* ds = m;
  if (!m) {
    ds = SlotDataSet(false);
    if (!ds) return false;
    m = ExactMemorySet(ds);
  }
  if (m) {
    // The in-memory data set keeps each value in the declared type: read
    // straight from the record, as its hooks would.
    const void* at = MemoryValue(m, dsIndex_);
    if (!at) return false;
    v.Type = dataType_;
    switch (dataType_) {
      case mftInteger: std::memcpy(&v.Integer, at, sizeof v.Integer); break;
      case mftFloat:
      case mftExtended:
      case mftDateTime: std::memcpy(&v.Number, at, sizeof v.Number); break;
      default: v.Text = static_cast<const AnsiString*>(at); break;
    }
    return true;
  }
  if (ds->IsCurrentFieldNull(dsIndex_, dbIndex_)) return false;
  v.Type = ds->UseFieldDBTypes() ? dbType_ : dataType_;
  switch (v.Type) {
    case mftInteger: v.Integer = ds->GetCurrentIntegerFieldValue(dsIndex_, dbIndex_); break;
    case mftFloat: v.Number = ds->GetCurrentFloatFieldValue(dsIndex_, dbIndex_); break;
    case mftExtended: v.Number = ds->GetCurrentExtendedFieldValue(dsIndex_, dbIndex_); break;
    case mftDateTime: v.Number = ds->GetCurrentDateTimeFieldValue(dsIndex_, dbIndex_); break;
    default:
      v.Own = ds->GetCurrentStringFieldValue(dsIndex_, dbIndex_);
      v.Text = &v.Own;
      break;
  }
  return true;
}

AnsiString TMField::GetAsString() const {
  // A value read in its own type needs no conversion: the in-memory data
  // set's text is copied straight from its box.
  const TMDataSet* m = nullptr;
  const void* at = nullptr;
  if (dataType_ == mftString && MemoryValueAtHand(exactFieldsDataSet_, dsIndex_, m, at))
    return at ? *static_cast<const AnsiString*>(at) : AnsiString();
  return GeneralAsString();
}

AnsiString TMField::GeneralAsString() const {
  StoredValue v;
  if (!ReadStored(v)) return AnsiString();
  switch (v.Type) {
    case mftInteger: return IntegerToString(v.Integer);
    case mftFloat: return FloatToString(v.Number);
    case mftExtended: return ExtendedToString(v.Number);
    case mftDateTime: return DateTimeToString(v.Number);
    default: return v.Text == &v.Own ? std::move(v.Own) : *v.Text;
  }
}

int TMField::GetAsInteger() const {
  int n;
  if (dataType_ == mftInteger && NumberAtHand(exactFieldsDataSet_, dsIndex_, 0, n)) return n;
  return GeneralAsInteger();
}

int TMField::GeneralAsInteger() const {
  StoredValue v;
  if (!ReadStored(v)) return 0;
  switch (v.Type) {
    case mftInteger: return v.Integer;
    case mftFloat: return FloatToInteger(v.Number);
    case mftExtended: return ExtendedToInteger(v.Number);
    case mftDateTime: return DateTimeToInteger(v.Number);
    default: return StringToInteger(*v.Text);
  }
}

double TMField::GetAsFloat() const {
  double n;
  if (dataType_ == mftFloat && NumberAtHand(exactFieldsDataSet_, dsIndex_, 0.0, n)) return n;
  return GeneralAsFloat();
}

double TMField::GeneralAsFloat() const {
  StoredValue v;
  if (!ReadStored(v)) return 0.0;
  switch (v.Type) {
    case mftInteger: return IntegerToFloat(v.Integer);
    case mftFloat: return v.Number;
    case mftExtended: return ExtendedToFloat(v.Number);
    case mftDateTime: return DateTimeToFloat(v.Number);
    default: return StringToFloat(*v.Text);
  }
}

mextended TMField::GetAsExtended() const {
  double n;
  if (dataType_ == mftExtended && NumberAtHand(exactFieldsDataSet_, dsIndex_, 0.0, n)) return n;
  return GeneralAsExtended();
}

mextended TMField::GeneralAsExtended() const {
  StoredValue v;
  if (!ReadStored(v)) return 0.0;
  switch (v.Type) {
    case mftInteger: return IntegerToExtended(v.Integer);
    case mftFloat: return FloatToExtended(v.Number);
    case mftExtended: return v.Number;
    case mftDateTime: return DateTimeToExtended(v.Number);
    default: return StringToExtended(*v.Text);
  }
}

TDateTime TMField::GetAsDateTime() const {
  double n;
  if (dataType_ == mftDateTime && NumberAtHand(exactFieldsDataSet_, dsIndex_, static_cast<double>(NullDateTime), n))
    return n;
  return GeneralAsDateTime();
}

TDateTime TMField::GeneralAsDateTime() const {
  StoredValue v;
  if (!ReadStored(v)) return NullDateTime;
  switch (v.Type) {
    case mftInteger: return IntegerToDateTime(v.Integer);
    case mftFloat: return FloatToDateTime(v.Number);
    case mftExtended: return ExtendedToDateTime(v.Number);
    case mftDateTime: return v.Number;
    default: return StringFieldToDateTime(*v.Text);
  }
}

int TMField::GetPreviousInteger() const {
  if (!HasSlot(true)) return 0;
  const TMCustomDataSet* ds = GetDataSet();
  if (ds->WasPreviousFieldNull(dsIndex_, dbIndex_)) return 0;
  switch (StorageType()) {
    case mftInteger: return ds->GetPreviousIntegerFieldValue(dsIndex_, dbIndex_);
    case mftFloat: return FloatToInteger(ds->GetPreviousFloatFieldValue(dsIndex_, dbIndex_));
    case mftExtended: return ExtendedToInteger(ds->GetPreviousExtendedFieldValue(dsIndex_, dbIndex_));
    case mftDateTime: return DateTimeToInteger(ds->GetPreviousDateTimeFieldValue(dsIndex_, dbIndex_));
    default: return StringToInteger(ds->GetPreviousStringFieldValue(dsIndex_, dbIndex_));
  }
}

double TMField::GetPreviousFloat() const {
  if (!HasSlot(true)) return 0.0;
  const TMCustomDataSet* ds = GetDataSet();
  if (ds->WasPreviousFieldNull(dsIndex_, dbIndex_)) return 0.0;
  switch (StorageType()) {
    case mftInteger: return IntegerToFloat(ds->GetPreviousIntegerFieldValue(dsIndex_, dbIndex_));
    case mftFloat: return ds->GetPreviousFloatFieldValue(dsIndex_, dbIndex_);
    case mftExtended: return ExtendedToFloat(ds->GetPreviousExtendedFieldValue(dsIndex_, dbIndex_));
    case mftDateTime: return DateTimeToFloat(ds->GetPreviousDateTimeFieldValue(dsIndex_, dbIndex_));
    default: return StringToFloat(ds->GetPreviousStringFieldValue(dsIndex_, dbIndex_));
  }
}

mextended TMField::GetPreviousExtended() const {
  if (!HasSlot(true)) return 0.0;
  const TMCustomDataSet* ds = GetDataSet();
  if (ds->WasPreviousFieldNull(dsIndex_, dbIndex_)) return 0.0;
  switch (StorageType()) {
    case mftInteger: return IntegerToExtended(ds->GetPreviousIntegerFieldValue(dsIndex_, dbIndex_));
    case mftFloat: return FloatToExtended(ds->GetPreviousFloatFieldValue(dsIndex_, dbIndex_));
    case mftExtended: return ds->GetPreviousExtendedFieldValue(dsIndex_, dbIndex_);
    case mftDateTime: return DateTimeToExtended(ds->GetPreviousDateTimeFieldValue(dsIndex_, dbIndex_));
    default: return StringToExtended(ds->GetPreviousStringFieldValue(dsIndex_, dbIndex_));
  }
}

TDateTime TMField::GetPreviousDateTime() const {
  if (!HasSlot(true)) return NullDateTime;
  const TMCustomDataSet* ds = GetDataSet();
  if (ds->WasPreviousFieldNull(dsIndex_, dbIndex_)) return NullDateTime;
  switch (StorageType()) {
    case mftInteger: return IntegerToDateTime(ds->GetPreviousIntegerFieldValue(dsIndex_, dbIndex_));
    case mftFloat: return FloatToDateTime(ds->GetPreviousFloatFieldValue(dsIndex_, dbIndex_));
    case mftExtended: return ExtendedToDateTime(ds->GetPreviousExtendedFieldValue(dsIndex_, dbIndex_));
    case mftDateTime: return ds->GetPreviousDateTimeFieldValue(dsIndex_, dbIndex_);
    default: return StringFieldToDateTime(ds->GetPreviousStringFieldValue(dsIndex_, dbIndex_));
  }
}

// ---------------------------------------------------------------------------
// Writing.

void TMField::Notify() { GetDataSet()->NotifyInterfaces(mdiaFieldChanged, IndexInFields()); }

void TMField::SetNull() {
  if (!HasSlot(false) || CurrentNull()) return;
  TMCustomDataSet* ds = GetDataSet();
  ds->CheckNotReadOnly();
  ds->SetCurrentFieldNull(dsIndex_, dbIndex_);
  Notify();
}

void TMField::ChangeString(const AnsiString& v) {
  TMCustomDataSet* ds = GetDataSet();
  if (Holds(ds, dsIndex_, dbIndex_, v, &TMCustomDataSet::GetCurrentStringFieldValue)) return;
  ds->CheckNotReadOnly();
  ds->SetCurrentStringFieldValue(dsIndex_, dbIndex_, v);
  ds->NotifyInterfaces(mdiaFieldChanged, IndexInFields());
}

void TMField::ChangeInteger(int v) {
  TMCustomDataSet* ds = GetDataSet();
  if (Holds(ds, dsIndex_, dbIndex_, v, &TMCustomDataSet::GetCurrentIntegerFieldValue)) return;
  ds->CheckNotReadOnly();
  ds->SetCurrentIntegerFieldValue(dsIndex_, dbIndex_, v);
  ds->NotifyInterfaces(mdiaFieldChanged, IndexInFields());
}

void TMField::ChangeFloat(double v) {
  TMCustomDataSet* ds = GetDataSet();
  if (Holds(ds, dsIndex_, dbIndex_, v, &TMCustomDataSet::GetCurrentFloatFieldValue)) return;
  ds->CheckNotReadOnly();
  ds->SetCurrentFloatFieldValue(dsIndex_, dbIndex_, v);
  ds->NotifyInterfaces(mdiaFieldChanged, IndexInFields());
}

void TMField::ChangeExtended(mextended v) {
  TMCustomDataSet* ds = GetDataSet();
  if (Holds(ds, dsIndex_, dbIndex_, v, &TMCustomDataSet::GetCurrentExtendedFieldValue)) return;
  ds->CheckNotReadOnly();
  ds->SetCurrentExtendedFieldValue(dsIndex_, dbIndex_, v);
  ds->NotifyInterfaces(mdiaFieldChanged, IndexInFields());
}

void TMField::ChangeDateTime(TDateTime v) {
  TMCustomDataSet* ds = GetDataSet();
  if (Holds(ds, dsIndex_, dbIndex_, v, &TMCustomDataSet::GetCurrentDateTimeFieldValue)) return;
  ds->CheckNotReadOnly();
  ds->SetCurrentDateTimeFieldValue(dsIndex_, dbIndex_, v);
  ds->NotifyInterfaces(mdiaFieldChanged, IndexInFields());
}

void TMField::SetAsString(const AnsiString& value) {
  const TMCustomDataSet* ds = SlotDataSet(false);
  if (!ds) return;
  switch (ds->UseFieldDBTypes() ? dbType_ : dataType_) {
    case mftInteger: ChangeInteger(StringToInteger(value)); break;
    case mftFloat: ChangeFloat(StringToFloat(value)); break;
    case mftExtended: ChangeExtended(StringToExtended(value)); break;
    case mftDateTime: ChangeDateTime(StringToDateTime(value)); break;
    default: ChangeString(value); break;
  }
}

void TMField::SetAsInteger(int value) {
  const TMCustomDataSet* ds = SlotDataSet(false);
  if (!ds) return;
  switch (ds->UseFieldDBTypes() ? dbType_ : dataType_) {
    case mftInteger: ChangeInteger(value); break;
    case mftFloat: ChangeFloat(IntegerToFloat(value)); break;
    case mftExtended: ChangeExtended(IntegerToExtended(value)); break;
    case mftDateTime: ChangeDateTime(IntegerToDateTime(value)); break;
    default: ChangeString(IntegerToString(value)); break;
  }
}

void TMField::SetAsFloat(double value) {
  const TMCustomDataSet* ds = SlotDataSet(false);
  if (!ds) return;
  switch (ds->UseFieldDBTypes() ? dbType_ : dataType_) {
    case mftInteger: ChangeInteger(FloatToInteger(value)); break;
    case mftFloat: ChangeFloat(value); break;
    case mftExtended: ChangeExtended(FloatToExtended(value)); break;
    case mftDateTime: ChangeDateTime(FloatToDateTime(value)); break;
    default: ChangeString(FloatToString(value)); break;
  }
}

void TMField::SetAsExtended(mextended value) {
  const TMCustomDataSet* ds = SlotDataSet(false);
  if (!ds) return;
  switch (ds->UseFieldDBTypes() ? dbType_ : dataType_) {
    case mftInteger: ChangeInteger(ExtendedToInteger(value)); break;
    case mftFloat: ChangeFloat(ExtendedToFloat(value)); break;
    case mftExtended: ChangeExtended(value); break;
    case mftDateTime: ChangeDateTime(ExtendedToDateTime(value)); break;
    default: ChangeString(ExtendedToString(value)); break;
  }
}

void TMField::SetAsDateTime(TDateTime value) {
  const TMCustomDataSet* ds = SlotDataSet(false);
  if (!ds) return;
  switch (ds->UseFieldDBTypes() ? dbType_ : dataType_) {
    case mftInteger: ChangeInteger(DateTimeToInteger(value)); break;
    case mftFloat: ChangeFloat(DateTimeToFloat(value)); break;
    case mftExtended: ChangeExtended(DateTimeToExtended(value)); break;
    case mftDateTime: ChangeDateTime(value); break;
    default: ChangeString(DateTimeToStringField(value)); break;
  }
}

// ---------------------------------------------------------------------------
// Comparison, SQL text, copying.

int TMField::Compare(TMField* other, bool caseInsensitive) const {
  const bool thisNull = GetIsNull();
  const bool otherNull = other->GetIsNull();
  if (thisNull && otherNull) return 0;
  if (otherNull) return 1;
  if (thisNull) return -1;

  const TMFieldType a = dataType_, b = other->dataType_;
  auto floatLike = [](TMFieldType t) { return t == mftFloat || t == mftExtended || t == mftDateTime; };
  if (a == mftString || b == mftString) {
    const AnsiString x = GetAsString(), y = other->GetAsString();
    return caseInsensitive ? AnsiCompareText(x, y) : CompareCaseSensitive(x, y);
  }
  if (a == mftExtended && b == mftExtended) return Order(GetAsExtended(), other->GetAsExtended());
  if (a == mftDateTime && b == mftDateTime) return Order(GetAsDateTime(), other->GetAsDateTime());
  if (floatLike(a) && floatLike(b)) return Order(GetAsFloat(), other->GetAsFloat());
  return Order(GetAsInteger(), other->GetAsInteger());
}

AnsiString TMField::ToStringSQL(int maxLength) const {
  if (GetIsNull()) return "null";
  return TxTools(GetAsString()).ToDBField(maxLength);
}

void TMField::Assign(TPersistent* source) {
  if (!source) return;
  if (!IsNameOfObjectParentClass(source, "TMField", true)) {
    TMCustomNamedItem::Assign(source);
    return;
  }
  auto* from = static_cast<TMField*>(source);
  // A name is copied only where it is free; a copy is never a namesake.
  if (!Collection() || !FindIn(Collection(), from->FieldName())) {
    try {
      SetName(from->FieldName());
    } catch (const Exception&) {
      StoreNameOnly("");
    }
  } else {
    StoreNameOnly("");
  }
  try {
    SetType(from->DataType());
  } catch (const EMDataError&) {
    // The data set is open: the type stays.
  }
  param_ = from->param_;
  SetEditLimit(from->editLimit_);
  editMask_ = from->editMask_;
  editStyle_ = from->editStyle_;
  allowEdit_ = from->allowEdit_;
  SetDropDownRows(from->dropDownRows_);
  dropList_->Assign(*from->dropList_);
}
