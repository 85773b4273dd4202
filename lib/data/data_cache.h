#pragma once
// TMDataCache: the record store of a query with cached updates. One compact
// block per record, laid out without alignment gaps:
//   0          4 bytes   state or result row (32-bit signed)
//   4          8 bytes   user data pointer
//   12         8n bytes  new values, a box pointer per slot (nil: null)
//   12 + 8n    8n bytes  old values
//   12 + 16n   n bytes   imported flags (1: the new value is present)
// The pointers sit at offsets that are not 8-aligned, so every slot is
// read and written through memcpy. The cache knows nothing of databases:
// it stores, converts, compares and frees, and never raises of its own.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "lib/data/data_types.h"
#include "platform/rtl/object.h"
#include "platform/rtl/text.h"

class TVexDeque;
class TMFields;
class TMDataCache;

using TMDataCacheDeleteUserDataEvent = std::function<void(TMDataCache* sender, void* userData)>;

class TMDataCache : public TObject {
  QX_CLASS(TMDataCache, TObject)
 public:
  TMDataCache();
  ~TMDataCache() override;
  TMDataCache(const TMDataCache&) = delete;
  TMDataCache& operator=(const TMDataCache&) = delete;

  // --- storage
  // Builds the storage for the fields; expects none (FreeFields first).
  void AllocFields(TMFields* fields);
  void FreeFields();
  int FieldCount() const { return fieldCount_; }
  int StateOffset() const { return stateOffset_; }
  int UserDataOffset() const { return userDataOffset_; }
  int NewValuesOffset() const { return newValuesOffset_; }
  int OldValuesOffset() const { return oldValuesOffset_; }
  int ImportedFlagsOffset() const { return importedOffset_; }
  int BlockSize() const { return blockSize_; }
  TMFieldType GetFieldType(int slot) const;
  TMFieldType GetFieldDBType(int slot) const;

  // --- records
  bool GetIsEmpty() const;
  int GetCount() const;
  int GetPosition() const;
  // Clamped to the records; nothing without storage.
  void SetPosition(int index);
  void Insert(int state);
  void Append(int state);
  void Delete();
  void Clear();
  void Exchange(int index);

  // --- the current record (ExternalBlock when set)
  int GetStateOrDBPosition() const;
  void SetStateOrDBPosition(int value);
  void* GetData() const;
  void SetData(void* data);
  bool IsValueImported(int slot) const;
  bool IsValueNull(int slot, bool old) const;
  AnsiString GetStringValue(int slot, bool old) const;
  int GetIntegerValue(int slot, bool old) const;
  double GetFloatValue(int slot, bool old) const;
  mextended GetExtendedValue(int slot, bool old) const;
  TDateTime GetDateTimeValue(int slot, bool old) const;
  void SetValueNull(int slot, bool old);
  // Raw writes: the value must be of the slot's own type.
  void SetStringValueRaw(int slot, bool old, const AnsiString& value);
  void SetIntegerValueRaw(int slot, bool old, int value);
  void SetFloatValueRaw(int slot, bool old, double value);
  void SetExtendedValueRaw(int slot, bool old, mextended value);
  void SetDateTimeValueRaw(int slot, bool old, TDateTime value);
  // Checked writes: converted to the slot's type; a text that does not
  // parse gives 0, never an error.
  void SetStringValue(int slot, bool old, const AnsiString& value);
  void SetIntegerValue(int slot, bool old, int value);
  void SetFloatValue(int slot, bool old, double value);
  void SetExtendedValue(int slot, bool old, mextended value);
  void SetDateTimeValue(int slot, bool old, TDateTime value);
  void BackupNewValues();
  void DeleteOldValues();
  void DeleteNewValues();
  void SwitchValues();
  bool HaveValuesChanged() const;
  // The deque's current block (ExternalBlock not consulted), nil without
  // storage.
  void* ExtractCurrentDataForExternalIndex() const;

  TMDataCacheDeleteUserDataEvent OnDeleteUserData;
  void* ExternalBlock = nullptr;

 private:
  using Block = unsigned char*;
  Block Current() const;
  Block NewBlock(int state) const;
  void FDequeDeleteData(TVexDeque* sender, void* data);
  int ValueOffset(int slot, bool old) const;
  void* GetPtr(Block b, int offset) const;
  void SetPtr(Block b, int offset, void* p) const;
  void* ValueBox(int slot, bool old) const;
  void FreeBox(void* box, int slot) const;
  // The slot's box, allocated as T when there is none; marks a new value
  // imported.
  template <class T>
  T* Prepare(int slot, bool old);
  template <class T>
  T ReadBox(int slot, bool old) const;
  TMFieldType Kind(int slot) const;

  int fieldCount_ = 0;
  int stateOffset_ = 0;
  int userDataOffset_ = 0;
  int newValuesOffset_ = 0;
  int oldValuesOffset_ = 0;
  int importedOffset_ = 0;
  int blockSize_ = 0;
  std::vector<TMFieldType> fieldTypes_;
  std::vector<TMFieldType> dbTypes_;
  std::unique_ptr<TVexDeque> records_;
  std::vector<unsigned char> swapBuffer_;
};
