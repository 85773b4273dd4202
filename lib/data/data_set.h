#pragma once
// TMDataSet: the data set that keeps its records in memory. Each record is
// an array of field count + 1 eight-byte slots and a null mark per value:
// a number (integer, float, extended, date-time) stands in its slot
// itself, a text in a box the slot points to (nil while null), and the last
// slot holds the user's private data pointer. A record's numbers thus lie
// together in one place. The records live in a chunked deque of 200
// records, so growth never copies the record list, and exist only while
// the data set is open.
#include <cstdint>
#include <cstddef>
#include <memory>
#include <vector>

#include "lib/data/custom_data_set.h"
#include "lib/foundation/vex_deque.h"

class TMDataSet;

// Slots of one size carved from large blocks and reused through a free
// list: the value boxes and record arrays of an open data set lie close
// together in memory, and taking or giving one back is a few instructions.
// Slots are aligned for pointers, doubles and texts (nothing here needs
// more). The blocks go when the pool goes.
class TMSlotPool {
 public:
  explicit TMSlotPool(std::size_t slotSize);
  TMSlotPool(const TMSlotPool&) = delete;
  TMSlotPool& operator=(const TMSlotPool&) = delete;
  std::size_t SlotSize() const { return slotSize_; }
  void* Take();
  void Give(void* slot);
  // Drops every block; only when no slot is in use.
  void Release();

 private:
  std::size_t slotSize_;
  std::size_t slotsPerBlock_;
  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  std::size_t usedInLast_ = 0;
  void* free_ = nullptr;
};

class TMFieldValueList : public TObject {
  QX_CLASS(TMFieldValueList, TObject)
 public:
  explicit TMFieldValueList(TMDataSet* dataSet);
  ~TMFieldValueList() override;
  TMFieldValueList(const TMFieldValueList&) = delete;
  TMFieldValueList& operator=(const TMFieldValueList&) = delete;

  bool GetIsEmpty() const { return records_->GetIsEmpty(); }
  int GetCount() const { return records_->Count; }
  // The record array at pos, or the external record while one is set.
  void** GetValuesRaw(int pos) const {
    if (external_) return static_cast<void**>(external_);
    if (pos >= 0 && static_cast<std::size_t>(pos) < index_.size()) return index_[static_cast<std::size_t>(pos)];
    return ExtractDataForExternalIndex(pos);
  }
  // The record array at pos, whatever the external record.
  void** ExtractDataForExternalIndex(int pos) const;
  int InsertRecord(int pos);
  int AppendRecord();
  void DeleteRecord(int pos);
  void Clear();
  void Exchange(int a, int b);

  bool IsValueNull(int pos, int i) const;
  void SetValueNull(int pos, int i, TMFieldType type);
  AnsiString GetStringValue(int pos, int i) const;
  void SetStringValue(int pos, int i, const AnsiString& value);
  int GetIntegerValue(int pos, int i) const;
  void SetIntegerValue(int pos, int i, int value);
  double GetFloatValue(int pos, int i) const;
  void SetFloatValue(int pos, int i, double value);
  mextended GetExtendedValue(int pos, int i) const;
  void SetExtendedValue(int pos, int i, mextended value);
  TDateTime GetDateTimeValue(int pos, int i) const;
  void SetDateTimeValue(int pos, int i, TDateTime value);
  void* GetData(int pos) const;
  void SetData(int pos, void* data);

  void* ExternalRecord() const { return external_; }
  void SetExternalRecord(void* record);
  // Fresh storage for records of the given number of fields; only while
  // there are no records.
  void PrepareStorage(int fieldCount);

 private:
  friend class TMDataSet;
  // Texts (and any type that is no number) live in boxes; numbers in slots.
  static bool IsText(TMFieldType type) { return !IsNumber(type); }
  static bool IsNumber(TMFieldType type) { return type >= mftInteger && type <= mftDateTime; }
  // The null marks, one bit per value, behind the private data slot.
  static std::size_t NullWords(int fieldCount) { return (static_cast<std::size_t>(fieldCount) + 63) / 64; }
  static std::uint64_t* NullBits(void** record, int fieldCount) {
    return reinterpret_cast<std::uint64_t*>(record + fieldCount + 1);
  }
  static bool IsNullIn(void** record, int fieldCount, int i) {
    return (NullBits(record, fieldCount)[i / 64] >> (i % 64)) & 1;
  }
  static std::size_t RecordBytes(int fieldCount);
  void FDequeDeleteData(TVexDeque* sender, void* data);
  void** NewRecord();
  void FreeText(void* box);
  // The record at pos (inside the records): straight from the index when
  // it reaches there, else from the deque.
  void** Record(int pos) const;
  // Records from pos on have moved: the index keeps those before.
  void Unindex(int pos) const {
    if (static_cast<int>(index_.size()) > pos) index_.resize(static_cast<std::size_t>(pos));
  }
  template <class T>
  void Write(int pos, int i, const T& value);
  template <class T>
  T Read(int pos, int i) const;

  TMDataSet* dataSet_;
  // Declared before the records, so they outlive every record freed.
  std::unique_ptr<TMSlotPool> recordSlots_;
  TMSlotPool stringBoxes_{sizeof(AnsiString)};
  std::unique_ptr<TVexDeque> records_;
  void* external_ = nullptr;
  // The records' arrays by position, for the first index_.size() records:
  // reading a value costs no cursor walk through the deque's chunks. It is
  // cut back where records are inserted or deleted and filled again as
  // positions are read (all at once after enough reads far beyond it).
  mutable std::vector<void**> index_;
  mutable int farReads_ = 0;
};

class TMDataSet : public TMCustomDataSet {
  QX_PERSISTENT(TMDataSet, TMCustomDataSet)
 public:
  explicit TMDataSet(TComponent* owner);
  ~TMDataSet() override;
  static void Published(TPublisher<TMDataSet>& p);

  // -1 without records; the requested position clamped to the records.
  int GetCurrPos() const {
    const int count = values_->GetCount();
    if (count < 1) return -1;
    if (currentPosition_ < 0) return 0;
    if (currentPosition_ >= count) return count - 1;
    return currentPosition_;
  }
  int FieldCountOpen() const { return fieldCount_; }
  // Where the current record keeps a slot's value (nil: null, no record or
  // no such slot): the slot itself for a number, the text's box for a text.
  // What the value hooks read, for callers that know this exact class and
  // skip the hooks; a number is read from it with memcpy.
  const void* CurrentValue(int slot) const {
    if (slot < 0 || slot >= fieldCount_) return nullptr;
    void** record = CurrentRecord();
    return record ? ValueIn(record, slot) : nullptr;
  }
  // The same for a record of this data set (as CurrentRecord gives it; nil
  // reads as no value).
  const void* ValueIn(void** record, int slot) const {
    const unsigned i = static_cast<unsigned>(slot);
    if (!record || i >= static_cast<unsigned>(fieldCount_)) return nullptr;
    if ((TMFieldValueList::NullBits(record, fieldCount_)[i / 64] >> (i % 64)) & 1) return nullptr;
    return TMFieldValueList::IsText(fieldTypes_[i]) ? record[i] : &record[i];
  }
  // Nil exactly when there are no records. A record is remembered for the
  // position it was looked up for, until the records change.
  void** CurrentRecord() const {
    if (recordFor_ == currentPosition_) return record_;
    return LookUpCurrentRecord();
  }
  // The current record when it has been looked up since the last move or
  // change of the records; false when not, or when there are no records.
  bool CurrentRecordAtHand(void**& record) const {
    record = record_;
    return recordFor_ == currentPosition_;
  }
  TMFieldType FieldTypeOpen(int slot) const { return fieldTypes_[static_cast<std::size_t>(slot)]; }
  TMFieldValueList* Values() const { return values_.get(); }

  // As the base answers, without the round through the record count.
  bool GetIsEmpty() const override { return !Active() || values_->GetIsEmpty(); }
  bool IsCurrentFieldNull(int dsIndex, int dbIndex) const override;
  AnsiString GetCurrentStringFieldValue(int dsIndex, int dbIndex) const override;
  int GetCurrentIntegerFieldValue(int dsIndex, int dbIndex) const override;
  double GetCurrentFloatFieldValue(int dsIndex, int dbIndex) const override;
  mextended GetCurrentExtendedFieldValue(int dsIndex, int dbIndex) const override;
  TDateTime GetCurrentDateTimeFieldValue(int dsIndex, int dbIndex) const override;
  void SetCurrentFieldNull(int dsIndex, int dbIndex) override;
  void SetCurrentStringFieldValue(int dsIndex, int dbIndex, const AnsiString& value) override;
  void SetCurrentIntegerFieldValue(int dsIndex, int dbIndex, int value) override;
  void SetCurrentFloatFieldValue(int dsIndex, int dbIndex, double value) override;
  void SetCurrentExtendedFieldValue(int dsIndex, int dbIndex, mextended value) override;
  void SetCurrentDateTimeFieldValue(int dsIndex, int dbIndex, TDateTime value) override;

  void* GetData() const override;
  void SetData(void* data) override;
  void* GetExternalIndexData() const override;
  // nil on a closed set (nothing changes); else the handle used before.
  void* UseExternalIndex(void* handle) override;

 protected:
  int DoGetCount() const override;
  void DoInsert() override;
  void DoAppend() override;
  void DoDelete() override;
  void DoExchange(int other) override;
  void DoActivate() override;
  void DoDeactivate() override;
  void DoSetPosition(int position) override;
  int GetRealPosition() const override { return GetCurrPos(); }

 private:
  friend class TMFieldValueList;
  // Moves the base class makes on this exact class call its steps straight.
  friend class TMCustomDataSet;
  bool Valid(int slot) const { return slot >= 0 && slot < fieldCount_ && GetCurrPos() >= 0; }
  void** LookUpCurrentRecord() const;
  // The records or the external record changed: the current record is
  // looked up again on its next use.
  void ForgetCurrentRecord() const { recordFor_ = kNoPosition; }

  static constexpr int kNoPosition = -2147483647 - 1;
  int currentPosition_ = -1;
  // The current record as last looked up and the requested position it was
  // looked up for (kNoPosition: none, or no records).
  mutable void** record_ = nullptr;
  mutable int recordFor_ = kNoPosition;
  int fieldCount_ = 0;
  std::vector<TMFieldType> fieldTypes_;
  std::unique_ptr<TMFieldValueList> values_;
};
