/*
 * Checks how TxTools turns byte strings into other text: hex digits and numbers, SQL literals in
 * several dialects, trimmed or accent-free text, and code page 852 or wide characters. Most tests
 * run a table of inputs and expected results through one method. The SQL tests share the static
 * TxTools::DBLiterals, which selects the form that ToDBField writes, and their fixture sets it
 * back to 0 so that they can run in any order. Chars2StrMySQL and Chars2StrPostgre give their form
 * whatever the selected dialect.
 */
#include <gtest/gtest.h>

#include <string>

#include "lib/foundation/tx_tools.h"

namespace {

TEST(TxToolsHex, DigitsAndNumbers) {
  // Only the low four bits count: 0x2A gives 10, hence 'A', and the upper bits of 0xFFFFFFFB are
  // ignored.
  EXPECT_EQ(TxTools::Hex2Char(0x2A, true), 'A');
  EXPECT_EQ(TxTools::Hex2Char(0xFFFFFFFB, false), 'b');
  EXPECT_EQ(TxTools::Hex2Char(9, true), '9');

  // The number is cut or zero-filled on the left to the width asked for, up to the eight digits of
  // a 32-bit value. Twelve digits of 0xDEADBEEF thus give eight, and a width of zero or less gives
  // an empty text.
  EXPECT_EQ(TxTools::FromHexN(0x2A5, 4, true), "02A5");
  EXPECT_EQ(TxTools::FromHexN(0x2A5, 2, true), "A5");
  EXPECT_EQ(TxTools::FromHexN(255, 2, false), "ff");
  EXPECT_EQ(TxTools::FromHexN(0xDEADBEEF, 12, true), "DEADBEEF");
  EXPECT_EQ(TxTools::FromHexN(1, 0, true), "");
  EXPECT_EQ(TxTools::FromHexN(1, -3, true), "");

  struct Case {
    const char* c;
    // The flag is read as well as written: once false it stays false and the result is 0, even for
    // a valid digit such as "7". A chain of calls can therefore share one flag.
    bool okIn;
    int value;
    bool okOut;
  };
  const Case chars[] = {{"0", true, 0, true},  {"9", true, 9, true},    {"a", true, 10, true},
                        {"F", true, 15, true}, {"g", true, 0, false},   {"7", false, 0, false},
                        {" ", true, 0, false}, {"\xC1", true, 0, false}};
  for (const auto& c : chars) {
    bool ok = c.okIn;
    EXPECT_EQ(TxTools::Char2Hex(c.c[0], ok), c.value) << c.c;
    EXPECT_EQ(ok, c.okOut) << c.c;
  }
}

// Only the first digits are read, so "1A2" with 2 gives 1 * 16 + 10 = 26 and the "ZZ" behind eight
// digits does no harm. The count is capped at eight before the length is checked, which is why
// twelve digits can be asked of a ten-character text.
TEST(TxToolsHex, ToHexN) {
  struct Case {
    const char* value;
    int digits;
    bool okIn;
    unsigned expected;
    bool okOut;
  };
  const Case cases[] = {
      {"1A", 2, true, 26, true},
      {"1a", 2, true, 26, true},
      {"1g", 2, true, 0, false},
      {"1", 2, true, 0, false},   // too short
      {"1A", 0, true, 0, true},   // nothing asked for
      {"1A", 2, false, 0, false}, // nothing read
      {"FFFFFFFF12", 12, true, 0xFFFFFFFF, true},
      {"00c0ffeeZZ", 8, true, 0xC0FFEE, true},
      {"1A2", 2, true, 26, true},
  };
  for (const auto& c : cases) {
    bool ok = c.okIn;
    EXPECT_EQ(TxTools(c.value).ToHexN(c.digits, ok), c.expected) << c.value;
    EXPECT_EQ(ok, c.okOut) << c.value;
  }
}

// The lower bound is 0x10, not the space character. Quotes and the backslash are refused although
// they are visible, because they have a meaning inside SQL literals.
TEST(TxToolsSql, DBPrintableChar) {
  EXPECT_TRUE(TxTools::DBPrintableChar('\x10'));
  EXPECT_TRUE(TxTools::DBPrintableChar('\x7F'));
  EXPECT_TRUE(TxTools::DBPrintableChar('a'));
  EXPECT_FALSE(TxTools::DBPrintableChar('\x0F'));
  EXPECT_FALSE(TxTools::DBPrintableChar('\0'));
  EXPECT_FALSE(TxTools::DBPrintableChar('"'));
  EXPECT_FALSE(TxTools::DBPrintableChar('\''));
  EXPECT_FALSE(TxTools::DBPrintableChar('\\'));
  EXPECT_FALSE(TxTools::DBPrintableChar('\xE9'));  // é
  EXPECT_FALSE(TxTools::DBPrintableChar('\xA0'));
  int polish = 0;
  // Counts the accepted bytes of the upper half: nine Polish letters in two cases make 18.
  // Together with the loop below, this proves that no other high byte gets through.
  for (int b = 128; b < 256; ++b) polish += TxTools::DBPrintableChar(static_cast<char>(b));
  EXPECT_EQ(polish, 18);
  for (char c : A("ĄąĆćĘęŁłŃńÓóŚśŹźŻż")) EXPECT_TRUE(TxTools::DBPrintableChar(c));
}

// Restores the process-wide dialect after each test.
class TxToolsDialect : public ::testing::Test {
 protected:
  void TearDown() override { TxTools::DBLiterals = 0; }
};

// Quotes and backslashes are doubled, and CR and LF become \x0D and \x0A, while a tab stays as it
// is. The limit counts characters of the source, not of the literal; -1 means no limit and 0 gives
// an empty literal.
TEST_F(TxToolsDialect, EscapedFormIsTheDefault) {
  struct Case {
    std::string value;
    int max;
    std::string expected;
  };
  const Case cases[] = {
      {"it's", -1, "'it''s'"},
      {"ab\n", -1, "'ab\\x0A'"},
      {"\\", -1, "'\\\\'"},
      {"\r\n", -1, "'\\x0D\\x0A'"},
      {"", -1, "''"},
      {"abcdef", 3, "'abc'"},
      {"abcdef", 0, "''"},
      {"abcdef", -1, "'abcdef'"},
      {"abcdef", 99, "'abcdef'"},
      {"a\tb\"c", -1, "'a\tb\"c'"},
      {A("Żółć"), -1, "'" + A("Żółć") + "'"},
  };
  // Dialect numbers without a form of their own, here 4 and -1, fall back to the form of 0.
  for (int dialect : {0, 4, -1}) {
    TxTools::DBLiterals = dialect;
    for (const auto& c : cases)
      EXPECT_EQ(TxTools(c.value).ToDBField(c.max), c.expected) << c.value << " dialect " << dialect;
  }
}

// Printable runs are quoted and every other byte becomes char(n), joined by " + ". A single quote
// is also written as a code, so nothing needs doubling: "a'b" gives 'a' + char(39) + 'b'.
TEST_F(TxToolsDialect, PlusJoinedForm) {
  TxTools::DBLiterals = 1;
  struct Case {
    std::string value;
    std::string expected;
  };
  const Case cases[] = {
      {"a'b", "'a' + char(39) + 'b'"},
      {"\t", "char(9)"},
      {"", "''"},
      {"ab", "'ab'"},
      {"'", "char(39)"},
      {"\t\"", "char(9) + char(34)"},
      {"a\\", "'a' + char(92)"},
      {"\xE9x", "char(233) + 'x'"},
      {A("żó"), "'" + A("żó") + "'"},
  };
  for (const auto& c : cases) EXPECT_EQ(TxTools(c.value).ToDBField(-1), c.expected) << c.value;
  // The text is cut to two characters before it is converted, so the tab never reaches the result.
  EXPECT_EQ(TxTools("ab\tc").ToDBField(2), "'ab'");
}

// CONCAT appears as soon as one character needs a code, even if that is the only piece. Single
// quotes and backslashes are doubled inside the literal, but a double quote becomes char(34).
TEST_F(TxToolsDialect, MySqlForm) {
  struct Case {
    std::string value;
    std::string expected;
  };
  const Case cases[] = {
      {"it's", "'it''s'"},
      {"a\tb", "CONCAT('a',char(9),'b')"},
      {"\t", "CONCAT(char(9))"},
      {"\t\n", "CONCAT(char(9),char(10))"},
      {"", "''"},
      {"a\\b", "'a\\\\b'"},
      {"\"", "CONCAT(char(34))"},
      {"\tx'", "CONCAT(char(9),'x''')"},
  };
  for (const auto& c : cases) EXPECT_EQ(TxTools(c.value).Chars2StrMySQL(), c.expected) << c.value;
  TxTools::DBLiterals = 2;
  EXPECT_EQ(TxTools("a\tbcd").ToDBField(3), "CONCAT('a',char(9),'b')");
}

// Pieces are joined by || and codes are written with chr. A backslash stays single here, unlike in
// the MySQL form.
TEST_F(TxToolsDialect, PostgreSqlForm) {
  struct Case {
    std::string value;
    std::string expected;
  };
  const Case cases[] = {
      {"a\tb", "'a'||chr(9)||'b'"},
      {"", "''"},
      {"it's", "'it''s'"},
      {"a\\b", "'a\\b'"},
      {"\t\n", "chr(9)||chr(10)"},
      {"\xE9", "chr(233)"},
  };
  for (const auto& c : cases) EXPECT_EQ(TxTools(c.value).Chars2StrPostgre(), c.expected) << c.value;
  TxTools::DBLiterals = 3;
  EXPECT_EQ(TxTools("a\tb").ToDBField(-1), "'a'||chr(9)||'b'");
}

TEST_F(TxToolsDialect, SQLiteForm) {
  TxTools::DBLiterals = 5;
  // std::string carries its length, so the value that starts with a NUL byte reaches TxTools
  // whole; a plain C string would end there. High bytes stay raw in this form, even those that the
  // plus-joined form would write as codes.
  const std::pair<std::string, std::string> cases[] = {
      {"", "''"},
      {"it's \"q\"", "'it''s \"q\"'"},
      {"c:\\", "'c:\\'"},
      {"a\r\nb", "'a'||char(13)||char(10)||'b'"},
      {std::string("\0x", 2), "char(0)||'x'"},
      {std::string("\x80\xA0") + A("ż"), "'\x80\xA0" + A("ż") + "'"},
  };
  for (const auto& c : cases) EXPECT_EQ(TxTools(c.first).ToDBField(-1), c.second) << c.first;
}

// Spaces and control characters are trimmed at both ends but kept inside. If nothing is left the
// result is one space, never an empty text. The byte A0 is not trimmed.
TEST(TxToolsConvert, ToASEParam) {
  EXPECT_EQ(TxTools("  x  ").ToASEParam(), "x");
  EXPECT_EQ(TxTools("\t\r\n x y\x01").ToASEParam(), "x y");
  EXPECT_EQ(TxTools("   ").ToASEParam(), " ");
  EXPECT_EQ(TxTools("").ToASEParam(), " ");
  EXPECT_EQ(TxTools("\xA0x\xA0").ToASEParam(), "\xA0x\xA0");
}

// NoPl replaces just the 18 Polish letters and leaves other accented letters alone.
TEST(TxToolsConvert, NoPlAndControlCodes) {
  EXPECT_EQ(TxTools(A("Żółć")).NoPl(), "Zolc");
  EXPECT_EQ(TxTools(A("ĄąĆćĘęŁłŃńÓóŚśŹźŻż")).NoPl(), "AaCcEeLlNnOoSsZzZz");
  EXPECT_EQ(TxTools(A("Ü")).NoPl(), A("Ü"));
  EXPECT_EQ(TxTools(A("Ülkü é")).NoPl(), A("Ülkü é"));

  // The literal is split after \x7F because the following 'c' would otherwise be read as a further
  // hex digit. Bytes from 80 up are not control codes here and remain.
  EXPECT_EQ(TxTools("a\tb\x7F" "c\xA0").DelControlCodes(), "abc\xA0");
  EXPECT_EQ(TxTools(std::string("\0x\x1F\x80", 4)).DelControlCodes(), "x\x80");
}

TEST(TxToolsConvert, OemCodePage) {
  // Code page 852: ą is A5, Ł is 9D, ó is A2.
  TxTools pl(A("ąŁó"));
  EXPECT_EQ(pl.ToOEM(), "\xA5\x9D\xA2");
  EXPECT_EQ(TxTools("\xA5\x9D\xA2").FromOEM(), A("ąŁó"));
  EXPECT_EQ(TxTools("plain").ToOEM(), "plain");
  // All 256 byte values, NUL included, must convert one to one, so the length stays the same in
  // both directions.
  AnsiString all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(TxTools(all).ToOEM().size(), all.size());
  EXPECT_EQ(TxTools(all).FromOEM().size(), all.size());
}

// A character that the code page lacks becomes '?', while NUL stays NUL and is not taken for a
// failure.
TEST(TxToolsConvert, SingleCharacters) {
  EXPECT_EQ(TxTools::ConvertWchartToChar(u'ą'), A("ą")[0]);
  EXPECT_EQ(TxTools::ConvertWchartToChar(u'A'), 'A');
  EXPECT_EQ(TxTools::ConvertWchartToChar(u'\0'), '\0');
  EXPECT_EQ(TxTools::ConvertWchartToChar(u'日'), '?');
  EXPECT_EQ(TxTools::ConvertCharToWchart(A("Ż")[0]), u'Ż');
  EXPECT_EQ(TxTools::ConvertCharToWchart('\x80'), u'€');
  EXPECT_EQ(TxTools::ConvertCharToWchart('z'), u'z');
}

}  // namespace
