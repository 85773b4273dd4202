// Binding band fields to the fields of a dataset and filling them from the
// current record, also after fields on either side have gone.
#include <memory>

#include "lib/data/data_set.h"
#include "lib/data/fields.h"
#include "lib/print/tests/band_fixture.h"

namespace {

// A dataset with text fields "Name" and "Note" and one record.
std::unique_ptr<TMDataSet> MakeDataSet(const char* name, const char* note) {
  auto ds = std::make_unique<TMDataSet>(nullptr);
  for (const char* n : {"Name", "Note"}) {
    TMField* f = ds->Fields()->Add();
    f->SetName(n);
    f->SetType(mftString);
  }
  ds->Open();
  ds->Append();
  ds->FieldByName("Name")->SetAsString(name);
  ds->FieldByName("Note")->SetAsString(note);
  return ds;
}

struct BandWithFields {
  BandWithFields() {
    for (const char* n : {"note", "Other", "NAME"}) band.Fields()->Add()->SetName(n);
  }
  TMPrintField* Field(const char* n) { return band.FieldByName(n); }
  TMPrintBand band{nullptr};
};

TEST(BandBinding, FieldsTakeTheDisplayTextsOfTheirNames) {
  auto ds = MakeDataSet("Kowalski", "one\r\ntwo\nthree");
  BandWithFields b;
  b.band.BindFieldsByName(ds.get());
  EXPECT_EQ(b.band.BoundFieldCount(), 2);
  b.band.PrepareBoundFields();
  EXPECT_EQ(b.Field("note")->Lines()->Count(), 3);
  EXPECT_EQ(b.Field("note")->Lines()->StringsA(2), "three");
  EXPECT_EQ(b.Field("NAME")->Lines()->TextA(), "Kowalski\r\n");
  EXPECT_EQ(b.Field("Other")->Lines()->Count(), 0);

  b.band.UnbindFields();
  EXPECT_FALSE(b.band.IsBound());
}

TEST(BandBinding, NoMatchingNameLeavesTheBandUnbound) {
  auto ds = MakeDataSet("a", "b");
  TMPrintBand band(nullptr);
  band.Fields()->Add()->SetName("Missing");
  band.Fields()->Add()->SetName("");
  band.Fields()->GetFields(0)->Lines()->Add("kept");
  band.BindFieldsByName(ds.get());
  EXPECT_FALSE(band.IsBound());
  band.PrepareBoundFields();
  EXPECT_EQ(band.Fields()->GetFields(0)->Lines()->TextA(), "kept\r\n");
}

// Each case changes one side after binding; what is still bound is filled
// and nothing that has gone is touched (the sanitizer build checks the
// latter).
TEST(BandBinding, GoneFieldsAreSkipped) {
  struct Case {
    const char* what;
    void (*change)(BandWithFields&, std::unique_ptr<TMDataSet>&);
    bool nameFilled;
    bool noteFilled;
  };
  const Case cases[] = {
      {"band field deleted", [](BandWithFields& b, auto&) { b.band.Fields()->Delete(0); }, true, false},
      {"band cleared", [](BandWithFields& b, auto&) { b.band.ClearAll(); }, false, false},
      {"band field replaced at the same place",
       [](BandWithFields& b, auto&) {
         b.band.Fields()->Delete(2);
         b.band.Fields()->Add()->SetName("NAME");
       },
       false, true},
      {"dataset field deleted",
       [](BandWithFields&, std::unique_ptr<TMDataSet>& ds) {
         ds->Close();
         ds->Fields()->Delete(1);
         ds->Open();
         ds->Append();
         ds->FieldByName("Name")->SetAsString("Nowak");
       },
       true, false},
      {"dataset freed", [](BandWithFields&, std::unique_ptr<TMDataSet>& ds) { ds.reset(); }, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto ds = MakeDataSet("Kowalski", "x\r\ny");
    BandWithFields b;
    b.band.BindFieldsByName(ds.get());
    c.change(b, ds);
    b.band.PrepareBoundFields();
    if (TMPrintField* name = b.band.FindField("NAME")) {
      EXPECT_EQ(name->Lines()->Count() == 1, c.nameFilled);
    }
    if (TMPrintField* note = b.band.FindField("note")) {
      EXPECT_EQ(note->Lines()->Count(), c.noteFilled ? 2 : 0);
    }
  }
}

}  // namespace
