// The markup parser: visible text, runs and lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/bitmap.h"
#include "server/driver/html_parser.h"

namespace driver {
namespace {

struct TRun {
  std::string text;
  int line;
  bool bold;
  bool underline;
  bool operator==(const TRun&) const = default;
};
std::ostream& operator<<(std::ostream& os, const TRun& r) {
  return os << '{' << r.text << " l" << r.line << (r.bold ? " b" : "") << (r.underline ? " u" : "") << '}';
}
std::vector<TRun> RunsOf(const HTMLParser& p) {
  std::vector<TRun> out;
  for (int i = 0; i < p.getDataCount(); ++i) {
    HTMLData d = p.getData(i);
    out.push_back({d.getData(), d.getLine(), d.getFlagBold(), d.getFlagUnderline()});
  }
  return out;
}

TEST(HtmlParser, FormWithMaximumLength) {
  struct Row {
    const char* input;
    int max;
    const char* visible;
    bool html;
    std::vector<TRun> runs;
  };
  const Row rows[] = {
      // Without "<html>" the style tags are ordinary characters.
      {"<b>x</b>", 100, "<b>x</b>", false, {{"<b>x</b>", 1, false, false}}},
      // Tags match in any letter case.
      {"<HTML><B>x</B></HTML>", 100, "x", true, {{"x", 1, true, false}}},
      {"<Html><U>x</u>y", 100, "xy", true, {{"x", 1, false, true}, {"y", 1, false, false}}},
      // An unknown tag stays visible with what follows, in one plain run.
      {"<html><i>b</html>", 100, "<i>b", true, {{"<i>b", 1, false, false}}},
      // The closing html tag turns markup off without closing the run.
      {"<html>a</html><b>b</b>", 100, "a<b>b</b>", true, {{"a<b>b</b>", 1, false, false}}},
      // The maximum length counts visible characters and cuts inside a run.
      {"<html><b>ab</b>cdef", 3, "abc", true, {{"ab", 1, true, false}, {"c", 1, false, false}}},
      {"<html><b>abc</b>defghij</html>", 8, "abcdefgh", true, {{"abc", 1, true, false}, {"defgh", 1, false, false}}},
      // "<br>" joins the words in this form.
      {"<html>one<br>two</html>", 100, "onetwo", true, {{"onetwo", 1, false, false}}},
      {"<br>", 100, "<br>", false, {{"<br>", 1, false, false}}},
      // A line feed is an ordinary character here.
      {"ab\n", 100, "ab\n", false, {{"ab\n", 1, false, false}}},
      // Repeated switches change nothing; an incomplete tag is visible.
      {"<html><b><b>x</b>y<b", 100, "xy<b", true, {{"x", 1, true, false}, {"y<b", 1, false, false}}},
      {"", 100, "", false, {}},
      {"abc", 0, "", false, {}},
      {"abc", -5, "", false, {}},
  };
  for (const Row& r : rows) {
    HTMLParser p(r.input, r.max);
    SCOPED_TRACE(r.input);
    EXPECT_EQ(p.getText(), r.input);
    EXPECT_EQ(p.getTextAfterParse(), r.visible);
    EXPECT_EQ(p.getIsHTML(), r.html);
    EXPECT_EQ(RunsOf(p), r.runs);
  }
}

TEST(HtmlParser, ReadsAtMostTheInputLimit) {
  AnsiString big(30000, 'x');
  HTMLParser p(big, 1 << 30);
  EXPECT_EQ(p.getTextAfterParse().size(), HTMLParser::INPUT_LIMIT);
  EXPECT_EQ(p.getText().size(), 30000u);
}

TEST(HtmlParser, RunOutsideTheRangeIsEmpty) {
  HTMLParser p("<html><b>a</b>b", 100);
  ASSERT_EQ(p.getDataCount(), 2);
  for (int n : {-1, 2, 1000}) {
    HTMLData d = p.getData(n);
    EXPECT_EQ(d.getData(), "");
    EXPECT_EQ(d.getLine(), 1);
    EXPECT_FALSE(d.getFlagBold());
  }
}

// The line-breaking form measures with the font selected into a context.
class HtmlParserLines : public ::testing::Test {
 protected:
  void SetUp() override {
    bmp_.SetSize(10, 10);
    dc_ = bmp_.Canvas();
    font_ = CreateFontA(-40, 0, 0, 0, 400, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                        PROOF_QUALITY, 0, "Courier New");
    SelectObject(dc_, font_);
    TSize s;
    GetTextExtentPoint32A(dc_, "x", 1, &s);
    cw_ = s.cx;  // every character of the fixed-pitch face
  }
  void TearDown() override { DeleteObject(font_); }
  TBitmap bmp_;
  HDC dc_ = nullptr;
  HFONT font_ = nullptr;
  int cw_ = 0;
};

TEST_F(HtmlParserLines, BreaksRunsIntoLines) {
  struct Row {
    const char* input;
    int widthChars;  // width in characters of the face, plus half a character
    bool charWrap;
    const char* visible;
    std::vector<TRun> runs;
  };
  const Row rows[] = {
      {"<html>one<br>two</html>", 50, false, "onetwo", {{"one", 1, false, false}, {"two", 2, false, false}}},
      // The line feed breaks the line and stays in the visible text.
      {"ab\ncd\n", 50, false, "ab\ncd\n", {{"ab", 1, false, false}, {"cd", 2, false, false}}},
      // A word that would not fit moves to the next line with its space.
      {"aaa bbb", 5, false, "aaa bbb", {{"aaa", 1, false, false}, {" bbb", 2, false, false}}},
      // The look-ahead leaves tags out of the next word's width.
      {"<html>aaa <b>bb</b></html>", 6, false, "aaa bb", {{"aaa ", 1, false, false}, {"bb", 1, true, false}}},
      // A word wider than the line breaks inside.
      {"abcdefg", 3, false, "abcdefg", {{"abc", 1, false, false}, {"def", 2, false, false}, {"g", 3, false, false}}},
      // Character wrap breaks anywhere.
      {"aa bb cc", 4, true, "aa bb cc", {{"aa b", 1, false, false}, {"b cc", 2, false, false}}},
      // A style tag adds the closed run's width to the line.
      {"<html>aa<b>bb</b>cc</html>", 5, false, "aabbcc",
       {{"aa", 1, false, false}, {"bb", 1, true, false}, {"c", 1, false, false}, {"c", 2, false, false}}},
      {"", 10, false, "", {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.input);
    HTMLParser p(r.input, dc_, r.widthChars * cw_ + cw_ / 2, r.charWrap);
    EXPECT_EQ(p.getTextAfterParse(), r.visible);
    EXPECT_EQ(RunsOf(p), r.runs);
  }
}

TEST_F(HtmlParserLines, WidthNarrowerThanEveryCharacter) {
  // The first character already fails the test: line 1 stays empty.
  HTMLParser p("abc", dc_, 1, false);
  EXPECT_EQ(RunsOf(p), (std::vector<TRun>{{"a", 2, false, false}, {"b", 3, false, false}, {"c", 4, false, false}}));
  HTMLParser q("abc", dc_, 0, true);
  EXPECT_EQ(q.getDataCount(), 3);
  EXPECT_EQ(q.getData(0).getLine(), 2);
}

}  // namespace
}  // namespace driver
