// Word wrap: lines measured with the canvas's own text widths (a fixed-pitch
// font where exact lines are expected, a proportional one for the rest), and
// the character-count form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/foundation/tx_tools.h"
#include "lib/foundation/vex_integers.h"
#include "platform/gui/bitmap.h"
#include "platform/gui/canvas.h"
#include "platform/rtl/string_list.h"

namespace {

class WordWrap : public ::testing::Test {
 protected:
  WordWrap() : bmp(10, 10) {}
  TCanvas* Mono() {
    bmp.Canvas()->Font()->SetName("Courier New");
    bmp.Canvas()->Font()->SetHeight(-20);  // 12 pixels a character
    return bmp.Canvas();
  }
  TCanvas* Proportional() {
    bmp.Canvas()->Font()->SetName("Arial");
    bmp.Canvas()->Font()->SetHeight(-16);
    return bmp.Canvas();
  }
  // Width of n characters of the fixed-pitch font.
  int Chars(int n) { return Mono()->TextWidth(AnsiString(static_cast<size_t>(n), 'x')); }

  TBitmap bmp;
};

std::vector<AnsiString> SplitCrLf(const AnsiString& s) {
  std::vector<AnsiString> r;
  size_t start = 0;
  for (;;) {
    const size_t e = s.find("\r\n", start);
    r.push_back(s.substr(start, e == AnsiString::npos ? AnsiString::npos : e - start));
    if (e == AnsiString::npos) return r;
    start = e + 2;
  }
}

std::vector<int> Values(const TVexListOfIntegers& l) {
  std::vector<int> r;
  for (int i = 0; i < l.GetCount(); ++i) r.push_back(l.GetValues(i));
  return r;
}

std::vector<UnicodeString> Lines(const TStrings& l) {
  std::vector<UnicodeString> r;
  for (int i = 0; i < l.Count(); ++i) r.push_back(l[i]);
  return r;
}

TEST_F(WordWrap, FixedPitchFont) {
  ASSERT_GT(Chars(1), 0);
  ASSERT_EQ(Chars(5), 5 * Chars(1)) << "the fixed-pitch font has to be fixed-pitch for these cases";
  struct Case {
    const char* text;
    int chars;  // the width in characters
    int tab;
    const char* expected;
  };
  const Case cases[] = {
      {"aaa bbb ccc", 5, 8, "aaa\r\nbbb\r\nccc"},
      {"aaa bbb ccc", 7, 8, "aaa bbb\r\nccc"},
      {"abcdefgh", 5, 8, "abcde\r\nfgh"},
      {"abcdefghijkl", 4, 8, "abcd\r\nefgh\r\nijkl"},  // a word longer than a line
      {" abcdef", 5, 8, " \r\nabcde\r\nf"},
      {"a\r\n\r\nb", 5, 8, "a\r\n\r\nb"},
      {"a\nb\rc", 5, 8, "a\r\nb\r\nc"},
      {"ab\n", 5, 8, "ab\r\n"},
      {"", 5, 8, ""},
      {"a\tb", 5, 2, "a  b"},
      {"a\tb", 5, 0, "ab"},
      {"a\tb", 3, 4, "a  \r\n b"},  // only the last blank goes with the break
      {"one two", 100, 8, "one two"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TxTools(c.text).AutoBreak(Mono(), Chars(c.chars), c.tab, false), c.expected)
        << c.text << " in " << c.chars;
}

TEST_F(WordWrap, WidthBelowOneCharacter) {
  // Every character gets its own line, blanks at breaks are dropped, and no
  // empty line is made after the last one.
  for (int width : {0, 1, -5}) {
    EXPECT_EQ(TxTools("abc").AutoBreak(Mono(), width, 8, false), "a\r\nb\r\nc") << width;
    EXPECT_EQ(TxTools("ab cd").AutoBreak(Mono(), width, 8, false), "a\r\nb\r\nc\r\nd") << width;
    EXPECT_EQ(TxTools("a\r\nb").AutoBreak(Mono(), width, 8, false), "a\r\nb") << width;
    EXPECT_EQ(TxTools("x").AutoBreak(Mono(), width, 8, false), "x") << width;
  }
  EXPECT_EQ(TxTools("abc").AutoBreakText(0, 8), "a\r\nb\r\nc");
}

TEST_F(WordWrap, ProportionalLinesFitAndAreFull) {
  // Every line fits and would not fit with the next character, for widths
  // taken from the canvas itself; Polish letters are measured as the
  // letters they are.
  const AnsiString text = A("Zażółć gęślą jaźń, źdźbło i łódź; WWWWWWWWWWWWW iiiii ĄĘŚĆŻŹŃÓŁ.");
  TCanvas* c = Proportional();
  for (int width : {c->TextWidth(AnsiString("W")) + 1, 40, 75, 120, 200}) {
    const auto lines = SplitCrLf(TxTools(text).AutoBreak(c, width, 8, false));
    size_t pos = 0;  // where the current line stands in the text
    for (size_t i = 0; i < lines.size(); ++i) {
      const AnsiString& l = lines[i];
      ASSERT_FALSE(l.empty()) << width;
      ASSERT_EQ(text.compare(pos, l.size(), l), 0) << "characters lost before " << l << " in " << width;
      pos += l.size();
      if (l.size() > 1) {
        EXPECT_LE(c->TextWidth(l), width) << l << " in " << width;
      }
      if (i + 1 == lines.size()) break;
      const AnsiString& next = lines[i + 1];
      if (text[pos] == ' ') {
        // Broken at a blank, which is dropped: the next word did not fit.
        ++pos;
        EXPECT_GT(c->TextWidth(l + " " + next.substr(0, next.find(' '))), width) << l << " in " << width;
      } else {
        // Broken inside a word: not one more letter fitted.
        EXPECT_GT(c->TextWidth(l + next.substr(0, 1)), width) << l << " in " << width;
      }
    }
    EXPECT_EQ(pos, text.size()) << width;
  }
  // A width that holds exactly the first two words.
  const AnsiString two = A("Zażółć gęślą");
  EXPECT_EQ(TxTools(A("Zażółć gęślą jaźń")).AutoBreak(c, c->TextWidth(two), 8, false), two + "\r\n" + A("jaźń"));
  EXPECT_EQ(TxTools(two).AutoBreak(c, c->TextWidth(two) - 1, 8, false), A("Zażółć") + "\r\n" + A("gęślą"));
}

TEST_F(WordWrap, AcceleratorsAreNotMeasured) {
  TCanvas* c = Proportional();
  const int wAmpFile = c->TextWidth(AnsiString("&File"));
  const int wFile = c->TextWidth(AnsiString("File"));
  ASSERT_LT(wFile, wAmpFile);
  // "&&File" measures as "&File", "&File" as "File"; the lines keep them.
  EXPECT_EQ(TxTools("&&File").AutoBreak(c, wAmpFile, 8, true), "&&File");
  EXPECT_NE(TxTools("&&File").AutoBreak(c, wAmpFile - 1, 8, true), "&&File");
  EXPECT_EQ(TxTools("&File").AutoBreak(c, wFile, 8, true), "&File");
  EXPECT_NE(TxTools("&File").AutoBreak(c, wFile, 8, false), "&File");
  // A text that holds every byte cannot mark "&&": accelerators are off.
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  const AnsiString broken = TxTools(all).AutoBreak(c, 100, 8, true);
  EXPECT_EQ(TxTools(broken).DelAnyChar("\r\n "), TxTools(all).DelAnyChar("\t\r\n "));
}

TEST_F(WordWrap, NullCanvasBreaksOnlyAtLineEnds) {
  EXPECT_EQ(TxTools("aaa bbb\nccc").AutoBreak(nullptr, 1, 8, false), "aaa bbb\r\nccc");
  EXPECT_EQ(TxTools("aaa bbb").AutoBreakEx(nullptr, 1, 8, nullptr, nullptr, nullptr, false, 0), 1);
}

TEST(WordWrapText, CharacterCounts) {
  struct Case {
    const char* text;
    int max;
    const char* expected;
  };
  const Case cases[] = {
      {"aaa bbb ccc", 5, "aaa\r\nbbb\r\nccc"},
      {"abcdefgh", 5, "abcde\r\nfgh"},
      {" abcdef", 5, " \r\nabcde\r\nf"},
      {"a\r\n\r\nb", 5, "a\r\n\r\nb"},
      {"abc\n", 5, "abc\r\n"},
      {"a\tb", 3, "a \r\nb"},  // tab size 2: "a  b"
      {"aa  bb", 3, "aa \r\nbb"},
      {"abcde", 5, "abcde"},
      {"", 5, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TxTools(c.text).AutoBreakText(c.max, 2), c.expected) << c.text;
}

TEST_F(WordWrap, ExLinesAndWidths) {
  TCanvas* c = Mono();
  TStringList lines;
  TVexListOfIntegers widths(16), accel(16);
  // A width that holds "abc " but not "abc d": the blank stays on the line.
  EXPECT_EQ(TxTools("abc def").AutoBreakEx(c, Chars(4), 8, &lines, &widths, &accel, false, 0), 2);
  EXPECT_EQ(Lines(lines), (std::vector<UnicodeString>{u"abc ", u"def"}));
  EXPECT_EQ(Values(widths), (std::vector<int>{Chars(4), Chars(3)}));
  EXPECT_EQ(accel.GetCount(), 0);

  struct Case {
    const char* text;
    int chars;
    int tab;
    int maxLines;
    std::vector<UnicodeString> expected;
  };
  const Case cases[] = {
      {"", 4, 8, 0, {}},
      {"   ", 4, 8, 0, {}},
      {"a\r\nb", 4, 8, 0, {u"a", u"b"}},
      {"a\n\rb", 4, 8, 0, {u"a", u"b"}},
      {"a\r\n\r\nb", 4, 8, 0, {u"a", u"", u"b"}},
      {"  a   b", 10, 8, 0, {u"a   b"}},                      // leading blanks dropped
      {"abcdefghij", 4, 8, 0, {u"abcd", u"efgh", u"ij"}},     // the first word breaks anywhere
      {"ab cdefghij", 4, 8, 0, {u"ab ", u"cdef", u"ghij"}},   // later words after their blank
      {"aaa bbb ccc ddd eee", 4, 8, 2, {u"aaa ", u"bbb ccc ddd eee"}},
      {"aaaa bbbb\ncccc dddd\neeee ffff", 4, 8, 2, {u"aaaa", u"bbbb", u"cccc dddd", u"eeee ffff"}},
      {"a\tb", 10, 3, 0, {u"a   b"}},
      {"a\tb", 10, 0, 0, {u"a b"}},    // tab size below 1 counts as 1
      {"a\tb", 100, 99, 0, {u"a" + UnicodeString(64, u' ') + u"b"}},
      {"abc", 0, 8, 0, {u"abc"}},      // no width: nothing breaks
  };
  for (const auto& k : cases) {
    const int n = TxTools(k.text).AutoBreakEx(c, Chars(k.chars), k.tab, &lines, nullptr, nullptr, false, k.maxLines);
    EXPECT_EQ(n, static_cast<int>(k.expected.size())) << k.text;
    EXPECT_EQ(Lines(lines), k.expected) << k.text;
  }
  // Three hard lines with a limit of 2 are still three.
  EXPECT_EQ(TxTools("a\nb\nc").AutoBreakEx(c, Chars(4), 8, nullptr, nullptr, nullptr, false, 2), 3);
  // Lists are cleared first.
  TxTools("x").AutoBreakEx(c, Chars(4), 8, &lines, &widths, &accel, false, 0);
  EXPECT_EQ(lines.Count(), 1);
  EXPECT_EQ(widths.GetCount(), 1);
}

TEST_F(WordWrap, ExWidthBelowOneCharacter) {
  TStringList lines;
  EXPECT_EQ(TxTools("ab cd").AutoBreakEx(Mono(), 1, 8, &lines, nullptr, nullptr, false, 0), 4);
  EXPECT_EQ(Lines(lines), (std::vector<UnicodeString>{u"a", u"b", u"c", u"d"}));
}

TEST_F(WordWrap, ExAccelerator) {
  TCanvas* c = Mono();
  TStringList lines;
  TVexListOfIntegers accel(16);
  EXPECT_EQ(TxTools("&File").AutoBreakEx(c, 1000, 8, &lines, nullptr, &accel, true, 0), 1);
  EXPECT_EQ(Lines(lines), std::vector<UnicodeString>{u"File"});
  EXPECT_EQ(Values(accel), (std::vector<int>{0, 0, c->TextWidth(AnsiString("F"))}));

  // Only the first accelerator counts; "&&" is one "&".
  EXPECT_EQ(TxTools("a&&b&c&d").AutoBreakEx(c, 1000, 8, &lines, nullptr, &accel, true, 0), 1);
  EXPECT_EQ(Lines(lines), std::vector<UnicodeString>{u"a&bc&d"});
  EXPECT_EQ(Values(accel), (std::vector<int>{0, Chars(3), Chars(4)}));

  // An "&" before a blank, a line end or the end is shown.
  EXPECT_EQ(TxTools("a & b&").AutoBreakEx(c, 1000, 8, &lines, nullptr, &accel, true, 0), 1);
  EXPECT_EQ(Lines(lines), std::vector<UnicodeString>{u"a & b&"});
  EXPECT_EQ(accel.GetCount(), 0);

  // Accelerators off: every "&" is shown.
  EXPECT_EQ(TxTools("&File").AutoBreakEx(c, 1000, 8, &lines, nullptr, &accel, false, 0), 1);
  EXPECT_EQ(Lines(lines), std::vector<UnicodeString>{u"&File"});
  EXPECT_EQ(accel.GetCount(), 0);

  // On a later line, in Polish.
  EXPECT_EQ(TxTools(A("Zapisz &jako")).AutoBreakEx(c, Chars(8), 8, &lines, nullptr, &accel, true, 0), 2);
  EXPECT_EQ(Lines(lines), (std::vector<UnicodeString>{u"Zapisz ", u"jako"}));
  EXPECT_EQ(Values(accel), (std::vector<int>{1, 0, Chars(1)}));
  EXPECT_EQ(TxTools(A("&Łódź")).AutoBreakEx(c, 1000, 8, &lines, nullptr, &accel, true, 0), 1);
  EXPECT_EQ(Lines(lines), std::vector<UnicodeString>{W("Łódź")});
  EXPECT_EQ(Values(accel), (std::vector<int>{0, 0, c->TextWidth(A("Ł"))}));
}

TEST_F(WordWrap, ExAcceleratorFollowsItsWordToTheNextLine) {
  // "ab &cd": the accelerator is taken on the first line, then "cd" does not
  // fit and moves on; the accelerator goes with it rather than staying
  // behind on the first line and leaving "&cd" shown.
  TCanvas* c = Mono();
  TStringList lines;
  TVexListOfIntegers accel(16);
  EXPECT_EQ(TxTools("ab &cd").AutoBreakEx(c, Chars(4), 8, &lines, nullptr, &accel, true, 0), 2);
  EXPECT_EQ(Lines(lines), (std::vector<UnicodeString>{u"ab ", u"cd"}));
  EXPECT_EQ(Values(accel), (std::vector<int>{1, 0, Chars(1)}));
}

}  // namespace
