// Fonts and text on bitmaps: extents, spacing, alignment, turned text and
// DrawText.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "platform/gui/bitmap.h"
#include "platform/gui/canvas.h"

namespace {

// Bounding box of the pixels darker than mid-grey.
TRect Ink(TBitmap& b) {
  TRect r(1 << 20, 1 << 20, -1, -1);
  for (int y = 0; y < b.Height(); ++y) {
    const std::uint8_t* row = b.ScanLine(y);
    for (int x = 0; x < b.Width(); ++x)
      if (row[3 * x] + row[3 * x + 1] + row[3 * x + 2] < 3 * 128) {
        r.Left = std::min(r.Left, x); r.Top = std::min(r.Top, y);
        r.Right = std::max(r.Right, x + 1); r.Bottom = std::max(r.Bottom, y + 1);
      }
  }
  return r.Right < 0 ? TRect() : r;
}

bool Inside(const TRect& inner, const TRect& outer, int slack) {
  return inner.Left >= outer.Left - slack && inner.Top >= outer.Top - slack && inner.Right <= outer.Right + slack &&
         inner.Bottom <= outer.Bottom + slack;
}

struct Page {
  explicit Page(int w = 200, int h = 200) : bmp(w, h) {
    bmp.SetPixelFormat(pf24bit);
    bmp.Canvas()->Brush()->SetColor(clWhite);
    bmp.Canvas()->FillRect(Rect(0, 0, w, h));
    bmp.Canvas()->Brush()->SetStyle(bsClear);
    bmp.Canvas()->Font()->SetColor(clBlack);
  }
  TCanvas* c() { return bmp.Canvas(); }
  TBitmap bmp;
};

HFONT ArialFont(int height, int escapement = 0, int width = 0) {
  return CreateFontA(height, width, escapement, escapement, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS,
                     CLIP_DEFAULT_PRECIS, PROOF_QUALITY, 0, "Arial");
}

TEST(Fonts, HeightRulesAndMetricTwins) {
  Page p;
  HDC dc = p.c()->Handle();
  HFONT f = ArialFont(-20);
  HGDIOBJ old = SelectObject(dc, f);
  TEXTMETRICW tm;
  ASSERT_TRUE(GetTextMetricsW(dc, &tm));
  // A negative height is the character height: cell minus internal leading.
  EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 20);
  EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
  EXPECT_NEAR(tm.tmHeight, 23, 1);  // Arial's cell is 1.117 em
  EXPECT_NEAR(tm.tmAveCharWidth, 9, 1);  // Arial's average width is 0.44 em
  TSize a, b;
  GetTextExtentPoint32A(dc, "Hello", 5, &a);
  GetTextExtentPoint32A(dc, "Hello", 5, &b);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.cy, tm.tmHeight);
  EXPECT_NEAR(a.cx, 45, 2);
  SelectObject(dc, old);
  DeleteObject(f);
  // A positive height is the cell height.
  f = ArialFont(29);
  old = SelectObject(dc, f);
  GetTextMetricsW(dc, &tm);
  EXPECT_NEAR(tm.tmHeight, 29, 1);
  SelectObject(dc, old);
  DeleteObject(f);
  // An average width narrows or widens the characters.
  HFONT narrow = ArialFont(-20, 0, 5), wide = ArialFont(-20, 0, 18);
  TSize n, w;
  old = SelectObject(dc, narrow);
  GetTextExtentPoint32A(dc, "Hello", 5, &n);
  SelectObject(dc, wide);
  GetTextExtentPoint32A(dc, "Hello", 5, &w);
  SelectObject(dc, old);
  EXPECT_LT(n.cx, a.cx * 3 / 4);
  EXPECT_GT(w.cx, a.cx * 3 / 2);
  EXPECT_EQ(n.cy, a.cy);
  DeleteObject(narrow);
  DeleteObject(wide);
}

TEST(Fonts, SizeFollowsPixelsPerInch) {
  TFont f;
  f.SetSize(12);
  EXPECT_EQ(f.Height(), -16);
  f.SetPixelsPerInch(300);
  f.SetSize(12);
  EXPECT_EQ(f.Height(), -50);
  EXPECT_EQ(f.Size(), 12);
  int changes = 0;
  f.OnChange = [&](TObject*) { ++changes; };
  f.SetName("Courier New");
  f.SetStyle(TFontStyles() << fsBold << fsItalic);
  f.SetColor(clRed);
  EXPECT_EQ(changes, 3);
  TFont g;
  g.Assign(f);
  EXPECT_EQ(g.Height(), -16);  // 12 points at g's 96 pixels per inch
  EXPECT_EQ(g.Name(), u"Courier New");
  EXPECT_TRUE(g.Style().Contains(fsBold));
  EXPECT_EQ(g.Color(), clRed);
  // A font handle made elsewhere becomes the font's own.
  LOGFONTA lf;
  lf.lfHeight = -33;
  lf.lfWeight = FW_BOLD;
  lf.lfUnderline = 1;
  std::snprintf(lf.lfFaceName, LF_FACESIZE, "Times New Roman");
  g.SetHandle(CreateFontIndirectA(&lf));
  EXPECT_EQ(g.Height(), -33);
  EXPECT_EQ(g.Name(), u"Times New Roman");
  EXPECT_TRUE(g.Style().Contains(fsUnderline));
  EXPECT_FALSE(g.Style().Contains(fsItalic));
}

// A label may ask for a font far larger, or far wider, than any drawn text
// (its file allows 65,535 points either way). The font is made no larger
// than 16,384 device pixels each way, and a small font stretched to glyphs
// thousands of pixels wide (the "m" of 12 points at 300 dpi among them) still
// draws: its first letter stands on the baseline where it was put. Each
// case draws first in a child process, so a crash fails the case instead
// of ending the run.
TEST(Fonts, OutsizedFontsAreCappedAndStillDraw) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    int height, width;  // device pixels: 12 points at 300 dpi are 50
  } cases[] = {
      {"12 pt stretched to 8,000 pt", -50, 33333},
      {"12 pt stretched to 65,535 pt", -50, 273063},
      {"65,535 pt high", -273063, 0},
      {"65,535 pt high as a cell", 273063, 0},
      {"65,535 pt high and wide", -273063, 273063},
  };
  constexpr int kCap = 16384;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto draw = [&c](Page& p) {
      HDC dc = p.c()->Handle();
      HFONT f = ArialFont(c.height, 0, c.width);
      HGDIOBJ old = SelectObject(dc, f);
      SetTextAlign(dc, TA_LEFT | TA_BASELINE);
      TextOutA(dc, 10, 190, "AW ham 12,99", 12);
      TEXTMETRICW tm;
      const bool measured = GetTextMetricsW(dc, &tm);
      SelectObject(dc, old);
      DeleteObject(f);
      return measured ? tm : TEXTMETRICW{};
    };
    ASSERT_EXIT(
        {
          Page p(400, 200);
          draw(p);
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    Page p(400, 200);
    const TEXTMETRICW tm = draw(p);
    EXPECT_GT(tm.tmHeight, 0);
    EXPECT_LE(tm.tmHeight - tm.tmInternalLeading, kCap);
    EXPECT_LE(tm.tmAveCharWidth, kCap);
    // The foot of the A's left stroke, on the baseline, its left side
    // bearing (stretched with the glyph) right of the pen.
    const TRect ink = Ink(p.bmp);
    EXPECT_FALSE(ink.IsEmpty());
    EXPECT_GE(ink.Left, 10);
    EXPECT_LT(ink.Left, 100);
    EXPECT_NEAR(ink.Bottom, 190, 3);
  }
}

TEST(Text, ExtraSpacingWidensByCharacters) {
  Page p;
  p.c()->Font()->SetName("Arial");
  p.c()->Font()->SetHeight(-16);
  UnicodeString text = u"Label 12,99";
  int plain = p.c()->TextWidth(text);
  SetTextCharacterExtra(p.c()->Handle(), 3);
  EXPECT_EQ(p.c()->TextWidth(text), plain + 3 * static_cast<int>(text.size()));
  SetTextCharacterExtra(p.c()->Handle(), 0);
  EXPECT_EQ(p.c()->TextWidth(text), plain);
  EXPECT_EQ(p.c()->TextWidth(AnsiString("Label 12,99")), plain);
}

TEST(Text, ManuallySelectedFontIsUsedByTextOut) {
  Page p;
  HDC dc = p.c()->Handle();
  p.c()->TextOut(0, 0, "x");  // the canvas font is now selected
  HFONT big = ArialFont(-60);
  HGDIOBJ old = SelectObject(dc, big);
  p.c()->TextOut(10, 10, "M");
  SelectObject(dc, old);
  DeleteObject(big);
  EXPECT_GT(Ink(p.bmp).Height(), 35);
  // TextOut moves the pen to the end of the text.
  EXPECT_EQ(p.c()->PenPos().y, 10);
}

TEST(Text, TurnedTextLandsAboutTheReferencePoint) {
  // The unturned cell hangs right and below the point; turning is
  // counter-clockwise about it.
  struct Case { int esc; };
  for (int esc : {0, 900, 1800, 2700}) {
    Page p(240, 240);
    HDC dc = p.c()->Handle();
    HFONT f = ArialFont(-24, esc);
    HGDIOBJ old = SelectObject(dc, f);
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    TSize ext;
    GetTextExtentPoint32A(dc, "MEHW", 4, &ext);
    TextOutA(dc, 120, 120, "MEHW", 4);
    SelectObject(dc, old);
    DeleteObject(f);
    const int X = 120, Y = 120, cx = ext.cx, cy = ext.cy;
    TRect expect;
    switch (esc) {
      case 0: expect = Rect(X, Y, X + cx, Y + cy); break;
      case 900: expect = Rect(X, Y - cx, X + cy, Y); break;
      case 1800: expect = Rect(X - cx, Y - cy, X, Y); break;
      default: expect = Rect(X - cy, Y, X, Y + cx); break;
    }
    TRect ink = Ink(p.bmp);
    EXPECT_TRUE(Inside(ink, expect, 1)) << esc << ": ink " << ink.Left << "," << ink.Top << "," << ink.Right << ","
                                        << ink.Bottom << " cell " << expect.Left << "," << expect.Top << ","
                                        << expect.Right << "," << expect.Bottom;
    // The glyphs fill most of the turned cell along the writing direction.
    int along = (esc == 0 || esc == 1800) ? ink.Width() : ink.Height();
    EXPECT_GT(along, cx * 3 / 4) << esc;
  }
}

TEST(Text, TurnedTextWithBaselineAlignmentStandsOnTheLine) {
  // At 90 degrees the baseline runs upward through the point and the
  // letters stand to its left.
  Page p(200, 200);
  HDC dc = p.c()->Handle();
  HFONT f = ArialFont(-30, 900);
  HGDIOBJ old = SelectObject(dc, f);
  SetTextAlign(dc, TA_LEFT | TA_BASELINE);
  TSize ext;
  GetTextExtentPoint32A(dc, "HEH", 3, &ext);
  TextOutA(dc, 100, 150, "HEH", 3);
  SelectObject(dc, old);
  DeleteObject(f);
  TRect ink = Ink(p.bmp);
  EXPECT_EQ(ink.Right, 100);
  EXPECT_LE(ink.Bottom, 150);
  EXPECT_GE(ink.Top, 150 - ext.cx - 1);
  EXPECT_GT(ink.Width(), 15);
}

TEST(Text, BaselineAndRightAlignment) {
  Page p;
  HDC dc = p.c()->Handle();
  HFONT f = ArialFont(-30);
  HGDIOBJ old = SelectObject(dc, f);
  TEXTMETRICW tm;
  GetTextMetricsW(dc, &tm);
  TSize ext;
  GetTextExtentPoint32A(dc, "HHH", 3, &ext);
  SetTextAlign(dc, TA_RIGHT | TA_BASELINE);
  TextOutA(dc, 150, 100, "HHH", 3);
  SelectObject(dc, old);
  DeleteObject(f);
  TRect ink = Ink(p.bmp);
  EXPECT_LE(ink.Right, 150);
  EXPECT_GE(ink.Left, 150 - ext.cx);
  EXPECT_EQ(ink.Bottom, 100);  // capitals stand on the baseline
  EXPECT_GE(ink.Top, 100 - tm.tmAscent);
  // Centred on the point.
  Page q;
  dc = q.c()->Handle();
  f = ArialFont(-30);
  old = SelectObject(dc, f);
  SetTextAlign(dc, TA_CENTER | TA_TOP);
  TextOutA(dc, 100, 20, "HHH", 3);
  SelectObject(dc, old);
  DeleteObject(f);
  ink = Ink(q.bmp);
  EXPECT_NEAR((ink.Left + ink.Right) / 2, 100, 2);
}

TEST(Text, OpaqueBackgroundFillsTheCell) {
  Page p;
  p.c()->Brush()->SetStyle(bsSolid);
  p.c()->Brush()->SetColor(clBlack);
  p.c()->Font()->SetName("Arial");
  p.c()->Font()->SetHeight(-20);
  p.c()->Font()->SetColor(clWhite);
  TSize ext = p.c()->TextExtent("Abc");
  p.c()->TextOut(10, 10, "Abc");
  EXPECT_EQ(Ink(p.bmp), Rect(10, 10, 10 + ext.cx, 10 + ext.cy));
}

TEST(Text, TextRectClipsAndFillsWithASolidBrush) {
  Page p;
  p.c()->Font()->SetName("Arial");
  p.c()->Font()->SetHeight(-30);
  p.c()->Brush()->SetStyle(bsSolid);
  p.c()->Brush()->SetColor(clBlack);
  p.c()->Font()->SetColor(clWhite);
  TRect box(20, 20, 40, 30);
  p.c()->TextRect(box, 15, 10, "WWWW");
  EXPECT_EQ(Ink(p.bmp), box);  // the box is filled, nothing outside
  Page q;
  q.c()->Font()->SetHeight(-30);
  q.c()->TextRect(box, 15, 10, "WWWW");  // clear brush: glyphs only, clipped
  TRect ink = Ink(q.bmp);
  EXPECT_TRUE(Inside(ink, box, 0));
  EXPECT_FALSE(ink.IsEmpty());
}

TEST(DrawText, WordBreakBreaksAtSpacesAndReturnsTheHeight) {
  Page p;
  HDC dc = p.c()->Handle();
  p.c()->Font()->SetName("Arial");
  p.c()->Font()->SetHeight(-16);
  p.c()->RequireFont();
  int lh = p.c()->TextHeight("X");
  int two = p.c()->TextWidth("alpha beta");
  TRect r(0, 0, two + 2, 100);
  TRect calc = r;
  EXPECT_EQ(DrawTextA(dc, "alpha beta gamma", -1, &calc, DT_WORDBREAK | DT_CALCRECT | DT_NOPREFIX), 2 * lh);
  EXPECT_EQ(calc, Rect(0, 0, two, 2 * lh));
  EXPECT_EQ(DrawTextA(dc, "alpha beta gamma", -1, &r, DT_WORDBREAK), 2 * lh);
  TRect ink = Ink(p.bmp);
  EXPECT_LE(ink.Bottom, 2 * lh);
  EXPECT_GT(ink.Bottom, lh);
  // A word wider than the box is not split.
  TRect narrow(0, 0, 5, 100);
  EXPECT_EQ(DrawTextA(dc, "alpha beta", -1, &narrow, DT_WORDBREAK | DT_CALCRECT), 2 * lh);
  EXPECT_EQ(narrow.Right, p.c()->TextWidth("alpha"));
  // Line breaks in the text, and a single line ignoring them.
  TRect lines(0, 0, 200, 100);
  EXPECT_EQ(DrawTextA(dc, "a\r\nb\nc", -1, &lines, DT_CALCRECT), 3 * lh);
  lines = Rect(0, 0, 200, 100);
  EXPECT_EQ(DrawTextA(dc, "a\r\nb", -1, &lines, DT_CALCRECT | DT_SINGLELINE), lh);
}

TEST(DrawText, PrefixAlignmentAndVerticalCentre) {
  Page p;
  HDC dc = p.c()->Handle();
  p.c()->Font()->SetName("Arial");
  p.c()->Font()->SetHeight(-16);
  p.c()->RequireFont();
  TRect r(0, 0, 200, 50);
  DrawTextW(dc, u"&File", -1, &r, DT_CALCRECT);
  EXPECT_EQ(r.Width(), p.c()->TextWidth("File"));
  r = Rect(0, 0, 200, 50);
  DrawTextW(dc, u"&File", -1, &r, DT_CALCRECT | DT_NOPREFIX);
  EXPECT_EQ(r.Width(), p.c()->TextWidth("&File"));
  r = Rect(0, 0, 200, 50);
  DrawTextW(dc, u"A && B", -1, &r, DT_CALCRECT);
  EXPECT_EQ(r.Width(), p.c()->TextWidth("A & B"));

  TRect box(20, 20, 180, 80);
  int lh = p.c()->TextHeight("H");
  int w = p.c()->TextWidth("HH");
  int ret = DrawTextW(dc, u"HH", -1, &box, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
  EXPECT_EQ(ret, (60 - lh) / 2 + lh);
  TRect ink = Ink(p.bmp);
  EXPECT_LE(ink.Right, 180);
  EXPECT_GE(ink.Left, 180 - w);
  EXPECT_NEAR((ink.Top + ink.Bottom) / 2, 50, 4);
  // Clipped to the rectangle.
  Page q;
  TRect small(10, 10, 20, 20);
  q.c()->Font()->SetHeight(-40);
  q.c()->RequireFont();
  DrawTextW(q.c()->Handle(), u"WWW", -1, &small, DT_SINGLELINE);
  EXPECT_TRUE(Inside(Ink(q.bmp), small, 0));
}

}  // namespace

namespace {

bool SamePixels(TBitmap& a, TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < 3 * a.Width(); ++x)
      if (a.ScanLine(y)[x] != b.ScanLine(y)[x]) return false;
  return true;
}

// Sets up a canvas font, colours and text as a grid cell does.
void CellText(TCanvas* c, const char* face, int height, TFontStyles style, TColor ink, TColor bg, const TRect& r,
              const char* text) {
  c->Font()->SetName(face);
  c->Font()->SetHeight(height);
  c->Font()->SetStyle(style);
  c->Font()->SetColor(ink);
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(bg);
  c->FillRect(r);
  c->Brush()->SetStyle(bsClear);
  c->TextRect(r, r.Left + 2, r.Top, text);
}

}  // namespace

// Text that fits its rectangle is drawn without clipping the painter; it must
// come out exactly as text drawn under a clip, also where the rectangle is
// tight, the text overhangs it, or the style widens the glyphs.
TEST(TextOutput, UnclippedTextMatchesClippedText) {
  struct Case {
    const char* face;
    int height;
    TFontStyles style;
    TColor ink, bg;
  };
  const Case cases[] = {
      {"Tahoma", -11, TFontStyles(), clBlack, clWhite},
      {"Arial", -13, TFontStyles() << fsBold, clWhite, clNavy},
      {"Times New Roman", -16, TFontStyles() << fsItalic, clRed, clYellow},
      {"Courier New", -12, TFontStyles() << fsUnderline << fsStrikeOut, clBlue, clWhite},
      {"Arial", -30, TFontStyles() << fsItalic << fsBold, clBlack, clSilver},
  };
  const char* texts[] = {"1234", "Wg\xb9\xea\xbf", "fjy|/_", ""};
  for (const Case& k : cases) {
    for (const char* t : texts) {
      for (int w : {8, 20, 60, 150}) {
        Page plain(220, 220), clipped(220, 220);
        // Two rectangles: a clip the painter has to be given.
        HRGN all = CreateRectRgn(0, 0, 200, 200);
        HRGN dot = CreateRectRgn(210, 210, 211, 211);
        CombineRgn(all, all, dot, RGN_OR);
        SelectClipRgn(clipped.c()->Handle(), all);
        for (Page* p : {&plain, &clipped}) {
          CellText(p->c(), k.face, k.height, k.style, k.ink, k.bg, TRect(10, 10, 10 + w, 10 + 40), t);
          CellText(p->c(), k.face, k.height, k.style, k.ink, k.bg, TRect(10, 60, 10 + w, 60 + (-k.height)), t);
        }
        DeleteObject(all);
        DeleteObject(dot);
        EXPECT_TRUE(SamePixels(plain.bmp, clipped.bmp)) << k.face << " " << k.height << " '" << t << "' " << w;
      }
    }
  }
}

// Tools going back and forth between attributes draw each time with the
// attributes they have, as freshly made tools do.
TEST(Fonts, AssignKeepsTheDrawingObjectOnlyWhileItIsTheFontOfTheAttributes) {
  // A handle taken over brings a record the attributes do not make (here
  // its output precision): assigning the same attributes makes their font.
  TFont f;
  f.SetHandle(ArialFont(-12));
  const HFONT taken = f.Handle();
  TFont same;
  same.Assign(f);
  f.Assign(same);
  const HFONT own = f.Handle();
  EXPECT_NE(own, taken);
  LOGFONTW lf;
  ASSERT_TRUE(GetFontRecord(own, &lf));
  EXPECT_EQ(lf.lfOutPrecision, 0);
  // From then on the same attributes keep it, a colour alone too; another
  // size does not.
  same.SetColor(clRed);
  f.Assign(same);
  EXPECT_EQ(f.Handle(), own);
  EXPECT_EQ(f.Color(), clRed);
  same.SetHeight(-13);
  f.Assign(same);
  EXPECT_NE(f.Handle(), own);
  ASSERT_TRUE(GetFontRecord(f.Handle(), &lf));
  EXPECT_EQ(lf.lfHeight, -13);
}

TEST(Text, MeasuresFollowTheScaleAndOutliveTheFontCache) {
  Page page;
  TCanvas* c = page.c();
  c->Font()->SetName("Arial");
  c->Font()->SetHeight(-24);
  const TSize plain = c->TextExtent("Nazwa");
  // The same font drawn at half size: the logical extent stays, the device
  // font is another one.
  SetMapMode(c->Handle(), MM_ANISOTROPIC);
  SetWindowExtEx(c->Handle(), 2, 2, nullptr);
  SetViewportExtEx(c->Handle(), 1, 1, nullptr);
  const TSize halved = c->TextExtent("Nazwa");
  EXPECT_NEAR(halved.cx, plain.cx, 4);
  SetMapMode(c->Handle(), MM_TEXT);
  EXPECT_EQ(c->TextExtent("Nazwa"), plain);
  // Enough other fonts that the thread's font cache starts anew.
  TBitmap other(10, 10);
  for (int h = 1; h <= 300; ++h) {
    other.Canvas()->Font()->SetHeight(-h);
    other.Canvas()->TextExtent("x");
  }
  EXPECT_EQ(c->TextExtent("Nazwa"), plain);
  EXPECT_EQ(c->TextHeight("Wg"), plain.cy);
  EXPECT_EQ(c->TextHeight(""), plain.cy);
}

TEST(TextOutput, ToolsBackAndForthDrawLikeFreshOnes) {
  Page reused(200, 60);
  TCanvas* c = reused.c();
  for (int round = 0; round < 3; ++round) {
    CellText(c, "Arial", -12, TFontStyles() << fsBold, clRed, clYellow, TRect(0, 0, 100, 20), "Bold");
    CellText(c, "Arial", -12, TFontStyles(), clBlack, clWhite, TRect(0, 20, 100, 40), "Plain");
    CellText(c, "Tahoma", -14, TFontStyles() << fsItalic, clWhite, clNavy, TRect(100, 0, 200, 20), "Italic");
    c->Brush()->SetColor(clGreen);
    c->FillRect(TRect(100, 20, 200, 21));
    TFont base;
    base.SetName("Arial");
    base.SetHeight(-12);
    c->Font()->Assign(&base);
    c->Font()->SetColor(clBlue);
    c->Brush()->SetColor(clWhite);
    c->FillRect(TRect(100, 30, 200, 60));
    c->Brush()->SetStyle(bsClear);
    c->TextRect(TRect(100, 30, 200, 60), 102, 30, "Assigned");
  }
  Page fresh(200, 60);
  CellText(fresh.c(), "Arial", -12, TFontStyles() << fsBold, clRed, clYellow, TRect(0, 0, 100, 20), "Bold");
  // Each other part drawn by a canvas of its own, on white, then laid over.
  auto part = [&](auto&& draw) {
    Page one(200, 60);
    draw(one.c());
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 200; ++x) {
        const std::uint8_t* s = one.bmp.ScanLine(y) + 3 * x;
        if (s[0] != 255 || s[1] != 255 || s[2] != 255) std::copy(s, s + 3, fresh.bmp.ScanLine(y) + 3 * x);
      }
  };
  part([](TCanvas* k) {
    CellText(k, "Arial", -12, TFontStyles(), clBlack, clWhite, TRect(0, 20, 100, 40), "Plain");
  });
  part([](TCanvas* k) {
    CellText(k, "Tahoma", -14, TFontStyles() << fsItalic, clWhite, clNavy, TRect(100, 0, 200, 20), "Italic");
  });
  part([](TCanvas* k) {
    k->Brush()->SetColor(clGreen);
    k->FillRect(TRect(100, 20, 200, 21));
  });
  part([](TCanvas* k) {
    k->Font()->SetName("Arial");
    k->Font()->SetHeight(-12);
    k->Font()->SetColor(clBlue);
    k->Brush()->SetStyle(bsClear);
    k->TextRect(TRect(100, 30, 200, 60), 102, 30, "Assigned");
  });
  EXPECT_TRUE(SamePixels(reused.bmp, fresh.bmp));
}
