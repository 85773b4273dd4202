#pragma once
// TMField: one named, typed column of a data set. It holds no value of its
// own: every read and write goes to the data set's current record through
// the data set's value hooks, addressed by the field's value slot (DSIndex)
// and bound result column (DBIndex), and the field converts between its
// five value types on the way. It also carries the edit attributes the
// grids and one-cell editors use.
//
// Conversions that fail raise EMDataError 301..322 (the pair of types) with
// the field's name; value access without a data set raises 331, on a closed
// one 341, on an empty one 343; a write that changes a value of a read-only
// data set raises 344. A field without a value slot (added after the data
// set was opened) reads defaults and ignores writes.
#include <cstdint>
#include <memory>

#include "lib/data/data_types.h"
#include "lib/foundation/named_items.h"
#include "platform/rtl/string_list.h"

class TMField;
class TMFields;
class TMCustomDataSet;
class TVexSetOfIntegers;

using TMFieldGetTextEvent = TClosure<TMField*, AnsiString&, bool>;
using TMFieldSetTextEvent = TClosure<TMField*, const AnsiString&, int>;
using TMFieldNotifyEvent = TClosure<TMField*>;
using TMFieldSetDateTimeEvent = TClosure<TMField*, TDateTime>;
using TMFieldPrepareCalendarEvent = TClosure<TMField*, TMCalendarData&>;
using TMFieldGetBoldDaysEvent = TClosure<TMField*, int, int, TVexSetOfIntegers*>;
using TMFieldBtnClickEvent = TClosure<TMField*, bool&>;
using TMFieldGetCheckStateEvent = TClosure<TMField*, bool&, bool&>;
using TMFieldGetEditStyleEvent = TClosure<TMField*, TMEditStyle&, bool&>;

class TMField : public TMCustomNamedItem {
  QX_PERSISTENT(TMField, TMCustomNamedItem)
 public:
  // The field names' codes (EMDataError 332..337).
  static const TMNameCodes Codes;

  explicit TMField(TCollection* collection);
  // Closes a data set the field is bound in before it goes.
  ~TMField() override;
  static void Published(TPublisher<TMField>& p);
  void SetCollection(TCollection* collection) override;

  // --- naming
  const AnsiString& FieldName() const { return Name(); }
  // The trimmed name, or EMDataError 332/333 with the trimmed name.
  static AnsiString ValidateName(const AnsiString& name);
  // A valid name made from any text: Polish letters made plain, other
  // characters dropped, "_" before a leading digit, "_" for nothing left.
  static AnsiString CreateValidName(const AnsiString& text);

  // --- place
  TMFields* GetFields() const;
  TMCustomDataSet* GetDataSet() const;
  // DT 331 without a data set, 341 when it is closed, 343 when it is empty
  // and allowEmpty is false.
  void CheckDataSet(bool allowEmpty) const;

  // --- members
  int Param() const { return param_; }
  void SetParam(int value) { param_ = value; }
  int DBIndex() const { return dbIndex_; }
  bool Imported() const { return imported_; }
  int DSIndex() const { return dsIndex_; }
  const AnsiString& DBName() const { return dbName_; }
  TMFieldType DataType() const { return dataType_; }
  // Declared type and storage type at once; DT 342 for a field bound in an
  // open data set.
  void SetType(TMFieldType type);
  TMFieldType DBType() const { return dbType_; }
  // The type the data set stores this field's values in.
  TMFieldType StorageType() const;
  TMAlignment Alignment() const { return alignment_; }
  void SetAlignment(TMAlignment value) { alignment_ = value; }
  int EditLimit() const { return editLimit_; }
  void SetEditLimit(int value) { editLimit_ = value < 0 ? 0 : value; }
  const AnsiString& EditMask() const { return editMask_; }
  void SetEditMask(const AnsiString& value) { editMask_ = value; }
  TMEditStyle EditStyle() const { return editStyle_; }
  void SetEditStyle(TMEditStyle value) { editStyle_ = value; }
  bool AllowEdit() const { return allowEdit_; }
  void SetAllowEdit(bool value) { allowEdit_ = value; }
  TStringList* DropList() const { return dropList_.get(); }
  // Copies the list's contents; none is ignored.
  void SetDropList(TStrings* value);
  int DropDownRows() const { return dropDownRows_; }
  void SetDropDownRows(int value) { dropDownRows_ = value < 1 ? 1 : value; }

  // --- values of the current record
  bool GetIsNull() const;
  void SetNull();
  AnsiString GetAsString() const;
  int GetAsInteger() const;
  double GetAsFloat() const;
  mextended GetAsExtended() const;
  // A null value reads as 1970-01-01, midnight.
  TDateTime GetAsDateTime() const;
  void SetAsString(const AnsiString& value);
  void SetAsInteger(int value);
  void SetAsFloat(double value);
  void SetAsExtended(mextended value);
  void SetAsDateTime(TDateTime value);
  // The current value as the data set stores it, read once and not
  // converted: its storage type and the member of that type (a text by
  // pointer, valid until the value or the position changes). False for a
  // null value or a field without a slot; the checks of the typed reads.
  struct StoredValue {
    TMFieldType Type = mftString;
    int Integer = 0;
    double Number = 0;  // float, extended and date-time values
    const AnsiString* Text = nullptr;
    AnsiString Own;  // a text the data set handed out by value
  };
  bool ReadStored(StoredValue& v) const;
  // The values before the current record was changed (an empty data set is
  // allowed here).
  int GetPreviousInteger() const;
  double GetPreviousFloat() const;
  mextended GetPreviousExtended() const;
  TDateTime GetPreviousDateTime() const;

  // Nulls first (null against a value -1, a value against null 1); then by
  // the declared types: a text field on either side compares texts (the
  // comparison's own result), otherwise numbers (-1, 0, 1).
  int Compare(TMField* other, bool caseInsensitive) const;
  // "null", or the value's text as an SQL string literal of the current
  // dialect, cut to maxLength characters first when maxLength >= 0.
  AnsiString ToStringSQL(int maxLength) const;

  void Assign(TPersistent* source) override;

  // --- editing support: what the controls show, put into an editor and
  // take back; each event, when assigned, replaces or refines the default.
  AnsiString GetEditText();
  AnsiString GetDisplayText();
  void SetEditText(const AnsiString& text);
  void SetFromDropList(const AnsiString& text, int index);
  void SetFromDateTimeEditor(TDateTime date);
  void RetrieveEditStyle(TMEditStyle& style, bool& allowEdit);
  // Replaces the list's items with DropList's; rows := DropDownRows.
  void GetDropList(TStrings* list, int& rows);
  void PrepareCalendar(TMCalendarData& data);
  void GetBoldDays(int year, int month, TVexSetOfIntegers* days);
  // The check styles store 1 or 0 first; then OnBtnClick.
  void RiseBtnClickEvent(bool value);
  // Unchecked (never an error) when the value cannot be read.
  void GetCheckState(bool& checked, bool& changeable);

  // --- events
  TMFieldGetTextEvent OnGetText;
  TMFieldSetTextEvent OnSetText;
  TMFieldNotifyEvent OnPrepareDropList;
  TMFieldSetDateTimeEvent OnSetDateTime;
  TMFieldPrepareCalendarEvent OnPrepareCalendar;
  TMFieldGetBoldDaysEvent OnGetBoldDays;
  TMFieldBtnClickEvent OnBtnClick;
  TMFieldGetCheckStateEvent OnGetCheckState;
  TMFieldGetEditStyleEvent OnGetEditStyle;

  // The date a null date-time reads as: 1970-01-01.
  static constexpr TDateTime NullDateTime = 25569.0;

 protected:
  const TMNameCodes& NameCodes() const override { return Codes; }
  // A field bound in an open data set keeps its name.
  void CheckCanRename() override;
  // Renaming a field reports nothing.
  void StoreName(const AnsiString& /*oldName*/, const AnsiString& newName) override { StoreNameOnly(newName); }

  // Conversions; each that can fail raises its code with the field name.
  AnsiString IntegerToString(int v) const;
  AnsiString FloatToString(double v) const;
  AnsiString ExtendedToString(mextended v) const;
  AnsiString DateTimeToString(TDateTime v) const;
  // The run-time library's integer text: blanks before it, a sign, decimal
  // digits or "$", "0x", "x" and hexadecimal digits, nothing after it, within
  // 32 bits. Anything else (the empty text too) is refused with 301.
  int StringToInteger(const AnsiString& v) const;
  double StringToFloat(const AnsiString& v) const;
  mextended StringToExtended(const AnsiString& v) const;
  TDateTime StringToDateTime(const AnsiString& v) const;
  int FloatToInteger(double v) const;
  int ExtendedToInteger(mextended v) const;
  int DateTimeToInteger(TDateTime v) const;
  double IntegerToFloat(int v) const { return v; }
  mextended IntegerToExtended(int v) const { return v; }
  TDateTime IntegerToDateTime(int v) const;
  double ExtendedToFloat(mextended v) const { return v; }
  double DateTimeToFloat(TDateTime v) const;
  mextended FloatToExtended(double v) const { return v; }
  TDateTime FloatToDateTime(double v) const;
  mextended DateTimeToExtended(TDateTime v) const;
  TDateTime ExtendedToDateTime(mextended v) const;
  // A date-time kept in a text slot: 17 digits YYYYMMDDHHNNSSmmm.
  AnsiString DateTimeToStringField(TDateTime v) const;
  TDateTime StringFieldToDateTime(const AnsiString& v) const;

  // Writes a value of the storage type unless it is held already.
  void ChangeString(const AnsiString& v);
  void ChangeInteger(int v);
  void ChangeFloat(double v);
  void ChangeExtended(mextended v);
  void ChangeDateTime(TDateTime v);

 private:
  friend class TMFields;
  // The value can be read or written: the data set is checked and the
  // field has a slot.
  bool HasSlot(bool allowEmpty) const;
  // The data set after CheckDataSet's checks; nil when the field has no slot.
  TMCustomDataSet* SlotDataSet(bool allowEmpty) const;
  bool CurrentNull() const;
  // The reads through the checks and the value hooks, for whatever the
  // public reads do not take straight from the in-memory data set's record.
  // Kept apart so that the straight way stays short.
  [[gnu::noinline]] bool GeneralIsNull() const;
  [[gnu::noinline]] AnsiString GeneralAsString() const;
  [[gnu::noinline]] int GeneralAsInteger() const;
  [[gnu::noinline]] double GeneralAsFloat() const;
  [[gnu::noinline]] mextended GeneralAsExtended() const;
  [[gnu::noinline]] TDateTime GeneralAsDateTime() const;
  int IndexInFields() const { return Index(); }
  void Notify();
  template <class F>
  auto Guard(int code, F&& fn) const -> decltype(fn());

  int param_ = 0;
  int dbIndex_ = -1;
  bool imported_ = false;
  int dsIndex_ = -1;
  AnsiString dbName_;
  TMFieldType dataType_ = mftString;
  TMFieldType dbType_ = mftString;
  TMAlignment alignment_ = maLeftTop;
  int editLimit_ = 0;
  AnsiString editMask_;
  TMEditStyle editStyle_ = mesEdit;
  bool allowEdit_ = true;
  std::unique_ptr<TStringList> dropList_;
  int dropDownRows_ = 7;
  // The data set of the collection while the collection is exactly the
  // field collection (nil otherwise), kept as the field changes collection:
  // the reads reach the in-memory data set without asking the collection's
  // class each time.
  TMCustomDataSet* exactFieldsDataSet_ = nullptr;
};
