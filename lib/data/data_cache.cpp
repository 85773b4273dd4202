/*
 * Stores records as raw byte blocks in a deque, each holding a state number, a user pointer, one
 * pointer per field to its new and its old value, and an imported flag per field. A value lives in
 * its own heap box and a null pointer stands for null. AllocFields fixes the field types and the
 * offsets that later access depends on, and FreeFields ends their use. Typed setters convert to
 * the field's stored type and pass the result to the raw setters; access to values goes through
 * the current block, which ExternalBlock can replace.
 */
#include "lib/data/data_cache.h"

#include <cmath>
#include <cstring>
#include <exception>

#include "lib/data/fields.h"
#include "lib/foundation/dt_tools.h"
#include "lib/foundation/f_tools.h"
#include "lib/foundation/vex_deque.h"
#include "platform/rtl/conversions.h"

namespace {

constexpr int kChunkSize = 200;
constexpr int kPtr = static_cast<int>(sizeof(void*));

}  // namespace

TMDataCache::TMDataCache() = default;

TMDataCache::~TMDataCache() {
  try {
    FreeFields();
  } catch (...) {
    // FreeFields has released everything before reporting a failure.
  }
}

// Must run while no records are held: the types and offsets set here also tell FDequeDeleteData
// how to release existing blocks, so a new layout would misread old ones.
void TMDataCache::AllocFields(TMFields* fields) {
  const int n = fields ? fields->Count() : 0;
  fieldTypes_.clear();
  dbTypes_.clear();
  for (int i = 0; i < n; ++i) {
    fieldTypes_.push_back(fields->GetFields(i)->DataType());
    dbTypes_.push_back(fields->GetFields(i)->DBType());
  }
  fieldCount_ = n;
  stateOffset_ = 0;
  // With three fields and 8-byte pointers the user pointer is at 4, the new values at 12, the old
  // values at 36, the flags at 60, and a block takes 63 bytes.
  userDataOffset_ = 4;
  newValuesOffset_ = 4 + kPtr;
  oldValuesOffset_ = newValuesOffset_ + kPtr * n;
  importedOffset_ = oldValuesOffset_ + kPtr * n;
  blockSize_ = importedOffset_ + n;
  records_ = std::make_unique<TVexDeque>(kChunkSize);
  records_->OnDeleteData = [this](TVexDeque* sender, void* data) { FDequeDeleteData(sender, data); };
  swapBuffer_.assign(static_cast<std::size_t>(kPtr * n), 0);
}

void TMDataCache::FreeFields() {
  ExternalBlock = nullptr;
  // Every block is freed even when OnDeleteUserData raises; the first
  // failure is reported once the storage is gone.
  std::exception_ptr failure;
  // Clear is repeated until the deque is empty, as a raising event can stop it halfway. The types
  // and offsets are reset only afterwards, because releasing a block still reads them.
  while (records_ && !records_->GetIsEmpty()) {
    try {
      records_->Clear();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  records_.reset();
  swapBuffer_.clear();
  fieldTypes_.clear();
  dbTypes_.clear();
  fieldCount_ = 0;
  stateOffset_ = userDataOffset_ = newValuesOffset_ = oldValuesOffset_ = importedOffset_ = 0;
  blockSize_ = 0;
  if (failure) std::rethrow_exception(failure);
}

TMFieldType TMDataCache::GetFieldType(int slot) const {
  return slot >= 0 && slot < fieldCount_ ? fieldTypes_[static_cast<std::size_t>(slot)] : mftString;
}

TMFieldType TMDataCache::GetFieldDBType(int slot) const {
  return slot >= 0 && slot < fieldCount_ ? dbTypes_[static_cast<std::size_t>(slot)] : mftString;
}

// Folds every type outside the known range into string, so a box always has one of three forms:
// integer, double or string. The tests against mftFloat elsewhere rely on the float, extended and
// date types coming last in the enum.
TMFieldType TMDataCache::Kind(int slot) const {
  const TMFieldType t = GetFieldType(slot);
  return t > mftDateTime || t < mftString ? mftString : t;
}

// --- blocks

void* TMDataCache::GetPtr(Block b, int offset) const {
  // Pointers sit at offsets such as 12 that need not suit their alignment, so they are copied
  // bytewise instead of read through a cast.
  void* p = nullptr;
  std::memcpy(&p, b + offset, sizeof p);
  return p;
}

void TMDataCache::SetPtr(Block b, int offset, void* p) const { std::memcpy(b + offset, &p, sizeof p); }

int TMDataCache::ValueOffset(int slot, bool old) const { return (old ? oldValuesOffset_ : newValuesOffset_) + kPtr * slot; }

TMDataCache::Block TMDataCache::NewBlock(int state) const {
  // The trailing parentheses zero the block, which makes all values null and the user pointer nil.
  Block b = new unsigned char[static_cast<std::size_t>(blockSize_)]();
  const std::int32_t s = state;
  std::memcpy(b + stateOffset_, &s, sizeof s);
  // A negative state marks every field as imported from the start. Otherwise the flags stay 0
  // until a new value is written or set to null.
  std::memset(b + importedOffset_, state < 0 ? 1 : 0, static_cast<std::size_t>(fieldCount_));
  return b;
}

// The type deleted must match the one Prepare allocated. Float, extended and date values all share
// a double box, so the field types may not change while boxes exist.
void TMDataCache::FreeBox(void* box, int slot) const {
  if (!box) return;
  switch (Kind(slot)) {
    case mftInteger:
      delete static_cast<std::int32_t*>(box);
      break;
    case mftFloat:
    case mftExtended:
    case mftDateTime:
      delete static_cast<double*>(box);
      break;
    default:
      delete static_cast<AnsiString*>(box);
      break;
  }
}

void TMDataCache::FDequeDeleteData(TVexDeque*, void* data) {
  Block b = static_cast<Block>(data);
  if (!b) return;
  // The external block may be the very one being released, and Current would go on returning it.
  if (b == ExternalBlock) ExternalBlock = nullptr;
  for (int i = 0; i < fieldCount_; ++i) {
    for (bool old : {false, true}) {
      void* box = GetPtr(b, ValueOffset(i, old));
      SetPtr(b, ValueOffset(i, old), nullptr);
      FreeBox(box, i);
    }
  }
  void* user = GetPtr(b, userDataOffset_);
  // Frees the block on leaving the function, so it goes even when OnDeleteUserData raises. The
  // boxes are already gone by then, and the event receives only the user pointer.
  struct Release {
    Block b;
    ~Release() { delete[] b; }
  } release{b};
  if (user && OnDeleteUserData) OnDeleteUserData(this, user);
}

TMDataCache::Block TMDataCache::Current() const {
  // An external block takes precedence for reading and writing values, while moves, insertions and
  // deletions still work on the deque's own current record.
  if (ExternalBlock) return static_cast<Block>(ExternalBlock);
  if (!records_) return nullptr;
  return static_cast<Block>(records_->GetCurrentData());
}

// --- records

bool TMDataCache::GetIsEmpty() const { return !records_ || records_->GetIsEmpty(); }

int TMDataCache::GetCount() const { return records_ ? records_->Count : 0; }

int TMDataCache::GetPosition() const { return records_ && !records_->GetIsEmpty() ? records_->GetCurrentPosition() : -1; }

void TMDataCache::SetPosition(int index) {
  if (!records_ || records_->GetIsEmpty()) return;
  if (index < 0) index = 0;
  if (index > records_->Count - 1) index = records_->Count - 1;
  records_->SetCurrentPosition(index);
}

void TMDataCache::Insert(int state) {
  if (!records_) return;
  records_->DoInsertBeforeCurrent(NewBlock(state));
}

void TMDataCache::Append(int state) {
  if (!records_) return;
  // The deque inserts relative to its current record, so the last one is made current first. An
  // empty deque has none to move to.
  if (!records_->GetIsEmpty()) records_->SetCurrentPosition(records_->Count - 1);
  records_->DoInsertAfterCurrent(NewBlock(state));
}

void TMDataCache::Delete() {
  if (records_) records_->DoDeleteCurrent();
}

void TMDataCache::Clear() {
  if (records_) records_->Clear();
}

void TMDataCache::Exchange(int index) {
  if (!records_ || records_->GetIsEmpty()) return;
  records_->Exchange(index);
}

// --- the current record

int TMDataCache::GetStateOrDBPosition() const {
  Block b = Current();
  if (!b) return 0;
  std::int32_t s = 0;
  std::memcpy(&s, b + stateOffset_, sizeof s);
  return s;
}

void TMDataCache::SetStateOrDBPosition(int value) {
  if (Block b = Current()) {
    const std::int32_t s = value;
    std::memcpy(b + stateOffset_, &s, sizeof s);
  }
}

void* TMDataCache::GetData() const {
  Block b = Current();
  return b ? GetPtr(b, userDataOffset_) : nullptr;
}

void TMDataCache::SetData(void* data) {
  if (Block b = Current()) SetPtr(b, userDataOffset_, data);
}

bool TMDataCache::IsValueImported(int slot) const {
  Block b = Current();
  return b && slot >= 0 && slot < fieldCount_ && b[importedOffset_ + slot] != 0;
}

// Returns nil for a null value, but also without a current record or for a slot out of range, so
// IsValueNull answers true in all three cases.
void* TMDataCache::ValueBox(int slot, bool old) const {
  Block b = Current();
  if (!b || slot < 0 || slot >= fieldCount_) return nullptr;
  return GetPtr(b, ValueOffset(slot, old));
}

bool TMDataCache::IsValueNull(int slot, bool old) const { return ValueBox(slot, old) == nullptr; }

template <class T>
T TMDataCache::ReadBox(int slot, bool old) const {
  void* box = ValueBox(slot, old);
  return box ? *static_cast<T*>(box) : T();
}

// The getters do not convert. Reading a field as another kind yields the default, such as 0 for
// GetIntegerValue on a string field, because the box may only be cast to the type it was made
// with.
AnsiString TMDataCache::GetStringValue(int slot, bool old) const {
  return Kind(slot) == mftString ? ReadBox<AnsiString>(slot, old) : AnsiString();
}
int TMDataCache::GetIntegerValue(int slot, bool old) const {
  return Kind(slot) == mftInteger ? ReadBox<std::int32_t>(slot, old) : 0;
}
double TMDataCache::GetFloatValue(int slot, bool old) const {
  return Kind(slot) >= mftFloat ? ReadBox<double>(slot, old) : 0.0;
}
mextended TMDataCache::GetExtendedValue(int slot, bool old) const {
  return Kind(slot) >= mftFloat ? ReadBox<double>(slot, old) : 0.0;
}
TDateTime TMDataCache::GetDateTimeValue(int slot, bool old) const {
  return Kind(slot) >= mftFloat ? TDateTime(ReadBox<double>(slot, old)) : TDateTime(0.0);
}

void TMDataCache::SetValueNull(int slot, bool old) {
  Block b = Current();
  if (!b || slot < 0 || slot >= fieldCount_) return;
  void* box = GetPtr(b, ValueOffset(slot, old));
  SetPtr(b, ValueOffset(slot, old), nullptr);
  FreeBox(box, slot);
  // A null counts as a known value too, so the field is marked as imported. Changes to the old
  // side leave the flag alone.
  if (!old) b[importedOffset_ + slot] = 1;
}

// Returns the box to write into, made on the first write and reused after that. The caller must
// have checked that T fits the field's kind. Nil means no current record or a bad slot, and the
// write is then dropped.
template <class T>
T* TMDataCache::Prepare(int slot, bool old) {
  Block b = Current();
  if (!b || slot < 0 || slot >= fieldCount_) return nullptr;
  void* box = GetPtr(b, ValueOffset(slot, old));
  if (!box) {
    box = new T();
    SetPtr(b, ValueOffset(slot, old), box);
  }
  if (!old) b[importedOffset_ + slot] = 1;
  return static_cast<T*>(box);
}

// A raw write of the wrong type is dropped: its box would be freed as
// another kind later.
void TMDataCache::SetStringValueRaw(int slot, bool old, const AnsiString& value) {
  if (Kind(slot) != mftString) return;
  if (AnsiString* p = Prepare<AnsiString>(slot, old)) *p = value;
}
void TMDataCache::SetIntegerValueRaw(int slot, bool old, int value) {
  if (Kind(slot) != mftInteger) return;
  if (std::int32_t* p = Prepare<std::int32_t>(slot, old)) *p = value;
}
void TMDataCache::SetFloatValueRaw(int slot, bool old, double value) {
  if (Kind(slot) < mftFloat) return;
  if (double* p = Prepare<double>(slot, old)) *p = value;
}
void TMDataCache::SetExtendedValueRaw(int slot, bool old, mextended value) {
  if (Kind(slot) < mftFloat) return;
  if (double* p = Prepare<double>(slot, old)) *p = value;
}
void TMDataCache::SetDateTimeValueRaw(int slot, bool old, TDateTime value) {
  if (Kind(slot) < mftFloat) return;
  if (double* p = Prepare<double>(slot, old)) *p = static_cast<double>(value);
}

namespace {

// A double truncated to an int without leaving the int's range.
int TruncToInt(double v) {
  // NaN fails both range tests below, and casting it or an out-of-range double to int is
  // undefined. Within the range the fraction is cut: 2.9 gives 2 and -2.9 gives -2.
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(v);
}

}  // namespace

void TMDataCache::SetStringValue(int slot, bool old, const AnsiString& value) {
  switch (Kind(slot)) {
    case mftInteger: {
      int v = 0;
      // Text that is not an integer is stored as 0, not as null. Surrounding blanks are trimmed
      // first, so " 12 " gives 12.
      if (!TryStrToInt(Trim(value), v)) v = 0;
      SetIntegerValueRaw(slot, old, v);
      break;
    }
    case mftFloat:
      SetFloatValueRaw(slot, old, TfTools().FromDBField(value).Value());
      break;
    case mftExtended:
      SetExtendedValueRaw(slot, old, static_cast<mextended>(TxfTools().FromDBField(value).Value()));
      break;
    case mftDateTime: {
      TDateTime v = 0.0;
      // Text that cannot be read as a date must not stop the write; the field gets 0.0 instead.
      try {
        TdtTools t(TDateTime(0.0));
        t.FromString(value, fmtDateTimeCompressed);
        v = t.Value();
      } catch (...) {
        v = 0.0;
      }
      SetDateTimeValueRaw(slot, old, v);
      break;
    }
    default:
      SetStringValueRaw(slot, old, value);
      break;
  }
}

void TMDataCache::SetIntegerValue(int slot, bool old, int value) {
  switch (Kind(slot)) {
    case mftInteger:
      SetIntegerValueRaw(slot, old, value);
      break;
    case mftFloat:
      SetFloatValueRaw(slot, old, value);
      break;
    case mftExtended:
      SetExtendedValueRaw(slot, old, value);
      break;
    case mftDateTime:
      SetDateTimeValueRaw(slot, old, TDateTime(static_cast<double>(value)));
      break;
    default:
      SetStringValueRaw(slot, old, IntToStr(value));
      break;
  }
}

void TMDataCache::SetFloatValue(int slot, bool old, double value) {
  switch (Kind(slot)) {
    case mftInteger:
      // Rounded before the conversion, unlike SetDateTimeValue, which just cuts the fraction so
      // that 45000.75 becomes 45000.
      SetIntegerValueRaw(slot, old, TruncToInt(TfTools(value).Round(0)));
      break;
    case mftFloat:
      SetFloatValueRaw(slot, old, value);
      break;
    case mftExtended:
      SetExtendedValueRaw(slot, old, value);
      break;
    case mftDateTime:
      SetDateTimeValueRaw(slot, old, TDateTime(value));
      break;
    default:
      SetStringValueRaw(slot, old, TfTools(value).ToString(1, 6));
      break;
  }
}

void TMDataCache::SetExtendedValue(int slot, bool old, mextended value) {
  switch (Kind(slot)) {
    case mftInteger:
      SetIntegerValueRaw(slot, old, TruncToInt(static_cast<double>(TxfTools(value).Round(0))));
      break;
    case mftFloat:
      SetFloatValueRaw(slot, old, value);
      break;
    case mftExtended:
      SetExtendedValueRaw(slot, old, value);
      break;
    case mftDateTime:
      SetDateTimeValueRaw(slot, old, TDateTime(static_cast<double>(value)));
      break;
    default:
      SetStringValueRaw(slot, old, TxfTools(value).ToString(1, 10));
      break;
  }
}

void TMDataCache::SetDateTimeValue(int slot, bool old, TDateTime value) {
  switch (Kind(slot)) {
    case mftInteger:
      SetIntegerValueRaw(slot, old, TruncToInt(static_cast<double>(value)));
      break;
    case mftFloat:
      SetFloatValueRaw(slot, old, static_cast<double>(value));
      break;
    case mftExtended:
      SetExtendedValueRaw(slot, old, static_cast<double>(value));
      break;
    case mftDateTime:
      SetDateTimeValueRaw(slot, old, value);
      break;
    default:
      SetStringValueRaw(slot, old, TdtTools(value).ToString(fmtDateTimeCompressed));
      break;
  }
}

// Copies the values into boxes of their own, so later writes to the new side leave the backup
// untouched. A null new value clears the old one, which would otherwise survive from an earlier
// backup.
void TMDataCache::BackupNewValues() {
  Block b = Current();
  if (!b) return;
  for (int i = 0; i < fieldCount_; ++i) {
    void* box = GetPtr(b, ValueOffset(i, false));
    if (!box) {
      void* oldBox = GetPtr(b, ValueOffset(i, true));
      SetPtr(b, ValueOffset(i, true), nullptr);
      FreeBox(oldBox, i);
      continue;
    }
    switch (Kind(i)) {
      case mftInteger:
        *Prepare<std::int32_t>(i, true) = *static_cast<std::int32_t*>(box);
        break;
      case mftFloat:
      case mftExtended:
      case mftDateTime:
        *Prepare<double>(i, true) = *static_cast<double*>(box);
        break;
      default:
        *Prepare<AnsiString>(i, true) = *static_cast<AnsiString*>(box);
        break;
    }
  }
}

void TMDataCache::DeleteOldValues() {
  for (int i = 0; i < fieldCount_; ++i) SetValueNull(i, true);
}

// Also marks every field of the current record as imported, since SetValueNull does so on the new
// side.
void TMDataCache::DeleteNewValues() {
  for (int i = 0; i < fieldCount_; ++i) SetValueNull(i, false);
}

// Exchanges the two pointer arrays, not the boxes, so no value is copied and a second call
// restores the first state. The imported flags stay as they are. AllocFields sized the buffer for
// exactly one array.
void TMDataCache::SwitchValues() {
  Block b = Current();
  if (!b || fieldCount_ == 0) return;
  const std::size_t bytes = static_cast<std::size_t>(kPtr * fieldCount_);
  std::memcpy(swapBuffer_.data(), b + newValuesOffset_, bytes);
  std::memmove(b + newValuesOffset_, b + oldValuesOffset_, bytes);
  std::memcpy(b + oldValuesOffset_, swapBuffer_.data(), bytes);
}

// Null against a value counts as a change, even against 0 or an empty string; null on both sides
// does not. Doubles are compared exactly.
bool TMDataCache::HaveValuesChanged() const {
  Block b = Current();
  if (!b) return false;
  for (int i = 0; i < fieldCount_; ++i) {
    void* n = GetPtr(b, ValueOffset(i, false));
    void* o = GetPtr(b, ValueOffset(i, true));
    if (!n && !o) continue;
    if (!n || !o) return true;
    switch (Kind(i)) {
      case mftInteger:
        if (*static_cast<std::int32_t*>(n) != *static_cast<std::int32_t*>(o)) return true;
        break;
      case mftFloat:
      case mftExtended:
      case mftDateTime:
        // Written as a negated equality, so a NaN on either side counts as changed.
        if (!(*static_cast<double*>(n) == *static_cast<double*>(o))) return true;
        break;
      default:
        if (*static_cast<AnsiString*>(n) != *static_cast<AnsiString*>(o)) return true;
        break;
    }
  }
  return false;
}

// Hands out the address of the deque's current block, passing over ExternalBlock. The handle is
// good only until that record is deleted.
void* TMDataCache::ExtractCurrentDataForExternalIndex() const {
  if (!records_) return nullptr;
  return records_->GetCurrentData();
}
