/*
 * Checks decimal rounding with VexRound and the conversion of numbers to and from text by TfTools
 * and its long double counterpart TxfTools. Two kinds of text are kept apart: user text, which
 * follows the locale's decimal separator on output and raises on bad input, and database text,
 * which is written with a point and read as far as it makes sense. Several tests look at the sign
 * bit as well as the value, since negative zero compares equal to zero.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "lib/foundation/exception_language.h"
#include "lib/foundation/f_tools.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"

namespace {

struct LanguageGuard {
  // This initializer runs before the constructor body, so it still sees the old language.
  int saved = qx::ExceptionLanguage;
  explicit LanguageGuard(int l) { qx::ExceptionLanguage = l; }
  ~LanguageGuard() { qx::ExceptionLanguage = saved; }
};

std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return WideToUtf8(e.Message());
  }
  // A distinct text instead of an empty one makes a missing exception plain in the failure output.
  return "(no exception)";
}

TFormatSettings WithSeparator(char16_t sep) {
  TFormatSettings fs;
  fs.DecimalSeparator = sep;
  return fs;
}

}  // namespace

TEST(VexRound, Table) {
  struct Case { double x; int digits, mode; double expect; };
  // Mode 0 rounds halves away from zero, 1 rounds up and -1 rounds down, by sign: -1.239 goes up
  // to -1.23. Noise from binary storage is forgiven: 2.675 is held slightly below the half yet
  // gives 2.68, and 2.0000000000001 rounded up stays 2. Digits beyond ten count as ten, and
  // negative digits round to tens, so 125 gives 130.
  const Case cases[] = {
      {2.5, 0, 0, 3},         {-2.5, 0, 0, -3},        {123.456, -1, 0, 120},  {125, -1, 0, 130},
      {1.005, 2, 0, 1.01},    {2.675, 2, 0, 2.68},     {0.015, 2, 0, 0.02},    {2.0000000000001, 2, 1, 2},
      {-1.231, 2, -1, -1.24}, {-1.239, 2, 1, -1.23},   {1.231, 2, 1, 1.24},    {1.239, 2, -1, 1.23},
      {1.23456789012345, 15, 0, 1.2345678901}, {0.4999, 0, 0, 0},           {7, 0, 0, 7},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(VexRound(c.x, c.digits, c.mode), c.expect) << c.x << " " << c.digits;
  double z = VexRound(-0.004, 2, 0);
  EXPECT_EQ(z, 0.0);
  EXPECT_FALSE(std::signbit(z));
  EXPECT_FALSE(std::signbit(VexRound(-0.0, 2, 0)));
  EXPECT_DOUBLE_EQ(static_cast<double>(VexRoundX(2.675L, 2, 0)), 2.68);
  // Values whose scaled form is not finite come back unchanged.
  EXPECT_EQ(VexRound(1e300, 10, 0), 1e300);
  EXPECT_TRUE(std::isinf(VexRound(INFINITY, 2, 0)));
  // NaN equals nothing, itself included, so it needs a test of its own.
  EXPECT_TRUE(std::isnan(VexRound(NAN, 2, 0)));
}

TEST(TfTools, FromStringReadsEitherSeparator) {
  for (char16_t sep : {u',', u'.'}) {
    TFormatSettingsOverride o(WithSeparator(sep));
    EXPECT_DOUBLE_EQ(TfTools().FromString("1.5", 2, true).Value(), 1.5);
    EXPECT_DOUBLE_EQ(TfTools().FromString("1,5", 2, true).Value(), 1.5);
    EXPECT_DOUBLE_EQ(TfTools().FromString(" 12,345 ", 2, true).Value(), 12.35);
    // Twelve digits are asked for but ten are kept, the same limit as in VexRound.
    EXPECT_DOUBLE_EQ(TfTools().FromString("0.123456789012", 12, true).Value(), 0.1234567890);
    EXPECT_DOUBLE_EQ(TfTools().FromString("-3", 0, true).Value(), -3);
    // "-0" passes although negatives are not allowed, because it is not below zero, and the minus
    // is dropped.
    double z = TfTools(5).FromString("-0", 0, false).Value();
    EXPECT_EQ(z, 0.0);
    EXPECT_FALSE(std::signbit(z));
  }
}

TEST(TfTools, FromStringErrorsKeepTheOldValueAndFollowTheLanguage) {
  struct Case { const char* text; bool allowNeg; const char* en; const char* pl; };
  // "1.234,5" is refused because grouping of thousands is not understood: only one separator may
  // appear.
  const Case cases[] = {
      {"1.234,5", true, "[TfTools] Numeric value entering error", "[TfTools] Błąd wprowadzania wartości liczbowej"},
      {"", true, "[TfTools] Numeric value entering error", "[TfTools] Błąd wprowadzania wartości liczbowej"},
      {"abc", true, "[TfTools] Numeric value entering error", "[TfTools] Błąd wprowadzania wartości liczbowej"},
      {"-3", false, "[TfTools] The numeric value is less than zero", "[TfTools] Wprowadzona wartość liczbowa jest ujemna"},
  };
  for (const auto& c : cases) {
    // Language 2 shows that values other than 1 fall back to Polish.
    for (int lang : {1, 0, 2}) {
      LanguageGuard g(lang);
      TfTools t(42);
      EXPECT_EQ(MessageOf([&] { t.FromString(c.text, 2, c.allowNeg); }), lang == 1 ? c.en : c.pl) << c.text;
      EXPECT_EQ(t.Value(), 42);
      TxfTools x(7);
      EXPECT_EQ(MessageOf([&] { x.FromString(c.text, 2, c.allowNeg); }), lang == 1 ? c.en : c.pl);
      EXPECT_EQ(x.Value(), 7);
    }
  }
}

TEST(TfTools, FromDBFieldScan) {
  struct Case { const char* text; double expect; };
  // The scan skips leading blanks, takes a sign and digits, and stops at the first character that
  // does not fit: "12.3.4" gives 12.3 and "1 000" gives 1. Without digits the result is 0, which
  // replaces the old 99.
  const Case cases[] = {{" -12.50", -12.5}, {"+7", 7},     {"12,5", 12.5}, {"1 000", 1}, {"abc", 0},
                        {"", 0},            {"-.5", -0.5}, {"12.3.4", 12.3}, {"--5", 0}, {"\t3x", 3}};
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(TfTools(99).FromDBField(c.text).Value(), c.expect) << c.text;
    EXPECT_DOUBLE_EQ(static_cast<double>(TxfTools(99).FromDBField(c.text).Value()), c.expect) << c.text;
  }
}

TEST(TfTools, FromDBFieldRoundsToTheNearestNumber) {
  // Exact expectations: the nearest double to each text, as the compiler
  // reads the same digits.
  struct Case { std::string text; double expect; };
  // 9007199254740993 is 2^53 + 1, midway between two doubles. The 309-digit row is the largest
  // finite double, and 5e-324 the smallest above zero. Here "-0" keeps its sign, unlike in
  // FromString.
  const Case cases[] = {
      {"1234567.890122999903", 1234567.890122999903},
      {"-8010.31", -8010.31},
      {"0.30000000000000004", 0.30000000000000004},
      {"9007199254740993", 9007199254740993.0},  // halfway: to even
      {"17976931348623157" + std::string(292, '0'), 1.7976931348623157e308},
      {"0." + std::string(323, '0') + "5", 5e-324},
      {"-0.000000000000000000001234", -1.234e-21},
      {"-0", -0.0},
  };
  for (const auto& c : cases) {
    const double got = TfTools(99).FromDBField(c.text).Value();
    EXPECT_EQ(got, c.expect) << c.text;
    EXPECT_EQ(std::signbit(got), std::signbit(c.expect)) << c.text;
  }
  // Past the range: infinity for a huge whole part, zero for a tiny fraction.
  EXPECT_EQ(TfTools().FromDBField("-1" + std::string(400, '0') + ".5x").Value(), -HUGE_VAL);
  EXPECT_EQ(TfTools().FromDBField("0." + std::string(400, '0') + "1").Value(), 0.0);
  EXPECT_EQ(static_cast<double>(TxfTools().FromDBField("-8010.31").Value()), -8010.31);
}

TEST(TfTools, ToStringAndToDBField) {
  TFormatSettingsOverride o(WithSeparator(u','));
  struct Case { double v; int mn, mx; const char* expect; };
  // Trailing zeros are dropped down to mn decimals, and mx wins when it is smaller, so 3 with (3,
  // 1) gives "3,0". Rounding follows the exact stored value: 2.675 becomes 2,67 here but 2.68 in
  // VexRound.
  const Case cases[] = {{1.5, 0, 3, "1,5"}, {1.5, 2, 3, "1,50"}, {3, 0, 2, "3"},     {3, 3, 1, "3,0"},
                        {-0.375, 0, 2, "-0,38"}, {2.675, 0, 2, "2,67"}, {100, 0, 0, "100"}, {0.1, 0, 15, "0,1"},
                        // exact halves go to the even digit, as printf rounds them
                        {0.5, 0, 0, "0"}, {2.5, 0, 0, "2"}, {0.125, 0, 2, "0,12"}, {-0.0, 0, 2, "-0"}};
  for (const auto& c : cases) {
    EXPECT_EQ(TfTools(c.v).ToString(c.mn, c.mx), c.expect) << c.v;
    EXPECT_EQ(TxfTools(c.v).ToString(c.mn, c.mx), c.expect) << c.v;
  }
  EXPECT_EQ(TfTools(1.5).ToDBField(2, 2), "1.50");
  {
    TFormatSettingsOverride p(WithSeparator(u'.'));
    EXPECT_EQ(TfTools(1.5).ToDBField(2, 2), "1.50");
    EXPECT_EQ(TfTools(1.5).ToString(2, 2), "1.50");
  }
  // A huge value keeps all its digits rather than being cut to another number.
  AnsiString big = TfTools(1e60).ToString(0, 2);
  EXPECT_EQ(big.size(), 60u);  // 1e60 is 999999999999999949...904 as a double
  EXPECT_EQ(big.substr(0, 15), "999999999999999");
  // 1e300 has 301 digits, and the minus sign makes 302.
  EXPECT_EQ(TfTools(-1e300).ToString(0, 12).size(), 302u);
}
