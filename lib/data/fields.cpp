#include "lib/data/fields.h"

#include "lib/data/custom_data_set.h"
#include "lib/errors/data_errors.h"
#include "lib/foundation/tx_tools.h"
#include "platform/rtl/conversions.h"

TMFields::TMFields(TMCustomDataSet* dataSet)
    : TMCustomNamedItems(TMField::StaticInfo(), TMField::Codes), dataSet_(dataSet) {}

TPersistent* TMFields::GetOwner() const { return dataSet_; }

TMField* TMFields::ByDSIndex(int index) const {
  if (index >= 0)
    for (int i = 0; i < Count(); ++i) {
      auto* f = static_cast<TMField*>(Items(i));
      if (f->dsIndex_ == index) return f;
    }
  EMException::Raise<EMDataError>(338, IntToStr(index));
}

TMField* TMFields::Bind(TMField* field, const AnsiString& name, TMFieldType type, int index) {
  // A declared field keeps its declared type; only the storage follows the
  // column.
  field->dbIndex_ = index;
  field->dbType_ = type;
  field->dbName_ = name;
  return field;
}

TMField* TMFields::Create(const AnsiString& validName, const AnsiString& name, TMFieldType type, int index) {
  TMField* field = Add();
  try {
    field->SetName(validName);
  } catch (...) {
    // No stray unnamed field is left behind.
    delete field;
    throw;
  }
  field->dataType_ = type;
  field->imported_ = true;
  return Bind(field, name, type, index);
}

bool TMFields::AssignDBField(const AnsiString& name, TMFieldType type, int index, int pass) {
  AnsiString v = TMField::CreateValidName(name);
  if (pass == 3) {
    // Every column gets a field: a name held by a bound field is numbered.
    const AnsiString base = v;
    for (int k = 0;; ++k) {
      v = k == 0 ? base : base + "_" + IntToStr(k);
      TMField* f = Find(v);
      if (!f) {
        Create(v, name, type, index);
        return true;
      }
      if (f->dbIndex_ < 0) {
        Bind(f, name, type, index);
        return true;
      }
    }
  }
  if (pass <= 1) {
    // Exact names: the column name is a valid name already.
    if (v != name) return false;
  } else if (v == name || v != TxTools(name).NoPl()) {
    // Names whose Polish letters were the only obstacle.
    return false;
  }
  TMField* f = Find(v);
  if (!f) {
    Create(v, name, type, index);
    return true;
  }
  if (f->dbIndex_ >= 0) return false;
  Bind(f, name, type, index);
  return true;
}

void TMFields::SortImportedDBFields() {
  for (int i = 0; i < Count() - 1; ++i) {
    auto* fi = static_cast<TMField*>(Items(i));
    if (!fi->imported_) continue;
    for (int j = i + 1; j < Count(); ++j) {
      auto* fj = static_cast<TMField*>(Items(j));
      if (fj->imported_ && fj->dbIndex_ < fi->dbIndex_) {
        fj->SetIndex(i);
        --i;  // look at position i again
        break;
      }
    }
  }
}

void TMFields::ResetDSIndexes(bool clearColumnNames) {
  int i = 0;
  while (i < Count()) {
    auto* f = static_cast<TMField*>(Items(i));
    // First, so that freeing the field does not close the data set.
    f->dsIndex_ = -1;
    if (f->imported_) {
      Delete(i);
      continue;
    }
    f->dbIndex_ = -1;
    if (clearColumnNames) f->dbName_.clear();
    ++i;
  }
}

void TMFields::SetDSIndexes() {
  for (int i = 0; i < Count(); ++i) static_cast<TMField*>(Items(i))->dsIndex_ = i;
}
