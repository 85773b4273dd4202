// Sizes, positions, totals, rescaling, default sizes, the rows' adaptation
// to their fields and what a field's content needs.
#include <algorithm>
#include <cmath>
#include <vector>

#include "lib/print/tests/band_fixture.h"
#include "platform/classes/streams.h"
#include "platform/gui/canvas.h"
#include "platform/gui/gdi.h"

namespace {

std::vector<int> Widths(TMPrintBand& band) {
  std::vector<int> w;
  for (int k = 0; k < band.Columns()->Count(); ++k) w.push_back(band.Columns()->GetColumns(k)->Width());
  return w;
}

void SetWidths(TMPrintBand& band, const std::vector<int>& widths) {
  for (int w : widths) band.Columns()->Add()->SetWidth(w);
}

TEST(BandGeometry, PositionsAndTotalsSkipInactiveColumns) {
  TMPrintBand band(nullptr);
  SetWidths(band, {100, 200, 300});
  band.Columns()->GetColumns(1)->SetActive(false);
  EXPECT_EQ(band.GetTotalWidth(), 400);
  EXPECT_EQ(band.Columns()->GetColumns(2)->GetLeft(), 100);
  band.AdjustColumnsToNewWidth(800);
  EXPECT_EQ(Widths(band), (std::vector<int>{200, 400, 600}));
  EXPECT_EQ(band.GetTotalWidth(), 800);
}

TEST(BandGeometry, RescalingAddsUpExactly) {
  struct Case {
    std::vector<int> widths;
    int target;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {{1, 1, 1}, 10, {3, 3, 4}},
      {{20000, 20000, 19999}, 60000, {20000, 20000, 20000}},  // products beyond 32 bits
      {{30000, 29999}, 59998, {29999, 29999}},
      {{100, 200}, 0, {0, 0}},
      {{0, 0}, 500, {0, 0}},  // nothing to scale
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    TMPrintBand band(nullptr);
    SetWidths(band, c.widths);
    band.AdjustColumnsToNewWidth(c.target);
    EXPECT_EQ(Widths(band), c.expected);
    EXPECT_EQ(band.Columns()->UpdateCount(), 0);
  }
}

TEST(BandGeometry, SettersClampAndReportOnlyChanges) {
  TMPrintBand band(nullptr);
  AddGrid(band, 1, 1);
  auto* editor = new CountingEditor;
  band.Editor = editor;
  TMPrintColumn* c = band.Columns()->GetColumns(0);
  TMPrintRow* r = band.Rows()->GetRows(0);
  c->SetWidth(-5);
  EXPECT_EQ(c->Width(), 0);
  EXPECT_EQ(editor->Items.size(), 1u);
  c->SetWidth(-5);
  EXPECT_EQ(editor->Items.size(), 1u);
  c->SetDefaultWidth(-1);
  r->SetDefaultTextHeight(-3);
  r->SetTextHeight(-2);
  EXPECT_EQ(c->DefaultWidth(), 0);
  EXPECT_EQ(r->DefaultTextHeight(), 0);
  EXPECT_EQ(r->TextHeight(), 0);
  EXPECT_EQ(editor->Items.size(), 2u);  // default sizes report nothing
}

TEST(BandGeometry, DefaultSizesComeBackWithTheirFieldLists) {
  TMPrintBand band(nullptr);
  AddGrid(band, 2, 3);
  TMPrintField* f = AddSpanField(band, 0, 1, 0, 1);
  f->SetAdjustRows(true);
  band.Rows()->GetRows(1)->SetHeight(70);
  band.Columns()->GetColumns(0)->SetTextWidth(9);
  band.StoreDefaultRowHeights();
  band.StoreDefaultColumnWidths();
  for (int k = 0; k < 3; ++k) band.Rows()->GetRows(k)->SetHeight(5 + k);
  band.Rows()->GetRows(2)->SetActive(false);
  band.Columns()->GetColumns(0)->SetTextWidth(1);
  band.RestoreDefaultRowHeights();
  band.RestoreDefaultColumnWidths();
  EXPECT_EQ(band.Rows()->GetRows(0)->Height(), 100);
  EXPECT_EQ(band.Rows()->GetRows(1)->Height(), 70);
  EXPECT_EQ(band.Columns()->GetColumns(0)->TextWidth(), 9);
  EXPECT_EQ(band.GetTotalHeight(), 170);
  EXPECT_EQ(band.Rows()->GetRows(0)->AutoAdjustingFields(), std::vector<TMPrintField*>{f});
  EXPECT_EQ(band.Rows()->GetRows(1)->AutoAdjustingFields(), std::vector<TMPrintField*>{f});
}

TEST(BandGeometry, RectanglesOfSpans) {
  TMPrintBand band(nullptr);
  SetWidths(band, {100, 200, 300});
  AddGrid(band, 0, 2);
  band.Rows()->GetRows(1)->SetHeight(50);
  band.Columns()->GetColumns(1)->SetTextWidth(4);
  TRect r;
  EXPECT_TRUE(AddSpanField(band, 2, 0, 1, 0)->GetPosition(r));  // reversed both ways
  EXPECT_EQ(r, TRect(0, 0, 600, 150));
  EXPECT_TRUE(AddSpanField(band, 1, 2, 1, 1)->GetTextPosition(r));
  EXPECT_EQ(r, TRect(1, 1, 6, 2));
  band.Columns()->GetColumns(1)->SetActive(false);
  EXPECT_FALSE(AddSpanField(band, 1, 1, 0, 1)->GetPosition(r));
  int w = 0, h = 0;
  band.Fields()->GetFields(0)->ComputeAvailableSpace(w, h, false);
  EXPECT_EQ(w, 400);
  EXPECT_EQ(h, 150);
}

TEST(BandGeometry, RowsAdaptToTheirFields) {
  struct Case {
    const char* what;
    int defaultLines;
    bool keepDefault;
    int expected;
  };
  const Case cases[] = {
      {"needs more than the default", 1, true, 3},
      {"default kept", 5, true, 5},
      {"default ignored", 5, false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TMPrintBand band(nullptr);
    AddGrid(band, 1, 3);
    TMPrintField* small = AddSpanField(band, 0, 0, 0, 2);
    small->Lines()->SetText("a\r\nb");
    TMPrintField* big = AddSpanField(band, 0, 0, 2, 1);
    big->Lines()->SetText("a\r\nb\r\nc");
    small->SetAdjustRows(true);
    big->SetAdjustRows(true);
    TMPrintRow* row = band.Rows()->GetRows(2);
    row->SetDefaultTextHeight(c.defaultLines);
    row->AutoAdjustToFields(true, c.keepDefault);
    EXPECT_EQ(row->TextHeight(), c.expected);
    // A row with no saved fields stays as it is.
    TMPrintRow* top = band.Rows()->GetRows(0);
    top->SetTextHeight(7);
    small->SetAdjustRows(false);
    top->AutoAdjustToFields(true, c.keepDefault);
    EXPECT_EQ(top->TextHeight(), 7);
  }
}

// Restores the screen resolution a test changed.
class ScreenDpi : public ::testing::Test {
 protected:
  void TearDown() override { SetScreenPixelsPerInch(96); }
};

TEST_F(ScreenDpi, RequiredSpaceWithoutFontMetrics) {
  TMPrintBand band(nullptr);
  AddGrid(band, 1, 1);
  TMPrintField* f = AddSpanField(band, 0, 0, 0, 0);
  int w = -1, h = -1;
  f->Lines()->SetText("abc\r\nabcdefghijkl\r\nabcdefg");
  f->ComputeRequiredSpace(w, h, true);
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(12, 3));
  f->ComputeRequiredSpace(w, h, false);  // graphic without a style
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(0, 0));

  f->SetHidden(true);
  for (bool text : {true, false}) {
    f->ComputeRequiredSpace(w, h, text);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(0, 0));
  }
  f->SetHidden(false);

  // Fixed pitch: the width does not depend on the font.
  TMPrintStyle* s = band.Styles()->Add();
  s->SetCharSpacing(25);
  f->SetStyle(s);
  f->Lines()->SetText("0123456789\r\nab");
  for (const char* face : {"Arial", "Courier New"}) {
    for (int size : {8, 30}) {
      s->Font()->SetName(face);
      s->Font()->SetSize(size);
      f->ComputeRequiredSpace(w, h, false);
      EXPECT_EQ(w, 250) << face << " " << size;
    }
  }

  // A picture of 300 x 150 pixels at 150 pixels per inch.
  f->Lines()->Clear();
  TBitmap bmp(300, 150);
  TPicture pic;
  pic.SetGraphic(&bmp);
  f->SetPicture(&pic);
  f->ComputeRequiredSpace(w, h, false);
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(508, 254));
  f->Lines()->Add("x");
  f->ComputeRequiredSpace(w, h, false);
  EXPECT_GE(w, 508);
  EXPECT_GE(h, 254);
  f->ComputeRequiredSpace(w, h, true);  // text mode ignores the picture
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(1, 1));
}

// What the measuring canvas of a band gives for a font at a resolution.
struct Metrics {
  int maxPx, xPx, wgPx;
};

Metrics Measure(int dpi, int points, const std::vector<const char*>& lines) {
  SetScreenPixelsPerInch(dpi);
  HDC dc = CreateCompatibleDC(nullptr);
  TCanvas* c = dc;
  c->Font()->SetName("Arial");
  c->Font()->SetCharset(EASTEUROPE_CHARSET);
  c->Font()->SetHeight(-(dpi * points / 72));
  Metrics m{0, c->TextWidth("x"), c->TextHeight("Wg")};
  for (const char* l : lines) m.maxPx = std::max(m.maxPx, c->TextWidth(l));
  DeleteDC(dc);
  return m;
}

TEST_F(ScreenDpi, RequiredSpaceMeasuredThroughTheCanvas) {
  struct Case {
    int dpi;
    std::vector<const char*> lines;
    double spacing, left, top, right, bottom;
  };
  const Case cases[] = {
      {96, {"Wide line of text", "short"}, 1.0, 0, 0, 0, 0},
      {300, {"Wide line of text", "short"}, 1.0, 0, 0, 0, 0},
      {96, {"a", "bb", "ccc"}, 2.5, 1, 0.5, 2, 1.25},
      {300, {"one"}, 0, 3, 3, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    const Metrics m = Measure(c.dpi, 12, c.lines);
    SetScreenPixelsPerInch(c.dpi);
    TMPrintBand band(nullptr);
    AddGrid(band, 1, 1);
    TMPrintStyle* s = band.Styles()->Add();
    s->SetSpacing(c.spacing);
    s->SetMargin(0, c.left);
    s->SetMargin(1, c.top);
    s->SetMargin(2, c.right);
    s->SetMargin(3, c.bottom);
    TMPrintField* f = AddSpanField(band, 0, 0, 0, 0);
    f->SetStyle(s);
    for (const char* l : c.lines) f->Lines()->Add(l);
    int w = 0, h = 0;
    f->ComputeRequiredSpace(w, h, false);

    const int tw = ((m.maxPx + 1) * 254 + c.dpi - 1) / c.dpi;
    const int xw = std::max(1, m.xPx * 254 / c.dpi);
    const int lh = std::max(1, (m.wgPx * 254 + c.dpi - 1) / c.dpi);
    const int n = static_cast<int>(c.lines.size());
    const int step = static_cast<int>(std::lround(lh * c.spacing));
    EXPECT_EQ(w, static_cast<int>(std::lround(xw * (c.left + c.right))) + tw);
    EXPECT_EQ(h, static_cast<int>(std::lround(lh * (c.top + c.bottom))) + lh + (n - 1) * step);
    // 12 points of Arial: a line is roughly 4 to 6 mm high at any resolution.
    EXPECT_GT(lh, 35);
    EXPECT_LT(lh, 65);
  }
}

}  // namespace

namespace {

// A band read from a stream takes the sizes it was saved with as its
// defaults, and its rows know their fields again.
TEST(BandGeometry, ReadBandTakesItsSizesAsDefaults) {
  TMPrintBand source(nullptr);
  source.SetName("Band");
  AddGrid(source, 2, 2);
  source.Columns()->GetColumns(1)->SetWidth(250);
  source.Columns()->GetColumns(1)->SetTextWidth(7);
  source.Rows()->GetRows(0)->SetHeight(40);
  source.Rows()->GetRows(1)->SetActive(false);
  TMemoryStream stream;
  stream.WriteComponent(&source);

  stream.SetPosition(0);
  TMPrintBand band(nullptr);
  stream.ReadComponent(&band);
  ASSERT_EQ(band.Columns()->Count(), 2);
  ASSERT_EQ(band.Rows()->Count(), 2);
  EXPECT_EQ(band.Columns()->GetColumns(1)->Width(), 250);
  EXPECT_EQ(band.Columns()->GetColumns(1)->DefaultWidth(), 250);
  EXPECT_EQ(band.Columns()->GetColumns(1)->DefaultTextWidth(), 7);
  EXPECT_EQ(band.Rows()->GetRows(0)->DefaultHeight(), 40);
  EXPECT_FALSE(band.Rows()->GetRows(1)->Active());
  EXPECT_EQ(band.Rows()->GetRows(1)->Name(), "Row2");
  EXPECT_EQ(band.GetTotalHeight(), 40);
}

}  // namespace
