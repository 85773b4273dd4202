/*
 * Pins down how texts become numbers and numbers become texts, using tables of inputs and expected
 * results. Calls without a settings argument use the current default, which these tests expect to
 * have the Polish decimal comma; others pass or install settings with a point. FormatFloat gives
 * 8-bit Windows-1250 text, so its tables are compared after conversion to UTF-8. One more test
 * feeds it random pictures and checks only what must hold for any output.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "platform/rtl/conversions.h"
#include "platform/rtl/exceptions.h"

TEST(Conversions, IntegerTexts) {
  // Decimal texts must fit a signed int, while hex ones may fill all 32 bits, so "$FFFFFFFF" is -1
  // and "$100000000" fails. Leading spaces are skipped; a tab or a trailing space is an error.
  const struct {
    const char* text;
    bool ok;
    int value;
  } cases[] = {
      {"0", true, 0},
      {"123", true, 123},
      {"  -42", true, -42},
      {"+7", true, 7},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, INT32_MIN},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"$1F", true, 31},
      {"0x10", true, 16},
      {"$FFFFFFFF", true, -1},
      {"$100000000", false, 0},
      {"12 ", false, 0},
      {"1 2", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"$", false, 0},
      {"1,5", false, 0},
      {"\t5", false, 0},
      {"99999999999999999999999", false, 0},
  };
  for (const auto& c : cases) {
    // No row expects -999, so finding it again after a failure proves that v was left alone.
    int v = -999;
    EXPECT_EQ(TryStrToInt(std::string_view(c.text), v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
      EXPECT_EQ(StrToInt(AnsiToWide(c.text)), c.value) << c.text;
    } else {
      EXPECT_EQ(v, -999) << c.text;
      EXPECT_EQ(StrToIntDef(c.text, 17), 17) << c.text;
      EXPECT_THROW(StrToInt(c.text), EConvertError) << c.text;
    }
  }
  std::int64_t big;
  EXPECT_TRUE(TryStrToInt64("-9223372036854775808", big));
  EXPECT_EQ(big, INT64_MIN);
  EXPECT_FALSE(TryStrToInt64("9223372036854775808", big));
  EXPECT_EQ(StrToInt64("$7FFFFFFFFFFFFFFF"), INT64_MAX);
}

TEST(Conversions, IntegerErrorMessage) {
  try {
    StrToInt(A("zły"));
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(WideToUtf8(e.Message()), "'zły' is not a valid integer value");
  }
}

TEST(Conversions, IntToStrAndHex) {
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(-15), "-15");
  // This value has no positive counterpart in 64 bits, so it cannot be written by negating it
  // first.
  EXPECT_EQ(IntToStr(INT64_MIN), "-9223372036854775808");
  EXPECT_EQ(IntToStr(std::size_t{42}), "42");
  EXPECT_EQ(IntToStrW(-3), u"-3");
  EXPECT_EQ(IntToHex(255, 4), "00FF");
  // The digit count is a minimum: a longer number is not cut, and zero still gives one digit.
  EXPECT_EQ(IntToHex(0x1234ABCD, 2), "1234ABCD");
  EXPECT_EQ(IntToHex(0, 0), "0");
}

TEST(Conversions, FloatTextsFollowTheDecimalSeparator) {
  // Marks a text that must be rejected, so no row can use this number as a real result.
  const double kNo = -12345.678;
  // Unlike integers, these texts may end in a blank. Digit grouping is refused, an exponent needs
  // digits, and too large a value fails while too small a one gives 0.
  const struct {
    const char* text;
    double comma;  // under the Polish settings
    double point;  // with a decimal point
  } cases[] = {
      {"1,5", 1.5, kNo},
      {"1.5", kNo, 1.5},
      {"  -0,25 ", -0.25, kNo},
      {"+3", 3, 3},
      {",5", 0.5, kNo},
      {"5,", 5, kNo},
      {"1,5E3", 1500, kNo},
      {"2e-2", 0.02, 0.02},
      {"1E+2", 100, 100},
      {"1E", kNo, kNo},
      {"1,2,3", kNo, kNo},
      {"1 000", kNo, kNo},
      {"1.234,5", kNo, kNo},
      {",", kNo, kNo},
      {"", kNo, kNo},
      {"-", kNo, kNo},
      {"abc", kNo, kNo},
      {"1e400", kNo, kNo},
      {"1e-400", 0, 0},
  };
  TFormatSettings point;
  point.DecimalSeparator = u'.';
  for (const auto& c : cases) {
    double v = kNo;
    EXPECT_EQ(TryStrToFloat(std::string_view(c.text), v), c.comma != kNo) << c.text;
    if (c.comma != kNo) {
      EXPECT_DOUBLE_EQ(v, c.comma) << c.text;
    }
    v = kNo;
    EXPECT_EQ(TryStrToFloat(std::string_view(c.text), v, point), c.point != kNo) << c.text;
    if (c.point != kNo) {
      EXPECT_DOUBLE_EQ(v, c.point) << c.text;
    }
  }
  EXPECT_DOUBLE_EQ(StrToFloat(u"0,1"), 0.1);
  EXPECT_DOUBLE_EQ(StrToFloatDef("x", 2.5), 2.5);
  try {
    StrToFloat("1.5");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(WideToUtf8(e.Message()), "'1.5' is not a valid floating point value");
  }
  {
    // Changes the settings used by calls without a settings argument. The inner block keeps the
    // change from reaching later tests, which expect the comma.
    TFormatSettingsOverride o(point);
    EXPECT_DOUBLE_EQ(StrToFloat("1.5"), 1.5);
    EXPECT_THROW(StrToFloat("1,5"), EConvertError);
  }
}

TEST(Conversions, FloatToStrGeneralForm) {
  // At most 15 significant digits are written, which hides the binary error of 0.1 + 0.2. The
  // exponent form appears at 1E15 and 1E-5, while 123456789012345 and 0.0001 stay plain.
  const struct {
    double v;
    const char* text;
  } cases[] = {
      {0, "0"},
      {1.5, "1,5"},
      {-1.5, "-1,5"},
      {0.1, "0,1"},
      {1.0 / 3, "0,333333333333333"},
      {2.0 / 3, "0,666666666666667"},
      {100, "100"},
      {123456789012345.0, "123456789012345"},
      {1e15, "1E15"},
      {1.5e20, "1,5E20"},
      {0.0001, "0,0001"},
      {0.00001, "1E-5"},
      {-2.5e-7, "-2,5E-7"},
      {0.1 + 0.2, "0,3"},
      {std::numeric_limits<double>::infinity(), "INF"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
      {std::nan(""), "NAN"},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.v), c.text) << c.v;
  TFormatSettings point;
  point.DecimalSeparator = u'.';
  EXPECT_EQ(FloatToStr(1.25, point), "1.25");
  // What FloatToStr writes, StrToFloat reads back under the same settings.
  for (double v : {1.5, -0.001, 123.456, 9.87654321e-12, 3.14159265358979})
    EXPECT_NEAR(StrToFloat(FloatToStr(v)), v, std::fabs(v) * 1e-14);
}

TEST(Conversions, FormatFloatPictures) {
  // Ties round away from zero: 0.125 is exact in binary and gives "0,13". The section is chosen
  // after rounding, so 0.2 with "0;-0;zero" becomes 0 and takes the third one. A negative section
  // writes its own sign, hence "(3,50)" without a minus.
  const struct {
    const char* format;
    double v;
    const char* text;
  } cases[] = {
      {"0.00", 1.5, "1,50"},
      {"0.00", 0.125, "0,13"},
      {"0.00", -0.125, "-0,13"},
      {"0.##", 1.5, "1,5"},
      {"0.##", 2, "2"},
      {"#.##", 0.5, ",5"},
      {"000", 7, "007"},
      {"#", 0, ""},
      {"0", 2.5, "3"},
      {"0", -0.4, "0"},
      {"#,##0", 1234567, "1\u00A0" "234\u00A0" "567"},
      {"#,##0.00", 1234.5, "1\u00A0" "234,50"},
      {"0.0", 99.96, "100,0"},
      {"0.00E+00", 1234.5, "1,23E+03"},
      {"0.0E-0", 0.00012, "1,2E-4"},
      {"0.0E+00", 9.99, "1,0E+01"},
      {"'Cena: '0.00' zł'", 5, "Cena: 5,00 zł"},
      {"0.00;(0.00)", -3.5, "(3,50)"},
      {"0.00;(0.00);zero", 0, "zero"},
      {"0;-0;zero", 0.2, "zero"},
      {"", 1.5, "1,5"},
  };
  for (const auto& c : cases) EXPECT_EQ(AnsiToUtf8(FormatFloat(A(c.format), c.v)), c.text) << c.format;
}

// Digit placeholders after the exponent are counted as the digits written
// for them, and a mantissa is never made by dividing by a power of ten that
// overflows: every text comes from the value's own digits.
TEST(Conversions, FormatFloatPicturesBeyondTheExponent) {
  const std::string forty(40, '#'), fortyZeros(40, '0'), thirty(30, '0');
  // "0E+0 000" has four digit places, one before the exponent and three after it, so 5 is written
  // as 5000 times 10 to the -3: "5E-3 000". With thirty places 1e-300 becomes a 1 with 29 zeros,
  // and the exponent drops to -329.
  const struct {
    std::string format;
    double v;
    std::string text;
  } cases[] = {
      {"0E+0" + forty, 5.0, "5E-40" + fortyZeros},
      {"0E+0 000", 5.0, "5E-3 000"},
      {"0E+0 000", -5.0, "-5E-3 000"},
      {thirty + "E+0", 1e-300, "1" + std::string(29, '0') + "E-329"},
      {thirty + "E+0", 1e300, "1" + std::string(29, '0') + "E+271"},
      {"0.00E+00", 1e300, "1,00E+300"},
      {"0E+0", std::numeric_limits<double>::max(), "2E+308"},
      {"0.0E+0", 4.9406564584124654e-324, "4,9E-324"},
      {"#.###E-0", 0, "0E0"},
      {"#.###E-0", 1.5, "1,5E0"},
      {"0.00E+00", 0, "0,00E+00"},
      {"0.0E+0E+0", 1.5, "1,5E+0E+0"},  // only the first is the exponent
  };
  for (const auto& c : cases)
    EXPECT_EQ(AnsiToUtf8(FormatFloat(c.format, c.v, TFormatSettings())), c.text) << c.format << " " << c.v;
}

// Any picture and any value give a text, never a read outside the picture's
// or the digits' memory (run under AddressSanitizer to see the latter).
TEST(Conversions, FormatFloatTakesAnyPicture) {
  const std::string alphabet = "0#.,;E+-e'\" xyz";
  const double values[] = {0.0,
                           -0.0,
                           1.0,
                           -1.0,
                           5.0,
                           0.5,
                           -123.456,
                           9.99999,
                           1234567.891,
                           1e-300,
                           -1e-300,
                           1e300,
                           -1e300,
                           std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::min(),
                           std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()};
  const TFormatSettings fs;
  // Apart from the picture's own characters only digits, the Windows-1250 non-breaking space that
  // groups thousands, and the letters of NAN and INF may appear.
  const std::string allowed = alphabet + "0123456789" + static_cast<char>(0xA0) + "NAINF";
  std::mt19937 random(20240515);  // fixed: the same pictures on every run
  for (int n = 0; n < 20000; ++n) {
    std::string picture(random() % 48, ' ');
    // The C++ standard fixes the raw output of this generator, so plain remainders give the same
    // pictures with any library; the standard distributions may differ.
    for (char& c : picture) c = alphabet[random() % alphabet.size()];
    const double v = values[random() % std::size(values)];
    const AnsiString text = FormatFloat(picture, v, fs);
    ASSERT_EQ(text.find('\0'), AnsiString::npos) << picture << " " << v;
    // The longest picture made here has 47 characters, so its text must stay under 1188.
    ASSERT_LT(text.size(), 1000 + 4 * picture.size()) << picture << " " << v;
    ASSERT_EQ(text.find_first_not_of(allowed), AnsiString::npos) << picture << " " << v << " -> " << text;
  }
}

TEST(Conversions, TrimRemovesBlanksAndControlCharacters) {
  EXPECT_EQ(Trim(" \t a b \r\n"), "a b");
  EXPECT_EQ(TrimLeft("  a "), "a ");
  EXPECT_EQ(TrimRight("  a "), "  a");
  EXPECT_EQ(Trim(A(" ą\u00A0")), A("ą\u00A0"));  // the non-breaking space is kept
  // The space also ends the hex escape, which would otherwise take in any hex digits that follow.
  EXPECT_EQ(Trim(u"  \x0142 "), u"\x0142");
  EXPECT_EQ(Trim(""), "");
  EXPECT_EQ(Trim("   "), "");
}
