// Field names: the library's naming protocol with the data layer's codes,
// and what a field does differently (no rename while bound in an open data
// set, no change report, derived names for result columns).
#include <gtest/gtest.h>

#include "data_test_support.h"
#include "lib/data/fields.h"
#include "platform/rtl/conversions.h"
#include "recording_data_set.h"

namespace {

TEST(FieldNames, SettingNamesOnOneTable) {
  TRecordingDataSet ds;
  TMFields* fields = ds.Fields();
  TMField* kod = fields->Add();
  TMField* other = fields->Add();
  struct Case {
    TMField* field;
    const char* given;
    const char* stored;  // the name afterwards
    int code;
    const char* param;
    const char* english;
  };
  const Case cases[] = {
      {kod, "  Kod  ", "Kod", 0, "", ""},
      {other, "KOD", "", 334, "KOD", "Field name 'KOD' already used in this field list"},
      {other, " kod ", "", 334, " kod ", "Field name ' kod ' already used in this field list"},
      {kod, "KOD", "KOD", 0, "", ""},
      {other, "", "", 0, "", ""},
      {other, "1a", "", 333, "1a", "Field name '1a' begins with illegal character"},
      {other, "a b", "", 332, "a b", "Field name 'a b' contains illegal characters"},
      {other, " a-b ", "", 332, "a-b", "Field name 'a-b' contains illegal characters"},
      {other, "\xA3\xF3" "dz", "", 332, "\xA3\xF3" "dz", ""},
      {other, "_9", "_9", 0, "", ""},
      {kod, "", "", 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    const RaisedData r = CatchData([&] { c.field->SetName(c.given); });
    EXPECT_EQ(r.Code, c.code);
    EXPECT_EQ(c.field->FieldName(), c.stored);
    if (c.code) {
      EXPECT_EQ(r.Param, c.param);
      if (*c.english) { EXPECT_EQ(r.English, c.english); }
    }
  }
  // Any number of unnamed fields, and an empty name finds none of them.
  fields->Add();
  EXPECT_EQ(fields->Find(""), nullptr);
  EXPECT_EQ(fields->Find("  "), nullptr);
  EXPECT_EQ(fields->Find(" _9 "), other);
  // Asked directly, validation names the trimmed text.
  EXPECT_EQ(CatchData([] { TMField::ValidateName(" 9 "); }).Param, "9");
  EXPECT_EQ(TMField::ValidateName("  ok "), "ok");
}

TEST(FieldNames, LookupsRaiseTheFieldListCodes) {
  TRecordingDataSet ds;
  TMFields* fields = ds.Fields();
  fields->Add()->SetName("Price");
  fields->Add();
  EXPECT_EQ(ds.FindField("PRICE"), fields->GetFields(0));
  EXPECT_EQ(ds.FieldByName("price"), fields->GetFields(0));
  struct Case {
    std::function<void()> fn;
    int code;
    const char* param;
    const char* english;
    const char* polish;
  };
  const Case cases[] = {
      {[&] { fields->GetFields(-1); }, 336, "-1", "Field index -1 out of bounds",
       "Indeks pola -1 znajduje się poza zakresem listy pól"},
      {[&] { fields->GetFields(2); }, 336, "2", "Field index 2 out of bounds",
       "Indeks pola 2 znajduje się poza zakresem listy pól"},
      {[&] { fields->SetFields(2, fields->GetFields(0)); }, 336, "2", "Field index 2 out of bounds", nullptr},
      {[&] { ds.FieldByName("Cena"); }, 337, "Cena", "Field with name 'Cena' was not found",
       "Nie znaleziono pola o nazwie Cena"},
      {[&] { fields->ByName(""); }, 337, "", "Field with name '' was not found", nullptr},
  };
  for (const Case& c : cases) {
    const RaisedData r = CatchData(c.fn);
    EXPECT_EQ(r.Code, c.code) << c.english;
    EXPECT_EQ(r.Param, c.param);
    EXPECT_EQ(r.English, c.english);
    if (c.polish) { EXPECT_EQ(r.Polish, A(c.polish)); }
  }
}

TEST(FieldNames, CreateValidName) {
  const struct {
    const char* text;  // UTF-8
    const char* name;
  } cases[] = {
      {"a-b", "ab"},     {"1x", "_1x"},   {"!!", "_"},          {"", "_"},
      {"Łódź", "Lodz"}, {"Ilość", "Ilosc"}, {" a b ", "ab"}, {"9 ąę", "_9ae"},
  };
  for (const auto& c : cases) EXPECT_EQ(TMField::CreateValidName(A(c.text)), c.name) << c.text;
  EXPECT_TRUE(TMField::IsFirstNameChar('_'));
  EXPECT_FALSE(TMField::IsFirstNameChar('7'));
  EXPECT_TRUE(TMField::IsAnotherNameChar('7'));
  EXPECT_FALSE(TMField::IsAnotherNameChar('-'));
  EXPECT_FALSE(TMField::IsAnotherNameChar('\xB9'));  // ą
}

TEST(FieldNames, BoundFieldsKeepNameAndTypeWhileOpen) {
  TRecordingDataSet ds;
  TMField* f = ds.Fields()->Add();
  f->SetName("a");
  ds.Open();
  EXPECT_EQ(CatchData([&] { f->SetName("b"); }).Code, 342);
  EXPECT_EQ(CatchData([&] { f->SetType(mftInteger); }).Code, 342);
  // The same name again is no change and passes.
  EXPECT_EQ(CatchData([&] { f->SetName(" a "); }).Code, 0);
  EXPECT_EQ(f->FieldName(), "a");
  EXPECT_EQ(f->DataType(), mftString);
  // A field added after opening has no slot and may be renamed.
  TMField* late = ds.Fields()->Add();
  late->SetName("late");
  late->SetType(mftFloat);
  EXPECT_EQ(late->DBType(), mftFloat);
  ds.Close();
  f->SetName("b");
  EXPECT_EQ(f->FieldName(), "b");
}

TEST(FieldNames, RenamingReportsNothing) {
  // A collection that counts its change reports.
  class TCounting : public TMFields {
   public:
    using TMFields::TMFields;
    void Update(TCollectionItem*) override { ++updates; }
    int updates = 0;
  };
  TCounting fields(nullptr);
  TMField* f = fields.Add();
  const int before = fields.updates;
  f->SetName("x");
  EXPECT_EQ(fields.updates, before);
}

TEST(FieldNames, AssignCopiesWhatAFieldDeclares) {
  TRecordingDataSet ds;
  TMFields* fields = ds.Fields();
  TMField* src = fields->Add();
  src->SetName("Kod");
  src->SetType(mftInteger);
  src->SetParam(7);
  src->SetEditLimit(12);
  src->SetEditMask("999");
  src->SetEditStyle(mesDrop);
  src->SetAllowEdit(false);
  src->SetDropDownRows(3);
  src->DropList()->Add("a");
  src->SetAlignment(maCenter);
  TMField* target = fields->Add();
  target->SetName("Target");

  // From a namesake in the same list: the copy is unnamed.
  target->Assign(src);
  EXPECT_EQ(target->FieldName(), "");
  EXPECT_EQ(target->DataType(), mftInteger);
  EXPECT_EQ(target->Param(), 7);
  EXPECT_EQ(target->EditLimit(), 12);
  EXPECT_EQ(target->EditMask(), "999");
  EXPECT_EQ(target->EditStyle(), mesDrop);
  EXPECT_FALSE(target->AllowEdit());
  EXPECT_EQ(target->DropDownRows(), 3);
  EXPECT_EQ(target->DropList()->Count(), 1);
  EXPECT_EQ(target->Alignment(), maLeftTop);  // not copied

  // Into another list the name comes along.
  TRecordingDataSet other;
  TMField* copy = other.Fields()->Add();
  copy->Assign(src);
  EXPECT_EQ(copy->FieldName(), "Kod");
  // Into a field bound in an open data set: the type stays.
  TMField* bound = other.Fields()->Add();
  other.Open();
  bound->Assign(src);
  EXPECT_EQ(bound->DataType(), mftString);
  EXPECT_EQ(bound->Param(), 7);
  other.Close();

  // Whole collections copy field by field.
  TRecordingDataSet third;
  third.SetFields(fields);
  ASSERT_EQ(third.Fields()->Count(), 2);
  EXPECT_EQ(third.Fields()->GetFields(0)->FieldName(), "Kod");
  EXPECT_EQ(third.Fields()->GetFields(0)->DataType(), mftInteger);

  // Nothing from nil; anything that is no field is refused.
  EXPECT_NO_THROW(target->Assign(nullptr));
  EXPECT_THROW(target->Assign(&other), EConvertError);
  EXPECT_EQ(target->DataType(), mftInteger);
}

TEST(FieldNames, PublishedPropertiesInOrder) {
  std::vector<AnsiString> names;
  for (const TPropInfo* p : TMField::StaticInfo()->Properties()) names.push_back(p->Name);
  const std::vector<AnsiString> expected = {
      "FieldName", "DataType", "EditLimit", "EditMask", "EditStyle", "AllowEdit", "Alignment", "DropList",
      "DropDownRows", "Param", "OnGetText", "OnSetText", "OnPrepareDropList", "OnSetDateTime",
      "OnPrepareCalendar", "OnGetBoldDays", "OnBtnClick", "OnGetCheckState", "OnGetEditStyle"};
  EXPECT_EQ(names, expected);
  // Defaults: nothing of a new field is stored.
  TMField f(nullptr);
  for (const TPropInfo* p : TMField::StaticInfo()->Properties())
    if (p->Kind != TTypeKind::tkStrings && p->Kind != TTypeKind::tkMethod) {
      EXPECT_FALSE(p->IsStored(&f)) << p->Name;
    }
  f.SetEditLimit(-5);
  EXPECT_EQ(f.EditLimit(), 0);
  f.SetDropDownRows(0);
  EXPECT_EQ(f.DropDownRows(), 1);
}

TEST(FieldNames, NamePathAndDisplayName) {
  TRecordingDataSet ds;
  ds.SetName("Orders");
  TMField* f = ds.Fields()->Add();
  TMField* unnamed = ds.Fields()->Add();
  f->SetName("Kod");
  EXPECT_EQ(f->GetDisplayName(), "Kod");
  EXPECT_EQ(unnamed->GetDisplayName(), "TMField");
  EXPECT_EQ(f->GetNamePath(), "Orders.Fields.Kod");
  EXPECT_EQ(unnamed->GetNamePath(), "Orders.Fields[1]");
}

}  // namespace
