#include "lib/data/query_params.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/data/data_set.h"
#include "lib/data/fields.h"
#include "lib/errors/data_errors.h"
#include "lib/foundation/vex_integers.h"

namespace {

int DataCode(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const EMDataError& e) {
    return e.Code();
  }
  return 0;
}

std::vector<std::string> Names(const TMParams& ps) {
  std::vector<std::string> n;
  for (int i = 0; i < ps.Count(); ++i) n.push_back(ps.GetParams(i)->Name());
  return n;
}

std::vector<int> Ints(const TVexListOfIntegers& l) {
  std::vector<int> v;
  for (int i = 0; i < l.GetCount(); ++i) v.push_back(l.GetValues(i));
  return v;
}

struct ScanCase {
  const char* sql;
  std::vector<std::string> inputs;  // made inputs before the second scan
  std::vector<std::string> params;  // parameters after scanning
  const char* named;                // output with named placeholders
  const char* positional;           // output with "?"
  std::vector<int> order;           // index list of the positional scan
  const char* positionalNoEscapes;  // the same under a dialect without "\" escapes (nullptr: same)
};

TEST(ParamsScan, TableOfTexts) {
  const std::vector<ScanCase> cases = {
      {"select * from t where a = :Id and b = :id", {"Id"}, {"Id"},
       "select * from t where a = :Id and b = :id", "select * from t where a = ? and b = ?", {0, 0}, nullptr},
      {"where a = ':x'", {}, {}, "where a = ':x'", "where a = ':x'", {}, nullptr},
      // The escaped quote keeps the string open; without escapes it ends
      // there and the marker after it is found.
      {"where a = 'it\\'s :x'", {"x"}, {}, "where a = 'it\\'s :x'", "where a = 'it\\'s :x'", {},
       "where a = 'it\\'s ?'"},
      {"where a = 'c:\\\\' and b = :y", {"y"}, {"y"}, "where a = 'c:\\\\' and b = :y",
       "where a = 'c:\\\\' and b = ?", {0}, nullptr},
      {"where a = 'open\nand b = :z", {"z"}, {"z"}, "where a = 'open\nand b = :z", "where a = 'open\nand b = ?", {0},
       nullptr},
      {"select a::int", {"int"}, {"int"}, "select a::int", "select a:?", {0}, nullptr},
      {"x = ?", {}, {}, "x = ", "x = ", {}, nullptr},
      {"x = :1abc", {}, {}, "x = :1abc", "x = :1abc", {}, nullptr},
      {"a = :p and b = :q and c = :p", {"p", "q"}, {"p", "q"}, "a = :p and b = :q and c = :p",
       "a = ? and b = ? and c = ?", {0, 1, 0}, nullptr},
  };
  for (bool escapes : {true, false}) {
    for (const ScanCase& c : cases) {
      SCOPED_TRACE(std::string(c.sql) + (escapes ? " (escapes)" : " (no escapes)"));
      const char* positional = !escapes && c.positionalNoEscapes ? c.positionalNoEscapes : c.positional;
      TMParams ps(nullptr);
      ps.AdjustToQueryText(c.sql, nullptr, false, escapes);
      for (const std::string& n : c.inputs)
        if (TMParam* p = ps.Find(n)) p->SetAsString("v");
      TVexListOfIntegers order(10);
      const AnsiString text = ps.AdjustToQueryText(c.sql, &order, false, escapes);
      if (!escapes && c.positionalNoEscapes) {
        EXPECT_EQ(text, positional);
        continue;
      }
      EXPECT_EQ(Names(ps), c.params);
      EXPECT_EQ(text, positional);
      EXPECT_EQ(Ints(order), c.order);
      EXPECT_EQ(ps.AdjustToQueryText(c.sql, &order, true, escapes), c.named);
    }
  }
}

TEST(ParamsScan, MacroIsPastedAndMarkersFollowTheText) {
  TMParams ps(nullptr);
  // A fresh marker's parameter is a macro, pasted once it exists.
  EXPECT_EQ(ps.AdjustToQueryText("select * from t where :cond", nullptr, false), "select * from t where ");
  TMParam* cond = ps.ByName("cond");
  EXPECT_EQ(cond->ParamOption(), mpoMacro);
  cond->SetText("x > 1");
  TVexListOfIntegers order(10);
  EXPECT_EQ(ps.AdjustToQueryText("select * from t where :cond", &order, false), "select * from t where x > 1");
  EXPECT_EQ(order.GetCount(), 0);

  // A marker removed from the text takes its parameter (and value) along;
  // an unnamed parameter added by hand goes at the next scan.
  ps.AdjustToQueryText("a = :one and b = :two", nullptr, false);
  ps.ByName("two")->SetAsString("2");
  ps.Add();
  ASSERT_EQ(ps.Count(), 3);
  ps.AdjustToQueryText("a = :one", nullptr, false);
  EXPECT_EQ(Names(ps), std::vector<std::string>{"one"});
  ps.AdjustToQueryText("a = :one and b = :two", nullptr, false);
  EXPECT_TRUE(ps.ByName("two")->IsNull);
}

TEST(ParamState, AsStringOfTypedCachesAndNull) {
  struct Case {
    TMFieldType type;
    int set;  // 1 integer, 2 float, 3 date-time
    const char* expected;
  } cases[] = {
      {mftInteger, 1, "-42"},
      {mftFloat, 2, "1,5"},
      {mftExtended, 2, "0,123456789012"},
      {mftDateTime, 3, "20240229131415123"},
      {mftString, 1, "-42"},  // no matching type: the valid cache wins
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    TMParam fresh(nullptr);
    fresh.IsNull = false;
    fresh.DataType = c.type;
    if (c.set == 1) fresh.IntegerValue = -42, fresh.IntegerValid = true;
    if (c.set == 2) fresh.FloatValue = c.type == mftFloat ? 1.5 : 0.123456789012, fresh.FloatValid = true;
    if (c.set == 3)
      fresh.DateTimeValue = EncodeDateTime(2024, 2, 29, 13, 14, 15, 123), fresh.DateTimeValid = true;
    EXPECT_EQ(fresh.GetAsString(), c.expected);  // the regional decimal comma
  }
  // Null reads "" whatever the text; GetText still has it.
  TMParam n(nullptr);
  n.SetText("x > 1");
  EXPECT_TRUE(n.IsNull);
  EXPECT_EQ(n.GetAsString(), "");
  EXPECT_EQ(n.GetText(), "x > 1");
}

TEST(ParamState, SettersOptionsAndConversions) {
  TMParam p(nullptr);
  p.SetAsString("abc");
  EXPECT_EQ(p.ParamOption(), mpoInput);
  EXPECT_FALSE(p.IsNull);
  p.LongDataOption = plongdataText;
  p.SetAsString("changed");
  EXPECT_EQ(p.TextValue(), "abc");
  EXPECT_EQ(p.GetAsString(), "");

  p.SetOption(mpoOutput);
  EXPECT_EQ(p.ParamOption(), mpoInput);
  p.SetOption(mpoMacro);
  EXPECT_EQ(p.ParamOption(), mpoMacro);

  TMParams ps(nullptr);
  TMParam* q = ps.Add();
  q->SetName("Qty");
  EXPECT_EQ(q->StrToIntConv(" 12 "), 12);
  EXPECT_DOUBLE_EQ(q->StrToExtConv("-1.25"), -1.25);
  EXPECT_DOUBLE_EQ(q->StrToDatConv("20240102030405006"), EncodeDateTime(2024, 1, 2, 3, 4, 5, 6));
  EXPECT_EQ(DataCode([&] { q->StrToIntConv("12x"); }), 351);
  EXPECT_EQ(DataCode([&] { q->StrToExtConv("1..2"); }), 353);
  EXPECT_EQ(DataCode([&] { q->StrToDatConv("2024-01-02"); }), 372);
  try {
    q->StrToIntConv("x");
  } catch (const EMDataError& e) {
    EXPECT_EQ(e.TextParam(), "Qty");
  }
}

TEST(ParamState, AssignAndTypeField) {
  TMParams ps(nullptr);
  TMParam* a = ps.Add();
  a->SetName("a");
  a->SetAsString("v");
  a->SetTypeTable("  tab ");
  TMParam* b = ps.Add();
  b->Assign(a);
  // Same collection: the copy stays unnamed but carries the value.
  EXPECT_EQ(b->Name(), "");
  EXPECT_EQ(b->GetAsString(), "v");
  EXPECT_EQ(b->TypeTable(), "tab");

  TMParams other(nullptr);
  TMParam* c = other.Add();
  c->Assign(a);
  EXPECT_EQ(c->Name(), "a");

  // An unnamed parameter takes a name from its type field; a name in use
  // is not taken; the type field follows a rename only when exactly equal.
  TMParam* d = ps.Add();
  d->SetTypeField(A("  1ąb c "));
  EXPECT_EQ(d->Name(), "_1abc");
  TMParam* e = ps.Add();
  e->SetTypeField("A");
  EXPECT_EQ(e->Name(), "");
  d->SetName("renamed");
  EXPECT_EQ(d->TypeField(), A("1ąb c"));
  TMParam* f = ps.Add();
  f->SetName("same");
  EXPECT_EQ(f->TypeField(), "same");
  f->SetName("next");
  EXPECT_EQ(f->TypeField(), "next");
  EXPECT_EQ(DataCode([&] { f->SetName("a"); }), 383);
  EXPECT_EQ(DataCode([&] { ps.ByName("none"); }), 386);
}

TEST(ParamState, ValueFieldsBoundByName) {
  TMDataSet main(nullptr), own(nullptr);
  main.Fields()->Add()->SetName("Kod");
  own.Fields()->Add()->SetName("Kod");
  TMParams ps(nullptr);
  ps.AdjustToQueryText(":kod :Nazwa :KOD2", nullptr, false);
  ps.ByName("KOD2")->ValueDataSet = &own;
  own.Fields()->Add()->SetName("kod2");
  ps.BindParamsWithValueFields(nullptr, &main);
  EXPECT_EQ(ps.ByName("kod")->ValueField, main.FindField("Kod"));
  EXPECT_EQ(ps.ByName("Nazwa")->ValueField, nullptr);
  EXPECT_EQ(ps.ByName("KOD2")->ValueField, own.FindField("kod2"));

  // With an index list only the listed parameters are touched.
  TVexListOfIntegers only(10);
  only.Add(1);
  ps.ByName("kod")->ValueField = nullptr;
  ps.BindParamsWithValueFields(&only, &main);
  EXPECT_EQ(ps.ByName("kod")->ValueField, nullptr);
}

}  // namespace
