#pragma once
// TMCustomDataSet: the abstract base of the library's record sets (the
// in-memory data set and the SQL query). It owns the field collection and
// the open state; the records and their values live in the descendants
// behind the virtual hooks below, which are a field's only way to its
// values. A field addresses its value by its slot (dsIndex, the field's
// index while the set is open) and its bound result column (dbIndex); a
// descendant uses whichever addresses its storage.
//
// Besides the storage hooks the base keeps what every record set shares:
// the position and end flag, a mark per record, the nested scroll updates,
// the controls attached through TMDataInterface and the notices sent to
// them, and the generic record operations (append, delete, clear,
// exchange, sort and binary search through two user events).
#include <cstdint>
#include <memory>
#include <vector>

#include "lib/data/data_types.h"
#include "platform/classes/component.h"

class TMDataSet;
class TMField;
class TMFields;
class TMDataInterface;
class TVexSetOfIntegers;

// What a data set tells the controls attached to it.
enum TMDataInterfaceAction : std::int32_t {
  mdiaAttached = 0,
  mdiaDetached = 1,
  mdiaBeginUpdate = 2,
  mdiaEndUpdate = 3,
  mdiaClosing = 4,
  mdiaOpened = 5,
  mdiaRecordDeleted = 6,
  mdiaRecordAppended = 7,
  mdiaFieldChanged = 8,  // parameter: the field's index in Fields
  mdiaBookmarkChanged = 9,
  mdiaPositionChanged = 10,
  mdiaScrollUpdate = 11,
};

// The result of comparing the remembered key with the current record's.
enum TMDSCompareResult : std::int32_t {
  mcmpCacheGreater = 0,
  mcmpCacheEqualsCurrent = 1,
  mcmpCurrentGreater = 2,
};

class TMCustomDataSet;
using TMDataSetDeleteDataEvent = TClosure<TMCustomDataSet*, void*>;
using TMDataSetCacheCurrentValueEvent = TClosure<TMCustomDataSet*>;
using TMDataSetCompareCurrentValueEvent = TClosure<TMCustomDataSet*, TMDSCompareResult&>;
using TMDataSetProgressEvent = TClosure<TMCustomDataSet*, int>;

class TMCustomDataSet : public TComponent {
  QX_PERSISTENT(TMCustomDataSet, TComponent)
 public:
  explicit TMCustomDataSet(TComponent* owner);
  // A descendant closes the data set in its own destructor, while its
  // storage still exists; what is still open here is dropped without the
  // descendant's deactivation.
  ~TMCustomDataSet() override;
  static void Published(TPublisher<TMCustomDataSet>& p);

  TMFields* Fields() const { return fields_.get(); }
  // Copies the given collection field by field.
  void SetFields(TMFields* value);
  int GetFieldCount() const;
  // The field collection's Find and ByName (DT 337).
  TMField* FindField(const AnsiString& name) const;
  TMField* FieldByName(const AnsiString& name) const;

  // --- state
  bool Active() const { return active_; }
  bool Eof() const { return eof_; }
  // Opening: the fields lose their slots, the descendant activates, every
  // field gets its slot. Closing: the descendant deactivates between two
  // rounds of unbinding. Setting the current state does nothing.
  virtual void SetActive(bool value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  virtual bool GetReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value) { readOnly_ = value; }

  // EMDataError with an empty text: 341 not active, 342 active, 343 empty,
  // 344 read-only.
  void CheckActive() const {
    if (!active_) RaiseNotActive();
  }
  void CheckNotActive() const;
  void CheckNotEmpty() const;
  void CheckNotReadOnly() const;
  virtual void CheckCanModify() const { CheckNotReadOnly(); }

  // --- records
  // DoGetCount while active, else 0.
  int GetCount() const;
  virtual bool GetCountKnown() const { return true; }
  virtual bool GetIsEmpty() const { return GetCount() < 1; }
  // -1 when not active or empty, else the position last applied.
  int GetPosition() const;
  void ReapplyPosition();
  // Moves to a record; the descendant decides where a request outside the
  // records ends. Sends mdiaPositionChanged when the position changed.
  void SetPosition(int position);
  void First();
  // Past the last record the position stays and Eof is set.
  void Next();

  // --- scroll updates: a control visits other records and comes back
  void BeginScrollUpdate();
  void EndScrollUpdate();
  int GetScrollUpdateCount() const;

  // --- batches (only the notices; no counter is kept)
  void BeginUpdate() { NotifyInterfaces(mdiaBeginUpdate, 0); }
  void EndUpdate() { NotifyInterfaces(mdiaEndUpdate, 0); }

  // --- records
  void Append();
  void Delete();
  void Clear();
  // The current record moves to target (clamped); the marks travel with
  // their records.
  void Exchange(int target);

  // --- marks
  bool GetBookmark() const;
  void SetBookmark(bool on);
  // A record at position was deleted (inserted false) or inserted.
  void MoveBookmarks(int position, bool inserted);
  // The marked positions; the data grid keeps its selection in them.
  TVexSetOfIntegers* Bookmarks() const { return bookmarks_.get(); }

  // --- sorting and searching through OnCacheCurrentValue and
  // OnCompareCurrentValue
  void QuickSort();
  // 0 found (current), -1 the key is greater than the record it ends on, 1
  // it is smaller; -1 without moving on an empty set.
  int QuickFind();

  // --- copying the current values of another data set
  void CopyFieldValuesByName(TMCustomDataSet* source);
  void CopyFieldValuesByIndex(TMCustomDataSet* source);

  // --- attached controls
  // Calls NotifyOwner of every attached interface, in attachment order.
  virtual void NotifyInterfaces(TMDataInterfaceAction action, int parameter);
  // Every interface leaves (each receives mdiaDetached).
  void DetachInterfaces();
  int InterfaceCount() const { return static_cast<int>(interfaces_.size()); }

  // --- private data of the current record
  virtual void* GetData() const { return nullptr; }
  // DT 346 with the class name: the base stores no private data.
  virtual void SetData(void* data);
  // An opaque handle of the current record and its use in place of the
  // position; nil where the data set has none.
  virtual void* GetExternalIndexData() const { return nullptr; }
  virtual void* UseExternalIndex(void* /*handle*/) { return nullptr; }

  TMDataSetDeleteDataEvent OnDeleteData;
  TMDataSetCacheCurrentValueEvent OnCacheCurrentValue;
  TMDataSetCompareCurrentValueEvent OnCompareCurrentValue;
  TMDataSetProgressEvent OnProgress;

  // The data set itself while it is open and exactly the in-memory data set
  // (no class derived from it): its fields then read and write the values
  // in place instead of through the hooks below. Nil otherwise.
  TMDataSet* ExactMemorySet() const { return exactMemory_; }

  // --- value hooks (the field's side of the storage)
  // The type the data set keeps the field's values in: the bound column's
  // type when true, the declared type otherwise.
  virtual bool UseFieldDBTypes() const { return false; }
  virtual bool IsCurrentFieldNull(int dsIndex, int dbIndex) const = 0;
  virtual AnsiString GetCurrentStringFieldValue(int dsIndex, int dbIndex) const = 0;
  virtual int GetCurrentIntegerFieldValue(int dsIndex, int dbIndex) const = 0;
  virtual double GetCurrentFloatFieldValue(int dsIndex, int dbIndex) const = 0;
  virtual mextended GetCurrentExtendedFieldValue(int dsIndex, int dbIndex) const = 0;
  virtual TDateTime GetCurrentDateTimeFieldValue(int dsIndex, int dbIndex) const = 0;
  virtual void SetCurrentFieldNull(int dsIndex, int dbIndex);
  virtual void SetCurrentStringFieldValue(int dsIndex, int dbIndex, const AnsiString& value);
  virtual void SetCurrentIntegerFieldValue(int dsIndex, int dbIndex, int value);
  virtual void SetCurrentFloatFieldValue(int dsIndex, int dbIndex, double value);
  virtual void SetCurrentExtendedFieldValue(int dsIndex, int dbIndex, mextended value);
  virtual void SetCurrentDateTimeFieldValue(int dsIndex, int dbIndex, TDateTime value);
  // The values the current record held before it was changed; the base
  // keeps none.
  virtual bool WasPreviousFieldNull(int dsIndex, int dbIndex) const;
  virtual AnsiString GetPreviousStringFieldValue(int dsIndex, int dbIndex) const;
  virtual int GetPreviousIntegerFieldValue(int dsIndex, int dbIndex) const;
  virtual double GetPreviousFloatFieldValue(int dsIndex, int dbIndex) const;
  virtual mextended GetPreviousExtendedFieldValue(int dsIndex, int dbIndex) const;
  virtual TDateTime GetPreviousDateTimeFieldValue(int dsIndex, int dbIndex) const;

 protected:
  virtual int DoGetCount() const = 0;
  virtual void DoInsert() {}
  virtual void DoAppend() {}
  virtual void DoDelete() {}
  // The current record and the record at other change places.
  virtual void DoExchange(int /*other*/) {}
  virtual void DoActivate() = 0;
  virtual void DoDeactivate() = 0;
  virtual void DoSetPosition(int /*position*/) {}
  // The current record's index, -1 for none.
  virtual int GetRealPosition() const = 0;

  // The steps of QuickSort and QuickFind.
  void DoSortRange(int low, int high);
  void DoSortCacheValue(int position);
  int DoSortCompareValues(int position);
  void DoSortExchange(int a, int b);

  // Set by the in-memory data set as it opens.
  TMDataSet* exactMemory_ = nullptr;

  // A descendant's destructor runs this while its storage exists: every
  // interface leaves, the marks go and the set closes.
  void BeforeDestroy();

 private:
  friend class TMDataInterface;
  void DeleteCurrent();
  [[noreturn]] static void RaiseNotActive();
  void SortRange(int low, int high, int depthLeft);
  void SortPartition(int low, int high, int pivot, int& i, int& j);
  int SortPivot(int low, int high);
  bool SortLess(int a, int b);
  void SortHeap(int low, int high);
  void SortSiftDown(int low, int root, int end);
  void SortProgress(int high);

  bool readOnly_ = false;
  bool eof_ = true;
  bool active_ = false;
  std::unique_ptr<TMFields> fields_;
  std::vector<TMDataInterface*> interfaces_;
  std::unique_ptr<TVexSetOfIntegers> bookmarks_;
  int position_ = -1;
  // The positions to come back to; a plain vector, as a search pushes and
  // pops one every time.
  std::vector<int> scrollStack_;
  // Picks the pivot samples; set afresh by every sort, so the same records
  // always end in the same order.
  std::uint32_t sortSeed_ = 0;
};
