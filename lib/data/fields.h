#pragma once
// TMFields: the fields of one data set. Besides the lookups by name it keeps
// each field's value slot in step with the data set's open state, and binds
// the columns of a query result to fields: a column takes the field of its
// name, or gets a field of its own that lives only while the data set is
// open, in up to three passes of decreasing strictness.
#include "lib/data/field.h"

class TMFields : public TMCustomNamedItems {
  QX_PERSISTENT(TMFields, TMCustomNamedItems)
 public:
  // The field list's codes (EMDataError 335 not added, 336 index, 337 not
  // found).
  explicit TMFields(TMCustomDataSet* dataSet);

  TMField* GetFields(int index) const { return static_cast<TMField*>(NamedItem(index)); }
  void SetFields(int index, TMField* item) { SetNamedItem(index, item); }
  TMField* Find(const AnsiString& name) const { return static_cast<TMField*>(TMCustomNamedItems::Find(name)); }
  TMField* ByName(const AnsiString& name) const {
    return static_cast<TMField*>(TMCustomNamedItems::ByName(name));
  }
  TMField* Add() { return static_cast<TMField*>(AddNamed()); }
  TPersistent* GetOwner() const override;
  TMCustomDataSet* DataSet() const { return dataSet_; }

  // The first field with this value slot; DT 338 with the index when the
  // index is negative or no field has it.
  TMField* ByDSIndex(int index) const;
  // Binds a result column to a field, creating one when needed. pass 0, 1
  // or negative: only a column whose name is a valid name takes part; pass
  // 2 and above 3: only one whose Polish letters were its only obstacle;
  // pass 3: every column, a taken name numbered "_1", "_2", ... True when
  // the column got a field.
  bool AssignDBField(const AnsiString& name, TMFieldType type, int index, int pass);
  // Puts the fields created by binding into the order of their columns.
  void SortImportedDBFields();
  // Unbinds every field and deletes the created ones; column names are
  // cleared too when asked.
  void ResetDSIndexes(bool clearColumnNames);
  // Every field's value slot becomes its index.
  void SetDSIndexes();

 private:
  TMField* Bind(TMField* field, const AnsiString& name, TMFieldType type, int index);
  TMField* Create(const AnsiString& validName, const AnsiString& name, TMFieldType type, int index);

  TMCustomDataSet* dataSet_;
};
