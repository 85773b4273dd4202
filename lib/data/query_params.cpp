/*
 * Holds a parameter's value as text plus typed caches, and turns SQL with markers into the text to
 * send. AdjustToQueryText reads the options and macro texts the parameters have at that moment, so
 * they must be set before it runs. It then trims and extends the collection to match the markers
 * and can fill an index list. BindParamsWithValueFields takes such a list, whose numbers are
 * positions in the collection and hold only until parameters are added, removed or moved.
 */
#include "lib/data/query_params.h"

#include <vector>

#include "lib/data/custom_data_set.h"
#include "lib/errors/data_errors.h"
#include "lib/foundation/class_tools.h"
#include "lib/foundation/dt_tools.h"
#include "lib/foundation/f_tools.h"
#include "lib/foundation/tx_tools.h"
#include "lib/foundation/vex_integers.h"
#include "platform/rtl/conversions.h"

namespace {

// Serves as the raising callback in Codes. Being noreturn, it also lets StrToExtConv and
// StrToDatConv end in a catch block without returning a value.
[[noreturn]] void RaiseData(std::int32_t code, const AnsiString& text) {
  EMException::Raise<EMDataError>(code, text);
}

AnsiString FloatText(mextended v) { return TxfTools(v).ToString(0, 12); }
// The format is the one StrToDatConv parses, so a date written here can be read back: 17 December
// 2026, 10:30:00.125 becomes 20261217103000125.
AnsiString DateText(TDateTime v) { return TdtTools(v).ToString(fmtDateTimeCompressed); }

}  // namespace

const TMNameCodes TMParam::Codes = {381, 382, 383, 384, 385, 386, &RaiseData};

// ---------------------------------------------------------------------------
// TMParam

TMParam::TMParam(TCollection* collection) : TMNamedItem(collection) {}

TMParam::~TMParam() {
  ValueField = nullptr;
  delete paramDef_;
  delete paramBuf_;
}

void TMParam::Published(TPublisher<TMParam>& p) {
  p.Enum("DataType", {"mftString", "mftInteger", "mftFloat", "mftExtended", "mftDateTime"},
         &TMParam::DataType, &TMParam::DataType)
      .Default(mftString);
  // Values come in through SetOption, so mpoOutput and mpoInputOutput end up as mpoInput.
  p.Enum("ParamOption", {"mpoMacro", "mpoInput", "mpoOutput", "mpoInputOutput"}, &TMParam::ParamOption,
         &TMParam::SetOption)
      .Default(mpoMacro);
  p.Enum("LongDataOption", {"plongdataNone", "plongdataText", "plongdataBinary"},
         &TMParam::LongDataOption,
         &TMParam::LongDataOption)
      .Default(plongdataNone);
  p.String("TypeTable", &TMParam::TypeTable, &TMParam::SetTypeTable);
  p.String("TypeField", &TMParam::TypeField, &TMParam::SetTypeField);
}

// Null when the parameter is in no collection or in one that is not a TMParams.
TMParams* TMParam::GetParams() const { return dynamic_cast<TMParams*>(Collection()); }

void TMParam::SetOption(TMParamOption option) { option_ = option == mpoMacro ? mpoMacro : mpoInput; }

void TMParam::SetTypeTable(const AnsiString& text) { typeTable_ = Trim(text); }

void TMParam::SetTypeField(const AnsiString& text) {
  const AnsiString t = Trim(text);
  // An unchanged type field stops here, so neither the naming below nor Changed runs.
  if (t == typeField_) return;
  typeField_ = t;
  if (Name().empty()) {
    AnsiString n = TxTools(TxTools(t).NoPl()).DelAnyOtherChar(ValidNameChars);
    // A name may not start with a digit, so 1st becomes _1st.
    if (!n.empty() && n[0] >= '0' && n[0] <= '9') n = "_" + n;
    // A name already taken in the collection, or one SetName refuses, leaves the parameter
    // unnamed; the type field is kept either way.
    if (!n.empty() && !(Collection() && FindIn(Collection(), n))) {
      try {
        SetName(n);
      } catch (const Exception&) {
      }
    }
  }
  Changed(false);
}

void TMParam::StoreName(const AnsiString& oldName, const AnsiString& newName) {
  // The type field follows the name only while it is exactly the old name.
  if ((typeField_.empty() && oldName.empty()) || typeField_ == oldName) typeField_ = newName;
  StoreNameOnly(newName);
  Changed(false);
}

void TMParam::InvalidateTyped() {
  IntegerValid = false;
  FloatValid = false;
  DateTimeValid = false;
}

// Current text is returned even when IsNull is set. Macros depend on this: SetText leaves IsNull
// alone, and GetAsString would answer an empty text for them.
AnsiString TMParam::GetText() { return textValid_ ? text_ : GetAsString(); }

void TMParam::SetText(const AnsiString& text) {
  DataType = mftString;
  text_ = text;
  textValid_ = true;
  // The typed caches belong to the previous value; left valid, they would contradict the new text.
  InvalidateTyped();
}

AnsiString TMParam::GetAsString() {
  if (IsNull || LongDataOption != plongdataNone) return "";
  if (!textValid_) {
    // The cache matching DataType wins. Failing that, the first valid one is taken in the order
    // integer, float, date: with DataType mftString and only FloatValid set, the text comes from
    // FloatValue.
    if (DataType == mftInteger && IntegerValid)
      text_ = IntToStr(IntegerValue);
    else if ((DataType == mftFloat || DataType == mftExtended) && FloatValid)
      text_ = FloatText(FloatValue);
    else if (DataType == mftDateTime && DateTimeValid)
      text_ = DateText(DateTimeValue);
    else if (IntegerValid)
      text_ = IntToStr(IntegerValue);
    else if (FloatValid)
      text_ = FloatText(FloatValue);
    else if (DateTimeValid)
      text_ = DateText(DateTimeValue);
    else
      text_.clear();
    textValid_ = true;
  }
  return text_;
}

void TMParam::SetAsString(const AnsiString& text) {
  if (LongDataOption != plongdataNone) return;
  // SetText changes neither the option nor the null flag, so both are set here. Left as a macro,
  // the value would be pasted into the SQL instead of bound.
  if (option_ == mpoMacro) option_ = mpoInput;
  IsNull = false;
  SetText(text);
}

int TMParam::StrToIntConv(const AnsiString& text) const {
  int v = 0;
  if (!TryStrToInt(Trim(text), v)) RaiseData(351, Name());
  return v;
}

mextended TMParam::StrToExtConv(const AnsiString& text) const {
  try {
    return static_cast<mextended>(TxfTools().FromString(Trim(text), 12, true).Value());
  } catch (...) {
    RaiseData(353, Name());
  }
}

TDateTime TMParam::StrToDatConv(const AnsiString& text) const {
  try {
    return TdtTools(0.0).FromString(text, fmtDateTimeCompressed).Value();
  } catch (...) {
    RaiseData(372, Name());
  }
}

int TMParam::GetLongDataLength() const {
  if (IsNull || LongDataOption == plongdataNone) return 0;
  return LongDataLengthValue;
}

void TMParam::SetParamDef(TMCustomParamDef* def) {
  // Without this test, setting the same object again would delete it and then keep the dangling
  // pointer. SetParamBuf has the same guard.
  if (def == paramDef_) return;
  delete paramDef_;
  paramDef_ = def;
}

void TMParam::SetParamBuf(TMCustomParamBuf* buf) {
  if (buf == paramBuf_) return;
  delete paramBuf_;
  paramBuf_ = buf;
}

void TMParam::Assign(TPersistent* source) {
  if (!source) return;
  if (!IsNameOfObjectParentClass(source, "TMParam", true)) {
    TMNamedItem::Assign(source);
    return;
  }
  // The cast relies on the class name test above. ParamDef and ParamBuf are left out of the copy
  // because each parameter deletes its own; sharing them would free them twice. ValueField is not
  // copied either and waits for binding.
  auto* from = static_cast<TMParam*>(source);
  DataType = from->DataType;
  IsNull = from->IsNull;
  text_ = from->text_;
  textValid_ = from->textValid_;
  IntegerValue = from->IntegerValue;
  IntegerValid = from->IntegerValid;
  FloatValue = from->FloatValue;
  FloatValid = from->FloatValid;
  DateTimeValue = from->DateTimeValue;
  DateTimeValid = from->DateTimeValid;
  // Taken through the getter, which gives 0 for a null or non-long value, so a leftover length is
  // not carried over.
  LongDataLengthValue = from->GetLongDataLength();
  option_ = from->option_;
  LongDataOption = from->LongDataOption;
  typeTable_ = from->typeTable_;
  typeField_ = from->typeField_;
  ValueDataSet = from->ValueDataSet;
  TCollection* c = Collection();
  if (c && FindIn(c, from->Name())) {
    // Names stay unique within a collection, so the copy goes unnamed. SetNameDirect bypasses
    // StoreName, which could overwrite the type field just copied.
    SetNameDirect("");
  } else {
    try {
      SetName(from->Name());
    } catch (const Exception&) {
      SetNameDirect("");
    }
  }
}

// ---------------------------------------------------------------------------
// TMParams

TMParams::TMParams(TPersistent* owner) : TMNamedItems(TMParam::StaticInfo(), TMParam::Codes), owner_(owner) {}

TPersistent* TMParams::GetOwnerQuery() const {
  return owner_ && IsNameOfObjectParentClass(owner_, "TKMQuery", true) ? owner_ : nullptr;
}

AnsiString TMParams::AdjustToQueryText(const AnsiString& sql, TVexListOfIntegers* indexList,
                                       bool namedPlaceholders, bool backslashEscapes) {
  std::vector<AnsiString> markers;
  AnsiString out;
  // Phase 1: the output text and the markers met, in order.
  char prev = 0, cur = 0;
  bool inSingle = false, inDouble = false;
  bool collecting = false;
  AnsiString name;
  const std::size_t n = sql.size();
  // The extra pass at i == n supplies a '\0' that ends a marker standing last in the text, as in
  // "id = :x".
  for (std::size_t i = 0; i <= n; ++i) {
    // A doubled backslash does not escape the character after it.
    if (prev == '\\' && cur == '\\')
      prev = '/';
    else
      prev = cur;
    cur = i < n ? sql[i] : '\0';
    if (collecting) {
      if (cur != '\0' && TMParam::IsAnotherNameChar(cur)) {
        name += cur;
        continue;
      }
      markers.push_back(name);
      // A marker with no parameter yet adds nothing to the output. That agrees with phase 3, which
      // creates it as a macro without text.
      if (TMParam* p = Find(name)) {
        if (p->ParamOption() == mpoMacro)
          out += p->GetText();
        else if (namedPlaceholders)
          out += ":" + name;
        else
          out += "?";
      }
      name.clear();
      // The character that ended the name is still handled below, so in ":a:b" the second colon
      // starts a new marker.
      collecting = false;
    }
    if (cur == '\0') break;
    // In a quoted string, \' does not close it, but \\' does: the pair turned prev into '/', so
    // the quote counts as unescaped.
    const bool escaped = backslashEscapes && prev == '\\';
    if (cur == '\r' || cur == '\n') {
      inSingle = inDouble = false;
      out += cur;
    } else if (inSingle || inDouble) {
      if (inSingle && cur == '\'' && !escaped) inSingle = false;
      if (inDouble && cur == '"' && !escaped) inDouble = false;
      out += cur;
    } else if (cur == '\'' || cur == '"') {
      (cur == '\'' ? inSingle : inDouble) = true;
      out += cur;
    } else if (cur == '?') {
      // Dropped: placeholders come only from markers.
    } else if (cur == ':' && i + 1 < n && TMParam::IsFirstNameChar(sql[i + 1])) {
      ++i;
      cur = sql[i];
      name = AnsiString(1, cur);
      collecting = true;
    } else {
      out += cur;
    }
  }

  // Phase 2: parameters no marker names go, and so do repeated names.
  for (int k = Count() - 1; k >= 0; --k) {
    TMParam* p = GetParams(k);
    bool named = false;
    for (const AnsiString& m : markers)
      if (TMCustomNamedItem::IsTheSameName(m, p->Name())) {
        named = true;
        break;
      }
    bool repeated = false;
    for (int j = 0; named && !repeated && j < k; ++j)
      repeated = TMCustomNamedItem::IsTheSameName(GetParams(j)->Name(), p->Name());
    if (!named || repeated) delete p;
  }

  // Phase 3: the binding order.
  if (indexList) indexList->Clear();
  for (const AnsiString& m : markers) {
    TMParam* p = Find(m);
    if (!p) {
      p = Add();
      p->SetName(m);
      p->SetOption(mpoMacro);
    }
    // One entry per marker, not per parameter: with inputs x and y at 0 and 1, ":x, :y, :x" gives
    // 0, 1, 0.
    if (indexList && p->ParamOption() != mpoMacro) indexList->Add(p->Index());
  }
  return out;
}

void TMParams::BindParamsWithValueFields(TVexListOfIntegers* indexList, TMCustomDataSet* dataSet) {
  TVexSetOfIntegers chosen(100);
  if (indexList)
    for (int i = 0; i < indexList->GetCount(); ++i) chosen.Add(indexList->GetValues(i));
  for (int i = 0; i < Count(); ++i) {
    // Parameters outside the list keep the ValueField of an earlier binding.
    if (indexList && !chosen.Contains(i)) continue;
    TMParam* p = GetParams(i);
    // Cleared first, so a parameter with no data set to look in does not keep an old field.
    p->ValueField = nullptr;
    TMCustomDataSet* ds = p->ValueDataSet ? p->ValueDataSet : dataSet;
    if (ds) p->ValueField = ds->FindField(p->Name());
  }
}
