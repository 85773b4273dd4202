// Lines, shapes, barcodes and pictures on the editor canvas: frames, grips,
// hit codes and the pixels they leave.
#include <cmath>
#include <string>

#include "draw_fixture.h"

using labelfile::Dib;

namespace {

constexpr TColor kSilver = RGB(192, 192, 192);
constexpr TColor kGrey = RGB(128, 128, 128);
constexpr TColor kRed = RGB(255, 0, 0);

struct ZoomCase {
  float mag;
  int dpm;
};
const ZoomCase kZooms[] = {{0.25f, 1}, {0.5f, 2}, {1.0f, 4}, {2.0f, 8}};

Line MakeLine(int x1, int y1, int x2, int y2) {
  Line l;
  l.x1 = static_cast<std::int16_t>(x1); l.y1 = static_cast<std::int16_t>(y1);
  l.x2 = static_cast<std::int16_t>(x2); l.y2 = static_cast<std::int16_t>(y2);
  l.GetFrame(nullptr);
  return l;
}

Shape MakeShape(int x1, int y1, int x2, int y2, unsigned char kind, unsigned char fill) {
  Shape s;
  s.x1 = static_cast<std::int16_t>(x1); s.y1 = static_cast<std::int16_t>(y1);
  s.x2 = static_cast<std::int16_t>(x2); s.y2 = static_cast<std::int16_t>(y2);
  s.shape_kind = kind;
  s.fill = fill;
  s.GetFrame(nullptr);
  return s;
}

}  // namespace

TEST_F(DrawTest, ViewDpmFollowsZoomAndNeverDropsToZero) {
  EXPECT_EQ(view.base_dpm, 4);  // 96 ppi x 0.03937 = 3.78, taken up
  for (const ZoomCase& z : kZooms) {
    Zoom(z.mag);
    EXPECT_EQ(view.dpm, z.dpm) << z.mag;
  }
  EditorView coarse(25);  // 1 pixel per millimetre at zoom 1
  coarse.SetMag(0.25f);
  EXPECT_EQ(coarse.dpm, 1);
}

TEST_F(DrawTest, LineFramesAndGripsAtEveryZoom) {
  for (const ZoomCase& z : kZooms) {
    SCOPED_TRACE(z.mag);
    Zoom(z.mag);
    const int d = z.dpm;
    Line rising = MakeLine(10, 30, 40, 20);
    TRect f;
    rising.GetFrame(&f);
    EXPECT_EQ(f, TRect(10 * d, 20 * d, 40 * d, 30 * d));
    EXPECT_EQ(rising.IsClicked(10 * d, 30 * d, 1), 3);  // left end, bottom
    EXPECT_EQ(rising.IsClicked(40 * d + 4, 20 * d - 4, 1), 2);
    Line falling = MakeLine(10, 20, 40, 30);
    EXPECT_EQ(falling.IsClicked(10 * d - 4, 20 * d, 1), 4);
    EXPECT_EQ(falling.IsClicked(40 * d, 30 * d + 4, 1), 5);
    EXPECT_EQ(falling.IsClicked(40 * d, 30 * d + 4, 0), 0);  // other layer, even on a grip
  }
}

TEST_F(DrawTest, StraightLineHitBands) {
  // dpm 4, width 1: pen width 0 and a band of 5 pixels on either side.
  Line h = MakeLine(10, 10, 30, 10);
  EXPECT_EQ(h.IsClicked(40, 40, 1), 3);
  EXPECT_EQ(h.IsClicked(120, 40, 1), 2);
  EXPECT_EQ(h.IsClicked(123, 40, 1), 2);  // 3 pixels beyond the end: grip
  EXPECT_EQ(h.IsClicked(126, 40, 1), 0);  // 6 beyond: miss
  EXPECT_EQ(h.IsClicked(80, 45, 1), 1);
  EXPECT_EQ(h.IsClicked(80, 46, 1), 0);
  Line v = MakeLine(10, 10, 10, 30);
  EXPECT_EQ(v.IsClicked(35, 80, 1), 1);
  EXPECT_EQ(v.IsClicked(34, 80, 1), 0);
  v.width = 10;  // 1 mm: 4 more pixels
  EXPECT_EQ(v.IsClicked(31, 80, 1), 1);
  EXPECT_EQ(v.IsClicked(30, 80, 1), 0);
}

TEST_F(DrawTest, SlantedLineIsHitNearItsAxisInsideItsFrameOnly) {
  Line l = MakeLine(10, 10, 30, 30);  // 45 degrees, frame 40..120
  EXPECT_FLOAT_EQ(l.slope, 1);
  EXPECT_FLOAT_EQ(l.intercept, 0);
  EXPECT_EQ(l.IsClicked(80, 80, 1), 1);
  EXPECT_EQ(l.IsClicked(90, 80, 1), 1);   // 7 pixels off the axis
  EXPECT_EQ(l.IsClicked(100, 80, 1), 0);  // 14 pixels off
  EXPECT_EQ(l.IsClicked(130, 130, 1), 0);  // on the extension, outside the frame
  l.width = 20;  // 2 mm: 8 + 10 pixels
  EXPECT_EQ(l.IsClicked(100, 80, 1), 1);
}

TEST_F(DrawTest, ShapeHitCodes) {
  Shape rect = MakeShape(10, 10, 60, 60, 0, 0);  // frame 40..240
  EXPECT_EQ(rect.IsClicked(42, 42, 1), 4);
  EXPECT_EQ(rect.IsClicked(238, 243, 1), 5);
  EXPECT_EQ(rect.IsClicked(40, 240, 1), 3);
  EXPECT_EQ(rect.IsClicked(240, 40, 1), 2);
  EXPECT_EQ(rect.IsClicked(140, 140, 1), 0);  // the middle of an open rectangle
  EXPECT_EQ(rect.IsClicked(140, 45, 1), 1);
  EXPECT_EQ(rect.IsClicked(140, 46, 1), 0);
  EXPECT_EQ(rect.IsClicked(140, 35, 1), 1);
  EXPECT_EQ(rect.IsClicked(140, 34, 1), 0);
  EXPECT_EQ(rect.IsClicked(245, 140, 1), 1);
  Shape filled = MakeShape(10, 10, 60, 60, 0, 1);
  EXPECT_EQ(filled.IsClicked(140, 140, 1), 1);
  EXPECT_EQ(filled.IsClicked(41, 41, 1), 4);  // the grip wins over the inside
  EXPECT_EQ(filled.IsClicked(140, 241, 1), 0);
  Shape ellipse = MakeShape(10, 10, 60, 60, 2, 0);
  EXPECT_EQ(ellipse.IsClicked(50, 50, 1), 1);  // near the box's corner, far from the curve
  EXPECT_EQ(ellipse.IsClicked(140, 70, 1), 1);
  EXPECT_EQ(ellipse.IsClicked(140, 71, 1), 0);
  Shape round = MakeShape(10, 10, 60, 60, 1, 0);
  round.radius_y = 20;  // 20 pixels inward at the top and bottom
  EXPECT_EQ(round.IsClicked(140, 60, 1), 1);
  EXPECT_EQ(round.IsClicked(140, 61, 1), 0);
  EXPECT_EQ(round.IsClicked(46, 140, 1), 0);  // left: radius_x 5, 5 pixels
  Shape odd = MakeShape(10, 10, 60, 60, 3, 0);
  EXPECT_EQ(odd.IsClicked(140, 40, 1), 0);
  EXPECT_EQ(odd.IsClicked(40, 40, 1), 4);
  odd.fill = 1;
  EXPECT_EQ(odd.IsClicked(140, 140, 1), 1);
  EXPECT_EQ(rect.IsClicked(40, 40, 0), 0);
}

TEST_F(DrawTest, LineAndRectanglePixelsKeepWindowsRules) {
  Clear(kSilver);
  Line l = MakeLine(10, 10, 30, 10);
  l.ink_color = {255, 0, 0};
  l.Paint(C(), 0, 0, 3, 1);
  EXPECT_EQ(Px(40, 40), kRed);
  EXPECT_EQ(Px(119, 40), kRed);
  EXPECT_EQ(Px(120, 40), kSilver);  // the last pixel is left out
  Shape s = MakeShape(10, 20, 30, 40, 0, 1);
  s.ink_color = {0, 0, 0};
  s.paper_color = {255, 0, 0};
  s.Paint(C(), 0, 0, 3, 1);
  EXPECT_EQ(Px(40, 80), clBlack);
  EXPECT_EQ(Px(119, 159), clBlack);
  EXPECT_EQ(Px(80, 120), kRed);
  EXPECT_EQ(Px(120, 120), kSilver);  // no right edge
  EXPECT_EQ(Px(80, 160), kSilver);   // no bottom edge
  s.Paint(C(), 0, 0, 3, 0);          // not its layer
  s.Paint(C(), 0, 0, 1, 1);
  EXPECT_EQ(Count(40, 80, 120, 160, clWhite), 80 * 80);
  // Scrolled by (5, 10) mm, the shape moves by (20, 40) pixels.
  Clear(kSilver);
  s.Paint(C(), 5, 10, 3, 1);
  EXPECT_EQ(Px(20, 40), clBlack);
  EXPECT_EQ(Px(60, 80), kRed);
  EXPECT_EQ(C()->Pen()->Width(), 1);
}

TEST_F(DrawTest, DashedLineIsCoveredWholeWhenErased) {
  Clear(kSilver);
  Line l = MakeLine(5, 10, 60, 10);
  l.style = 1;
  l.ink_color = {255, 0, 0};
  l.Paint(C(), 0, 0, 3, 1);
  const int red = Count(20, 40, 240, 41, kRed);
  EXPECT_GT(red, 0);
  EXPECT_LT(red, 220);  // the gaps let the label show through
  EXPECT_EQ(Count(20, 40, 240, 41, kSilver), 220 - red);
  l.Paint(C(), 0, 0, 1, 1);
  EXPECT_EQ(Count(20, 40, 240, 41, clWhite), 220);  // gaps included
}

TEST_F(DrawTest, BarcodePlaceholderGeometry) {
  Barcode b;
  b.x1 = 10;
  b.y1 = 10;
  b.height = 26;
  TRect f;
  b.GetFrame(&f);
  EXPECT_EQ(f, TRect(40, 40, 120, 144));
  EXPECT_EQ(b.x2, 30);
  EXPECT_EQ(b.y2, 36);
  EXPECT_EQ(b.outline[4], TPoint(100, 66));
  EXPECT_EQ(b.outline[5], TPoint(120, 92));
  EXPECT_EQ(b.outline[6], TPoint(100, 118));
  struct Case {
    unsigned char orientation;
    TRect frame;
    TPoint x2y2;
  } const cases[] = {
      {0, TRect(40, 40, 120, 144), TPoint(30, 36)},
      {1, TRect(40, -40, 144, 40), TPoint(36, 10)},
      {2, TRect(-40, -64, 40, 40), TPoint(10, 10)},
      {3, TRect(-64, 40, 40, 120), TPoint(10, 30)},
      {6, TRect(-40, -64, 40, 40), TPoint(10, 10)},  // a file's 6 turns as 2
  };
  for (const Case& c : cases) {
    b.orientation = c.orientation;
    b.GetFrame(&f);
    EXPECT_EQ(f, c.frame) << int(c.orientation);
    EXPECT_EQ(TPoint(b.x2, b.y2), c.x2y2) << int(c.orientation);
  }
  // Every zoom and orientation: the far side lies 20 mm from the anchor and
  // the outline's first four points are the frame's corners.
  for (const ZoomCase& z : kZooms) {
    Zoom(z.mag);
    for (unsigned char o = 0; o < 4; ++o) {
      b.orientation = o;
      b.GetFrame(&f);
      EXPECT_EQ(f.Width() * f.Height(), 20 * 26 * z.dpm * z.dpm);
      for (int i = 0; i < 4; ++i) {
        const TPoint p = b.outline[static_cast<std::size_t>(i)];
        EXPECT_TRUE((p.x == f.Left || p.x == f.Right) && (p.y == f.Top || p.y == f.Bottom));
      }
    }
  }
}

TEST_F(DrawTest, BarcodeHitsItsWholeFrameOnly) {
  Barcode b;
  b.x1 = 10;
  b.y1 = 10;
  b.GetFrame(nullptr);
  EXPECT_EQ(b.IsClicked(118, 66, 1), 1);   // inside the frame, on a notch
  EXPECT_EQ(b.IsClicked(40, 40, 1), 1);
  EXPECT_EQ(b.IsClicked(39, 40, 1), 0);
  EXPECT_EQ(b.IsClicked(121, 145, 1), 0);
  EXPECT_EQ(b.IsClicked(120, 144, 1), 1);
  EXPECT_EQ(b.IsClicked(80, 80, 0), 0);
  b.layer = 0;
  EXPECT_EQ(b.IsClicked(80, 80, 0), 1);
}

TEST_F(DrawTest, BarcodePixels) {
  Clear(kSilver);
  Barcode b;
  b.x1 = 10;
  b.y1 = 10;
  b.ink_color = {255, 0, 0};
  b.paper_color = {255, 255, 255};
  b.Paint(C(), 0, 0, 3, 1);
  EXPECT_EQ(Px(110, 50), kGrey);       // the body
  EXPECT_EQ(Px(118, 66), kSilver);     // inside the notch
  EXPECT_EQ(Px(45, 92), kGrey);
  // "KOD" turned by 90 degrees on a white box, centred on (52, 92).
  EXPECT_GT(Count(52, 70, 80, 114, kRed), 20);
  EXPECT_GT(Count(52, 70, 80, 114, clWhite), 20);
  b.Paint(C(), 0, 0, 1, 1);
  EXPECT_EQ(Count(40, 40, 100, 144, clWhite), 60 * 104);  // text and its box included
  b.Paint(C(), 0, 0, 2, 1);
  EXPECT_EQ(Count(40, 40, 100, 144, kSilver), 60 * 104);
  Clear(kSilver);
  b.Paint(C(), 0, 0, 3, 0);  // the upper pass leaves a lower-layer code alone
  EXPECT_EQ(Count(0, 0, 200, 200, kSilver), 200 * 200);
}

TEST_F(DrawTest, PictureWithoutBitmapIsAHatchedBox) {
  Clear(kSilver);
  Image img;
  img.x1 = 10; img.y1 = 10; img.x2 = 30; img.y2 = 20;
  img.GetFrame(nullptr);
  img.Paint(C(), 0, 0, 3, 1);
  EXPECT_EQ(Px(40, 40), clBlack);
  EXPECT_EQ(Px(119, 79), clBlack);
  EXPECT_EQ(Px(120, 80), kSilver);
  const int black = Count(41, 41, 119, 79, clBlack);
  EXPECT_GT(black, 78 * 38 / 8);  // cross-hatched ...
  EXPECT_GT(Count(41, 41, 119, 79, kSilver), 78 * 38 / 2);  // ... with the label showing through
  EXPECT_EQ(img.IsClicked(40, 40, 1), 4);
  EXPECT_EQ(img.IsClicked(120, 80, 1), 5);
  EXPECT_EQ(img.IsClicked(40, 80, 1), 3);
  EXPECT_EQ(img.IsClicked(120, 40, 1), 2);
  EXPECT_EQ(img.IsClicked(80, 60, 1), 1);
  EXPECT_EQ(img.IsClicked(80, 60, 0), 0);
}

TEST_F(DrawTest, PictureNaturalAndStretchedSizes) {
  const auto bmp_bytes = SolidBmp(96, 48, 255, 0, 0);
  Image img;
  img.SetPicture(Dib::FromBmp(bmp_bytes.data(), bmp_bytes.size()));
  ASSERT_TRUE(img.picture);
  EXPECT_NEAR(img.natural_width, 25.4, 1e-4);
  EXPECT_NEAR(img.natural_height, 12.7, 1e-4);
  img.natural = 1;
  img.x2 = 25;
  img.y2 = 12;
  TRect f;
  img.GetFrame(&f);
  EXPECT_EQ(f, TRect(0, 0, 100, 48));
  Clear(kSilver);
  img.Paint(C(), 0, 0, 3, 1);
  EXPECT_EQ(Count(0, 0, 120, 60, kRed), 101 * 50);
  EXPECT_EQ(Px(100, 49), kRed);
  img.Paint(C(), 0, 0, 1, 1);
  EXPECT_EQ(Count(0, 0, 120, 60, clWhite), 104 * 52);
  // No grips at natural size: a press near a corner moves or misses.
  EXPECT_EQ(img.IsClicked(2, 2, 1), 1);
  EXPECT_EQ(img.IsClicked(103, 50, 1), 0);
  EXPECT_EQ(img.IsClicked(98, 46, 1), 1);

  img.natural = 0;
  img.x2 = 50;
  img.y2 = 50;
  for (const ZoomCase& z : {ZoomCase{1.0f, 4}, ZoomCase{2.0f, 8}}) {
    Zoom(z.mag);
    TBitmap big(420, 420);
    TCanvas* c = big.Canvas();
    c->Brush()->SetColor(kSilver);
    c->FillRect(TRect(0, 0, 420, 420));
    img.Paint(c, 0, 0, 3, 1);
    const int side = 50 * z.dpm;
    EXPECT_EQ(c->GetPixel(side - 1, side - 1) & 0xFFFFFF, kRed);
    EXPECT_EQ(c->GetPixel(side, side - 1) & 0xFFFFFF, kSilver);
    EXPECT_EQ(c->GetPixel(side - 1, side) & 0xFFFFFF, kSilver);
  }
}

TEST_F(DrawTest, PaintKeepsAClearedPictureForTheElementsSharingIt) {
  const auto bmp_bytes = SolidBmp(8, 8, 255, 0, 0);
  Image img;
  img.x2 = 10;
  img.y2 = 10;
  img.SetPicture(Dib::FromBmp(bmp_bytes.data(), bmp_bytes.size()));
  Image work = img;      // the dialog's work element shares the block
  work.no_picture = 1;   // "Kasuj bitmapę"
  Clear(kSilver);
  work.Paint(C(), 0, 0, 3, 1);
  EXPECT_EQ(Count(0, 0, 40, 40, kRed), 0);
  ASSERT_TRUE(img.picture);
  img.Paint(C(), 0, 0, 3, 1);
  EXPECT_EQ(Px(20, 20), kRed);
  // A flag saying there is a picture where none is held draws the hatching.
  Image broken;
  broken.x2 = 10;
  broken.y2 = 10;
  broken.no_picture = 0;
  Clear(kSilver);
  broken.Paint(C(), 0, 0, 3, 1);
  EXPECT_EQ(Px(0, 0), clBlack);
}
