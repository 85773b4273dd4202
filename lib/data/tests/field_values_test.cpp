// Field values: typed reads and writes through the data set's hooks, the
// conversions between the five types under two regional settings, the
// state checks, comparison and SQL literals.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "data_test_support.h"
#include "lib/foundation/dt_tools.h"
#include "lib/foundation/f_tools.h"
#include "lib/foundation/tx_tools.h"
#include "platform/rtl/format_settings.h"
#include "recording_data_set.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Numbers and dates rendered the same way under every regional setting.
AnsiString Num(double v) { return TfTools(v).ToDBField(0, 12); }
AnsiString Stamp(TDateTime v) { return TdtTools(v).ToString(fmtDateTimeCompressed); }

AnsiString Read(TMField* f, TMFieldType asked) {
  switch (asked) {
    case mftString: return f->GetAsString();
    case mftInteger: return IntToStr(f->GetAsInteger());
    case mftFloat: return Num(f->GetAsFloat());
    case mftExtended: return Num(f->GetAsExtended());
    default: return Stamp(f->GetAsDateTime());
  }
}

AnsiString Stored(TRecordingDataSet& ds, TMField* f) {
  const TestCell& c = ds.Cell(f->DSIndex());
  if (c.Null) return "(null)";
  switch (f->DataType()) {
    case mftString: return c.Text;
    case mftInteger: return IntToStr(c.Integer);
    case mftDateTime: return Stamp(c.Number);
    default: return Num(c.Number);
  }
}

struct Locale {
  const char* name;
  TFormatSettings settings;
  bool comma;
};
std::vector<Locale> Locales() { return {{"Polish", TFormatSettings(), true}, {"point", TFormatSettings::Invariant(), false}}; }

// One field of each type on slots 0..4, over one record.
class Values : public ::testing::Test {
 protected:
  Values() {
    for (int t = mftString; t <= mftDateTime; ++t) {
      TMField* f = ds.Fields()->Add();
      f->SetName(AnsiString("f") + IntToStr(t));
      f->SetType(static_cast<TMFieldType>(t));
    }
    ds.Open();
  }
  TMField* F(int type) { return ds.Fields()->GetFields(type); }
  TRecordingDataSet ds;
};

TEST_F(Values, ReadingEveryTypeAsEveryType) {
  struct Case {
    TMFieldType stored;
    TestCell value;
    TMFieldType asked;
    const char* comma;  // the result, or empty with a code
    const char* point;  // null: as with the comma
    int code;
  };
  const TDateTime noon = 45322.5;  // 2024-01-31 12:00
  const Case cases[] = {
      {mftString, TestCell::Of(A("Łódź")), mftString, "\xA3\xF3" "d\x9F", nullptr, 0},
      {mftString, TestCell::Of("12"), mftInteger, "12", nullptr, 0},
      {mftString, TestCell::Of("-12"), mftInteger, "-12", nullptr, 0},
      {mftString, TestCell::Of("abc"), mftInteger, "", nullptr, 301},
      {mftString, TestCell::Of("1,5"), mftFloat, "1.5", nullptr, 0},
      {mftString, TestCell::Of(" 1.25 "), mftFloat, "1.25", nullptr, 0},
      {mftString, TestCell::Of("x"), mftFloat, "", nullptr, 302},
      {mftString, TestCell::Of("2,5"), mftExtended, "2.5", nullptr, 0},
      {mftString, TestCell::Of(""), mftExtended, "", nullptr, 303},
      {mftString, TestCell::Of("20240131143005123"), mftDateTime, "20240131143005123", nullptr, 0},
      {mftString, TestCell::Of("31.01.2024"), mftDateTime, "", nullptr, 322},
      {mftInteger, TestCell::Of(42), mftString, "42", nullptr, 0},
      {mftInteger, TestCell::Of(-7), mftString, "-7", nullptr, 0},
      {mftInteger, TestCell::Of(42), mftFloat, "42", nullptr, 0},
      {mftInteger, TestCell::Of(42), mftExtended, "42", nullptr, 0},
      {mftInteger, TestCell::Of(42), mftDateTime, "19000210000000000", nullptr, 0},
      {mftFloat, TestCell::Of(1.5), mftString, "1,5", "1.5", 0},
      {mftFloat, TestCell::Of(2.0), mftString, "2", nullptr, 0},
      {mftFloat, TestCell::Of(-0.125), mftString, "-0,125", "-0.125", 0},
      {mftFloat, TestCell::Of(2.5), mftInteger, "3", nullptr, 0},
      {mftFloat, TestCell::Of(-2.5), mftInteger, "-3", nullptr, 0},
      {mftFloat, TestCell::Of(3e10), mftInteger, "2147483647", nullptr, 0},
      {mftFloat, TestCell::Of(-3e10), mftInteger, "-2147483648", nullptr, 0},
      {mftFloat, TestCell::Of(kNaN), mftInteger, "0", nullptr, 0},
      {mftFloat, TestCell::Of(1.5), mftExtended, "1.5", nullptr, 0},
      {mftFloat, TestCell::Of(noon), mftDateTime, "20240131120000000", nullptr, 0},
      {mftExtended, TestCell::Of(1.5), mftString, "1,5", "1.5", 0},
      {mftExtended, TestCell::Of(-2.5), mftInteger, "-3", nullptr, 0},
      {mftExtended, TestCell::Of(1e12), mftInteger, "2147483647", nullptr, 0},
      {mftExtended, TestCell::Of(0.25), mftFloat, "0.25", nullptr, 0},
      {mftExtended, TestCell::Of(45322.25), mftDateTime, "20240131060000000", nullptr, 0},
      {mftDateTime, TestCell::Of(noon), mftString, "31.01.2024 12:00:00", "2024-01-31 12:00:00", 0},
      {mftDateTime, TestCell::Of(45322.75), mftInteger, "45322", nullptr, 0},
      {mftDateTime, TestCell::Of(-1.5), mftInteger, "-1", nullptr, 0},
      {mftDateTime, TestCell::Of(noon), mftFloat, "45322.5", nullptr, 0},
      {mftDateTime, TestCell::Of(noon), mftExtended, "45322.5", nullptr, 0},
  };
  for (const Locale& l : Locales()) {
    TFormatSettingsOverride fs(l.settings);
    for (const Case& c : cases) {
      TMField* f = F(c.stored);
      SCOPED_TRACE(AnsiString(l.name) + " " + f->FieldName() + " as " + IntToStr(static_cast<int>(c.asked)) + " " +
                   c.comma);
      ds.Put(f, c.value);
      AnsiString got;
      const RaisedData r = CatchData([&] { got = Read(f, c.asked); });
      EXPECT_EQ(r.Code, c.code);
      if (c.code) {
        EXPECT_EQ(r.Param, f->FieldName());
        EXPECT_EQ(r.English, "Field '" + f->FieldName() + "' type conversion error");
      } else {
        EXPECT_EQ(got, (!l.comma && c.point) ? c.point : c.comma);
      }
    }
  }
}

TEST_F(Values, WritingEveryTypeIntoEveryType) {
  struct Case {
    TMFieldType slot;
    TMFieldType given;
    const char* text;  // the given text (point locale: pointText when set)
    double number;     // the given number, integer or date
    const char* comma;
    const char* point;
    int code;
    const char* pointText = nullptr;
  };
  const TDateTime stamp = EncodeDateTime(2024, 1, 31, 14, 30, 5, 123);
  const Case cases[] = {
      {mftInteger, mftString, "12", 0, "12", nullptr, 0},
      // A text that is no integer is refused like one that is no number.
      {mftInteger, mftString, "abc", 0, "(null)", nullptr, 301},
      {mftInteger, mftString, "", 0, "(null)", nullptr, 301},
      {mftFloat, mftString, "1,5", 0, "1.5", nullptr, 0},
      {mftFloat, mftString, "1.5", 0, "1.5", nullptr, 0},
      {mftFloat, mftString, "abc", 0, "(null)", nullptr, 302},
      {mftExtended, mftString, "2,25", 0, "2.25", nullptr, 0},
      {mftExtended, mftString, "x", 0, "(null)", nullptr, 303},
      {mftDateTime, mftString, "31.01.2024 12:00:00", 0, "20240131120000000", nullptr, 0, "2024-01-31 12:00:00"},
      {mftDateTime, mftString, "zzz", 0, "(null)", nullptr, 304},
      {mftString, mftInteger, "", 42, "42", nullptr, 0},
      {mftFloat, mftInteger, "", 42, "42", nullptr, 0},
      {mftExtended, mftInteger, "", -42, "-42", nullptr, 0},
      {mftDateTime, mftInteger, "", 42, "19000210000000000", nullptr, 0},
      {mftString, mftFloat, "", 1.5, "1,5", "1.5", 0},
      {mftString, mftFloat, "", 2.0, "2", nullptr, 0},
      {mftInteger, mftFloat, "", 2.5, "3", nullptr, 0},
      {mftInteger, mftFloat, "", -2.5, "-3", nullptr, 0},
      {mftExtended, mftFloat, "", 0.5, "0.5", nullptr, 0},
      {mftDateTime, mftFloat, "", 1.5, "18991231120000000", nullptr, 0},
      {mftString, mftExtended, "", 2.75, "2,75", "2.75", 0},
      {mftInteger, mftExtended, "", -2.5, "-3", nullptr, 0},
      {mftFloat, mftExtended, "", 0.5, "0.5", nullptr, 0},
      {mftDateTime, mftExtended, "", 45322.25, "20240131060000000", nullptr, 0},
      // A date-time in a text slot: 17 digits to the millisecond.
      {mftString, mftDateTime, "", stamp, "20240131143005123", nullptr, 0},
      {mftInteger, mftDateTime, "", stamp, "45322", nullptr, 0},
      {mftFloat, mftDateTime, "", 45322.5, "45322.5", nullptr, 0},
      {mftExtended, mftDateTime, "", 45322.5, "45322.5", nullptr, 0},
  };
  for (const Locale& l : Locales()) {
    TFormatSettingsOverride fs(l.settings);
    for (const Case& c : cases) {
      TMField* f = F(c.slot);
      SCOPED_TRACE(AnsiString(l.name) + " " + f->FieldName() + " from " + IntToStr(static_cast<int>(c.given)) +
                   " " + c.comma);
      ds.Put(f, TestCell());
      const AnsiString text = (!l.comma && c.pointText) ? c.pointText : c.text;
      const RaisedData r = CatchData([&] {
        switch (c.given) {
          case mftString: f->SetAsString(text); break;
          case mftInteger: f->SetAsInteger(static_cast<int>(c.number)); break;
          case mftFloat: f->SetAsFloat(c.number); break;
          case mftExtended: f->SetAsExtended(c.number); break;
          default: f->SetAsDateTime(c.number); break;
        }
      });
      EXPECT_EQ(r.Code, c.code);
      if (c.code) { EXPECT_EQ(r.Param, f->FieldName()); }
      EXPECT_EQ(Stored(ds, f), (!l.comma && c.point) ? c.point : c.comma);
    }
  }
  // What a text slot holds as a date reads back as the same date.
  F(mftString)->SetAsDateTime(stamp);
  EXPECT_EQ(Stamp(F(mftString)->GetAsDateTime()), "20240131143005123");
}

TEST_F(Values, NullsAndDefaults) {
  for (int t = mftString; t <= mftDateTime; ++t) {
    TMField* f = F(t);
    EXPECT_TRUE(f->GetIsNull());
    EXPECT_EQ(f->GetAsString(), "");
    EXPECT_EQ(f->GetAsInteger(), 0);
    EXPECT_EQ(f->GetAsFloat(), 0.0);
    EXPECT_EQ(f->GetAsExtended(), 0.0);
    // A null date is 1970-01-01, unlike every other zero date.
    EXPECT_EQ(f->GetAsDateTime(), EncodeDate(1970, 1, 1)) << t;
    EXPECT_EQ(f->GetPreviousDateTime(), EncodeDate(1970, 1, 1));
    EXPECT_EQ(f->ToStringSQL(-1), "null");
  }
  // Previous values go through the same conversions.
  ds.Previous[mftFloat] = TestCell::Of(2.5);
  ds.Previous[mftString] = TestCell::Of("abc");
  EXPECT_EQ(F(mftFloat)->GetPreviousInteger(), 3);
  EXPECT_EQ(F(mftFloat)->GetPreviousDateTime(), 2.5);
  EXPECT_EQ(CatchData([&] { F(mftString)->GetPreviousInteger(); }).Code, 301);

  F(mftInteger)->SetAsInteger(5);
  ds.Log.clear();
  F(mftInteger)->SetNull();
  EXPECT_TRUE(F(mftInteger)->GetIsNull());
  F(mftInteger)->SetNull();  // already null: nothing
  EXPECT_EQ(ds.Log, (std::vector<std::string>{"null 1", "notify 8 1"}));
}

TEST_F(Values, StateChecks) {
  TMField loose(nullptr);
  struct Case {
    const char* what;
    std::function<void()> fn;
    int code;
  };
  TRecordingDataSet empty(0);
  TMField* e = empty.Fields()->Add();
  TRecordingDataSet closed;
  TMField* c = closed.Fields()->Add();
  empty.Open();
  const Case cases[] = {
      {"no data set", [&] { loose.GetAsString(); }, 331},
      {"no data set, write", [&] { loose.SetAsInteger(1); }, 331},
      {"no data set, null", [&] { loose.GetIsNull(); }, 331},
      {"closed", [&] { c->GetAsInteger(); }, 341},
      {"closed, previous", [&] { c->GetPreviousFloat(); }, 341},
      {"closed, null", [&] { c->SetNull(); }, 341},
      {"empty", [&] { e->GetAsString(); }, 343},
      {"empty, write", [&] { e->SetAsString("x"); }, 343},
      {"empty, previous allowed", [&] { e->GetPreviousInteger(); }, 0},
  };
  for (const Case& k : cases) EXPECT_EQ(CatchData(k.fn).Code, k.code) << k.what;
  EXPECT_EQ(CatchData([&] { loose.GetAsString(); }).English, "Null DataSet for field");
}

TEST_F(Values, AFieldAddedAfterOpeningReadsDefaultsAndIgnoresWrites) {
  TMField* late = ds.Fields()->Add();
  late->SetType(mftInteger);
  EXPECT_EQ(late->DSIndex(), -1);
  ds.Log.clear();
  EXPECT_TRUE(late->GetIsNull());
  EXPECT_EQ(late->GetAsString(), "");
  EXPECT_EQ(late->GetAsInteger(), 0);
  EXPECT_EQ(late->GetAsDateTime(), EncodeDate(1970, 1, 1));
  EXPECT_EQ(late->GetPreviousInteger(), 0);
  EXPECT_NO_THROW(late->SetAsString("abc"));
  EXPECT_NO_THROW(late->SetAsInteger(5));
  EXPECT_NO_THROW(late->SetNull());
  EXPECT_TRUE(ds.Log.empty());
  ds.Close();
  ds.Open();
  EXPECT_EQ(late->DSIndex(), 5);
}

TEST_F(Values, ReadOnlyDataSetsRefuseOnlyRealChanges) {
  TMField* i = F(mftInteger);
  TMField* f = F(mftFloat);
  i->SetAsInteger(5);
  f->SetAsFloat(1.5);
  ds.SetReadOnly(true);
  ds.Log.clear();
  // The value held already: nothing written, nothing told.
  EXPECT_EQ(CatchData([&] { i->SetAsInteger(5); }).Code, 0);
  EXPECT_EQ(CatchData([&] { i->SetAsString("5"); }).Code, 0);
  EXPECT_EQ(CatchData([&] { f->SetAsString("1,5"); }).Code, 0);
  EXPECT_TRUE(ds.Log.empty());
  const RaisedData r = CatchData([&] { i->SetAsInteger(6); });
  EXPECT_EQ(r.Code, 344);
  EXPECT_EQ(r.English, "Data set is read-only. Illegal operation");
  EXPECT_EQ(i->GetAsInteger(), 5);
  EXPECT_EQ(CatchData([&] { i->SetNull(); }).Code, 344);
  EXPECT_FALSE(i->GetIsNull());
  // A NaN never equals what is held, so it is always a change.
  ds.Put(f, TestCell::Of(kNaN));
  EXPECT_EQ(CatchData([&] { f->SetAsFloat(kNaN); }).Code, 344);
  ds.SetReadOnly(false);
  f->SetAsFloat(kNaN);
  f->SetAsFloat(kNaN);
  EXPECT_EQ(ds.Log, (std::vector<std::string>{"float 2", "notify 8 2", "float 2", "notify 8 2"}));
}

TEST_F(Values, CompareTable) {
  struct Side {
    TMFieldType type;
    TestCell value;
  };
  struct Case {
    const char* what;
    Side a, b;
    bool caseInsensitive;
    int sign;  // -1, 0, 1
  };
  const Case cases[] = {
      {"text 9 against integer 10 compares texts", {mftString, TestCell::Of("9")}, {mftInteger, TestCell::Of(10)},
       false, 1},
      {"integer 10 against text 9", {mftInteger, TestCell::Of(10)}, {mftString, TestCell::Of("9")}, false, -1},
      {"integers", {mftInteger, TestCell::Of(10)}, {mftInteger, TestCell::Of(9)}, false, 1},
      {"both null", {mftInteger, TestCell()}, {mftString, TestCell()}, false, 0},
      {"null against a value", {mftString, TestCell()}, {mftInteger, TestCell::Of(-5)}, false, -1},
      {"a value against null", {mftDateTime, TestCell::Of(1.0)}, {mftString, TestCell()}, false, 1},
      {"Polish letters without regard to case", {mftString, TestCell::Of(A("łódź"))},
       {mftString, TestCell::Of(A("ŁÓDŹ"))}, true, 0},
      {"Polish letters with regard to case", {mftString, TestCell::Of(A("łódź"))},
       {mftString, TestCell::Of(A("ŁÓDŹ"))}, false, -1},
      {"texts", {mftString, TestCell::Of("abc")}, {mftString, TestCell::Of("ABD")}, true, -1},
      {"integer against float compares integers", {mftInteger, TestCell::Of(3)}, {mftFloat, TestCell::Of(2.6)},
       false, 0},
      {"float against date", {mftFloat, TestCell::Of(2.6)}, {mftDateTime, TestCell::Of(2.5)}, false, 1},
      {"extended against extended", {mftExtended, TestCell::Of(0.1)}, {mftExtended, TestCell::Of(0.2)}, false, -1},
      {"a NaN compares as equal", {mftFloat, TestCell::Of(kNaN)}, {mftFloat, TestCell::Of(1.0)}, false, 0},
  };
  TRecordingDataSet two;
  TMField* a = two.Fields()->Add();
  TMField* b = two.Fields()->Add();
  two.Open();
  for (const Case& c : cases) {
    // Types are set while closed; values put in while open.
    two.Close();
    a->SetType(c.a.type);
    b->SetType(c.b.type);
    two.Open();
    two.Put(a, c.a.value);
    two.Put(b, c.b.value);
    const int r = a->Compare(b, c.caseInsensitive);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.what;
  }
}

TEST_F(Values, ToStringSQLInEachLiteralForm) {
  TMField* s = F(mftString);
  const int saved = TxTools::DBLiterals;
  struct Case {
    const char* value;  // UTF-8
    int maxLength;
    const char* forms[4];
  };
  const Case cases[] = {
      {"it's", -1, {"'it''s'", "'it' + char(39) + 's'", "'it''s'", "'it''s'"}},
      {"a\\b", -1, {"'a\\\\b'", "'a' + char(92) + 'b'", "'a\\\\b'", "'a\\b'"}},
      {"a\r\nb", -1,
       {"'a\\x0D\\x0Ab'", "'a' + char(13) + char(10) + 'b'", "CONCAT('a',char(13),char(10),'b')",
        "'a'||chr(13)||chr(10)||'b'"}},
      {"x\x01y", -1, {"'x\x01y'", "'x' + char(1) + 'y'", "CONCAT('x',char(1),'y')", "'x'||chr(1)||'y'"}},
      {"Zażółć", -1, {"'Zażółć'", "'Zażółć'", "'Zażółć'", "'Zażółć'"}},
      {"it's long", 3, {"'it'''", "'it' + char(39)", "'it'''", "'it'''"}},
      {"abc", 0, {"''", "''", "''", "''"}},
  };
  for (int form = 0; form < 4; ++form) {
    TxTools::DBLiterals = form;
    for (const Case& c : cases) {
      s->SetAsString(A(c.value));
      EXPECT_EQ(s->ToStringSQL(c.maxLength), A(c.forms[form])) << "form " << form << ": " << c.value;
    }
    s->SetNull();
    EXPECT_EQ(s->ToStringSQL(5), "null");
  }
  TxTools::DBLiterals = saved;
  // Other types: their text as a literal.
  F(mftInteger)->SetAsInteger(-12);
  EXPECT_EQ(F(mftInteger)->ToStringSQL(-1), "'-12'");
  EXPECT_EQ(F(mftFloat)->ToStringSQL(-1), "null");
}

}  // namespace
