// Fields painted in graphic mode onto bitmaps at printer and screen
// resolutions: the device rectangle, clipping, owner drawing, pictures,
// frames, text placement and the device font.
#include <array>
#include <cmath>
#include <string>

#include "lib/print/tests/paint_fixture.h"
#include "platform/gui/gdi.h"

namespace {

constexpr TColor kRed = 0x0000FF;
constexpr TColor kGreen = 0x00FF00;
constexpr TColor kBlue = 0xFF0000;
constexpr TColor kYellow = 0x00FFFF;
constexpr TColor kWhite = 0xFFFFFF;

int Dev(int tenths, int dpi) { return static_cast<int>(static_cast<long long>(tenths) * dpi / 254); }

}  // namespace

TEST(FieldPaint, DeviceRectangleTruncatesAtEveryResolution) {
  for (int dpi : {96, 203, 300}) {
    SCOPED_TRACE(dpi);
    OneCellBand b(1000, 1000);
    b.field->SetBackground(true);
    b.field->SetBackgroundColor(kRed);
    auto bmp = WhiteBitmap(200, 200);
    const TRect rect(10, 10, 110, 60);
    b.field->Paint(bmp->Canvas(), rect, dpi, dpi, pctxDocPreview, nullptr);
    const TRect d(Dev(10, dpi), Dev(10, dpi), Dev(110, dpi), Dev(60, dpi));
    EXPECT_EQ(InkBox(*bmp), d);
    EXPECT_EQ(PixelAt(*bmp, d.Left, d.Top), kRed);
  }
  // At 96 dpi 110 tenths is 41.6 pixels: the field ends before pixel 41.
  EXPECT_EQ(Dev(110, 96), 41);
}

TEST(FieldPaint, NothingOutsideTheClipNotEvenOwnerDrawing) {
  OneCellBand b(1000, 1000);
  b.field->SetBackground(true);
  b.field->SetBackgroundColor(kRed);
  int calls = 0;
  TRect seenRect;
  TRect* seenClip = nullptr;
  b.band.OnOwnerDraw.Code = [&](TMPrintBand* band, TMPrintField* f, TCanvas*, const TRect& r, int rx, int ry,
                                TMPrintContext ctx, TRect* clip) {
    ++calls;
    EXPECT_EQ(band, &b.band);
    EXPECT_EQ(f, b.field);
    EXPECT_EQ(rx, 300);
    EXPECT_EQ(ry, 203);
    EXPECT_EQ(ctx, pctxEMF);
    seenRect = r;
    seenClip = clip;
  };
  auto bmp = WhiteBitmap(300, 300);
  const TRect rect(254, 254, 508, 508);  // pixels 300..600 across at 300 dpi
  TRect clip(0, 0, 299, 199);
  b.field->Paint(bmp->Canvas(), rect, 300, 300, pctxDocPreview, &clip);
  EXPECT_EQ(InkBox(*bmp), TRect(0, 0, 0, 0));

  b.field->SetOwnerDraw(true);
  b.field->Paint(bmp->Canvas(), rect, 300, 203, pctxEMF, &clip);
  EXPECT_EQ(calls, 0);
  // Touching the clip's edge counts as inside.
  clip = TRect(0, 0, 300, 300);
  b.field->Paint(bmp->Canvas(), rect, 300, 203, pctxEMF, &clip);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seenRect, rect);
  EXPECT_EQ(seenClip, &clip);
  EXPECT_EQ(InkBox(*bmp), TRect(0, 0, 0, 0));  // the handler drew nothing
}

TEST(FieldPaint, OwnerDrawWithoutHandlerStaysBlank) {
  OneCellBand b(1000, 500);
  b.field->SetOwnerDraw(true);
  b.field->SetBackground(true);
  b.field->SetBackgroundColor(kRed);
  for (int s = 0; s < 4; ++s) b.field->SetFrame(s, 1);
  b.field->SetStyle(b.style);
  b.field->Lines()->SetText("Text");
  auto bmp = WhiteBitmap(400, 200);
  b.band.Paint(bmp->Canvas(), 0, 0, 96, 96, pctxDocPreview, nullptr);
  EXPECT_EQ(InkBox(*bmp), TRect(0, 0, 0, 0));
  b.field->SetOwnerDraw(false);
  b.band.Paint(bmp->Canvas(), 0, 0, 96, 96, pctxDocPreview, nullptr);
  EXPECT_EQ(InkBox(*bmp), TRect(0, 0, Dev(1000, 96), Dev(500, 96)));
}

namespace {

// 300 x 150 pixels: the left half red, the right half blue, and a green
// block in the bottom-left corner (the bottom-left pixel is a bitmap's
// key colour).
void SetTwoHalvesPicture(TMPrintField* f) {
  TBitmap pic;
  pic.SetPixelFormat(pf24bit);
  pic.SetSize(300, 150);
  TCanvas* c = pic.Canvas();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(kRed);
  c->FillRect(TRect(0, 0, 150, 150));
  c->Brush()->SetColor(kBlue);
  c->FillRect(TRect(150, 0, 300, 150));
  c->Brush()->SetColor(kGreen);
  c->FillRect(TRect(0, 120, 30, 150));
  f->Picture()->SetGraphic(&pic);
  f->SetPPI(150);
}

}  // namespace

TEST(FieldPaint, PictureTakesItsInchesAndShowsTheKeyAsBackground) {
  for (int dpi : {96, 203, 300}) {
    SCOPED_TRACE(dpi);
    OneCellBand b(1000, 500);  // wider and taller than 2 x 1 inches
    SetTwoHalvesPicture(b.field);
    auto bmp = WhiteBitmap(Dev(1000, dpi) + 10, Dev(500, dpi) + 10);
    b.band.Paint(bmp->Canvas(), 0, 0, dpi, dpi, pctxDocPreview, nullptr);
    const int pw = 300 * dpi / 150, ph = 150 * dpi / 150;
    EXPECT_EQ(InkBox(*bmp), TRect(0, 0, pw, ph));
    EXPECT_EQ(PixelAt(*bmp, 0, 0), kRed);
    EXPECT_EQ(PixelAt(*bmp, pw - 1, ph - 1), kBlue);
    EXPECT_EQ(PixelAt(*bmp, 0, ph - 1), kWhite);  // the green key shows white

    // With a background the key shows the background colour.
    b.field->SetBackground(true);
    b.field->SetBackgroundColor(kYellow);
    b.band.Paint(bmp->Canvas(), 0, 0, dpi, dpi, pctxDocPreview, nullptr);
    EXPECT_EQ(PixelAt(*bmp, 0, ph - 1), kYellow);
    EXPECT_EQ(PixelAt(*bmp, pw, 0), kYellow);
    EXPECT_EQ(PixelAt(*bmp, pw - 1, 0), kBlue);
  }
}

TEST(FieldPaint, CentredPictureIsCutOnBothSides) {
  for (int dpi : {96, 203, 300}) {
    SCOPED_TRACE(dpi);
    OneCellBand b(254, 254);  // one inch: half the picture's width
    SetTwoHalvesPicture(b.field);
    b.field->SetAlignmentH(maCenter);
    auto bmp = WhiteBitmap(dpi + 10, dpi + 10);
    b.band.Paint(bmp->Canvas(), 0, 0, dpi, dpi, pctxDocPreview, nullptr);
    // The red-blue edge (the picture's middle) lies in the field's middle.
    int edge = -1;
    for (int x = 0; x + 1 < dpi; ++x)
      if (PixelAt(*bmp, x, 0) == kRed && PixelAt(*bmp, x + 1, 0) == kBlue) edge = x + 1;
    EXPECT_NEAR(edge, dpi / 2, 1);
    EXPECT_EQ(PixelAt(*bmp, 0, 0), kRed);
    EXPECT_EQ(PixelAt(*bmp, dpi - 1, 0), kBlue);
    EXPECT_EQ(PixelAt(*bmp, dpi, 0), kWhite);
  }
}

TEST(FieldPaint, PaintingLeavesTheFieldsPictureAlone) {
  OneCellBand b(1000, 500);
  SetTwoHalvesPicture(b.field);
  const std::vector<std::uint8_t> before = b.field->Picture()->StoredData();
  auto* editor = new CountingEditor();
  b.band.Editor = editor;
  auto bmp = WhiteBitmap(300, 200);
  b.band.Paint(bmp->Canvas(), 0, 0, 96, 96, pctxDocPreview, nullptr);
  EXPECT_TRUE(editor->Items.empty());
  EXPECT_FALSE(b.field->Picture()->Graphic()->Transparent());
  EXPECT_EQ(b.field->Picture()->StoredData(), before);
}

TEST(FieldPaint, NoPictureForTheDriverWithoutRaster) {
  OneCellBand b(1000, 500);
  SetTwoHalvesPicture(b.field);
  b.field->SetBackground(true);
  b.field->SetBackgroundColor(kYellow);
  b.field->SetFrame(3, 1);
  b.field->SetFrameColor(kBlue);
  b.band.Rows()->GetRows(0)->SetHeight(500);
  for (TMPrintContext context : {pctxDriverNoRaster, pctxDriver}) {
    SCOPED_TRACE(context);
    auto bmp = WhiteBitmap(400, 200);
    // The bottom frame covers the whole row: look above it for the picture.
    b.field->SetFrame(3, 0);
    b.band.Paint(bmp->Canvas(), 0, 0, 96, 96, context, nullptr);
    EXPECT_EQ(PixelAt(*bmp, 0, 0), context == pctxDriver ? kRed : kYellow);
    EXPECT_EQ(PixelAt(*bmp, 300, 0), kYellow);
    b.field->SetFrame(3, 1);
    b.band.Paint(bmp->Canvas(), 0, 0, 96, 96, context, nullptr);
    EXPECT_EQ(PixelAt(*bmp, 300, 0), kBlue);
  }
}

TEST(FieldPaint, AbsurdPictureSizeFailsBeforeAllocating) {
  OneCellBand b(300000, 300000);
  SetTwoHalvesPicture(b.field);
  b.field->SetPPI(25);
  auto bmp = WhiteBitmap(10, 10);
  TRect clip(0, 0, 1000000, 1000000);
  EXPECT_THROW(b.band.Paint(bmp->Canvas(), 0, 0, 2400, 2400, pctxDocPreview, &clip), EOutOfMemory);
  // Within the canvas's own clip the same picture paints.
  b.band.Paint(bmp->Canvas(), 0, 0, 2400, 2400, pctxDocPreview, nullptr);
  EXPECT_EQ(PixelAt(*bmp, 0, 0), kRed);
}

TEST(FieldPaint, FinallyHiddenIsLeftOutForDriversOnly) {
  const std::pair<TMPrintContext, bool> cases[] = {{pctxBandDesigner, true}, {pctxDocPreview, true},
                                                   {pctxDriver, false}, {pctxDriverNoRaster, false},
                                                   {pctxEMF, true}};
  for (auto [context, painted] : cases) {
    SCOPED_TRACE(context);
    OneCellBand b(100, 100);
    b.field->SetBackground(true);
    b.field->SetBackgroundColor(kRed);
    b.field->SetFinallyHidden(true);
    auto bmp = WhiteBitmap(20, 20);
    b.band.Paint(bmp->Canvas(), 0, 0, 96, 96, context, nullptr);
    EXPECT_EQ(PixelAt(*bmp, 0, 0), painted ? kRed : kWhite);
  }
}

TEST(FieldPaint, FrameThicknessFromTheEdgeColumnsAndRows) {
  // Columns: 1 (a 0.1 mm edge), 500; rows: 1, 300. Left and top frames.
  struct Case {
    int dpi;
    TMPrintContext context;
    int thickness;  // 0: not drawn
  };
  const Case cases[] = {{300, pctxDriver, 1},     {96, pctxDocPreview, 1},       {96, pctxEMF, 1},
                        {96, pctxBandDesigner, 1}, {96, pctxDriver, 0}, {96, pctxDriverNoRaster, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dpi) + " " + std::to_string(c.context));
    TMPrintBand band(nullptr);
    AddGrid(band, 2, 2);
    band.Columns()->GetColumns(0)->SetWidth(1);
    band.Columns()->GetColumns(1)->SetWidth(500);
    band.Rows()->GetRows(0)->SetHeight(1);
    band.Rows()->GetRows(1)->SetHeight(300);
    TMPrintField* f = AddSpanField(band, 0, 1, 0, 1);
    f->SetFrame(0, 1);
    f->SetFrame(1, 1);
    f->SetFrameColor(kBlue);
    auto bmp = WhiteBitmap(Dev(501, c.dpi) + 5, Dev(301, c.dpi) + 5);
    band.Paint(bmp->Canvas(), 0, 0, c.dpi, c.dpi, c.context, nullptr);
    const int mid = Dev(150, c.dpi);
    EXPECT_EQ(PixelAt(*bmp, 0, mid), c.thickness ? kBlue : kWhite);
    EXPECT_EQ(PixelAt(*bmp, c.thickness, mid), kWhite);
    EXPECT_EQ(PixelAt(*bmp, mid, 0), c.thickness ? kBlue : kWhite);
    EXPECT_EQ(PixelAt(*bmp, mid, c.thickness), kWhite);
  }
}

TEST(FieldPaint, FrameIsLimitedToTheField) {
  OneCellBand b(1000, 1000);
  for (int s = 0; s < 4; ++s) b.field->SetFrame(s, 1);
  b.field->SetFrameColor(kBlue);
  auto bmp = WhiteBitmap(100, 100);
  // A rectangle narrower than the column the frame comes from.
  b.field->Paint(bmp->Canvas(), TRect(0, 0, 127, 127), 100, 100, pctxDocPreview, nullptr);
  EXPECT_EQ(InkBox(*bmp), TRect(0, 0, 50, 50));
}

// --- text

namespace {

// The measures a field's text is laid out with, taken the way a reader of
// the field's style would: the style's font made for the resolution.
struct TextMeasures {
  int xw, lh;
};
TextMeasures Measure(TMPrintField* f, int dpi) {
  auto bmp = WhiteBitmap(4, 4);
  f->PrepareFont(bmp->Canvas()->Font(), dpi);
  return {std::max(1, bmp->Canvas()->TextWidth("x")), std::max(1, bmp->Canvas()->TextHeight("Wg"))};
}

// The same text written once at (x, y) with the field's font, clipped to
// the rectangle: what the field's paint must give.
std::vector<std::uint32_t> Reference(TMPrintField* f, int w, int h, int dpi, const TRect& clip,
                                     const std::vector<std::pair<int, int>>& origins, const char* text) {
  auto bmp = WhiteBitmap(w, h);
  f->PrepareFont(bmp->Canvas()->Font(), dpi);
  bmp->Canvas()->Brush()->SetStyle(bsClear);
  for (auto [x, y] : origins) bmp->Canvas()->TextRect(clip, x, y, text);
  return PixelsOf(*bmp);
}

}  // namespace

TEST(FieldPaint, TextOriginsForEveryRotationAndAlignment) {
  const int dpi = 100;
  const TMAlignment alignments[] = {maLeftTop, maCenter, maRightBottom};
  for (TMPrintFontRotation rot : {frot0, frot90, frot180, frot270}) {
    for (TMAlignment ah : alignments) {
      for (TMAlignment av : alignments) {
        SCOPED_TRACE(std::to_string(rot) + " " + std::to_string(ah) + " " + std::to_string(av));
        OneCellBand b(1016, 1016);  // 400 pixels
        b.field->SetStyle(b.style);
        b.style->SetMargin(0, 1);  // left, in widths of "x" along the text
        b.style->SetMargin(1, 2);  // top, in line heights across it
        b.style->SetMargin(2, 3);
        b.style->SetMargin(3, 0.5);
        b.field->SetRotation(rot);
        b.field->SetAlignmentH(ah);
        b.field->SetAlignmentV(av);
        b.field->Lines()->SetText("Hag");
        auto bmp = WhiteBitmap(400, 400);
        b.band.Paint(bmp->Canvas(), 0, 0, dpi, dpi, pctxDocPreview, nullptr);

        const TextMeasures m = Measure(b.field, dpi);
        auto probe = WhiteBitmap(4, 4);
        b.field->PrepareFont(probe->Canvas()->Font(), dpi);
        const int w = probe->Canvas()->TextWidth("Hag");
        const int bh = m.lh;
        const TRect d(0, 0, 400, 400);
        auto rnd = [](double v) { return static_cast<int>(std::lround(v)); };
        // Margins taken from each side by rotation (left, top, right, bottom).
        TRect r;
        if (rot == frot0)
          r = TRect(rnd(m.xw * 1.0), rnd(m.lh * 2.0), 400 - rnd(m.xw * 3.0), 400 - rnd(m.lh * 0.5));
        if (rot == frot90)
          r = TRect(rnd(m.lh * 2.0), rnd(m.xw * 3.0), 400 - rnd(m.lh * 0.5), 400 - rnd(m.xw * 1.0));
        if (rot == frot180)
          r = TRect(rnd(m.xw * 3.0), rnd(m.lh * 0.5), 400 - rnd(m.xw * 1.0), 400 - rnd(m.lh * 2.0));
        if (rot == frot270)
          r = TRect(rnd(m.lh * 0.5), rnd(m.xw * 1.0), 400 - rnd(m.lh * 2.0), 400 - rnd(m.xw * 3.0));
        const int i = av == maLeftTop ? 0 : av == maCenter ? 1 : 2;
        const int j = ah == maLeftTop ? 0 : ah == maCenter ? 1 : 2;
        int x = 0, y = 0;
        if (rot == frot0) {
          y = std::array<int, 3>{r.Top, (r.Top + r.Bottom - bh) / 2, r.Bottom - bh}[i];
          x = std::array<int, 3>{r.Left, (r.Left + r.Right - w) / 2, r.Right - w}[j];
        } else if (rot == frot90) {
          x = std::array<int, 3>{r.Left, (r.Left + r.Right - bh) / 2, r.Right - bh}[i];
          y = std::array<int, 3>{r.Bottom, (r.Top + r.Bottom + w) / 2, r.Top + w}[j];
        } else if (rot == frot180) {
          y = std::array<int, 3>{r.Bottom, (r.Top + r.Bottom + bh) / 2, r.Top + bh}[i];
          x = std::array<int, 3>{r.Right, (r.Left + r.Right + w) / 2, r.Left + w}[j];
        } else {
          x = std::array<int, 3>{r.Right, (r.Left + r.Right + bh) / 2, r.Left + bh}[i];
          y = std::array<int, 3>{r.Top, (r.Top + r.Bottom - w) / 2, r.Bottom - w}[j];
        }
        EXPECT_EQ(PixelsOf(*bmp), Reference(b.field, 400, 400, dpi, d, {{x, y}}, "Hag"));
        EXPECT_NE(InkBox(*bmp), TRect(0, 0, 0, 0));
      }
    }
  }
}

TEST(FieldPaint, LineSpacingAndCharacterPitch) {
  const int dpi = 100;
  OneCellBand b(1016, 1016);
  b.field->SetStyle(b.style);
  b.field->Lines()->SetText("One\r\nTwo");
  const TextMeasures m = Measure(b.field, dpi);
  const TRect d(0, 0, 400, 400);
  for (double spacing : {1.5, 0.0}) {
    SCOPED_TRACE(spacing);
    b.style->SetSpacing(spacing);
    auto bmp = WhiteBitmap(400, 400);
    b.band.Paint(bmp->Canvas(), 0, 0, dpi, dpi, pctxDocPreview, nullptr);
    const int pitch = static_cast<int>(std::lround(m.lh * spacing));
    auto ref = WhiteBitmap(400, 400);
    b.field->PrepareFont(ref->Canvas()->Font(), dpi);
    ref->Canvas()->Brush()->SetStyle(bsClear);
    ref->Canvas()->TextRect(d, 0, 0, "One");
    ref->Canvas()->TextRect(d, 0, pitch, "Two");
    EXPECT_EQ(PixelsOf(*bmp), PixelsOf(*ref));
  }

  // 25.4 tenths per character at 100 dpi: 10 pixels a character, so five
  // characters are 50 wide whatever the font; right-aligned they start 50
  // pixels before the right edge.
  b.style->SetSpacing(1);
  b.style->SetCharSpacing(25.4);
  b.field->SetAlignmentH(maRightBottom);
  b.field->Lines()->SetText("Wi.Wi");
  auto bmp = WhiteBitmap(400, 400);
  b.band.Paint(bmp->Canvas(), 0, 0, dpi, dpi, pctxDocPreview, nullptr);
  std::vector<std::pair<int, int>> origins;
  auto ref = WhiteBitmap(400, 400);
  b.field->PrepareFont(ref->Canvas()->Font(), dpi);
  ref->Canvas()->Brush()->SetStyle(bsClear);
  const char* chars[] = {"W", "i", ".", "W", "i"};
  for (int k = 0; k < 5; ++k) ref->Canvas()->TextRect(d, 350 + 10 * k, 0, chars[k]);
  EXPECT_EQ(PixelsOf(*bmp), PixelsOf(*ref));
}

TEST(FieldPaint, RasterTextLandsWhereVectorTextLands) {
  for (TMPrintFontRotation rot : {frot0, frot90, frot180, frot270}) {
    SCOPED_TRACE(rot);
    OneCellBand b(1016, 1016);
    b.field->SetStyle(b.style);
    b.field->SetRotation(rot);
    b.field->SetAlignmentH(maCenter);
    b.field->SetAlignmentV(maCenter);
    b.field->Lines()->SetText("Raster\r\ntext");
    b.style->SetFontQuality(1);
    auto vector = WhiteBitmap(400, 400);
    b.band.Paint(vector->Canvas(), 0, 0, 100, 100, pctxDocPreview, nullptr);
    auto raster = WhiteBitmap(400, 400);
    b.band.Paint(raster->Canvas(), 0, 0, 100, 100, pctxDriver, nullptr);
    EXPECT_EQ(PixelsOf(*raster), PixelsOf(*vector));
    EXPECT_NE(InkBox(*raster), TRect(0, 0, 0, 0));

    // With a clip the line bitmap covers only what lies in it; inside the
    // clip the text is the same.
    const TRect inner(150, 150, 250, 250);
    TRect clip = inner;
    auto clipped = WhiteBitmap(400, 400);
    b.band.Paint(clipped->Canvas(), 0, 0, 100, 100, pctxDriver, &clip);
    for (int y = inner.Top; y < inner.Bottom; ++y)
      for (int x = inner.Left; x < inner.Right; ++x) ASSERT_EQ(PixelAt(*clipped, x, y), PixelAt(*vector, x, y));

    // A white font is keyed out on black: on a blue ground the white ink
    // lands in the same place and no key colour comes through.
    b.style->Font()->SetColor(kWhite);
    b.field->SetBackground(true);
    b.field->SetBackgroundColor(kBlue);
    auto onBlue = WhiteBitmap(400, 400);
    b.band.Paint(onBlue->Canvas(), 0, 0, 100, 100, pctxDriver, nullptr);
    auto onBlueVector = WhiteBitmap(400, 400);
    b.band.Paint(onBlueVector->Canvas(), 0, 0, 100, 100, pctxDocPreview, nullptr);
    EXPECT_EQ(InkBox(*onBlue, kBlue), InkBox(*onBlueVector, kBlue));
    const std::vector<std::uint32_t> px = PixelsOf(*onBlue);
    EXPECT_EQ(std::count(px.begin(), px.end(), 0u), 0);
  }
}

TEST(FieldPaint, PrepareFontMakesTheLogicalFont) {
  struct Case {
    const char* name;
    int size;
    TFontStyles styles;
    TFontPitch pitch;
    TMPrintFontRotation rotation;
    int resolution;
    int height, escapement, weight, pitchAndFamily;
    const char* face;
  };
  const std::string forty(40, 'F');
  const Case cases[] = {
      {"Liberation Sans", 10, TFontStyles(), fpDefault, frot0, 300, -41, 0, 400, 0, "Liberation Sans"},
      {"Arial", 12, TFontStyles() << fsBold << fsItalic, fpVariable, frot90, 96, -16, 900, 700, 2, "Arial"},
      {"Courier New", 9, TFontStyles() << fsUnderline << fsStrikeOut, fpFixed, frot180, 203, -25, 1800, 400, 1,
       "Courier New"},
      {"dEfAuLt", 8, TFontStyles(), fpDefault, frot270, 600, -66, 2700, 400, 0, "MS Sans Serif"},
      {forty.c_str(), 8, TFontStyles(), fpDefault, frot0, 72, -8, 0, 400, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OneCellBand b(100, 100);
    b.field->SetStyle(b.style);
    b.style->Font()->SetName(c.name);
    b.style->Font()->SetSize(c.size);
    b.style->Font()->SetStyle(c.styles);
    b.style->Font()->SetPitch(c.pitch);
    b.style->Font()->SetCharset(238);
    b.style->Font()->SetColor(kRed);
    b.field->SetRotation(c.rotation);
    TFont font;
    b.field->PrepareFont(&font, c.resolution);
    LOGFONTW lf;
    ASSERT_TRUE(GetFontRecord(font.Handle(), &lf));
    EXPECT_EQ(lf.lfHeight, c.height);
    EXPECT_EQ(lf.lfWidth, 0);
    EXPECT_EQ(lf.lfEscapement, c.escapement);
    EXPECT_EQ(lf.lfOrientation, c.escapement);
    EXPECT_EQ(lf.lfWeight, c.weight);
    EXPECT_EQ(lf.lfItalic, c.styles.Contains(fsItalic) ? 1 : 0);
    EXPECT_EQ(lf.lfUnderline, c.styles.Contains(fsUnderline) ? 1 : 0);
    EXPECT_EQ(lf.lfStrikeOut, c.styles.Contains(fsStrikeOut) ? 1 : 0);
    EXPECT_EQ(lf.lfCharSet, 238);
    EXPECT_EQ(lf.lfQuality, 0);
    EXPECT_EQ(lf.lfPitchAndFamily, c.pitchAndFamily);
    const std::u16string face(lf.lfFaceName);
    EXPECT_EQ(WideToUtf8(face), c.face ? std::string(c.face) : std::string(31, 'F'));
    EXPECT_EQ(font.Color(), kRed);
  }
}
