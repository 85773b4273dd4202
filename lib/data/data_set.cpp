/*
 * Keeps the rows of a data set in memory, each row a fixed-size slot from a pool, with a deque
 * holding their order and index_ caching the pointers of the leading rows. TMDataSet turns its
 * current position into a row and lets TMFieldValueList read or write the field there. Every
 * insertion, deletion, exchange or clearing first forgets the remembered current record, since its
 * pointer may no longer fit the position. Rows are laid out and freed by fieldCount_ and
 * fieldTypes_, so these are set before the first row exists and cleared only after the last is
 * gone.
 */
#include "lib/data/data_set.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <type_traits>
#include <typeinfo>

#include "lib/data/fields.h"
#include "lib/foundation/vex_deque.h"

namespace {

constexpr int kChunkSize = 200;
// A read this close past the index fills it up to there; further reads go
// to the deque until they have paid for filling the rest.
constexpr int kNearRead = 64;

}  // namespace

// --- TMSlotPool

TMSlotPool::TMSlotPool(std::size_t slotSize)
    : slotSize_((std::max(slotSize, sizeof(void*)) + alignof(void*) - 1) / alignof(void*) * alignof(void*)),
      slotsPerBlock_(std::max<std::size_t>(16, 65536 / slotSize_)) {}

// Reuses the slot given back last before it touches new memory. A free slot stores the link to the
// next one in its first bytes, which is why no slot is smaller than a pointer.
void* TMSlotPool::Take() {
  if (free_) {
    void* slot = free_;
    free_ = *static_cast<void**>(slot);
    return slot;
  }
  // usedInLast_ counts the last block only, as a new block is added just when that one is full.
  // Slots of 40 bytes come 65536 / 40 = 1638 to a block; slots above 4096 bytes come 16 to a
  // block.
  if (blocks_.empty() || usedInLast_ == slotsPerBlock_) {
    blocks_.push_back(std::make_unique<std::byte[]>(slotSize_ * slotsPerBlock_));
    usedInLast_ = 0;
  }
  return blocks_.back().get() + slotSize_ * usedInLast_++;
}

// Overwrites the start of the slot, so an object living there must be destroyed first.
void TMSlotPool::Give(void* slot) {
  *static_cast<void**>(slot) = free_;
  free_ = slot;
}

// Frees the memory of all slots, given back or not, and runs no destructors.
void TMSlotPool::Release() {
  blocks_.clear();
  usedInLast_ = 0;
  free_ = nullptr;
}

// --- TMFieldValueList

TMFieldValueList::TMFieldValueList(TMDataSet* dataSet)
    : dataSet_(dataSet), records_(std::make_unique<TVexDeque>(kChunkSize)) {
  records_->OnDeleteData = [this](TVexDeque* sender, void* data) { FDequeDeleteData(sender, data); };
}

TMFieldValueList::~TMFieldValueList() {
  external_ = nullptr;
  dataSet_->ForgetCurrentRecord();
  Unindex(0);
  // A failing OnDeleteData must not end the program here; the deque stays
  // whole after each deletion, so the rest is freed on the next round.
  while (!records_->GetIsEmpty()) {
    try {
      records_->Clear();
    } catch (...) {
    }
  }
}

// Frees what one record owns, then the slot itself. It reads the field types from the data set, so
// these must still be the ones the record was written with.
void TMFieldValueList::FDequeDeleteData(TVexDeque*, void* data) {
  void** record = static_cast<void**>(data);
  if (!record) return;
  // The external pointer must not outlive the record it refers to.
  if (record == external_) external_ = nullptr;
  dataSet_->ForgetCurrentRecord();
  const int n = dataSet_->fieldCount_;
  for (int i = 0; i < n; ++i) {
    // Only text slots own a box; the other types keep their value in the slot itself and need no
    // freeing.
    if (!IsText(dataSet_->fieldTypes_[static_cast<std::size_t>(i)])) continue;
    void* box = record[i];
    record[i] = nullptr;
    FreeText(box);
  }
  // The entry after the last field holds the user data pointer, handed to OnDeleteData for
  // release.
  void* priv = record[n];
  record[n] = nullptr;
  try {
    if (priv && dataSet_->OnDeleteData) dataSet_->OnDeleteData(dataSet_, priv);
  } catch (...) {
    // The slot returns to the pool on this path too, so a throwing handler does not leak it.
    recordSlots_->Give(record);
    throw;
  }
  recordSlots_->Give(record);
}

// The box was built by placement new in a pool slot, so it takes an explicit destructor call and
// Give instead of delete.
void TMFieldValueList::FreeText(void* box) {
  if (!box) return;
  static_cast<AnsiString*>(box)->~AnsiString();
  stringBoxes_.Give(box);
}

// A record is one pointer-sized slot per field, one for the user data, then the null bits. With
// 8-byte pointers, 3 fields and one word of bits take 8 * 4 + 8 = 40 bytes.
std::size_t TMFieldValueList::RecordBytes(int fieldCount) {
  const std::size_t n = static_cast<std::size_t>(fieldCount);
  return sizeof(void*) * (n + 1) + sizeof(std::uint64_t) * NullWords(fieldCount);
}

void TMFieldValueList::PrepareStorage(int fieldCount) {
  // Replacing the pool would free the memory under existing records. With none left no text box is
  // alive either, so stringBoxes_ can be released in bulk.
  if (!records_->GetIsEmpty()) return;
  recordSlots_ = std::make_unique<TMSlotPool>(RecordBytes(fieldCount));
  stringBoxes_.Release();
}

void** TMFieldValueList::NewRecord() {
  const int fields = dataSet_->fieldCount_;
  const std::size_t bytes = RecordBytes(fields);
  if (!recordSlots_ || recordSlots_->SlotSize() < bytes) PrepareStorage(fields);
  void** record = static_cast<void**>(recordSlots_->Take());
  // A reused slot still holds the link of the free list and remains of its former record, so the
  // values and the user data are cleared here.
  std::fill(record, record + fields + 1, nullptr);
  // Every value starts null.
  std::uint64_t* nulls = NullBits(record, fields);
  for (std::size_t w = 0; w < NullWords(fields); ++w) {
    // With 70 fields, word 0 has left = 70 and gets all 64 bits; word 1 has left = 6 and gets (1
    // << 6) - 1 = 63, the six lowest bits.
    const int left = fields - static_cast<int>(w * 64);
    nulls[w] = left >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << left) - 1;
  }
  return record;
}

// Goes by position alone and does not consult external_.
void** TMFieldValueList::ExtractDataForExternalIndex(int pos) const {
  if (pos < 0 || pos >= records_->Count) return nullptr;
  return Record(pos);
}

// Expects pos within the records, as it makes no check. It may move the deque's own position, so
// methods that change the deque set that position again right before they act.
void** TMFieldValueList::Record(int pos) const {
  const int indexed = static_cast<int>(index_.size());
  if (pos < indexed) return index_[static_cast<std::size_t>(pos)];
  const int count = records_->Count;
  int upTo = pos + 1;
  if (pos - indexed > kNearRead) {
    // Filling waits until the far reads, at 64 each, add up to the rows not yet indexed. With 1000
    // rows and an empty index, 15 far reads use the deque (15 * 64 = 960); the 16th reaches 1024
    // and fills all 1000.
    if (++farReads_ * kNearRead < count - indexed) {
      records_->SetCurrentPosition(pos);
      return static_cast<void**>(records_->GetCurrentData());
    }
    upTo = count;
  }
  farReads_ = 0;
  index_.reserve(static_cast<std::size_t>(count));
  for (int i = indexed; i < upTo; ++i) {
    records_->SetCurrentPosition(i);
    index_.push_back(static_cast<void**>(records_->GetCurrentData()));
  }
  return index_[static_cast<std::size_t>(pos)];
}

// Positions from pos on shift up by one, so their index entries are dropped first and rebuilt
// later by Record. A negative pos means the front.
int TMFieldValueList::InsertRecord(int pos) {
  dataSet_->ForgetCurrentRecord();
  Unindex(pos < 0 ? 0 : pos);
  void** record = NewRecord();
  if (records_->GetIsEmpty()) {
    records_->DoInsertAfterCurrent(record);
  } else {
    records_->SetCurrentPosition(pos < 0 ? 0 : pos);
    records_->DoInsertBeforeCurrent(record);
  }
  return records_->GetCurrentPosition();
}

int TMFieldValueList::AppendRecord() {
  // The index follows when it holds every record so far; its room is made
  // first, so nothing can fail once the record is in.
  const bool whole = static_cast<int>(index_.size()) == records_->Count;
  // Doubling keeps long runs of appends cheap: an index growing from empty gets room for 64, 128,
  // then 256 entries.
  if (whole && index_.size() == index_.capacity()) index_.reserve(std::max<std::size_t>(64, index_.size() * 2));
  void** record = NewRecord();
  dataSet_->ForgetCurrentRecord();
  if (!records_->GetIsEmpty()) records_->SetCurrentPosition(records_->Count - 1);
  records_->DoInsertAfterCurrent(record);
  // An index that lags behind stays a valid prefix of the rows, and Record extends it when needed.
  if (whole) index_.push_back(record);
  return records_->GetCurrentPosition();
}

void TMFieldValueList::DeleteRecord(int pos) {
  if (pos < 0 || pos >= records_->Count) return;
  dataSet_->ForgetCurrentRecord();
  // Must come before the deletion: the entry at pos would point to a freed slot, and those after
  // it would be one row off.
  Unindex(pos);
  records_->SetCurrentPosition(pos);
  records_->DoDeleteCurrent();
}

// An exception from OnDeleteData passes through and can leave records behind, which is why
// DoDeactivate and the destructor call this in a loop.
void TMFieldValueList::Clear() {
  external_ = nullptr;
  dataSet_->ForgetCurrentRecord();
  Unindex(0);
  records_->Clear();
}

// Takes no ownership: the record set before is neither freed nor changed.
void TMFieldValueList::SetExternalRecord(void* record) {
  external_ = record;
  dataSet_->ForgetCurrentRecord();
}

void TMFieldValueList::Exchange(int a, int b) {
  if (a < 0 || b < 0 || a >= records_->Count || b >= records_->Count || a == b) return;
  dataSet_->ForgetCurrentRecord();
  // Both pointers are fetched before the swap, while positions still match the index. Record may
  // also extend index_, so its size is read only afterwards.
  void** ra = Record(a);
  void** rb = Record(b);
  records_->SetCurrentPosition(a);
  records_->Exchange(b);
  const std::size_t indexed = index_.size();
  // Only positions already indexed are corrected. With 5 entries, a = 2 and b = 90, entry 2 gets
  // rb and row 90 is left to the deque.
  if (static_cast<std::size_t>(a) < indexed) index_[static_cast<std::size_t>(a)] = rb;
  if (static_cast<std::size_t>(b) < indexed) index_[static_cast<std::size_t>(b)] = ra;
}

// A missing record or a null value gives T(), so 0 or an empty text. T must match what the slot
// holds, as the bytes are taken without conversion.
template <class T>
T TMFieldValueList::Read(int pos, int i) const {
  void** record = GetValuesRaw(pos);
  if (!record || IsNullIn(record, dataSet_->fieldCount_, i)) return T();
  if constexpr (std::is_same_v<T, AnsiString>) {
    return *static_cast<const AnsiString*>(record[i]);
  } else {
    T v;
    std::memcpy(&v, &record[i], sizeof v);
    return v;
  }
}

template <class T>
void TMFieldValueList::Write(int pos, int i, const T& value) {
  void** record = GetValuesRaw(pos);
  if (!record) return;
  if constexpr (std::is_same_v<T, AnsiString>) {
    // A text keeps a box of its own, made on its first write.
    if (!record[i]) record[i] = new (stringBoxes_.Take()) AnsiString();
    *static_cast<AnsiString*>(record[i]) = value;
  } else {
    std::memcpy(&record[i], &value, sizeof value);
  }
  // Cleared last, so a text assignment that throws leaves a null value null. Field 70 is bit 6 of
  // word 1.
  NullBits(record, dataSet_->fieldCount_)[i / 64] &= ~(std::uint64_t{1} << (i % 64));
}

bool TMFieldValueList::IsValueNull(int pos, int i) const {
  void** record = GetValuesRaw(pos);
  return !record || IsNullIn(record, dataSet_->fieldCount_, i);
}

// The type must be the slot's own, for it decides whether the content is a box to free or plain
// bytes to zero.
void TMFieldValueList::SetValueNull(int pos, int i, TMFieldType type) {
  void** record = GetValuesRaw(pos);
  if (!record) return;
  NullBits(record, dataSet_->fieldCount_)[i / 64] |= std::uint64_t{1} << (i % 64);
  if (IsText(type)) {
    void* box = record[i];
    record[i] = nullptr;
    FreeText(box);
  } else {
    record[i] = nullptr;
  }
}

AnsiString TMFieldValueList::GetStringValue(int pos, int i) const { return Read<AnsiString>(pos, i); }
void TMFieldValueList::SetStringValue(int pos, int i, const AnsiString& value) { Write(pos, i, value); }
int TMFieldValueList::GetIntegerValue(int pos, int i) const { return Read<int>(pos, i); }
void TMFieldValueList::SetIntegerValue(int pos, int i, int value) { Write(pos, i, value); }
double TMFieldValueList::GetFloatValue(int pos, int i) const { return Read<double>(pos, i); }
void TMFieldValueList::SetFloatValue(int pos, int i, double value) { Write(pos, i, value); }
mextended TMFieldValueList::GetExtendedValue(int pos, int i) const { return Read<double>(pos, i); }
// A slot has room for a double only, so an extended value is narrowed here and widened again on
// reading.
void TMFieldValueList::SetExtendedValue(int pos, int i, mextended value) { Write(pos, i, static_cast<double>(value)); }
TDateTime TMFieldValueList::GetDateTimeValue(int pos, int i) const { return Read<double>(pos, i); }
void TMFieldValueList::SetDateTimeValue(int pos, int i, TDateTime value) { Write(pos, i, static_cast<double>(value)); }

void* TMFieldValueList::GetData(int pos) const {
  void** record = GetValuesRaw(pos);
  return record ? record[dataSet_->fieldCount_] : nullptr;
}

// Replaces the pointer without calling OnDeleteData for the old one; the caller deals with that
// data.
void TMFieldValueList::SetData(int pos, void* data) {
  if (void** record = GetValuesRaw(pos)) record[dataSet_->fieldCount_] = data;
}

// --- TMDataSet

TMDataSet::TMDataSet(TComponent* owner) : TMCustomDataSet(owner), values_(std::make_unique<TMFieldValueList>(this)) {}

TMDataSet::~TMDataSet() {
  try {
    BeforeDestroy();
  } catch (...) {
    // Destruction goes on; the records are freed below.
  }
  // The list's destructor calls back into this object for the field types and OnDeleteData, so it
  // has to run while these members still exist.
  values_.reset();
}

void TMDataSet::Published(TPublisher<TMDataSet>& p) {
  p.Boolean("ReadOnly", &TMDataSet::GetReadOnly, &TMDataSet::SetReadOnly).Default(0);
  p.Event("OnDeleteData", static_cast<TMDataSetDeleteDataEvent TMDataSet::*>(&TMDataSet::OnDeleteData));
  p.Event("OnCacheCurrentValue",
          static_cast<TMDataSetCacheCurrentValueEvent TMDataSet::*>(&TMDataSet::OnCacheCurrentValue));
  p.Event("OnCompareCurrentValue",
          static_cast<TMDataSetCompareCurrentValueEvent TMDataSet::*>(&TMDataSet::OnCompareCurrentValue));
  p.Event("OnProgress", static_cast<TMDataSetProgressEvent TMDataSet::*>(&TMDataSet::OnProgress));
}


int TMDataSet::DoGetCount() const { return values_->GetCount(); }

// The new record takes the current position and pushes the current one down: inserted at 3, it
// moves the old row 3 to 4.
void TMDataSet::DoInsert() { currentPosition_ = values_->InsertRecord(GetCurrPos() < 0 ? 0 : GetCurrPos()); }

void TMDataSet::DoAppend() { currentPosition_ = values_->AppendRecord(); }

void TMDataSet::DoDelete() {
  values_->DeleteRecord(GetCurrPos());
  // Read again because the count has dropped and the old position may lie past the end.
  currentPosition_ = GetCurrPos();
}

void TMDataSet::DoExchange(int other) {
  const int p = GetCurrPos();
  const int count = values_->GetCount();
  if (p < 0) return;
  if (other < 0) other = 0;
  // A target outside the rows is moved to the nearest end: with 5 rows, 9 becomes 4.
  if (other >= count) other = count - 1;
  if (other != p) values_->Exchange(p, other);
  currentPosition_ = GetCurrPos();
}

void TMDataSet::DoActivate() {
  const int n = GetFieldCount();
  fieldTypes_.clear();
  // The types are copied, so freeing records later does not depend on the field objects.
  for (int i = 0; i < n; ++i) fieldTypes_.push_back(Fields()->GetFields(i)->DataType());
  fieldCount_ = n;
  currentPosition_ = -1;
  ForgetCurrentRecord();
  values_->PrepareStorage(n);
  // Set only when the object is exactly a TMDataSet; a derived class, which may override the value
  // methods, gets nil.
  exactMemory_ = typeid(*this) == typeid(TMDataSet) ? this : nullptr;
}

void TMDataSet::DoDeactivate() {
  // Every record is freed even when OnDeleteData raises; the first failure
  // is reported once all are gone.
  std::exception_ptr failure;
  // Comes before the resets below, since freeing a record still needs fieldCount_ and fieldTypes_.
  while (!values_->GetIsEmpty()) {
    try {
      values_->Clear();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  values_->SetExternalRecord(nullptr);
  exactMemory_ = nullptr;
  fieldCount_ = 0;
  currentPosition_ = -1;
  ForgetCurrentRecord();
  fieldTypes_.clear();
  // Swaps the pool for an empty one, which returns the memory of the old slots.
  values_->PrepareStorage(0);
  if (failure) std::rethrow_exception(failure);
}

// Remembers the record together with the position it was found for; ForgetCurrentRecord must be
// called whenever the rows or the external record change.
void** TMDataSet::LookUpCurrentRecord() const {
  const int p = GetCurrPos();
  record_ = p < 0 ? nullptr : values_->GetValuesRaw(p);
  // No records is not remembered: records appended by any means are found.
  recordFor_ = record_ ? currentPosition_ : kNoPosition;
  return record_;
}

void TMDataSet::DoSetPosition(int position) {
  currentPosition_ = position;
  currentPosition_ = GetCurrPos();
}

// An invalid slot counts as null, in line with the getters below, which give 0 or an empty text
// for it.
bool TMDataSet::IsCurrentFieldNull(int ds, int) const { return !Valid(ds) || values_->IsValueNull(GetCurrPos(), ds); }

AnsiString TMDataSet::GetCurrentStringFieldValue(int ds, int) const {
  return Valid(ds) ? values_->GetStringValue(GetCurrPos(), ds) : AnsiString();
}
int TMDataSet::GetCurrentIntegerFieldValue(int ds, int) const {
  return Valid(ds) ? values_->GetIntegerValue(GetCurrPos(), ds) : 0;
}
double TMDataSet::GetCurrentFloatFieldValue(int ds, int) const {
  return Valid(ds) ? values_->GetFloatValue(GetCurrPos(), ds) : 0.0;
}
mextended TMDataSet::GetCurrentExtendedFieldValue(int ds, int) const {
  return Valid(ds) ? values_->GetExtendedValue(GetCurrPos(), ds) : 0.0;
}
TDateTime TMDataSet::GetCurrentDateTimeFieldValue(int ds, int) const {
  return Valid(ds) ? values_->GetDateTimeValue(GetCurrPos(), ds) : TDateTime(0.0);
}

void TMDataSet::SetCurrentFieldNull(int ds, int) {
  // Needs no type test like the setters below, because the slot's own type is passed along.
  if (Valid(ds)) values_->SetValueNull(GetCurrPos(), ds, fieldTypes_[static_cast<std::size_t>(ds)]);
}
// A slot is written only with its own type: a box of another kind would
// be freed wrongly later.
void TMDataSet::SetCurrentStringFieldValue(int ds, int, const AnsiString& v) {
  if (Valid(ds) && FieldTypeOpen(ds) == mftString)
    values_->SetStringValue(GetCurrPos(), ds, v);
}
void TMDataSet::SetCurrentIntegerFieldValue(int ds, int, int v) {
  if (Valid(ds) && FieldTypeOpen(ds) == mftInteger) values_->SetIntegerValue(GetCurrPos(), ds, v);
}
void TMDataSet::SetCurrentFloatFieldValue(int ds, int, double v) {
  // Float, extended and date values are all stored as a double, so one test serves the three
  // setters. A value for a field of another type is dropped silently.
  if (Valid(ds) && TMFieldValueList::IsNumber(FieldTypeOpen(ds))) values_->SetFloatValue(GetCurrPos(), ds, v);
}
void TMDataSet::SetCurrentExtendedFieldValue(int ds, int, mextended v) {
  if (Valid(ds) && TMFieldValueList::IsNumber(FieldTypeOpen(ds))) values_->SetExtendedValue(GetCurrPos(), ds, v);
}
void TMDataSet::SetCurrentDateTimeFieldValue(int ds, int, TDateTime v) {
  if (Valid(ds) && TMFieldValueList::IsNumber(FieldTypeOpen(ds))) values_->SetDateTimeValue(GetCurrPos(), ds, v);
}

void* TMDataSet::GetData() const {
  if (!Active() || GetIsEmpty()) return nullptr;
  return values_->GetData(GetCurrPos());
}

void TMDataSet::SetData(void* data) {
  if (!Active() || GetIsEmpty()) return;
  values_->SetData(GetCurrPos(), data);
}

// The handle is the address of the record itself and is valid only until that record is deleted or
// the set is closed.
void* TMDataSet::GetExternalIndexData() const {
  if (!Active() || GetCurrPos() < 0) return nullptr;
  return values_->ExtractDataForExternalIndex(GetCurrPos());
}

// Returns the handle used before, so a caller can switch to another record and afterwards pass the
// old handle back to restore the state.
void* TMDataSet::UseExternalIndex(void* handle) {
  if (!Active()) return nullptr;
  void* old = values_->ExternalRecord();
  values_->SetExternalRecord(handle);
  return old;
}
