#pragma once
// TMCustomDataSet: the abstract base of the library's record sets (the
// in-memory data set and the SQL query). It owns the field collection and
// the open state; the records and their values live in the descendants
// behind the virtual hooks below, which are a field's only way to its
// values. A field addresses its value by its slot (dsIndex, the field's
// index while the set is open) and its bound result column (dbIndex); a
// descendant uses whichever addresses its storage.
//
// What is built here: the hook table, the state checks, opening and closing
// with the field collection's bookkeeping, and the field lookups. Record
// walking, marks, interfaces and sorting come with the data sets.
#include <cstdint>
#include <memory>

#include "lib/data/data_types.h"
#include "platform/classes/component.h"

class TMField;
class TMFields;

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
  void CheckActive() const;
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

  // Tells the attached controls about a change.
  virtual void NotifyInterfaces(TMDataInterfaceAction action, int parameter);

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
  virtual void DoActivate() = 0;
  virtual void DoDeactivate() = 0;
  // The current record's index, -1 for none.
  virtual int GetRealPosition() const = 0;

 private:
  bool readOnly_ = false;
  bool eof_ = true;
  bool active_ = false;
  std::unique_ptr<TMFields> fields_;
  int position_ = -1;
};
