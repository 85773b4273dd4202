// Binding result columns to fields: the passes of decreasing strictness,
// fields made for columns, their order, and the slots kept in step with
// the data set's open state.
#include <gtest/gtest.h>

#include <utility>

#include "data_test_support.h"
#include "recording_data_set.h"

namespace {

struct Column {
  const char* name;  // UTF-8
  TMFieldType type;
};

// A data set that binds its result columns when it opens, as a query does:
// pass 1 for every column, pass 2 and then pass 3 for those still without
// a field, stopping after the first pass that leaves none.
class TColumnDataSet : public TRecordingDataSet {
 public:
  explicit TColumnDataSet(std::vector<Column> columns) : columns_(std::move(columns)) { ByColumn = true; }
  std::vector<AnsiString> NamesSeenAtOpen;

 protected:
  void DoActivate() override {
    NamesSeenAtOpen.clear();
    for (int i = 0; i < Fields()->Count(); ++i) NamesSeenAtOpen.push_back(Fields()->GetFields(i)->DBName());
    std::vector<bool> bound(columns_.size(), false);
    for (int pass = 1; pass <= 3; ++pass) {
      bool left = false;
      for (std::size_t c = 0; c < columns_.size(); ++c)
        if (!bound[c]) {
          bound[c] = Fields()->AssignDBField(A(columns_[c].name), columns_[c].type, static_cast<int>(c), pass);
          left = left || !bound[c];
        }
      if (!left) break;
    }
    Fields()->SortImportedDBFields();
    TRecordingDataSet::DoActivate();
  }

 private:
  std::vector<Column> columns_;
};

std::vector<AnsiString> Names(TMFields* fields) {
  std::vector<AnsiString> out;
  for (int i = 0; i < fields->Count(); ++i) out.push_back(fields->GetFields(i)->FieldName());
  return out;
}

TEST(FieldBinding, PassesOnNamesThatDifferInCase) {
  TRecordingDataSet ds;
  TMFields* fields = ds.Fields();
  struct Step {
    const char* column;
    int index;
    int pass;
    bool bound;
  };
  const Step steps[] = {
      {"Kod", 0, 1, true},  {"Kod", 1, 1, false}, {"KOD", 2, 1, false},
      {"Kod", 1, 2, false}, {"KOD", 2, 2, false}, {"Kod", 1, 3, true},
      {"KOD", 2, 3, true},
  };
  for (const Step& s : steps)
    EXPECT_EQ(fields->AssignDBField(s.column, mftString, s.index, s.pass), s.bound) << s.column << s.pass;
  EXPECT_EQ(Names(fields), (std::vector<AnsiString>{"Kod", "Kod_1", "KOD_2"}));
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(fields->GetFields(i)->Imported());
    EXPECT_EQ(fields->GetFields(i)->DBIndex(), i);
  }
  EXPECT_EQ(fields->GetFields(2)->DBName(), "KOD");
}

TEST(FieldBinding, DeclaredFieldsWinAndKeepTheirType) {
  TRecordingDataSet ds;
  TMFields* fields = ds.Fields();
  TMField* cena = fields->Add();
  cena->SetName("cena");
  cena->SetType(mftFloat);
  TMField* ilosc = fields->Add();
  ilosc->SetName("Ilosc");

  EXPECT_TRUE(fields->AssignDBField("CENA", mftInteger, 0, 1));
  EXPECT_EQ(cena->DBIndex(), 0);
  EXPECT_EQ(cena->DataType(), mftFloat);
  EXPECT_EQ(cena->DBType(), mftInteger);
  EXPECT_EQ(cena->DBName(), "CENA");
  EXPECT_FALSE(cena->Imported());

  // Polish letters are the only obstacle: pass 2, not pass 1 or 3's first.
  EXPECT_FALSE(fields->AssignDBField(A("Ilość"), mftString, 1, 1));
  EXPECT_TRUE(fields->AssignDBField(A("Ilość"), mftString, 1, 2));
  EXPECT_EQ(ilosc->DBIndex(), 1);
  EXPECT_EQ(ilosc->DBName(), A("Ilość"));
  // A blank inside: only pass 3.
  EXPECT_FALSE(fields->AssignDBField("a b", mftString, 2, 1));
  EXPECT_FALSE(fields->AssignDBField("a b", mftString, 2, 2));
  // A Polish letter beside another obstacle is not pass 2's either.
  EXPECT_FALSE(fields->AssignDBField(A("ł b"), mftString, 3, 2));
  EXPECT_TRUE(fields->AssignDBField("a b", mftString, 2, 3));
  EXPECT_EQ(fields->GetFields(2)->FieldName(), "ab");
  EXPECT_EQ(fields->GetFields(2)->DataType(), mftString);
  // A second column for a bound declared field gets its own numbered one.
  EXPECT_FALSE(fields->AssignDBField("cena", mftInteger, 4, 1));
  EXPECT_TRUE(fields->AssignDBField("cena", mftInteger, 4, 3));
  EXPECT_EQ(fields->GetFields(3)->FieldName(), "cena_1");
  EXPECT_EQ(fields->GetFields(3)->DataType(), mftInteger);
  // A column of nothing but signs.
  EXPECT_TRUE(fields->AssignDBField("?!", mftString, 5, 3));
  EXPECT_EQ(fields->GetFields(4)->FieldName(), "_");
}

TEST(FieldBinding, OpeningAndClosingAQuery) {
  TColumnDataSet q({{"zeta", mftInteger}, {"a b", mftString}, {"Kod", mftString}, {"Ilość", mftFloat},
                    {"alfa", mftDateTime}});
  TMField* kod = q.Fields()->Add();
  kod->SetName("Kod");
  TMField* loose = q.Fields()->Add();
  loose->SetName("Uwagi");
  q.Open();
  // Made fields in column order after the declared ones they were added
  // behind: zeta 0, ab 1, Ilosc 3, alfa 4.
  EXPECT_EQ(Names(q.Fields()), (std::vector<AnsiString>{"Kod", "Uwagi", "zeta", "ab", "Ilosc", "alfa"}));
  for (int i = 0; i < q.Fields()->Count(); ++i) EXPECT_EQ(q.Fields()->GetFields(i)->DSIndex(), i);
  EXPECT_EQ(kod->DBIndex(), 2);
  EXPECT_EQ(loose->DBIndex(), -1);
  EXPECT_EQ(q.Fields()->ByDSIndex(4)->FieldName(), "Ilosc");
  EXPECT_EQ(q.FieldByName("alfa")->DataType(), mftDateTime);

  // Values go by column here: the column of "Kod".
  q.Cell(2) = TestCell::Of("X1");
  EXPECT_EQ(kod->GetAsString(), "X1");

  q.Close();
  EXPECT_EQ(Names(q.Fields()), (std::vector<AnsiString>{"Kod", "Uwagi"}));
  EXPECT_EQ(kod->DSIndex(), -1);
  EXPECT_EQ(kod->DBIndex(), -1);
  EXPECT_EQ(kod->DBName(), "Kod");  // kept until the next opening
  const RaisedData r = CatchData([&] { q.Fields()->ByDSIndex(-1); });
  EXPECT_EQ(r.Code, 338);
  EXPECT_EQ(r.Param, "-1");
  EXPECT_EQ(r.English, "Field with internal index -1 was not found");
  EXPECT_EQ(CatchData([&] { q.Fields()->ByDSIndex(0); }).Code, 338);

  q.Open();
  EXPECT_EQ(q.NamesSeenAtOpen, (std::vector<AnsiString>{"", ""}));
  EXPECT_EQ(q.Fields()->Count(), 6);
}

TEST(FieldBinding, ValuesAreStoredInTheColumnsType) {
  // A declared text field bound to an integer column keeps integers.
  TColumnDataSet q({{"CENA", mftInteger}});
  TMField* cena = q.Fields()->Add();
  cena->SetName("cena");
  q.Open();
  ASSERT_EQ(cena->DBIndex(), 0);
  EXPECT_EQ(cena->StorageType(), mftInteger);
  cena->SetAsString("12");
  EXPECT_EQ(q.Log.back(), "notify 8 0");
  EXPECT_EQ(q.Log.at(q.Log.size() - 2), "integer 0 12");
  EXPECT_EQ(cena->GetAsString(), "12");
  EXPECT_EQ(CatchData([&] { cena->SetAsString("12 zl"); }).Code, 301);
  EXPECT_EQ(cena->GetAsInteger(), 12);
  // Without the column types the declared type is the storage.
  q.ByColumn = false;
  EXPECT_EQ(cena->StorageType(), mftString);
}

TEST(FieldBinding, SortingMovesOnlyMadeFields) {
  TRecordingDataSet ds;
  TMFields* fields = ds.Fields();
  fields->AssignDBField("c", mftString, 2, 1);
  fields->Add()->SetName("declared");
  fields->AssignDBField("a", mftString, 0, 1);
  fields->AssignDBField("b", mftString, 1, 1);
  fields->SortImportedDBFields();
  // The declared field standing among them is pushed back.
  EXPECT_EQ(Names(fields), (std::vector<AnsiString>{"a", "b", "c", "declared"}));
}

TEST(FieldBinding, FreeingABoundFieldClosesTheDataSet) {
  TColumnDataSet q({{"Kod", mftString}, {"Nazwa", mftString}});
  TMField* kod = q.Fields()->Add();
  kod->SetName("Kod");
  q.Open();
  ASSERT_TRUE(q.Active());
  // A made field freed while open: the data set closes and the other made
  // field goes with it, this one exactly once.
  delete q.FieldByName("Nazwa");
  EXPECT_FALSE(q.Active());
  EXPECT_EQ(Names(q.Fields()), (std::vector<AnsiString>{"Kod"}));
  q.Open();
  delete kod;
  EXPECT_FALSE(q.Active());
  EXPECT_EQ(q.Fields()->Count(), 0);
  // Without a slot, freeing a field leaves the data set as it is.
  TMField* late = nullptr;
  q.Open();
  late = q.Fields()->Add();
  delete late;
  EXPECT_TRUE(q.Active());
}

}  // namespace
