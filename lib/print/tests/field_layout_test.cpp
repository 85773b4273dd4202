// Breaking a field's lines to its width, in character cells and on the
// band's measuring canvas, and what the breaking does to the space a
// field needs.
#include <algorithm>
#include <random>
#include <string>

#include "lib/print/tests/band_fixture.h"
#include "platform/gui/gdi.h"

namespace {

std::vector<std::string> TrueLines(TMPrintField* f, bool textMode) {
  TStringList out;
  const int n = f->ComputeTrueLines(&out, textMode);
  EXPECT_EQ(n, out.Count());
  EXPECT_EQ(n, f->ComputeTrueLines(nullptr, textMode));
  std::vector<std::string> v;
  for (int i = 0; i < out.Count(); ++i) v.push_back(WideToUtf8(out.Strings(i)));
  return v;
}

// A band with one column of `chars` characters (and `width` tenths of a
// millimetre) and one field over it.
struct OneField {
  explicit OneField(int chars, int width = 1000) {
    AddGrid(band, 1, 1);
    band.Columns()->GetColumns(0)->SetTextWidth(chars);
    band.Columns()->GetColumns(0)->SetWidth(width);
    field = AddSpanField(band, 0, 0, 0, 0);
    field->SetAutoBreak(true);
  }
  TMPrintBand band{nullptr};
  TMPrintField* field;
};

using Lines = std::vector<std::string>;

TEST(FieldLayout, TextModeBreaking) {
  struct Case {
    const char* what;
    int width;
    const char* text;
    Lines expected;
  };
  const Case cases[] = {
      {"breaks at the last blank that fits", 10, "abc defgh ijklm nop", {"abc defgh", "ijklm nop"}},
      {"a long word is cut", 5, "abcdefghijkl", {"abcde", "fghij", "kl"}},
      {"width 0: a line per character", 0, "a b", {"a", " ", "b"}},
      {"a blank on its own", 2, "ab  cd", {"ab", " ", "cd"}},
      {"empty lines are dropped", 10, "A\r\n\r\nB", {"A", "B"}},
      {"tabs are eight blanks", 20, "a\tb", {"a        b"}},
      {"tab at the start", 4, "\tx", {"    ", "   x"}},
      {"blanks only: as they stand", 2, "   \r\n ", {"   ", " "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OneField f(c.width);
    f.field->Lines()->SetText(c.text);
    EXPECT_EQ(TrueLines(f.field, true), c.expected);
  }
}

TEST(FieldLayout, WithoutAutoBreakLinesStand) {
  OneField f(3);
  f.field->SetAutoBreak(false);
  f.field->Lines()->SetText("a long line\r\n\r\nx");
  EXPECT_EQ(TrueLines(f.field, true), (Lines{"a long line", "", "x"}));
  TMPrintField free(nullptr);
  free.SetAutoBreak(true);
  free.Lines()->SetText("abc def");
  EXPECT_EQ(TrueLines(&free, true), Lines{"abc def"});
}

// Random texts and widths: every character but the breaking blanks comes
// out, in order, and no true line is empty or (in characters) too long.
TEST(FieldLayout, NothingIsLostButBreakingBlanks) {
  std::mt19937 random(12345);
  const char alphabet[] = "ab  c\t";
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const int length = static_cast<int>(random() % 30);
    for (int i = 0; i < length; ++i) text.push_back(alphabet[random() % (sizeof(alphabet) - 1)]);
    const int width = static_cast<int>(random() % 7);
    SCOPED_TRACE("'" + text + "' width " + std::to_string(width));
    OneField f(width);
    f.field->Lines()->Add(text.c_str());
    if (Trim(text).empty()) continue;
    std::string expanded;
    for (char ch : text) expanded += ch == '\t' ? std::string(8, ' ') : std::string(1, ch);
    std::string joined;
    size_t blanksOut = 0;
    for (const std::string& l : TrueLines(f.field, true)) {
      EXPECT_FALSE(l.empty());
      EXPECT_LE(static_cast<int>(l.size()), std::max(width, 1));
      for (char ch : l) {
        if (ch != ' ') joined.push_back(ch);
        else ++blanksOut;
      }
    }
    std::string letters;
    for (char ch : expanded)
      if (ch != ' ') letters.push_back(ch);
    EXPECT_EQ(joined, letters);
    EXPECT_LE(blanksOut, static_cast<size_t>(std::count(expanded.begin(), expanded.end(), ' ')));
  }
}

class GraphicLayout : public ::testing::Test {
 protected:
  void SetUp() override { SetScreenPixelsPerInch(96); }
  void TearDown() override { SetScreenPixelsPerInch(96); }
};

TEST_F(GraphicLayout, FixedPitchCutsAtWholeCharacters) {
  OneField f(1, 1000);
  TMPrintStyle* s = f.band.Styles()->Add();
  s->SetCharSpacing(25.4);
  f.field->SetStyle(s);
  f.field->Lines()->SetText(std::string(100, 'w').c_str());
  const Lines lines = TrueLines(f.field, false);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].size(), 39u);
  EXPECT_EQ(lines[2].size(), 22u);
  // Turned text breaks to the height.
  f.band.Rows()->GetRows(0)->SetHeight(254);
  f.field->SetRotation(frot90);
  EXPECT_EQ(TrueLines(f.field, false).front().size(), 10u);
}

TEST_F(GraphicLayout, ProportionalBreaksToTheNarrowedWidth) {
  OneField f(1, 1000);
  TMPrintStyle* s = f.band.Styles()->Add();
  f.field->SetStyle(s);
  std::string text;
  for (int i = 0; i < 40; ++i) text += "word ";
  f.field->Lines()->SetText(text.c_str());
  const Lines lines = TrueLines(f.field, false);
  ASSERT_GT(lines.size(), 1u);
  // Each line fits 950 x 96 / 254 = 359 pixels of the measuring canvas,
  // and the next word would not have fitted.
  TCanvas* c = f.band.MeasureCanvas();
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_LT(c->TextWidth(Utf8ToWide(lines[i])), 359) << lines[i];
    if (i + 1 < lines.size()) {
      EXPECT_GE(c->TextWidth(Utf8ToWide(lines[i] + " word")), 359) << lines[i];
    }
  }
  // The field then needs one line height per true line.
  int w = 0, h = 0, w1 = 0, h1 = 0;
  f.field->ComputeRequiredSpace(w, h, false);
  f.field->Lines()->SetText("word");
  f.field->ComputeRequiredSpace(w1, h1, false);
  EXPECT_EQ(h, h1 * static_cast<int>(lines.size()));
  EXPECT_LE(w, 1000);
}

TEST(FieldLayout, RequiredSpaceFollowsTheTrueLines) {
  OneField f(10);
  f.field->Lines()->SetText("abc defgh ijklm nop");
  int w = 0, h = 0;
  f.field->ComputeRequiredSpace(w, h, true);
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(9, 2));
}

}  // namespace
