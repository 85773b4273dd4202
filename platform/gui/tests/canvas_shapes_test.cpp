// Pixel tests of Windows' drawing rules on bitmaps.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gui/bitmap.h"
#include "platform/gui/canvas.h"

namespace {

// A white bitmap and helpers to read back what was drawn.
class Surface {
 public:
  // The pixel format is set before anything is drawn, since At() relies on three bytes per pixel.
  // The surface starts out white with a solid white brush.
  Surface(int w, int h) : bmp(w, h) {
    bmp.SetPixelFormat(pf24bit);
    Clear();
  }
  // Fills through the canvas, so the current mapping and clip apply. The brush is left solid in
  // the given colour, so a test that wants another brush must set it after this call.
  void Clear(TColor c = clWhite) {
    c_()->Brush()->SetStyle(bsSolid);
    c_()->Brush()->SetColor(c);
    c_()->FillRect(Rect(0, 0, bmp.Width(), bmp.Height()));
  }
  TCanvas* c_() { return bmp.Canvas(); }
  // Read from the pixel rows, whatever mapping or clip the canvas has.
  TColor At(int x, int y) {
    // A 24-bit row holds blue, green, red, so red is at offset 2; x = 4 starts at byte 12. Nothing
    // checks the range: x and y must lie inside the bitmap.
    const std::uint8_t* px = bmp.ScanLine(y) + 3 * x;
    return RGB(px[2], px[1], px[0]);
  }
  // Rows of the picture: '#' for pixels that are not white.
  std::string Rows(int x0, int y0, int x1, int y1) {
    // The ranges are half-open: x1 and y1 are not read, and each row ends in a newline.
    std::string s;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) s += At(x, y) == clWhite ? '.' : '#';
      s += '\n';
    }
    return s;
  }
  // Bounding box of the pixels that are not white (empty when none).
  TRect Ink() {
    // The box starts inside out, so the first inked pixel sets all four sides. Right and Bottom
    // are one past the last pixel: a single dot at (3, 4) gives (3, 4, 4, 5). Right is still -1
    // when nothing was found.
    TRect r(1 << 20, 1 << 20, -1, -1);
    for (int y = 0; y < bmp.Height(); ++y)
      for (int x = 0; x < bmp.Width(); ++x)
        if (At(x, y) != clWhite) {
          r.Left = std::min(r.Left, x); r.Top = std::min(r.Top, y);
          r.Right = std::max(r.Right, x + 1); r.Bottom = std::max(r.Bottom, y + 1);
        }
    return r.Right < 0 ? TRect() : r;
  }
  int Count(TColor c) {
    int n = 0;
    for (int y = 0; y < bmp.Height(); ++y)
      for (int x = 0; x < bmp.Width(); ++x) n += At(x, y) == c;
    return n;
  }
  TBitmap bmp;
};

TEST(CanvasLines, LineStopsBeforeItsEndPixel) {
  // Each case lists pixels the line must paint and the end pixel it must leave white. Going from
  // (10, 0) to (0, 0) paints x = 10 down to 1, so the gap follows the direction of drawing.
  struct Case { TPoint a, b; std::vector<TPoint> set; TPoint unset; };
  const Case cases[] = {
      {{0, 0}, {10, 0}, {{0, 0}, {9, 0}}, {10, 0}},
      {{10, 0}, {0, 0}, {{10, 0}, {1, 0}}, {0, 0}},
      {{3, 2}, {3, 8}, {{3, 2}, {3, 7}}, {3, 8}},
      {{0, 0}, {5, 5}, {{0, 0}, {4, 4}}, {5, 5}},
  };
  for (const Case& c : cases) {
    Surface s(16, 12);
    s.c_()->MoveTo(c.a.x, c.a.y);
    s.c_()->LineTo(c.b.x, c.b.y);
    for (TPoint p : c.set) EXPECT_EQ(s.At(p.x, p.y), clBlack) << p.x << "," << p.y;
    EXPECT_EQ(s.At(c.unset.x, c.unset.y), clWhite);
    // The pen position moves to the full end point although that pixel is not painted, so a
    // following LineTo starts by painting it.
    EXPECT_EQ(s.c_()->PenPos(), c.b);
  }
  Surface s(16, 4);
  s.c_()->MoveTo(0, 0);
  s.c_()->LineTo(10, 0);
  EXPECT_EQ(s.Rows(0, 0, 12, 2), "##########..\n............\n");
}

TEST(CanvasLines, PenWidthZeroAndOneDrawOnePixel) {
  for (int w : {0, 1}) {
    Surface s(12, 12);
    s.c_()->Pen()->SetWidth(w);
    s.c_()->MoveTo(1, 5);
    s.c_()->LineTo(9, 5);
    EXPECT_EQ(s.Ink(), Rect(1, 5, 9, 6)) << "width " << w;
  }
  Surface s(20, 20);
  s.c_()->Pen()->SetWidth(5);
  s.c_()->MoveTo(5, 10);
  s.c_()->LineTo(15, 10);
  // Only the thickness is compared, because the end caps of a wide pen may reach past the end
  // points.
  EXPECT_EQ(s.Ink().Height(), 5);
}

TEST(CanvasLines, DashedAndDottedPens) {
  Surface s(60, 6);
  s.c_()->Pen()->SetStyle(psDash);
  // Clear() makes the brush solid again, so the bsClear style has to be set after it.
  s.Clear();
  s.c_()->Brush()->SetStyle(bsClear);  // transparent gaps
  s.c_()->MoveTo(0, 1);
  s.c_()->LineTo(60, 1);
  s.c_()->Pen()->SetStyle(psDot);
  s.c_()->MoveTo(0, 3);
  s.c_()->LineTo(60, 3);
  std::string dash, dot;
  for (int x = 0; x < 30; ++x) {
    dash += s.At(x, 1) == clBlack ? '#' : '.';
    dot += s.At(x, 3) == clBlack ? '#' : '.';
  }
  // A dash is 18 pixels on and 6 off, so 30 pixels show 18 + 6 + 6. A dot is 3 on and 3 off, which
  // gives five full periods.
  EXPECT_EQ(dash, "##################......######");
  EXPECT_EQ(dot, "###...###...###...###...###...");
}

TEST(CanvasLines, OpaqueBackgroundFillsTheGaps) {
  Surface s(30, 3);
  SetBkMode(s.c_()->Handle(), OPAQUE);
  s.c_()->Pen()->SetStyle(psDot);
  s.c_()->Pen()->SetColor(clRed);
  s.c_()->Brush()->SetColor(clLime);  // the background colour of gaps
  s.c_()->RequireBrush();
  s.c_()->MoveTo(0, 1);
  s.c_()->LineTo(12, 1);
  // The dots cover x = 0 to 2 and the first gap x = 3 to 5. At x = 12 the line has ended, so not
  // even the background colour is painted there.
  EXPECT_EQ(s.At(0, 1), clRed);
  EXPECT_EQ(s.At(3, 1), clLime);
  EXPECT_EQ(s.At(12, 1), clWhite);
}

TEST(CanvasShapes, RectangleFramesAndFillsInsideItsBounds) {
  Surface s(14, 8);
  s.c_()->Brush()->SetColor(clRed);
  s.c_()->Rectangle(0, 0, 10, 5);
  // The frame lies on columns 0 and 9 and rows 0 and 4, leaving columns 1 to 8 and rows 1 to 3 for
  // the brush.
  EXPECT_EQ(s.Ink(), Rect(0, 0, 10, 5));
  EXPECT_EQ(s.At(0, 0), clBlack);
  EXPECT_EQ(s.At(9, 4), clBlack);
  EXPECT_EQ(s.At(9, 2), clBlack);
  EXPECT_EQ(s.At(1, 1), clRed);
  EXPECT_EQ(s.At(8, 3), clRed);
  EXPECT_EQ(s.At(10, 4), clWhite);
  EXPECT_EQ(s.At(9, 5), clWhite);
}

TEST(CanvasShapes, WidePensCentreOnTheOutlineOrStayInsideTheFrame) {
  Surface s(30, 30);
  s.c_()->Pen()->SetWidth(3);
  s.c_()->Brush()->SetStyle(bsClear);
  s.c_()->Rectangle(10, 10, 20, 20);
  // The outline runs through pixels 10 and 19. A pen three wide adds one pixel on either side,
  // covering 9 to 11 and 18 to 20, so the ink ends at 21 and the inside starts at 12.
  EXPECT_EQ(s.Ink(), Rect(9, 9, 21, 21));
  EXPECT_EQ(s.At(12, 12), clWhite);
  EXPECT_EQ(s.At(11, 11), clBlack);
  Surface f(30, 30);
  f.c_()->Pen()->SetWidth(3);
  f.c_()->Pen()->SetStyle(psInsideFrame);
  f.c_()->Brush()->SetColor(clRed);
  f.c_()->Rectangle(10, 10, 20, 20);
  // With psInsideFrame the whole width lies inside the bounds: the pen covers 10 to 12 and the
  // fill starts at 13.
  EXPECT_EQ(f.Ink(), Rect(10, 10, 20, 20));
  EXPECT_EQ(f.At(12, 12), clBlack);
  EXPECT_EQ(f.At(13, 13), clRed);
  Surface e(40, 40);
  e.c_()->Pen()->SetWidth(3);
  e.c_()->Brush()->SetColor(clRed);
  e.c_()->Ellipse(10, 10, 30, 25);
  EXPECT_EQ(e.Ink(), Rect(9, 9, 31, 26));
  EXPECT_EQ(e.At(20, 10), clBlack);
  EXPECT_EQ(e.At(20, 17), clRed);
}

TEST(CanvasShapes, RectangleWithoutPenLosesRightAndBottom) {
  Surface s(14, 8);
  s.c_()->Pen()->SetStyle(psClear);
  s.c_()->Brush()->SetColor(clBlue);
  s.c_()->Rectangle(2, 1, 8, 6);
  // Without a pen the fill covers columns 2 to 6 and rows 1 to 4, one less each way than the
  // bounds given.
  EXPECT_EQ(s.Ink(), Rect(2, 1, 7, 5));
}

TEST(CanvasShapes, FillRectExcludesRightAndBottomEdge) {
  Surface s(12, 12);
  s.c_()->Brush()->SetColor(clNavy);
  s.c_()->FillRect(Rect(2, 3, 7, 9));
  EXPECT_EQ(s.Ink(), Rect(2, 3, 7, 9));
  EXPECT_EQ(s.Count(clNavy), 5 * 6);
  // FrameRect: a one-pixel border of the same rectangle.
  Surface f(12, 12);
  f.c_()->Brush()->SetColor(clNavy);
  f.c_()->FrameRect(Rect(2, 3, 7, 9));
  EXPECT_EQ(f.Ink(), Rect(2, 3, 7, 9));
  // Two rows of 5 pixels plus two columns of 4, as the corners are already counted in the rows: 18
  // in all.
  EXPECT_EQ(f.Count(clNavy), 2 * 5 + 2 * 4);
}

TEST(CanvasShapes, RoundRectanglesAndEllipsesStayInsideTheirBounds) {
  struct Case { int l, t, r, b; };
  // The last case is only 4 by 3 pixels, too small for the outline and centre checks, so it is
  // tested for its bounds alone.
  for (Case c : {Case{2, 3, 20, 12}, Case{1, 1, 30, 30}, Case{5, 5, 9, 8}}) {
    Surface s(40, 40);
    s.c_()->Brush()->SetColor(clYellow);
    s.c_()->Ellipse(c.l, c.t, c.r, c.b);
    Surface r(40, 40);
    r.c_()->RoundRect(c.l, c.t, c.r, c.b, 6, 6);
    EXPECT_EQ(s.Ink(), Rect(c.l, c.t, c.r, c.b)) << "ellipse " << c.l;
    EXPECT_EQ(r.Ink(), Rect(c.l, c.t, c.r, c.b)) << "round rect " << c.l;
    // The outline is closed: the fill stays inside it.
    if (c.r - c.l > 4) {
      EXPECT_EQ(s.At((c.l + c.r) / 2, c.t), clBlack);
      EXPECT_EQ(s.At(c.l, (c.t + c.b) / 2), clBlack);
      EXPECT_EQ(s.At((c.l + c.r) / 2, (c.t + c.b) / 2), clYellow);
    }
    // Dashed outlines stay inside too.
    Surface d(40, 40);
    d.c_()->Pen()->SetStyle(psDot);
    d.c_()->Ellipse(c.l, c.t, c.r, c.b);
    TRect ink = d.Ink(), out, bounds(c.l, c.t, c.r, c.b);
    // The union equals the bounds only if no ink lies outside them. Equality of the ink itself
    // would be too strict, as a gap may fall on an outermost pixel.
    UnionRect(&out, &ink, &bounds);
    EXPECT_EQ(out, bounds);
  }
}

TEST(CanvasShapes, PolygonOutlineAndFill) {
  Surface s(20, 20);
  s.c_()->Brush()->SetColor(clRed);
  // Vertices are pixels of the outline, unlike the right and bottom of Rectangle: the vertex (12,
  // 10) is painted, so the ink ends at (13, 11).
  TPoint pts[] = {{2, 2}, {12, 2}, {12, 10}, {2, 10}};
  s.c_()->Polygon(pts, 4);
  EXPECT_EQ(s.Ink(), Rect(2, 2, 13, 11));  // the outline reaches every vertex
  EXPECT_EQ(s.At(5, 5), clRed);
  EXPECT_EQ(s.At(12, 10), clBlack);
}

TEST(CanvasShapes, FilledShapesWithoutPenLoseRightAndBottom) {
  Surface s(30, 30);
  s.c_()->Pen()->SetStyle(psClear);
  s.c_()->Brush()->SetColor(clRed);
  s.c_()->Ellipse(2, 2, 22, 12);
  EXPECT_EQ(s.Ink(), Rect(2, 2, 21, 11));
}

TEST(CanvasModes, XorEllipseDrawnTwiceRestoresThePicture) {
  Surface s(30, 30);
  s.c_()->Pen()->SetMode(pmXor);
  s.c_()->Pen()->SetColor(clRed);
  s.c_()->Brush()->SetColor(clBlue);
  // The two shapes are interleaved on purpose: xor does not depend on order, so each pair cancels
  // even with the other shape drawn in between.
  s.c_()->Ellipse(3, 4, 25, 20);
  s.c_()->RoundRect(1, 1, 28, 28, 9, 9);
  s.c_()->Ellipse(3, 4, 25, 20);
  s.c_()->RoundRect(1, 1, 28, 28, 9, 9);
  EXPECT_EQ(s.Count(clWhite), 30 * 30);
}

TEST(CanvasModes, XorPenDrawnTwiceRestoresThePicture) {
  Surface s(20, 20);
  s.c_()->Brush()->SetColor(clTeal);
  s.c_()->FillRect(Rect(5, 5, 15, 15));
  // An untouched copy of the starting picture to compare with at the end.
  Surface before(20, 20);
  before.c_()->Brush()->SetColor(clTeal);
  before.c_()->FillRect(Rect(5, 5, 15, 15));
  s.c_()->Pen()->SetMode(pmXor);
  s.c_()->Pen()->SetColor(clRed);
  s.c_()->Brush()->SetStyle(bsClear);
  for (int pass = 0; pass < 2; ++pass) {
    s.c_()->MoveTo(0, 10);
    s.c_()->LineTo(20, 10);
    s.c_()->Rectangle(2, 2, 18, 18);
    // Checked after the first pass to prove that something was drawn. The rectangle starts at x =
    // 2, so only the line has touched this pixel.
    if (pass == 0) { EXPECT_EQ(s.At(0, 10), static_cast<TColor>(clWhite ^ clRed)); }
  }
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(s.At(x, y), before.At(x, y)) << x << "," << y;
}

TEST(CanvasModes, NotXorRubberBand) {
  Surface s(30, 30);
  s.c_()->Pen()->SetMode(pmNotXor);
  s.c_()->Pen()->SetColor(clBlack);
  s.c_()->Brush()->SetStyle(bsClear);
  s.c_()->Rectangle(3, 3, 20, 20);
  // not-xor with a black pen inverts: white becomes black.
  EXPECT_EQ(s.At(3, 3), clBlack);
  EXPECT_EQ(s.At(10, 10), clWhite);
  // The second pass works on black: black xor black is 0, and its inverse is white again.
  s.c_()->Rectangle(3, 3, 20, 20);
  EXPECT_EQ(s.Count(clWhite), 30 * 30);
}

TEST(CanvasModes, BrushHatchesLeaveGapsWhenTransparent) {
  Surface s(32, 32);
  s.c_()->Brush()->SetStyle(bsDiagCross);
  s.c_()->Brush()->SetColor(clBlue);
  s.c_()->Pen()->SetStyle(psClear);
  // Without a pen the last row and column are lost, so 33 is needed to cover all 32 by 32 pixels.
  s.c_()->Rectangle(0, 0, 33, 33);
  int blue = s.Count(clBlue), white = s.Count(clWhite);
  EXPECT_GT(blue, 32 * 32 / 8);
  EXPECT_GT(white, 32 * 32 / 2);
  EXPECT_EQ(blue + white, 32 * 32);
}

TEST(CanvasClip, RegionDifferenceClips) {
  Surface s(20, 20);
  HRGN all = CreateRectRgn(0, 0, 20, 20);
  HRGN hole = CreateRectRgn(5, 5, 10, 10);
  // CombineRgn writes into an existing region, so the destination is created first, empty. The
  // result is complex because a square with a hole is not one rectangle.
  HRGN diff = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(CombineRgn(diff, all, hole, RGN_DIFF), COMPLEXREGION);
  SelectClipRgn(s.c_()->Handle(), diff);
  s.c_()->Brush()->SetColor(clBlack);
  s.c_()->FillRect(Rect(0, 0, 20, 20));
  EXPECT_EQ(GetPixel(s.c_()->Handle(), 6, 6), CLR_INVALID);  // outside the clip
  // The hole is 5 by 5 pixels and keeps its white.
  EXPECT_EQ(s.Count(clWhite), 25);
  EXPECT_EQ(s.At(5, 5), clWhite);
  EXPECT_EQ(s.At(10, 10), clBlack);
  SelectClipRgn(s.c_()->Handle(), nullptr);
  EXPECT_EQ(GetPixel(s.c_()->Handle(), 6, 6), static_cast<COLORREF>(clWhite));
  // Selecting a clip region copies it, so the test still owns all three handles and must delete
  // them.
  for (HRGN r : {all, hole, diff}) EXPECT_TRUE(DeleteObject(r));
  EXPECT_FALSE(DeleteObject(all));  // stale handle: refused, no crash
  EXPECT_EQ(CombineRgn(diff, all, hole, RGN_OR), RGN_ERROR);
}

TEST(CanvasClip, ExcludeAndIntersectClipRectSaveAndRestore) {
  Surface s(20, 20);
  HDC dc = s.c_()->Handle();
  int saved = SaveDC(dc);
  IntersectClipRect(dc, 2, 2, 12, 12);
  ExcludeClipRect(dc, 4, 4, 6, 6);
  // ClipRect is the bounding box of the clip, so the excluded 2 by 2 hole shows only in the pixel
  // count below.
  EXPECT_EQ(s.c_()->ClipRect(), Rect(2, 2, 12, 12));
  s.c_()->Brush()->SetColor(clBlack);
  s.c_()->FillRect(Rect(0, 0, 20, 20));
  EXPECT_EQ(s.Count(clBlack), 100 - 4);
  ASSERT_TRUE(RestoreDC(dc, saved));
  EXPECT_EQ(s.c_()->ClipRect(), Rect(0, 0, 20, 20));
  s.c_()->FillRect(Rect(0, 0, 20, 20));
  EXPECT_EQ(s.Count(clBlack), 400);
}

TEST(CanvasMapping, AnisotropicScalesAndMovesTheOrigin) {
  Surface s(40, 40);
  HDC dc = s.c_()->Handle();
  // The mapping mode comes first, because the text mode ignores changes to the extents.
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 10, 10, nullptr);
  SetViewportExtEx(dc, 20, 30, nullptr);
  SetViewportOrgEx(dc, 5, 4, nullptr);
  SetWindowOrgEx(dc, 1, 0, nullptr);
  TPoint p{3, 2};
  LPtoDP(dc, &p, 1);
  // Device = (logical - window origin) * viewport extent / window extent + viewport origin. For x
  // that is (3 - 1) * 20 / 10 + 5 = 9, for y (2 - 0) * 30 / 10 + 4 = 10.
  EXPECT_EQ(p, TPoint(5 + 2 * 2, 4 + 2 * 3));
  DPtoLP(dc, &p, 1);
  EXPECT_EQ(p, TPoint(3, 2));
  s.c_()->Brush()->SetColor(clBlack);
  s.c_()->FillRect(Rect(1, 0, 3, 2));
  EXPECT_EQ(s.Ink(), Rect(5, 4, 9, 10));
  // A one-to-one anisotropic mapping draws as the text mode does.
  SetWindowExtEx(dc, 1, 1, nullptr);
  SetViewportExtEx(dc, 1, 1, nullptr);
  SetViewportOrgEx(dc, 0, 0, nullptr);
  SetWindowOrgEx(dc, 0, 0, nullptr);
  // Clear() draws through the mapping, so it waits until the extents and origins are one-to-one
  // again.
  s.Clear();
  s.c_()->MoveTo(0, 20);
  s.c_()->LineTo(10, 20);
  EXPECT_EQ(s.Ink(), Rect(0, 20, 10, 21));
}

TEST(CanvasPixels, FloodFillAndFocusRect) {
  Surface s(20, 20);
  s.c_()->Brush()->SetStyle(bsClear);
  s.c_()->Rectangle(2, 2, 10, 10);
  s.c_()->Brush()->SetStyle(bsSolid);
  s.c_()->Brush()->SetColor(clRed);
  // fsBorder spreads until it meets the given colour, here the black outline on 2 and 9, which
  // leaves 6 by 6 pixels. fsSurface below spreads only over pixels that have the given colour.
  s.c_()->FloodFill(5, 5, clBlack, fsBorder);
  EXPECT_EQ(s.Count(clRed), 6 * 6);
  s.c_()->Brush()->SetColor(clLime);
  s.c_()->FloodFill(5, 5, clRed, fsSurface);
  EXPECT_EQ(s.Count(clLime), 6 * 6);
  Surface f(10, 10);
  f.c_()->DrawFocusRect(Rect(1, 1, 9, 9));
  EXPECT_GT(f.Count(clBlack), 10);
  // The focus rectangle is drawn with xor, so the same call again erases it.
  f.c_()->DrawFocusRect(Rect(1, 1, 9, 9));
  EXPECT_EQ(f.Count(clWhite), 100);
}

TEST(CanvasPixels, PixelsOutsideTheSurface) {
  Surface s(4, 4);
  s.c_()->SetPixel(1, 2, clRed);
  EXPECT_EQ(s.At(1, 2), clRed);
  // The first index is x and the second y, so this writes column 3 of row 0.
  s.c_()->Pixels[3][0] = clBlue;
  EXPECT_EQ(s.At(3, 0), clBlue);
  TColor c = s.c_()->Pixels[1][2];
  EXPECT_EQ(c, clRed);
  EXPECT_EQ(GetPixel(s.c_()->Handle(), 4, 0), CLR_INVALID);
  EXPECT_EQ(GetPixel(s.c_()->Handle(), -1, 0), CLR_INVALID);
}

}  // namespace
