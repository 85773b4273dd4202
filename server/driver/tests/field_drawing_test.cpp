// Data fields and static texts drawn on a 300 dpi page, checked by pixels
// and extents.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "labeldoc/label_records.h"
#include "server/core/job_state.h"
#include "server/driver/element_font.h"
#include "server/driver/print_worker.h"
#include "server/driver/tests/render_test_util.h"

namespace driver {
namespace {

using testing::Field;
using testing::SetValue;
using testing::TInk;
using testing::TPage;

// Width of a text in a field's own font.
int WidthIn(HDC dc, const Mok& m, const AnsiString& s, double scale = 1.0) {
  TSelectedFont f(dc, CreateElementFont(m.font_height, m.font_width, scale, 0, WeightOf(m.weight_code), m.italic,
                                        m.underline, m.strikeout, m.face_name.data()));
  SetTextCharacterExtra(dc, 0);
  return TextSize(dc, s).cx;
}

class FieldDrawing : public ::testing::Test {
 protected:
  void SetUp() override { label_values = TLabelValues(); }
  TPage page{800, 600};
};

TEST_F(FieldDrawing, PriceSplitsIntoALargeIntegerAndASmallRaisedFraction) {
  auto m = Field(4, 5, 5);  // "cena_det"
  m->price_split = 1;
  m->max_length = 10;
  SetValue(4, "12,99");
  m->Paint(page.dc(), 1);
  EXPECT_EQ(m->integer_part, "12");
  EXPECT_EQ(m->fraction_part, "99");
  EXPECT_EQ(m->integer_extent, WidthIn(page.dc(), *m, "12"));
  EXPECT_EQ(m->fraction_extent, WidthIn(page.dc(), *m, "99", 0.65));
  const int x0 = round_(dpm * 5);
  const int split = x0 + m->integer_extent;
  TInk big = page.Ink(x0 - 5, 0, split, 600);
  TInk small = page.Ink(split, 0, 800, 600);
  ASSERT_FALSE(big.Empty());
  ASSERT_FALSE(small.Empty());
  EXPECT_NEAR(small.Height(), big.Height() * 0.65, 4);
  // Aligned at their tops, so the fraction stands raised; no comma drawn.
  EXPECT_NEAR(small.top, big.top, 8);
  EXPECT_LT(small.bottom, big.bottom - big.Height() / 4);
  EXPECT_LE(small.right, split + m->fraction_extent + 1);

  // Without a comma the whole value is the integer part.
  page.Clear();
  SetValue(4, "12");
  m->Paint(page.dc(), 1);
  EXPECT_EQ(m->integer_part, "12");
  EXPECT_EQ(m->fraction_part, "");
  EXPECT_EQ(m->fraction_extent, 0);
  EXPECT_EQ(page.Ink().Height(), big.Height());
}

TEST_F(FieldDrawing, RightAlignedPriceEndsAtTheFrame) {
  auto m = Field(5, 5, 5);
  m->price_split = 1;
  m->right_aligned = 1;
  m->max_length = 8;
  SetValue(5, "7,50");
  m->Paint(page.dc(), 1);
  const int end = round_(dpm * 5) + m->text_extent[0];
  EXPECT_EQ(m->text_extent[0], WidthIn(page.dc(), *m, "7,50____"));
  TInk ink = page.Ink();
  EXPECT_LE(ink.right, end);
  EXPECT_GE(ink.right, end - 8);
  // The integer ends where the fraction begins.
  TInk integer = page.Ink(0, 0, end - m->fraction_extent + 1, 600);
  EXPECT_LE(integer.right, end - m->fraction_extent);
}

TEST_F(FieldDrawing, CentredSingleLineEndsAtItsHalfPaddedFrame) {
  auto m = Field(1, 5, 20);
  m->centred = 1;
  m->max_length = 10;
  SetValue(1, "abcd");
  m->Paint(page.dc(), 1);
  // Half of the six missing characters: abcd followed by three "_".
  EXPECT_EQ(m->text_extent[0], WidthIn(page.dc(), *m, "abcd___"));
  const int x0 = round_(dpm * 5), y0 = round_(dpm * 20);
  const int end = x0 + m->text_extent[0];
  TInk ink = page.Ink();
  EXPECT_LE(ink.right, end);
  EXPECT_GE(ink.right, end - 8);
  EXPECT_NEAR(ink.left, end - WidthIn(page.dc(), *m, "abcd"), 8);

  // Turned by 90 degrees it is drawn from its origin, left-aligned, upwards.
  page.Clear();
  m->angle = 90;
  m->Paint(page.dc(), 1);
  ink = page.Ink();
  EXPECT_NEAR(ink.bottom, y0, 12);
  EXPECT_GE(ink.left, x0 - 2);
  EXPECT_NEAR(ink.Height(), WidthIn(page.dc(), *m, "abcd"), 12);
}

TEST_F(FieldDrawing, BarcodeVariablesLoseTheirFormatLetter) {
  auto m = Field(3, 5, 5);  // "kod_kresk"
  SetValue(3, "A123");
  m->Paint(page.dc(), 1);
  EXPECT_EQ(m->text, "123");
  EXPECT_FALSE(page.Ink().Empty());
  page.Clear();
  SetValue(3, "A");
  m->text = "unchanged";
  m->Paint(page.dc(), 1);
  EXPECT_TRUE(page.Ink().Empty());
  EXPECT_EQ(m->text, "unchanged");
}

TEST_F(FieldDrawing, NotesLongerThanABufferedValueComeFromTheWholeNotes) {
  auto m = Field(24, 5, 5);  // "notatki"
  m->max_length = 255;
  label_values.Mokvane_Notatki = "NOTES";
  SetValue(24, AnsiString(1000, 'k'));
  m->Paint(page.dc(), 1);
  EXPECT_EQ(m->text, AnsiString(1000, 'k'));  // 255: no limit
  SetValue(24, AnsiString(1001, 'k'));
  m->Paint(page.dc(), 1);
  EXPECT_EQ(m->text, "NOTES");
}

TEST_F(FieldDrawing, LongNotesWrapInsideTheirBox) {
  auto m = Field(24, 5, 5);
  m->lines = 4;
  m->width = 50;
  m->char_wrap = 1;
  m->font_height = 10;
  label_values.Mokvane_Notatki = AnsiString(6000, 'w');  // no space anywhere
  SetValue(24, AnsiString(1001, 'n'));
  m->Paint(page.dc(), 1);
  // Rewritten with a space wherever a line fills: longer than the value.
  EXPECT_GT(m->text.size(), 6000u);
  EXPECT_EQ(m->text.substr(0, 3), "www");
  const int left = static_cast<int>(dpm * 5), top = static_cast<int>(dpm * 5);
  const int right = static_cast<int>(left + dpm * 50);
  const int bottom = static_cast<int>(top + dpm * m->frame_height);
  TInk ink = page.Ink();
  ASSERT_FALSE(ink.Empty());
  EXPECT_GE(ink.left, left);
  EXPECT_LT(ink.right, right);
  EXPECT_LT(ink.bottom, bottom);
  EXPECT_GT(ink.Height(), 3 * m->text_extent[1]);  // four lines, clipped below
}

TEST_F(FieldDrawing, MaximumLengthCountsVisibleCharactersOnly) {
  auto m = Field(9, 5, 5);
  m->max_length = 8;
  SetValue(9, "<html><b>abc</b>defghij</html>");
  m->Paint(page.dc(), 1);
  EXPECT_EQ(m->text, "abcdefgh");
  // A limit of 255 cuts nothing.
  m->max_length = 255;
  SetValue(9, AnsiString(300, 'q'));
  m->Paint(page.dc(), 1);
  EXPECT_EQ(m->text.size(), 300u);
}

TEST_F(FieldDrawing, MarkupRunsDrawBoldRightAfterPlain) {
  auto plain = Field(1, 5, 5);
  auto markup = Field(2, 5, 25);
  SetValue(1, "AB");
  SetValue(2, "<html>A<b>B</b></html>");
  plain->Paint(page.dc(), 1);
  markup->Paint(page.dc(), 1);
  EXPECT_EQ(markup->text, "AB");
  const int split = round_(dpm * 5) + WidthIn(page.dc(), *plain, "A");
  const int y1 = round_(dpm * 25);
  TInk plainA = page.Ink(0, 0, split, y1), markupA = page.Ink(0, y1, split, 600);
  TInk plainB = page.Ink(split, 0, 800, y1), markupB = page.Ink(split, y1, 800, 600);
  EXPECT_NEAR(markupA.count, plainA.count, plainA.count / 10);
  EXPECT_GT(markupB.count, plainB.count * 5 / 4);  // weight 900
  EXPECT_NEAR(markupB.left, plainB.left, 4);
}

TEST_F(FieldDrawing, PlainRightAlignedFieldKeepsItsFirstFrame) {
  auto m = Field(1, 5, 5);
  m->right_aligned = 1;
  m->max_length = 6;
  SetValue(1, "12");
  m->Paint(page.dc(), 1);
  const int end = round_(dpm * 5) + WidthIn(page.dc(), *m, "12____");
  EXPECT_EQ(round_(dpm * 5) + m->text_extent[0], end);
  TInk first = page.Ink();
  page.Clear();
  SetValue(1, "1234");
  m->Paint(page.dc(), 1);
  TInk second = page.Ink();
  EXPECT_NEAR(first.right, end, 8);
  EXPECT_NEAR(second.right, first.right, 4);  // the glyphs' own right edges
  EXPECT_EQ(round_(dpm * 5) + m->text_extent[0], end);
  EXPECT_GT(second.Width(), first.Width());
}

TEST_F(FieldDrawing, NoLinesTakesTheMultiLineLayoutOneMillimetreHigh) {
  auto m = Field(1, 5, 5);
  m->lines = 0;
  SetValue(1, "abc");
  m->Paint(page.dc(), 1);
  EXPECT_EQ(m->frame_height, 1);
}

TEST_F(FieldDrawing, PaintsOnlyInItsLayersPass) {
  auto m = Field(1, 5, 5);
  SetValue(1, "abc");
  m->layer = 0;
  m->Paint(page.dc(), 1);
  EXPECT_TRUE(page.Ink().Empty());
  m->Paint(page.dc(), 0);
  EXPECT_FALSE(page.Ink().Empty());
}

TEST_F(FieldDrawing, AmpersandsArePrefixesOnlyInPlainMultiLineFields) {
  auto box = Field(1, 5, 5);
  box->lines = 2;
  auto single = Field(2, 5, 25);
  auto doubled = Field(9, 5, 45);
  SetValue(1, "A&&B");
  SetValue(2, "A&B");
  SetValue(9, "A&&B");
  box->Paint(page.dc(), 1);
  single->Paint(page.dc(), 1);
  doubled->Paint(page.dc(), 1);
  const int y1 = round_(dpm * 25), y2 = round_(dpm * 45);
  TInk boxInk = page.Ink(0, 0, 800, y1), singleInk = page.Ink(0, y1, 800, y2), doubledInk = page.Ink(0, y2, 800, 600);
  // "&&" in the box prints one ampersand, as "A&B" does on a single line.
  EXPECT_NEAR(boxInk.Width(), singleInk.Width(), 3);
  EXPECT_NEAR(boxInk.count, singleInk.count, singleInk.count / 20);
  EXPECT_GT(doubledInk.Width(), singleInk.Width() + 20);
}

bool Red(int r, int g, int b) { return r > 150 && g < 100 && b < 100; }
bool Blue(int r, int g, int b) { return b > 150 && r < 100 && g < 100; }
bool Green(int r, int g, int b) { return g > 100 && r < 100 && b < 100; }

TEST_F(FieldDrawing, WorkerDrawsLayerOneUnderLayerZero) {
  TJobState state;
  TMain worker(nullptr, {}, state);
  auto upper = Field(1, 5, 5);  // first in the file, layer 0
  upper->layer = 0;
  upper->foreColor = {0, 0, 255};
  auto lower = Field(2, 5, 5);  // layer 1
  lower->layer = 1;
  lower->foreColor = {255, 0, 0};
  auto never = Field(9, 5, 5);  // layer 2 is never drawn
  never->layer = 2;
  never->foreColor = {0, 160, 0};
  SetValue(1, "MMMM");
  SetValue(2, "MMMM");
  SetValue(9, "MMMM");
  worker.elements[0] = std::move(upper);
  worker.elements[1] = std::move(lower);
  worker.elements[2] = std::move(never);
  worker.elements_cnt = 3;
  worker.dc = page.dc();
  worker.maluj(0);
  EXPECT_GT(page.Ink(0, 0, 800, 600, Blue).count, 500);
  EXPECT_EQ(page.Ink(0, 0, 800, 600, Red).count, 0);
  EXPECT_EQ(page.Ink(0, 0, 800, 600, Green).count, 0);
}

// Text turned about its anchor: where the ink lies for each quarter turn.
void ExpectTurnedAboutAnchor(const TInk& ink, int angle, int x0, int y0) {
  SCOPED_TRACE(angle);
  ASSERT_FALSE(ink.Empty());
  const int t = 12, along = 100;
  switch (angle) {
    case 0:
      EXPECT_NEAR(ink.left, x0, t);
      EXPECT_GE(ink.top, y0 - 2);
      EXPECT_GT(ink.right, x0 + along);
      break;
    case 90:
      EXPECT_NEAR(ink.bottom, y0, t);
      EXPECT_GE(ink.left, x0 - 2);
      EXPECT_LT(ink.top, y0 - along);
      break;
    case 180:
      EXPECT_NEAR(ink.right, x0, t);
      EXPECT_LE(ink.bottom, y0 + 2);
      EXPECT_LT(ink.left, x0 - along);
      break;
    case 270:
      EXPECT_NEAR(ink.top, y0, t);
      EXPECT_LE(ink.right, x0 + 2);
      EXPECT_GT(ink.bottom, y0 + along);
      break;
  }
}

TEST_F(FieldDrawing, RotationsTurnAboutTheAnchor) {
  TPage square(600, 600);
  const int x0 = round_(dpm * 25), y0 = round_(dpm * 25);
  for (int angle : {0, 90, 180, 270}) {
    square.Clear();
    auto m = Field(1, 25, 25);
    m->angle = static_cast<std::uint16_t>(angle);
    SetValue(1, "Hello");
    m->Paint(square.dc(), 1);
    ExpectTurnedAboutAnchor(square.Ink(), angle, x0, y0);

    square.Clear();
    Text t;
    t.x1 = t.y1 = 25;
    t.font_height = 20;
    t.font_width = 0;
    t.angle = m->angle;
    std::snprintf(t.text.data(), t.text.size(), "Hello");
    t.Paint(square.dc(), 1);
    ExpectTurnedAboutAnchor(square.Ink(), angle, x0, y0);
  }
}

std::FILE* FieldRecordFile(const labelfile::FieldRecord& r, std::uint8_t version) {
  std::FILE* f = std::tmpfile();
  EXPECT_TRUE(r.Write(f, version));
  std::rewind(f);
  return f;
}

TEST(DataField, LoadsItsRecord) {
  struct Row {
    int id;
    std::uint8_t version;
    std::uint8_t options;
    std::uint8_t layer_byte;
    std::uint8_t rows;
    int kind, price_split, lines, char_wrap, layer;
  };
  const Row rows[] = {
      {4, 61, 1, 0x35, 0, 2, 1, 3, 1, 1},       // a price keeps the split; lines from the packed byte
      {1, 61, 1, 0x10, 7, 2, 0, 7, 0, 0},       // not a price: split cleared; the line-count byte wins
      {300, 61, 1, 0x10, 0, 2, 0, 1, 0, 0},     // id above 255 from its high byte
      {156, 61, 0, 0x11, 0, 7, 0, 1, 0, 1},     // a picture field
      {205, 55, 0, 0x12, 0, 2, 0, 1, 0, 2},     // version 55: 57 bytes, no high byte
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    labelfile::FieldRecord rec;
    rec.id_lo = static_cast<std::uint8_t>(r.id & 0xFF);
    rec.id_hi = static_cast<std::uint8_t>(r.id >> 8);
    rec.x1 = 12;
    rec.y1 = 34;
    rec.box_width = 45;
    rec.style = 0x02 | 0x08 | 0x80;  // heavy, mode 2 (centred), right alignment
    rec.rotation = 90;
    rec.space = -2;
    rec.height_lo = 14;
    rec.font.fill('F');
    rec.max_length = 9;
    rec.layer_byte = r.layer_byte;
    rec.options = r.options;
    rec.rows = r.rows;
    rec.ink = {9, 8, 7};
    std::FILE* f = FieldRecordFile(rec, r.version);
    file_ver = r.version;
    Mok m;
    ASSERT_TRUE(m.Load(f));
    EXPECT_EQ(std::fgetc(f), EOF);  // the whole record and no more
    std::fclose(f);
    EXPECT_EQ(static_cast<int>(m.field_id), r.id);
    EXPECT_EQ(m.kind, r.kind);
    EXPECT_EQ(m.price_split, r.price_split);
    EXPECT_EQ(m.lines, r.lines);
    EXPECT_EQ(m.char_wrap, r.char_wrap);
    EXPECT_EQ(m.layer, r.layer);
    EXPECT_EQ(m.weight_code, 2);
    EXPECT_EQ(m.opaque, 2);
    EXPECT_EQ(m.centred, 1);
    EXPECT_EQ(m.right_aligned, 1);
    EXPECT_EQ(m.angle, 90);
    EXPECT_EQ(m.width, 45);
    EXPECT_EQ(m.font_height, 14u);
    EXPECT_EQ(AnsiString(m.face_name.data()), AnsiString(30, 'F'));  // 30 bytes and a terminator
    EXPECT_EQ(m.foreColor, (TRgb{9, 8, 7}));
  }
  file_ver = 0;
}

// A static text record as the editor writes it.
std::FILE* TextRecordFile(const labelfile::TextRecord& r) {
  std::FILE* f = std::tmpfile();
  EXPECT_TRUE(r.Write(f));
  std::rewind(f);
  return f;
}

TEST(StaticText, LoadsItsRecord) {
  labelfile::TextRecord r;
  r.x1 = 7;
  r.y1 = -3;
  r.style = 0x03 | 0x0C | 0x10 | 0x20 | 0x40 | 0x80;  // weight 3, mode 3, all styles, bit 7
  r.rotation = 270;
  r.space = -4;
  r.height_lo = 0x2C;
  r.height_hi = 1;
  r.width_lo = 9;
  r.font.fill('F');  // no terminator in the face field
  r.text.fill('c');  // nor in the caption's 51 bytes
  r.layer = 0xFD;
  r.ink = {1, 2, 3};
  r.paper = {4, 5, 6};
  std::FILE* f = TextRecordFile(r);
  Text t;
  ASSERT_TRUE(t.Load(f));
  std::fclose(f);
  EXPECT_EQ(t.x1, 7);
  EXPECT_EQ(t.y1, -3);
  EXPECT_EQ(t.weight_code, 3);
  EXPECT_EQ(WeightOf(t.weight_code), 400);
  EXPECT_EQ(t.opaque, 3);  // bits 2 and 3 as a number
  EXPECT_EQ(t.strikeout, 1);
  EXPECT_EQ(t.underline, 1);
  EXPECT_EQ(t.italic, 1);
  EXPECT_EQ(t.angle, 270);
  EXPECT_EQ(t.char_extra, -4);
  EXPECT_EQ(t.font_height, 300u);
  EXPECT_EQ(t.font_width, 9u);
  EXPECT_EQ(t.FaceName(), AnsiString(30, 'F'));
  EXPECT_EQ(t.Caption(), AnsiString(50, 'c'));
  EXPECT_EQ(t.layer, 1);
  EXPECT_EQ(t.foreColor, (TRgb{1, 2, 3}));
  EXPECT_EQ(t.backColor, (TRgb{4, 5, 6}));

  // A record that ends early is refused.
  std::FILE* shortFile = std::tmpfile();
  std::fputs("short", shortFile);
  std::rewind(shortFile);
  EXPECT_FALSE(Text().Load(shortFile));
  std::fclose(shortFile);
}

TEST(StaticText, LeavesTheContextOpaqueWithItsColoursAndSpacing) {
  TPage page(400, 200);
  Text t;
  t.x1 = t.y1 = 2;
  t.foreColor = {10, 20, 30};
  t.char_extra = 3;
  t.layer = 0;
  std::snprintf(t.text.data(), t.text.size(), "Cena");
  SetBkMode(page.dc(), TRANSPARENT);
  t.Paint(page.dc(), 1);  // not its pass
  EXPECT_EQ(GetBkMode(page.dc()), TRANSPARENT);
  EXPECT_EQ(t.first_paint, 1);
  t.Paint(page.dc(), 0);
  EXPECT_EQ(t.first_paint, 0);
  EXPECT_EQ(GetBkMode(page.dc()), OPAQUE);
  EXPECT_EQ(GetTextColor(page.dc()), ColorOf(t.foreColor));
  EXPECT_EQ(GetTextCharacterExtra(page.dc()), 3);
  EXPECT_FALSE(page.Ink().Empty());
}

// A label may stretch a 12 pt font to 65,535 points, or make it that high.
// On the 300 dpi page a static text and a data field in such a font draw
// like any other, each starting where it stands: the font is made no larger
// than a glyph can be drawn at. Each case draws first in a child process,
// so a crash fails the case instead of ending the run.
TEST(OutsizedFonts, DrawOnTheBitmapPage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    std::uint32_t height, width;  // points
  } cases[] = {
      {"12 pt stretched to 8,000 pt", 12, 8000},
      {"12 pt stretched to 65,535 pt", 12, 65535},
      {"65,535 pt high", 65535, 0},
      {"65,535 pt high and wide", 65535, 65535},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    label_values = TLabelValues();
    // The static text 2 mm from the top, the field 12 mm.
    const auto draw = [&c](TPage& page) {
      Text t;
      t.x1 = t.y1 = 2;
      t.layer = 0;
      t.font_height = c.height;
      t.font_width = c.width;
      std::snprintf(t.text.data(), t.text.size(), "AW ham 12,99");
      t.Paint(page.dc(), 0);
      auto m = Field(1, 2, 12);
      m->font_height = c.height;
      m->font_width = c.width;
      SetValue(1, "AW ham 12,99");
      m->Paint(page.dc(), 1);
    };
    ASSERT_EXIT(
        {
          TPage page(400, 300);
          draw(page);
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    TPage page(400, 300);
    draw(page);
    {
      TSelectedFont f(page.dc(), CreateElementFont(c.height, c.width, 1.0, 0, FW_NORMAL, false, false, false, "Arial"));
      TEXTMETRICW tm;
      ASSERT_TRUE(GetTextMetricsW(page.dc(), &tm));
      if (c.height == 12) {
        EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 50);
      }
      EXPECT_GT(tm.tmHeight, 0);
      EXPECT_LE(tm.tmHeight - tm.tmInternalLeading, 16384);
      EXPECT_LE(tm.tmAveCharWidth, 16384);
    }
    if (c.height > 12) continue;  // its letters begin below the page
    const int x = MmToDots(2);
    for (const int y : {MmToDots(2), MmToDots(12)}) {
      const TInk ink = page.Ink(0, y, 400, y + MmToDots(6));
      // The foot of the A's left stroke: its left side bearing (stretched
      // with the glyph) right of the text's left edge, on the baseline,
      // Arial's ascent of 45 dots below the text's top.
      ASSERT_FALSE(ink.Empty()) << y;
      EXPECT_GE(ink.left, x) << y;
      EXPECT_LT(ink.left, x + 100) << y;
      EXPECT_NEAR(ink.bottom, y + 45, 3) << y;
    }
  }
}

TEST(StaticText, EmptyCaptionDrawsNothing) {
  TPage page(200, 100);
  Text t;
  t.layer = 1;
  t.text.fill(0);
  t.Paint(page.dc(), 1);
  EXPECT_TRUE(page.Ink().Empty());
}

TEST(Units, RoundKeepsTheLow16Bits) {
  struct Row {
    double v;
    int r;
  };
  const Row rows[] = {{2.5, 3}, {2.4999, 2}, {-0.7, 0}, {-1.5, -1}, {32767.0, 32767}, {32768.0, -32768},
                      {65536.0 + 5, 5}, {1e12, 0}, {-1e12, 0}};
  for (const Row& r : rows) EXPECT_EQ(round_(r.v), r.r) << r.v;
}

}  // namespace
}  // namespace driver

#include "server/driver/tests/sample_label.h"

namespace driver {
namespace {

// Writes a label with every case to the build folder, to be looked at.
TEST(LabelPicture, EveryCaseOnOneLabel) {
  TPage page(1181, 709);  // 100 x 60 mm at 300 dpi
  auto label = testing::EveryCaseLabel();
  testing::DrawLabel(page.dc(), label);
  EXPECT_GT(page.Ink().count, 10000);
  const std::string name = std::string(QX_BINARY_DIR) + "/server/driver/every_field_case.png";
  EXPECT_TRUE(SaveCanvasToPng(page.dc(), AnsiToWide(name)));
}

TEST(LabelPicture, BenchmarkLabelHasThirtyFields) {
  auto label = testing::BenchmarkLabel();
  EXPECT_EQ(label.size(), 30u);
  TPage page(1181, 709);
  testing::DrawLabel(page.dc(), label);
  EXPECT_GT(page.Ink().count, 10000);
}

}  // namespace
}  // namespace driver
