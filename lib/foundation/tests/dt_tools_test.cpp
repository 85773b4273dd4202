/*
 * Checks how TdtTools writes a date-time in its numbered forms and reads one back, mostly through
 * tables of text, form and expected result. Locale settings and message language live outside the
 * objects under test, so a TFormatSettingsOverride goes in before locale forms are used and a
 * LanguageGuard before messages are compared. Raised turns an exception into plain text, which
 * lets a table row state an error as simply as a value. Reading tests start from a known value, so
 * a refused text can be shown to leave it alone.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "lib/foundation/dt_tools.h"
#include "lib/foundation/exception_language.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"

namespace {

// Guards may nest: they are destroyed in reverse order, so an inner one puts back the outer one's
// language and the outer one then restores the value from before the test.
struct LanguageGuard {
  int saved = qx::ExceptionLanguage;
  explicit LanguageGuard(int l) { qx::ExceptionLanguage = l; }
  ~LanguageGuard() { qx::ExceptionLanguage = saved; }
};

// "" when no exception; the class name and the UTF-8 message otherwise.
std::string Raised(const std::function<void()>& f) {
  // Only Exception and its descendants become text; anything else escapes and fails the test. The
  // class name is kept because some refusals come as EConvertError and others as plain Exception.
  try {
    f();
  } catch (const Exception& e) {
    return WideToUtf8(e.ClassName()) + ": " + WideToUtf8(e.Message());
  }
  return "";
}

// Month, day and hour parts below ten and 45 milliseconds make missing zero padding visible: 01,
// 05, 09 and 045.
const TDateTime kSample = EncodeDateTime(2023, 1, 5, 14, 7, 9, 45);

TFormatSettings Polish() { return TFormatSettings(); }

TFormatSettings American() {
  TFormatSettings fs;
  fs.ShortDateFormat = u"M/d/yyyy";
  fs.DateSeparator = u'/';
  return fs;
}

}  // namespace

TEST(TdtTools, WritesEveryFixedForm) {
  TFormatSettingsOverride o(Polish());
  TdtTools t(kSample);
  struct Case { int form; const char* expect; };
  // The compile date is the one form here without zero padding. fmtDate and fmt4YDate agree only
  // because the short date format in force already has a four-digit year.
  const Case cases[] = {
      {fmtTimeHM, "14:07"},       {fmtTimeHMS, "14:07:09"},  {fmtTimeHMSms, "14:07:09.045"},
      {fmtASE11, "2023/01/05 14:07:09"}, {fmtSQLAnyDateTime, "2023/01/05 14:07:09"}, {fmtSQLAnyDate, "2023/01/05"},
      {fmtCompileDate, "Jan 5 2023"}, {fmtDateLN, "2023-01-05"}, {fmtDateTimeCompressed, "20230105140709045"},
      {fmt4YDate, "05.01.2023"}, {fmtDate, "05.01.2023"}, {fmt4YDateTime, "05.01.2023 14:07:09"},
  };
  for (const auto& c : cases) EXPECT_EQ(t.ToString(c.form), c.expect) << c.form;
  EXPECT_EQ(TdtTools(EncodeDateTime(2023, 1, 5, 1, 2, 3, 7)).ToString(fmtTimeHMSms), "01:02:03.007");
  EXPECT_EQ(t.ToDBField(fmtDateLN), "'2023-01-05'");
  LanguageGuard en(1);
  // Form numbers outside the supported set are refused on both sides, 14 here and -1 below, and
  // the message carries the number.
  EXPECT_EQ(Raised([&] { t.ToString(14); }),
            "Exception: [TdtTools] The 14 format of date/time displaying is not available");
  LanguageGuard pl(0);
  EXPECT_EQ(Raised([&] { t.ToString(-1); }), "Exception: [TdtTools] Format wyświetlania -1 nie jest obsługiwany");
}

TEST(TdtTools, LocaleOrderAndPattern) {
  AnsiString order;
  char sep;
  {
    TFormatSettingsOverride o(Polish());
    EXPECT_TRUE(TdtTools::GetDateOrderAndSeparator(order, sep));
    EXPECT_EQ(order, "DMY");
    EXPECT_EQ(sep, '.');
    EXPECT_EQ(TdtTools::Short4YFormat(), "DD.MM.YYYY");
  }
  {
    TFormatSettingsOverride o(American());
    EXPECT_TRUE(TdtTools::GetDateOrderAndSeparator(order, sep));
    EXPECT_EQ(order, "MDY");
    EXPECT_EQ(sep, '/');
    // The pattern M/d/yyyy only supplies order and separator: day and month are still padded to
    // two digits, giving 01/05 and not 1/5.
    EXPECT_EQ(TdtTools::DateToShort4YFormat(kSample), "01/05/2023");
  }
  {
    TFormatSettings fs;
    // A pattern with a day alone gives no order. The call then returns false but still fills both
    // outputs with the fallback YMD and '-', which Short4YFormat uses too.
    fs.ShortDateFormat = u"dd";
    TFormatSettingsOverride o(fs);
    EXPECT_FALSE(TdtTools::GetDateOrderAndSeparator(order, sep));
    EXPECT_EQ(order, "YMD");
    EXPECT_EQ(sep, '-');
    EXPECT_EQ(TdtTools::Short4YFormat(), "YYYY-MM-DD");
  }
}

TEST(TdtTools, ReadsTheFormsItAccepts) {
  TFormatSettingsOverride o(Polish());
  struct Case { const char* text; int form; TDateTime expect; };
  // Rows worth knowing: ".5" after the seconds is 5 milliseconds, not half a second; two-digit
  // years turn at 70, so 69 is 2069 and 70 is 1970; a compressed text with only an hour after the
  // date drops the hour; and "05.01.23" in the date-and-time form is read as the time 5:01:23,
  // since it has no four-digit year.
  const Case cases[] = {
      {"14.07", fmtTimeHM, EncodeTime(14, 7, 0, 0)},
      {"7:5", fmtTimeHMS, EncodeTime(7, 5, 0, 0)},
      {"14:07:09.5", fmtTimeHMSms, EncodeTime(14, 7, 9, 5)},
      {"14:07:09.500:junk", fmtTimeHM, EncodeTime(14, 7, 9, 500)},
      {"Jan 5 2023", fmtCompileDate, EncodeDate(2023, 1, 5)},
      {"january   5 2023", fmtCompileDate, EncodeDate(2023, 1, 5)},
      {"2023-01-05", fmtDateLN, EncodeDate(2023, 1, 5)},
      {"2023 1 5", fmtDateLN, EncodeDate(2023, 1, 5)},
      {"23.1.5", fmtDateLN, EncodeDate(2023, 1, 5)},
      {"69.1.1", fmtDateLN, EncodeDate(2069, 1, 1)},
      {"70/1/1", fmtDateLN, EncodeDate(1970, 1, 1)},
      {"20230105140709045", fmtDateTimeCompressed, kSample},
      {"20230105", fmtDateTimeCompressed, EncodeDate(2023, 1, 5)},
      {"2023010514", fmtDateTimeCompressed, EncodeDate(2023, 1, 5)},
      {"x20230105", fmtDateTimeCompressed, EncodeDate(2023, 1, 5)},
      {"05.01.2023 14:07:09.045", fmt4YDateTime, kSample},
      {"05.01.2023", fmt4YDateTime, EncodeDate(2023, 1, 5)},
      {"05.01.23", fmt4YDateTime, EncodeTime(5, 1, 23, 0)},
      {"05-01-2023", fmt4YDate, EncodeDate(2023, 1, 5)},
      {"5/1/2023", fmtDate, EncodeDate(2023, 1, 5)},
  };
  for (const auto& c : cases) {
    TdtTools t(0);
    EXPECT_EQ(Raised([&] { t.FromString(c.text, c.form); }), "") << c.text;
    // The tolerance of 1e-9 day is about 0.09 milliseconds, so an error of a single millisecond
    // (about 1.2e-8 day) still fails.
    EXPECT_NEAR(t.Value(), c.expect, 1e-9) << c.text;
  }
}

TEST(TdtTools, RefusalsKeepTheOldValue) {
  TFormatSettingsOverride o(Polish());
  LanguageGuard en(1);
  const std::string timeErr = "Exception: [TdtTools] Invalid time text. Correct format: HH:MM[:SS[.mmm]]";
  const std::string compileErr = "Exception: [TdtTools] Invalid date text.";
  const std::string lnErr = "Exception: [TdtTools] Invalid date text. Correct format: YYYY-MM-DD";
  const std::string compErr =
      "Exception: [TdtTools] Invalid date and time text. Correct format: YYYYMMDDHHNNSSmmm";
  struct Case { const char* text; int form; std::string error; };
  // The large numbers guard against narrowing to 16 bits: 65537 would wrap to day 1 and 65559 to
  // year 23, both acceptable. An impossible date such as February 30 surfaces as EConvertError
  // from the compile-date form but as the form's own message from fmtDateLN. fmtSQLAnyDate can be
  // written but not read.
  const Case cases[] = {
      {"14:07:", fmtTimeHM, timeErr},
      {"1407", fmtTimeHM, timeErr},
      {"25:00", fmtTimeHM, "EConvertError: Invalid argument to time encode"},
      {"Jan 0 2023", fmtCompileDate, compileErr},
      {"Jan 5 99", fmtCompileDate, compileErr},
      {"Jan 65537 2023", fmtCompileDate, compileErr},
      {"Xyz 5 2023", fmtCompileDate, "Exception: [TdtTools] Invalid date text."},
      {"Feb 30 2023", fmtCompileDate, "EConvertError: Invalid argument to date encode"},
      {"1899-12-31", fmtDateLN, lnErr},
      {"2023-02-30", fmtDateLN, lnErr},
      {"65559-1-1", fmtDateLN, lnErr},
      {"2023-01-05", fmtDateTimeCompressed, compErr},
      {"", fmtDateTimeCompressed, compErr},
      {"05.01.23", fmt4YDate, "Exception: [TdtTools] Invalid date text. Correct format: DD.MM.YYYY"},
      {"31.02.2023", fmtDate, "Exception: [TdtTools] Invalid date text. Correct format: dd.MM.yyyy"},
      {"12:00", fmtTime, "Exception: [TdtTools] The 2 format of date/time conversion is not available"},
      {"2023/01/05", fmtSQLAnyDate, "Exception: [TdtTools] The 9 format of date/time conversion is not available"},
      {"x", 20, "Exception: [TdtTools] The 20 format of date/time conversion is not available"},
  };
  for (const auto& c : cases) {
    TdtTools t(kSample);
    EXPECT_EQ(Raised([&] { t.FromString(c.text, c.form); }), c.error) << c.text;
    // Compared exactly, because a refused text must not touch the value at all, not even by a
    // rounding step.
    EXPECT_EQ(t.Value(), kSample) << c.text;
  }
  LanguageGuard pl(0);
  TdtTools t(kSample);
  EXPECT_EQ(Raised([&] { t.FromString("1407", fmtTimeHM); }),
            "Exception: [TdtTools] Błąd wprowadzania czasu. Poprawny format: HH:MM[:SS[.mmm]]");
  EXPECT_EQ(Raised([&] { t.FromString("x", fmtDateLN); }),
            "Exception: [TdtTools] Błąd wprowadzania daty. Poprawny format: YYYY-MM-DD");
  EXPECT_EQ(Raised([&] { t.FromString("Xyz", fmtCompileDate); }), "Exception: [TdtTools] Błąd formatu daty");
  EXPECT_EQ(Raised([&] { t.FromString("", fmtDateTimeCompressed); }),
            "Exception: [TdtTools] Błąd wprowadzania daty i czasu. Poprawny format: YYYYMMDDHHNNSSmmm");
  EXPECT_EQ(Raised([&] { t.FromString("1", fmtSQLAnyDate); }),
            "Exception: [TdtTools] Konwersja według formatu 9 nie jest obsługiwana");
}

// Before 30 December 1899 the whole part of a value counts back while its
// fraction still counts forward from midnight: a date and a time read apart
// are joined, not added, in the compressed form and in the date-and-time
// words alike.
TEST(TdtTools, DatesAndTimesEitherSideOf1899RoundTrip) {
  TFormatSettingsOverride o(Polish());
  // Noon on 29 December 1899 is day -1 with fraction 0.5, stored as -1.5. Plain addition would
  // give -0.5, which reads as noon on 30 December.
  for (const char* text : {"18991229120000000", "18000101063000000"}) {
    TdtTools t(0);
    t.FromString(text, fmtDateTimeCompressed);
    EXPECT_EQ(t.ToString(fmtDateTimeCompressed), text);
  }
  struct Case { int y, m, d, h, n, s, z; };
  // The rows crowd around day zero, 30 December 1899, with midnight, one millisecond past it and
  // the last second of a day, then add far dates on both sides.
  const Case cases[] = {
      {1800, 1, 1, 6, 30, 0, 0},     {1601, 2, 28, 23, 59, 59, 999}, {1899, 12, 28, 0, 0, 0, 1},
      {1899, 12, 29, 12, 0, 0, 0},   {1899, 12, 29, 23, 59, 59, 0},  {1899, 12, 29, 0, 0, 0, 0},
      {1899, 12, 30, 0, 0, 0, 0},    {1899, 12, 30, 6, 0, 0, 0},     {1899, 12, 31, 18, 15, 30, 250},
      {1900, 1, 1, 0, 0, 1, 0},      {2023, 1, 5, 14, 7, 9, 45},     {1, 1, 1, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // The value encoded in one call is the reference; the parsed one must equal it bit for bit, so
    // no tolerance is used here.
    const TDateTime v = EncodeDateTime(c.y, c.m, c.d, c.h, c.n, c.s, c.z);
    char compressed[32];
    std::snprintf(compressed, sizeof compressed, "%04d%02d%02d%02d%02d%02d%03d", c.y, c.m, c.d, c.h, c.n, c.s, c.z);
    TdtTools t(kSample);
    t.FromString(compressed, fmtDateTimeCompressed);
    EXPECT_EQ(t.Value(), v) << compressed;
    EXPECT_EQ(TdtTools(v).ToString(fmtDateTimeCompressed), compressed);
    if (c.y < 1000) continue;  // the locale's date reading takes four-digit years from 1000
    char words[40];
    std::snprintf(words, sizeof words, "%02d.%02d.%04d %02d:%02d:%02d.%03d", c.d, c.m, c.y, c.h, c.n, c.s, c.z);
    for (int form : {fmt4YDateTime, fmtDateTime}) {
      // Starting from kSample rather than zero shows up a form that reads only the date or only
      // the time and keeps the rest.
      TdtTools w(kSample);
      w.FromString(words, form);
      EXPECT_EQ(w.Value(), v) << words << " form " << form;
    }
  }
}
