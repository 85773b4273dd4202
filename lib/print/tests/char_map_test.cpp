// Character maps: cells, frame joining, font sizing, the map a window of
// a page needs, drawing, and fields painting themselves into maps.
#include <algorithm>
#include <array>
#include <string>

#include "lib/print/mp_tx_canv.h"
#include "lib/print/tests/band_fixture.h"
#include "platform/gui/bitmap.h"
#include "platform/gui/canvas.h"

namespace {

using Lines4 = std::array<int, 4>;

Lines4 LinesOf(const TMPrintChar* c) { return {c->LeftLine, c->TopLine, c->RightLine, c->BottomLine}; }

TEST(CharMap, CellsAndLines) {
  TMPrintCharMap tiny(0, -3);
  EXPECT_EQ(tiny.Width(), 1);
  EXPECT_EQ(tiny.Height(), 1);
  TMPrintCharMap map(4, 3);
  EXPECT_EQ(map.Chars(4, 0), nullptr);
  EXPECT_EQ(map.Chars(0, -1), nullptr);
  EXPECT_TRUE(map.IsLineEmpty(3));
  EXPECT_TRUE(map.IsLineEmpty(1));
  TMPrintChar* c = map.Chars(2, 1);
  c->PutFrame(3, -1, 1, 0);
  EXPECT_EQ(LinesOf(c), (Lines4{2, 0, 1, 0}));
  EXPECT_FALSE(map.IsLineEmpty(1));
  c->PutFrame(1, 0, 2, 0);
  EXPECT_EQ(LinesOf(c), (Lines4{2, 0, 2, 0}));
  c->PutCharacter(TFontStyles() << fsBold, 'A');
  EXPECT_FALSE(c->FramesUsed());  // hidden, still there
  EXPECT_EQ(c->RightLine, 2);
  c->PutFrame(0, 1, 0, 0);
  EXPECT_EQ(c->Character, 0);
  EXPECT_TRUE(c->Style.Empty());
  EXPECT_TRUE(c->FramesUsed());
  map.Clear();
  EXPECT_TRUE(map.IsLineEmpty(1));
  EXPECT_EQ(LinesOf(c), (Lines4{0, 0, 0, 0}));
}

TEST(CharMap, FinalFrames) {
  struct Case {
    const char* what;
    int x, y;            // the cell in a 3 x 3 map
    Lines4 cell;         // its stored lines
    Lines4 left, above;  // stored lines of the neighbours on the left and above
    Lines4 expected;
  };
  const Lines4 none{0, 0, 0, 0};
  const Case cases[] = {
      {"lone half-line runs through", 1, 1, {0, 0, 1, 0}, none, none, {1, 0, 1, 0}},
      {"corner without arms stays", 1, 1, {0, 1, 1, 0}, none, none, {0, 1, 1, 0}},
      {"corner takes the left arm", 1, 1, {0, 1, 1, 0}, {0, 0, 2, 0}, none, {2, 1, 1, 0}},
      {"straight vertical not widened", 1, 1, {0, 1, 0, 1}, {0, 0, 1, 0}, none, {0, 1, 0, 1}},
      {"straightened vertical not widened", 1, 1, {0, 1, 0, 0}, {0, 0, 1, 0}, none, {0, 1, 0, 1}},
      {"mixed vertical joins", 1, 1, {0, 2, 0, 1}, {0, 0, 1, 0}, none, {1, 2, 0, 1}},
      {"straight horizontal not widened", 1, 1, {1, 0, 1, 0}, none, {0, 0, 0, 1}, {1, 0, 1, 0}},
      {"top arm joins a corner", 1, 1, {1, 0, 0, 1}, none, {0, 0, 0, 2}, {1, 2, 0, 1}},
      {"border cell looks nowhere beyond", 0, 0, {0, 2, 0, 1}, none, none, {0, 2, 0, 1}},
      {"empty cell has no frame", 1, 1, none, {0, 0, 1, 0}, none, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TMPrintCharMap map(3, 3);
    auto set = [&](int x, int y, const Lines4& l) {
      if (TMPrintChar* cell = map.Chars(x, y)) cell->PutFrame(l[0], l[1], l[2], l[3]);
    };
    set(c.x, c.y, c.cell);
    set(c.x - 1, c.y, c.left);
    set(c.x, c.y - 1, c.above);
    Lines4 out{-1, -1, -1, -1};
    const bool any = map.Chars(c.x, c.y)->GetFinalFrame(out[0], out[1], out[2], out[3]);
    EXPECT_EQ(out, c.expected);
    EXPECT_EQ(any, c.expected != none);
  }
}

class MapCanvas : public ::testing::Test {
 protected:
  void SetUp() override {
    bmp.SetSize(64, 64);
    canvas = bmp.Canvas();
    canvas->Font()->SetName("Courier New");
    canvas->Brush()->SetColor(clWhite);
    canvas->FillRect(TRect(0, 0, 64, 64));
  }
  bool Black(int x, int y) { return canvas->Pixels[x][y] == clBlack; }
  // Text may be smoothed: a dark pixel is one of the character.
  bool Dark(int x, int y) {
    const TColor c = canvas->Pixels[x][y];
    return (c & 0xFF) < 0x80 && ((c >> 8) & 0xFF) < 0x80 && ((c >> 16) & 0xFF) < 0x80;
  }
  TBitmap bmp;
  TCanvas* canvas = nullptr;
};

TEST_F(MapCanvas, FontSizes) {
  int w1, h1, w0, h0;
  TMPrintCharMap::ComputeFontSize(canvas, 1000, 900, 1, 10, w1, h1);
  TMPrintCharMap::ComputeFontSize(canvas, 1000, 900, 0, 10, w0, h0);
  EXPECT_EQ(std::make_pair(w0, h0), std::make_pair(w1, h1));
  // Wide for its lines: the height limit decides.
  TMPrintCharMap::ComputeFontSize(canvas, 100000, 900, 10, 10, w1, h1);
  EXPECT_EQ(h1, 900 * 8 / 90);
  EXPECT_EQ(-canvas->Font()->Height(), h1);
  // No columns: no division by a zero width.
  TMPrintCharMap::ComputeFontSize(canvas, 100, 900, 10, 0, w1, h1);
  EXPECT_GE(h1, 0);

  auto negotiate = [&](int factor) {
    std::array<int, 4> r{};
    TMPrintCharMap::NegotiateFontSizes(canvas, 2000, 20000, 80, 137, 10, r[0], r[1], r[2], r[3], factor);
    return r;
  };
  EXPECT_EQ(negotiate(150), negotiate(99));
  EXPECT_EQ(negotiate(-5), negotiate(0));
  int nw, nh, cw, ch;
  TMPrintCharMap::ComputeFontSize(canvas, 2000, 20000, 10, 80, nw, nh);
  TMPrintCharMap::ComputeFontSize(canvas, 2000, 20000, 10, 137, cw, ch);
  ASSERT_LT(ch, nh);
  EXPECT_EQ(negotiate(25)[3], std::min(ch * 125 / 100, nh));
  EXPECT_EQ(negotiate(0)[3], ch);
  EXPECT_EQ(negotiate(25)[1], nh);
}

TEST(CharMap, RequiredMapSizeOfAWindow) {
  TRect cells, pixels;
  EXPECT_TRUE(TMPrintCharMap::GetRequiredMapSize(cells, pixels, TRect(100, 200, 300, 400), TRect(0, 0, 800, 1000),
                                                  80, 100));
  EXPECT_EQ(cells, TRect(8, 18, 32, 42));
  EXPECT_EQ(pixels, TRect(90, 190, 310, 410));
  // A page of no pixels and no cells: an answer, no fault.
  TMPrintCharMap::GetRequiredMapSize(cells, pixels, TRect(0, 0, 1, 1), TRect(5, 5, 5, 5), 0, 0);
}

TEST_F(MapCanvas, DrawsBandsOfSingleAndDoubleLines) {
  struct Case {
    const char* what;
    Lines4 cell;
    std::vector<int> blackX;  // columns black at mid-height
    std::vector<int> whiteX;
  };
  const Case cases[] = {
      {"single vertical", {0, 1, 0, 1}, {30, 31, 32, 33}, {29, 34}},
      {"double vertical", {0, 2, 0, 2}, {16, 17, 18, 19, 44, 45, 46, 47}, {15, 20, 32, 43, 48}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    TMPrintCharMap map(3, 3);
    map.Chars(1, 1)->PutFrame(c.cell[0], c.cell[1], c.cell[2], c.cell[3]);
    map.Draw(canvas, TRect(0, 0, 64, 64), 10, 20, pctxDocPreview);
    for (int x : c.blackX) EXPECT_TRUE(Black(x, 32)) << x;
    for (int x : c.whiteX) EXPECT_FALSE(Black(x, 32)) << x;
    EXPECT_TRUE(Black(c.blackX.front(), 0));
    EXPECT_TRUE(Black(c.blackX.front(), 63));
  }
  // Junctions: how far an arm reaches depends on the lines it meets
  // (a cell of 64 pixels: single band 30..33, double bars 16..19 and
  // 44..47).
  struct Junction {
    const char* what;
    Lines4 cell;
    std::vector<std::pair<int, int>> black, white;
  };
  const Junction junctions[] = {
      {"single arm stops at the near bar of a double line", {1, 2, 0, 2}, {{15, 31}}, {{21, 31}, {40, 31}}},
      {"single arm crosses into a half-double line", {1, 2, 0, 1}, {{40, 31}}, {{50, 31}}},
      {"single arm meets a single line", {1, 1, 0, 1}, {{33, 31}}, {{36, 31}}},
      {"double arms meet a double corner", {2, 2, 0, 0}, {{18, 17}, {18, 46}, {10, 17}}, {{30, 17}, {18, 60}}},
      {"right single arm from a double line", {0, 2, 1, 2}, {{50, 31}}, {{40, 31}}},
      {"bottom single arm under a double line", {2, 0, 2, 1}, {{31, 60}}, {{31, 40}}},
  };
  for (const Junction& j : junctions) {
    SCOPED_TRACE(j.what);
    SetUp();
    TMPrintCharMap map(3, 3);
    map.Chars(1, 1)->PutFrame(j.cell[0], j.cell[1], j.cell[2], j.cell[3]);
    map.Draw(canvas, TRect(0, 0, 64, 64), 10, 20, pctxDocPreview);
    for (auto [x, y] : j.black) EXPECT_TRUE(Black(x, y)) << x << "," << y;
    for (auto [x, y] : j.white) EXPECT_FALSE(Black(x, y)) << x << "," << y;
  }

  // A map of two columns shows nothing.
  SetUp();
  TMPrintCharMap narrow(2, 5);
  narrow.Chars(1, 1)->PutFrame(2, 2, 2, 2);
  narrow.Draw(canvas, TRect(0, 0, 64, 64), 10, 20, pctxDocPreview);
  for (int x = 0; x < 64; x += 4)
    for (int y = 0; y < 64; y += 4) EXPECT_FALSE(Black(x, y));
}

TEST_F(MapCanvas, CharactersSitInTheMiddleOfTheirCells) {
  TMPrintCharMap map(3, 3);
  map.Chars(1, 1)->PutCharacter(TFontStyles(), 'H');
  map.Draw(canvas, TRect(0, 0, 64, 64), 12, 20, pctxDocPreview);
  int minX = 64, maxX = -1, minY = 64, maxY = -1;
  for (int x = 0; x < 64; ++x)
    for (int y = 0; y < 64; ++y)
      if (Dark(x, y)) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
      }
  ASSERT_GE(maxX, 0);
  EXPECT_NEAR((minX + maxX) / 2.0, 32, 3);
  EXPECT_GE(minY, (64 - 20) / 2);
  EXPECT_LE(maxY, (64 - 20) / 2 + 20);
}

// A field over columns 1..5 and rows r0..r1 of a band whose columns and
// rows are one cell each, painted into a 8 x 16 map.
struct PaintedField {
  PaintedField() {
    AddGrid(band, 8, 16);
    field = AddSpanField(band, 1, 5, 10, 13);
  }
  std::string Row(int y) {
    std::string s;
    for (int x = 0; x < map.Width(); ++x) {
      const char ch = map.Chars(x, y)->Character;
      s.push_back(ch ? ch : '.');
    }
    return s;
  }
  TMPrintBand band{nullptr};
  TMPrintField* field;
  TMPrintCharMap map{8, 16};
};

TEST(TextPaint, LinesAlignAndClip) {
  PaintedField p;
  p.field->Lines()->SetText("abc\r\nd\r\nlonger line");
  p.field->SetAlignmentV(maCenter);
  p.field->SetAlignmentH(maRightBottom);
  p.band.TextPaint(&p.map, 0, 0);
  EXPECT_EQ(p.Row(10), "...abc..");
  EXPECT_EQ(p.Row(11), ".....d..");
  EXPECT_EQ(p.Row(12), ". line..");  // right-aligned, cut at the left edge
  EXPECT_TRUE(p.map.IsLineEmpty(13));

  // Four lines centred over rows -1..1: the start row rounds down to -2.
  PaintedField q;
  q.field->Lines()->SetText("L0\r\nL1\r\nL2\r\nL3");
  q.field->SetAlignmentV(maCenter);
  q.field->TextPaint(&q.map, TRect(1, -1, 6, 2));
  EXPECT_EQ(q.Row(0), ".L2.....");
  EXPECT_EQ(q.Row(1), ".L3.....");
}

TEST(TextPaint, StylesAndPolishLetters) {
  PaintedField p;
  TMPrintStyle* s = p.band.Styles()->Add();
  s->SetTextModeStyle(TFontStyles() << fsBold << fsUnderline);
  p.field->SetStyle(s);
  p.field->Lines()->Add(W("żółw"));
  p.band.TextPaint(&p.map, 0, 0);
  EXPECT_EQ(p.Row(10), "." + A("żółw") + "...");
  EXPECT_EQ(static_cast<unsigned char>(p.map.Chars(1, 10)->Character), 0xBF);
  EXPECT_TRUE(p.map.Chars(2, 10)->Style.Contains(fsUnderline));
  EXPECT_TRUE(p.map.Chars(5, 10)->Style.Empty());
}

TEST(TextPaint, FramesOfWeightTwo) {
  PaintedField p;
  p.field->SetRowEnd(p.band.Rows()->GetRows(12));  // 3 rows
  p.field->SetTextFrame(0, 2);
  p.band.TextPaint(&p.map, 0, 1);  // one line lower
  EXPECT_EQ(LinesOf(p.map.Chars(1, 11)), (Lines4{0, 0, 0, 2}));
  EXPECT_EQ(LinesOf(p.map.Chars(1, 12)), (Lines4{0, 2, 0, 2}));
  EXPECT_EQ(LinesOf(p.map.Chars(1, 13)), (Lines4{0, 2, 0, 0}));
  EXPECT_TRUE(p.map.IsLineEmpty(10));

  PaintedField one;
  one.field->SetRowEnd(one.band.Rows()->GetRows(10));  // 1 row: no side frames
  one.field->SetTextFrame(0, 2);
  one.field->SetTextFrame(1, 1);
  one.band.TextPaint(&one.map, 0, 0);
  EXPECT_EQ(LinesOf(one.map.Chars(1, 10)), (Lines4{0, 0, 1, 0}));
  EXPECT_EQ(LinesOf(one.map.Chars(3, 10)), (Lines4{1, 0, 1, 0}));
  EXPECT_EQ(LinesOf(one.map.Chars(5, 10)), (Lines4{1, 0, 0, 0}));
}

}  // namespace

namespace {

// A text page with single and double boxes, a crossing and styled text,
// drawn to a PNG in the build folder to look at.
TEST(TextPaint, PageToPicture) {
  TMPrintBand band(nullptr);
  AddGrid(band, 28, 10);
  TMPrintStyle* bold = band.Styles()->Add();
  bold->SetTextModeStyle(TFontStyles() << fsBold);
  auto box = [&](int c0, int c1, int r0, int r1, int weight) {
    TMPrintField* f = AddSpanField(band, c0, c1, r0, r1);
    for (int side = 0; side < 4; ++side) f->SetTextFrame(side, weight);
    return f;
  };
  TMPrintField* single = box(0, 12, 0, 4, 1);
  single->Lines()->Add("Single box");
  single->SetAlignmentH(maCenter);
  single->SetAlignmentV(maCenter);
  TMPrintField* dbl = box(8, 27, 2, 8, 2);
  dbl->Lines()->SetText(A("Double box\r\nPolskie: zażółć"));
  dbl->SetStyle(bold);
  dbl->SetAlignmentH(maRightBottom);
  dbl->SetAlignmentV(maRightBottom);
  box(0, 27, 6, 6, 1);  // a horizontal line crossing the double box
  TMPrintCharMap map(30, 12);
  band.TextPaint(&map, 1, 1);

  TBitmap bmp(600, 360);
  TCanvas* c = bmp.Canvas();
  c->Brush()->SetColor(clWhite);
  c->FillRect(TRect(0, 0, 600, 360));
  c->Font()->SetName("Courier New");
  int cw = 0, ch = 0;
  TMPrintCharMap::ComputeFontSize(c, 600, 360, 10, 28, cw, ch);
  map.Draw(c, TRect(0, 0, 600, 360), cw, ch, pctxDocPreview);
  bmp.SaveToPngFile(Utf8ToWide(std::string(QX_BINARY_DIR) + "/lib/print/text_page.png"));
  // The crossing of the single line with the double box's left side.
  int l, t, r, b;
  ASSERT_TRUE(map.Chars(9, 7)->GetFinalFrame(l, t, r, b));
  EXPECT_EQ((Lines4{l, t, r, b}), (Lines4{1, 2, 1, 2}));
}

}  // namespace
