// Names of the band's columns, rows, styles and fields: trimming, the
// character rules, uniqueness, default names, the copy rule, lookups and
// the print errors of each collection.
#include <functional>
#include <ostream>

#include "lib/print/tests/band_fixture.h"

namespace {

struct Family {
  const char* prefix;
  TMPrintItems* (*collection)(TMPrintBand&);
  int illegal, first, duplicate, index, notFound;
  const char* word;  // as the English texts name the item
};

void PrintTo(const Family& f, std::ostream* os) { *os << f.prefix; }

TMPrintItems* ColumnsOf(TMPrintBand& b) { return b.Columns(); }
TMPrintItems* RowsOf(TMPrintBand& b) { return b.Rows(); }
TMPrintItems* StylesOf(TMPrintBand& b) { return b.Styles(); }
TMPrintItems* FieldsOf(TMPrintBand& b) { return b.Fields(); }

const Family kFamilies[] = {
    {"Column", ColumnsOf, 901, 902, 903, 905, 906, "column"},
    {"Row", RowsOf, 911, 912, 913, 915, 916, "row"},
    {"Style", StylesOf, 907, 908, 909, 918, 919, "style"},
    {"Field", FieldsOf, 921, 922, 923, 925, 926, "field"},
};

class BandNaming : public ::testing::TestWithParam<Family> {
 protected:
  TMPrintItem* Add() { return static_cast<TMPrintItem*>(items()->AddNamed()); }
  TMPrintItems* items() { return GetParam().collection(band); }
  AnsiString Name(int n) { return AnsiString(GetParam().prefix) + std::to_string(n); }
  TMPrintBand band{nullptr};
};

TEST_P(BandNaming, RulesOfNamesAndTheirErrors) {
  const Family& f = GetParam();
  TMPrintItem* a = Add();
  TMPrintItem* b = Add();
  ASSERT_EQ(a->Name(), Name(1));
  ASSERT_EQ(b->Name(), Name(2));

  a->SetName("  Total_1 \t");
  EXPECT_EQ(a->Name(), "Total_1");

  struct Case {
    const char* value;
    int code;
    const char* text;
  };
  // Errors of the checks carry the trimmed value; the duplicate error the
  // value as passed.
  const Case cases[] = {
      {" 9lives ", f.first, "9lives"},
      {"a-b", f.illegal, "a-b"},
      {" Gr\xB9t", f.illegal, "Gr\xB9t"},  // Polish letter
      {" TOTAL_1 ", f.duplicate, " TOTAL_1 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(PrintErrorOf([&] { b->SetName(c.value); }), std::make_pair(c.code, AnsiString(c.text)));
    EXPECT_EQ(b->Name(), Name(2));
  }

  // Its own name in other letter case is stored as given.
  b->SetName("ROW_X");
  b->SetName("row_x");
  EXPECT_EQ(b->Name(), "row_x");
  // Any number of items may be unnamed.
  a->SetName("");
  b->SetName(" ");
  EXPECT_EQ(a->Name(), "");
  EXPECT_EQ(b->Name(), "");
}

TEST_P(BandNaming, DefaultNamesTakeTheFirstFreeNumber) {
  TMPrintItem* first = Add();
  Add();
  TMPrintItem* third = Add();
  EXPECT_EQ(third->Name(), Name(3));
  first->SetName("Other");
  EXPECT_EQ(Add()->Name(), Name(1));
  EXPECT_EQ(Add()->Name(), Name(4));
}

TEST_P(BandNaming, LookupsAndIndexErrors) {
  const Family& f = GetParam();
  Add();
  TMPrintItem* second = Add();
  Add();
  EXPECT_EQ(items()->Find(AnsiString("  ") + UpperCase(Name(2)) + " "), second);
  EXPECT_EQ(items()->Find("nope"), nullptr);
  EXPECT_EQ(items()->Find(""), nullptr);
  EXPECT_EQ(PrintErrorOf([&] { items()->ByName("nope"); }), std::make_pair(f.notFound, AnsiString("nope")));
  EXPECT_EQ(PrintErrorOf([&] { items()->NamedItem(-1); }), std::make_pair(f.index, AnsiString("-1")));
  EXPECT_EQ(PrintErrorOf([&] { items()->NamedItem(3); }), std::make_pair(f.index, AnsiString("3")));
  EXPECT_EQ(PrintErrorOf([&] { items()->SetNamedItem(3, second); }), std::make_pair(f.index, AnsiString("3")));
  const auto texts = DescriptionsOf([&] { items()->ByName("nope"); });
  EXPECT_EQ(texts.first, AnsiString("Print ") + f.word + " with name 'nope' was not found");
}

TEST_P(BandNaming, CopyTakesTheSourceNameOnlyWhenFree) {
  TMPrintBand other(nullptr);
  auto* source = static_cast<TMPrintItem*>(GetParam().collection(other)->AddNamed());
  source->SetName("Shared");

  TMPrintItem* dest = Add();
  dest->Assign(source);
  EXPECT_EQ(dest->Name(), "Shared");  // free: taken

  TMPrintItem* second = Add();
  const AnsiString own = second->Name();
  second->Assign(source);
  EXPECT_EQ(second->Name(), own);  // used by another item: kept

  dest->SetName("SHARED");
  dest->Assign(source);
  EXPECT_EQ(dest->Name(), "SHARED");  // its own in other case: kept
}

INSTANTIATE_TEST_SUITE_P(Collections, BandNaming, ::testing::ValuesIn(kFamilies),
                         [](const auto& info) { return std::string(info.param.prefix); });

TEST(BandNamingTexts, BothLanguages) {
  TMPrintBand band(nullptr);
  AddGrid(band, 2, 2);
  band.Styles()->Add();
  band.Styles()->Add();
  band.Fields()->Add();
  band.Fields()->Add();
  struct Case {
    std::function<void()> raise;
    const char* en;
    const char* pl;
  };
  const Case cases[] = {
      {[&] { band.Columns()->GetColumns(1)->SetName(" column1"); },
       "Print column name ' column1' already used in this column list",
       "Nazwa kolumny wydruku ' column1' już została użyta w tej liście kolumn"},
      {[&] { TMPrintRow::ValidateName(" 1a "); }, "Print row name ' 1a ' begins with illegal character",
       "Nazwa wiersza wydruku ' 1a ' rozpoczyna się od niedozwolonego znaku"},
      {[&] { band.Styles()->GetStyles(1)->SetName("STYLE1"); },
       "Print style name 'STYLE1' already used in this style list",
       "Nazwa stylu wydruku 'STYLE1' już została użyta w tej liście stylów"},
      {[&] { band.Fields()->GetFields(7); }, "Print field index 7 out of bounds",
       "Indeks pola wydruku 7 znajduje się poza zakresem listy"},
      {[&] { band.ColumnByName("nope"); }, "Print column with name 'nope' was not found",
       "Nie znaleziono kolumny wydruku o nazwie 'nope'"},
      {[&] { band.StyleByName("x"); }, "Print style with name 'x' was not found",
       "Nie znaleziono stylu wydruku o nazwie 'x'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.en);
    const auto texts = DescriptionsOf(c.raise);
    EXPECT_EQ(texts.first, c.en);
    EXPECT_EQ(texts.second, A(c.pl));
  }
}

TEST(BandNamingTexts, SameNameFollowsTheWindows1250CaseTable) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {" abc", "ABC ", true}, {"", "", false},   {" ", " ", false},
      {"ąŁ", "ĄŁ", true},     {"Żółw", "żÓŁW", true}, {"a", "b", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a);
    EXPECT_EQ(TMPrintItem::IsTheSameName(A(c.a), A(c.b)), c.same);
  }
}

TEST(BandNamingTexts, NamesFoundThroughTheBand) {
  TMPrintBand band(nullptr);
  AddGrid(band, 3, 1);
  EXPECT_EQ(band.ColumnByName("  cOLUMN2 "), band.Columns()->GetColumns(1));
  EXPECT_EQ(band.FindColumn("nope"), nullptr);
  EXPECT_EQ(PrintErrorOf([&] { band.ColumnByName("nope"); }), std::make_pair(906, AnsiString("nope")));
}

}  // namespace
