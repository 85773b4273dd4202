#pragma once
// Query parameters. A query or a parameterised update owns one TMParams
// that follows its SQL text: every change of the text rescans it for
// ":name" markers, creating the parameters the text names and deleting
// those it no longer names. A parameter is either a macro, whose text is
// pasted into the statement in place of its marker, or an input value,
// which the database link binds to a placeholder.
//
// Macro texts are pasted verbatim, so a macro is for SQL fragments the
// program itself writes (a condition, an ordering). Never give a macro a
// value that comes from a field, a file or a request: such values belong
// in input parameters, which reach the database bound, never spliced.
#include <cstdint>

#include "lib/data/data_types.h"
#include "lib/foundation/named_items.h"

class TMParams;
class TMField;
class TMCustomDataSet;
class TVexListOfIntegers;
class TMCustomParamDef;
class TMCustomParamBuf;

enum TMParamOption : std::int32_t { mpoMacro = 0, mpoInput = 1, mpoOutput = 2, mpoInputOutput = 3 };
enum TMParamLongDataOption : std::int32_t { plongdataNone = 0, plongdataText = 1, plongdataBinary = 2 };

class TMParam : public TMNamedItem {
  QX_PERSISTENT(TMParam, TMNamedItem)
 public:
  // The parameter names' codes (EMDataError 381..386).
  static const TMNameCodes Codes;

  explicit TMParam(TCollection* collection);
  ~TMParam() override;
  static void Published(TPublisher<TMParam>& p);

  TMParams* GetParams() const;

  // --- value state; the typed caches, their flags, the null flag and the
  // long-data length are written directly by the parameter's user.
  bool IsNull = true;
  int IntegerValue = 0;
  bool IntegerValid = false;
  mextended FloatValue = 0;
  bool FloatValid = false;
  TDateTime DateTimeValue = 0;
  bool DateTimeValid = false;
  int LongDataLengthValue = 0;

  TMFieldType DataType = mftString;
  TMParamLongDataOption LongDataOption = plongdataNone;
  TMCustomDataSet* ValueDataSet = nullptr;  // not owned
  TMField* ValueField = nullptr;            // not owned; set by binding

  TMParamOption ParamOption() const { return option_; }
  // mpoMacro stays a macro; every other option is stored as mpoInput.
  void SetOption(TMParamOption option);
  const AnsiString& TypeTable() const { return typeTable_; }
  void SetTypeTable(const AnsiString& text);
  const AnsiString& TypeField() const { return typeField_; }
  // Trimmed; an unnamed parameter takes a name made from it when free.
  void SetTypeField(const AnsiString& text);

  // The text value when it is current, otherwise GetAsString.
  AnsiString GetText();
  // Gives a macro its text (or any parameter a text value); neither the
  // null flag nor the option changes.
  void SetText(const AnsiString& text);
  // "" for null and long data; otherwise the text, built once from the
  // typed caches when it is not current.
  AnsiString GetAsString();
  // An input text value (a macro becomes an input); ignored for long data.
  void SetAsString(const AnsiString& text);
  // Text conversions raising DT 351, 353, 372 with the parameter's name.
  int StrToIntConv(const AnsiString& text) const;
  mextended StrToExtConv(const AnsiString& text) const;
  TDateTime StrToDatConv(const AnsiString& text) const;
  int GetLongDataLength() const;
  void SetLongDataLength(int value) { LongDataLengthValue = value; }

  void Assign(TPersistent* source) override;

  // Per-parameter objects a link attaches; owned, freed with the parameter.
  TMCustomParamDef* ParamDef() const { return paramDef_; }
  void SetParamDef(TMCustomParamDef* def);
  TMCustomParamBuf* ParamBuf() const { return paramBuf_; }
  void SetParamBuf(TMCustomParamBuf* buf);

  // Raw access to the stored text value and its flag (links and copies).
  const AnsiString& TextValue() const { return text_; }
  bool TextValid() const { return textValid_; }

  static bool IsAnotherNameChar(char c) { return TMCustomNamedItem::IsAnotherNameChar(c); }
  static bool IsFirstNameChar(char c) { return TMCustomNamedItem::IsFirstNameChar(c); }

 protected:
  const TMNameCodes& NameCodes() const override { return Codes; }
  void StoreName(const AnsiString& oldName, const AnsiString& newName) override;

 private:
  void SetNameDirect(const AnsiString& name) { StoreNameOnly(name); }
  void InvalidateTyped();

  AnsiString text_;
  bool textValid_ = false;
  TMParamOption option_ = mpoMacro;
  AnsiString typeTable_;
  AnsiString typeField_;
  TMCustomParamDef* paramDef_ = nullptr;
  TMCustomParamBuf* paramBuf_ = nullptr;
};

class TMParams : public TMNamedItems {
  QX_PERSISTENT(TMParams, TMNamedItems)
 public:
  explicit TMParams(TPersistent* owner);

  TMParam* GetParams(int index) const { return static_cast<TMParam*>(NamedItem(index)); }
  void SetParams(int index, TMParam* item) { SetNamedItem(index, item); }
  TMParam* Find(const AnsiString& name) const { return static_cast<TMParam*>(TMNamedItems::Find(name)); }
  TMParam* ByName(const AnsiString& name) const { return static_cast<TMParam*>(TMNamedItems::ByName(name)); }
  TMParam* Add() { return static_cast<TMParam*>(AddNamed()); }
  TPersistent* GetOwner() const override { return owner_; }
  // The owner when it is a TKMQuery or derives from one.
  TPersistent* GetOwnerQuery() const;

  // Scans the SQL text for markers, brings the collection in line with
  // them and returns the text to send: macros pasted, input markers as
  // ":name" (namedPlaceholders) or "?". The index list, when given, gets
  // for each input placeholder in order the index of its parameter.
  // backslashEscapes: whether "\" escapes a quote inside quoted strings, as
  // in the dialect of the database the text goes to.
  AnsiString AdjustToQueryText(const AnsiString& sql, TVexListOfIntegers* indexList, bool namedPlaceholders,
                               bool backslashEscapes = true);
  // Each parameter (those in the index list, when given) takes the field
  // of its name from its ValueDataSet, or from dataSet when it has none.
  void BindParamsWithValueFields(TVexListOfIntegers* indexList, TMCustomDataSet* dataSet);

 private:
  TPersistent* owner_;
};

class TMCustomParamDef : public TObject {
 public:
  explicit TMCustomParamDef(TMParam* param) : Param(param) {}
  TMParam* Param;
};

class TMCustomParamBuf : public TObject {
 public:
  explicit TMCustomParamBuf(TMParam* param) : Param(param) {}
  TMParam* Param;
};
