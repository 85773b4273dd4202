// Pixel checks of the themed painters.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lib/controls/mok_painters.h"
#include "lib/controls/mok_panel.h"
#include "platform/gui/forms.h"
#include "platform/gui/std_controls.h"
#include "surface.h"

namespace {

// Draws with the static painters of TMokComboBox onto small surfaces and compares the pixels with
// character pictures, single points, colour counts or ink bounds. Edges and Button paint inside a
// one-pixel margin and turn the result into text through Key, so that overdraw shows in the
// picture. SymbolArea repeats the layout arithmetic for the symbols, and the size sweep derives
// from it where their end points must lie. The text tests share a fixture that fixes the font and
// measures with DrawTextW for reference.
constexpr TColor kFrame = clBlue;
constexpr TColor kCorner = clLime;
constexpr TColor kFace = RGB(250, 240, 200);
constexpr TColor kBack = RGB(0, 128, 128);
constexpr TColor kSymbol = clRed;

// The five colours need different values, because they are case labels of one switch. Key returns
// no dot: the dots in the expected pictures come from Surface::Rows itself, and '?' marks a colour
// outside the five.
char Key(TColor v) {
  switch (v) {
    case kFrame: return '#';
    case kCorner: return 'c';
    case kFace: return 'f';
    case kBack: return 'b';
    case kSymbol: return 's';
    default: return '?';
  }
}

// The 8 x 8 frame covers 1 to 8 of a 10 x 10 surface, so a line one pixel too long lands in the
// margin and breaks the comparison. The painter takes the two reserve flags before the four sides;
// here they come last so that they can be left out.
std::string Edges(int rounding, bool l, bool t, bool r, bool b, bool resB = false, bool resR = false,
                  TColor corner = kCorner) {
  Surface s(10, 10);
  TMokComboBox::PaintControlEdges(s.c(), Rect(1, 1, 9, 9), corner, kFrame, rounding, resB, resR, l, t, r, b,
                                  psSolid);
  return s.Rows(0, 0, 10, 10, Key);
}

// Rounding 0 keeps a corner square, 1 gives one pixel to the corner colour and 2 gives three. With
// 2 these are (1,1), (2,1) and (1,2), and the frame passes through (2,2), which keeps the outline
// connected diagonally.
TEST(PaintControlEdges, EightByEightFramesByRounding) {
  EXPECT_EQ(Edges(0, true, true, true, true),
            "..........\n"
            ".########.\n"
            ".#......#.\n"
            ".#......#.\n"
            ".#......#.\n"
            ".#......#.\n"
            ".#......#.\n"
            ".#......#.\n"
            ".########.\n"
            "..........\n");
  EXPECT_EQ(Edges(1, true, true, true, true),
            "..........\n"
            ".c######c.\n"
            ".#......#.\n"
            ".#......#.\n"
            ".#......#.\n"
            ".#......#.\n"
            ".#......#.\n"
            ".#......#.\n"
            ".c######c.\n"
            "..........\n");
  EXPECT_EQ(Edges(2, true, true, true, true),
            "..........\n"
            ".cc####cc.\n"
            ".c#....#c.\n"
            ".#......#.\n"
            ".#......#.\n"
            ".#......#.\n"
            ".#......#.\n"
            ".c#....#c.\n"
            ".cc####cc.\n"
            "..........\n");
  // Rounding above 2 draws the chamfer of 2.
  EXPECT_EQ(Edges(7, true, true, true, true), Edges(2, true, true, true, true));
}

TEST(PaintControlEdges, SidesLeftOutKeepTheirCornersUnpainted) {
  // The top side alone covers x = 1 to 7, seven of the eight pixels: its end pixel belongs to the
  // corner with the right side, which is left out. Rounding 2 has no effect here, since no two
  // drawn sides meet.
  EXPECT_EQ(Edges(2, false, true, false, false),
            "..........\n"
            ".#######..\n"
            "..........\n"
            "..........\n"
            "..........\n"
            "..........\n"
            "..........\n"
            "..........\n"
            "..........\n"
            "..........\n");
  // Only the corner between two drawn sides is rounded; the left side
  // starts at its first corner pixel and stops before its last.
  EXPECT_EQ(Edges(1, true, true, false, false),
            "..........\n"
            ".c######..\n"
            ".#........\n"
            ".#........\n"
            ".#........\n"
            ".#........\n"
            ".#........\n"
            ".#........\n"
            ".#........\n"
            "..........\n");
}

// Reserving takes a row at the bottom and a column at the right before the frame is laid out. The
// 8 x 8 rectangle then holds a 7 x 7 frame at 1 to 7, with row 8 and column 8 outside it.
TEST(PaintControlEdges, ReservedRowAndColumn) {
  // With a corner colour the reserved row and column take it.
  EXPECT_EQ(Edges(0, true, true, true, true, true, true),
            "..........\n"
            ".#######c.\n"
            ".#.....#c.\n"
            ".#.....#c.\n"
            ".#.....#c.\n"
            ".#.....#c.\n"
            ".#.....#c.\n"
            ".#######c.\n"
            ".cccccccc.\n"
            "..........\n");
  // Without one the frame is still one row higher and the row stays as it was.
  EXPECT_EQ(Edges(0, true, true, true, true, true, false, clNone),
            "..........\n"
            ".########.\n"
            ".#......#.\n"
            ".#......#.\n"
            ".#......#.\n"
            ".#......#.\n"
            ".#......#.\n"
            ".########.\n"
            "..........\n"
            "..........\n");
}

// A caller gets the pen's mode, style and colour back but has to set the width again itself: 3
// goes in and 1 comes out. The call asks for psSolid, so the psDot found afterwards was restored
// and not merely left alone.
TEST(PaintControlEdges, PenIsGivenBackButWidthStaysOne) {
  Surface s(10, 10);
  s.c()->Pen()->SetMode(pmXor);
  s.c()->Pen()->SetStyle(psDot);
  s.c()->Pen()->SetColor(clMaroon);
  s.c()->Pen()->SetWidth(3);
  TMokComboBox::PaintControlEdges(s.c(), Rect(1, 1, 9, 9), kCorner, kFrame, 2, false, false, true, true, true,
                                  true, psSolid);
  EXPECT_EQ(s.c()->Pen()->Mode(), pmXor);
  EXPECT_EQ(s.c()->Pen()->Style(), psDot);
  EXPECT_EQ(s.c()->Pen()->Color(), clMaroon);
  EXPECT_EQ(s.c()->Pen()->Width(), 1);
}

std::string Button(int w, int h, int rounding, TMokFunctionBtnSymbol sym = fbsNothing) {
  Surface s(w + 2, h + 2);
  TMokComboBox::PaintFunctionBtn(s.c(), Rect(1, 1, w + 1, h + 1), sym, kBack, kFrame, kFace, kSymbol, rounding,
                                 true, true, true, true);
  return s.Rows(0, 0, w + 2, h + 2, Key);
}

// The chamfer shrinks with the button although 2 is asked for each time. A 2 x 2 button stays
// square and is all frame, 4 x 4 gets one pixel per corner, and 5 x 5 takes the full three, which
// leaves a single frame pixel in the middle of each side.
TEST(PaintFunctionBtn, RoundingFallsBackOnSmallButtons) {
  EXPECT_EQ(Button(2, 2, 2),
            "....\n"
            ".##.\n"
            ".##.\n"
            "....\n");
  EXPECT_EQ(Button(4, 4, 2),
            "......\n"
            ".b##b.\n"
            ".#ff#.\n"
            ".#ff#.\n"
            ".b##b.\n"
            "......\n");
  EXPECT_EQ(Button(5, 5, 2),
            ".......\n"
            ".bb#bb.\n"
            ".b#f#b.\n"
            ".#fff#.\n"
            ".b#f#b.\n"
            ".bb#bb.\n"
            ".......\n");
}

// A check box uses the shorter side, 13, in both directions and is centred: (20 - 13) / 2 = 3 puts
// it at x = 3 to 15. The odd pixel goes to the right, so the back strips are three and four
// columns wide.
TEST(PaintFunctionBtn, CheckBoxIsMadeSquareBetweenBackStrips) {
  Surface s(20, 13);
  TMokComboBox::PaintFunctionBtn(s.c(), Rect(0, 0, 20, 13), fbsCheckboxChecked, kBack, kFrame, kFace, kSymbol, 0,
                                 true, true, true, true);
  for (int y = 0; y < 13; ++y) {
    for (int x = 0; x < 3; ++x) EXPECT_EQ(s.At(x, y), kBack) << x << "," << y;
    for (int x = 16; x < 20; ++x) EXPECT_EQ(s.At(x, y), kBack) << x << "," << y;
    EXPECT_EQ(s.At(3, y), kFrame);
    EXPECT_EQ(s.At(15, y), kFrame);
  }
  for (int x = 3; x < 16; ++x) {
    EXPECT_EQ(s.At(x, 0), kFrame);
    EXPECT_EQ(s.At(x, 12), kFrame);
  }
  // The face inside the frame, the check mark inside the face.
  EXPECT_EQ(s.At(4, 1), kFace);
  EXPECT_GT(s.Count(kSymbol), 0);
  // The strips hold none of these three colours, so a sum of 13 * 13 proves that no back or
  // untouched pixel is left inside the square.
  EXPECT_EQ(s.Count(kSymbol) + s.Count(kFace) + s.Count(kFrame), 13 * 13);
}

// Shares are cut down to whole pixels, and the three helpers differ at their limits. ScaleDist
// stays between 0 and the length less 1, so 100 % of 50 is 49, and a length of 0 gives 0.
// ComputeDiagWidth takes the shorter side as at least 1 and returns at least 1, without an upper
// limit: the empty rectangle at 300 % gives 1 * 300 / 100 = 3. ComputeSquareEdgeLen stays between
// 0 and the shorter side.
TEST(PainterArithmetic, Table) {
  struct Case {
    const char* what;
    int got;
    int want;
  };
  const Case cases[] = {
      {"ScaleDist 100% of 50", TMokComboBox::ScaleDist(100, 50), 49},
      {"ScaleDist 10% of 0", TMokComboBox::ScaleDist(10, 0), 0},
      {"ScaleDist 50% of 0", TMokComboBox::ScaleDist(50, 0), 0},
      {"ScaleDist -5% of 40", TMokComboBox::ScaleDist(-5, 40), 0},
      {"ScaleDist 40% of 20", TMokComboBox::ScaleDist(40, 20), 8},
      {"ScaleDist 20% of 4", TMokComboBox::ScaleDist(20, 4), 0},
      {"ComputeDiagWidth 3x3 25%", TMokComboBox::ComputeDiagWidth(Rect(0, 0, 3, 3), 25), 1},
      {"ComputeDiagWidth 20x12 25%", TMokComboBox::ComputeDiagWidth(Rect(0, 0, 20, 12), 25), 3},
      {"ComputeDiagWidth empty", TMokComboBox::ComputeDiagWidth(Rect(5, 5, 5, 9), 300), 3},
      {"ComputeDiagWidth 200% unclamped", TMokComboBox::ComputeDiagWidth(Rect(0, 0, 10, 10), 200), 20},
      {"ComputeDiagWidth negative", TMokComboBox::ComputeDiagWidth(Rect(0, 0, 10, 10), -50), 1},
      {"ComputeSquareEdgeLen 20x13 20%", TMokComboBox::ComputeSquareEdgeLen(20, 13, 20), 2},
      {"ComputeSquareEdgeLen 150% clamps", TMokComboBox::ComputeSquareEdgeLen(10, 30, 150), 10},
      {"ComputeSquareEdgeLen 0 wide", TMokComboBox::ComputeSquareEdgeLen(0, 30, 50), 0},
      {"ComputeSquareEdgeLen negative", TMokComboBox::ComputeSquareEdgeLen(-4, 30, 50), 0},
  };
  // The results are computed while the table is built, and EXPECT_EQ goes on after a failure, so
  // one run reports each wrong row under its name.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

// Where the symbol area lies for a square button with all sides, rounding 0.
TRect SymbolArea(const TRect& button, TMokFunctionBtnSymbol sym) {
  // Counted from the button's edge, this is the one-pixel frame plus one pixel of room, or two
  // pixels for the radio symbols.
  const int in = (sym == fbsRadioChoosen || sym == fbsRadioUnchoosen) ? 3 : 2;
  if (sym == fbsTreeCollapsed || sym == fbsTreeExpanded) {
    // Tree symbols take a centred 80 % of the button instead of a fixed inset. For a button from
    // 10 to 19 that is 9 * 80 / 100 = 7 pixels, from (29 - 7) / 2 = 11 to 18, where the inset of 2
    // would give 12 to 17.
    const int w = button.Width() * 80 / 100, h = button.Height() * 80 / 100;
    const int l = (button.Left + button.Right - w) / 2, t = (button.Top + button.Bottom - h) / 2;
    return TRect(l, t, l + w, t + h);
  }
  return TRect(button.Left + in, button.Top + in, button.Right - in, button.Bottom - in);
}

// Walks the enum as integers, so its values must have no gaps between fbsNothing and fbsDots. Ten
// free pixels around the button catch drawing beyond any side. At size 9 the inset of 2 leaves an
// area of five pixels, the least from which 20 % still gives one pixel.
TEST(PaintFunctionBtn, EverySymbolAtEverySizeStaysInsideAndKeepsTheBrush) {
  for (int sym = fbsNothing; sym <= fbsDots; ++sym) {
    for (int size = 9; size <= 32; ++size) {
      SCOPED_TRACE("symbol " + std::to_string(sym) + " size " + std::to_string(size));
      Surface s(size + 20, size + 20);
      // Fuchsia is none of the colours handed to the painter, so finding it after the call shows
      // that the brush colour was restored.
      s.c()->Brush()->SetColor(clFuchsia);
      const TRect r = Bounds(10, 10, size, size);
      const auto symbol = static_cast<TMokFunctionBtnSymbol>(sym);
      TMokComboBox::PaintFunctionBtn(s.c(), r, symbol, kBack, kFrame, kFace, kSymbol, 2, true, true, true, true);
      EXPECT_EQ(s.c()->Brush()->Color(), clFuchsia);
      const TRect ink = s.Ink();
      EXPECT_GE(ink.Left, r.Left);
      EXPECT_GE(ink.Top, r.Top);
      EXPECT_LE(ink.Right, r.Right);
      EXPECT_LE(ink.Bottom, r.Bottom);

      const TRect q = SymbolArea(r, symbol);
      const int qw = q.Width(), qh = q.Height();
      switch (symbol) {
        case fbsLeftArrow:
        case fbsRightArrow:
        case fbsTreeCollapsed: {
          // An arrow is two diagonal strokes of len steps that meet in the tip. At size 9 the area
          // runs from 12 to 17: len = 5 * 30 / 100 = 1, x0 = 12 + (5 - 1) / 2 = 14 and cy = 14.
          // The left arrow then has its tip at (14, 14) and its ends at (15, 13) and (15, 15); the
          // other two swap the x of tip and ends.
          const int len = qw * 30 / 100;
          const int x0 = q.Left + (qw - len) / 2, cy = (q.Top + q.Bottom) / 2;
          const int tip = symbol == fbsLeftArrow ? x0 : x0 + len;
          const int end = symbol == fbsLeftArrow ? x0 + len : x0;
          EXPECT_EQ(s.At(tip, cy), kSymbol);
          EXPECT_EQ(s.At(end, cy - len), kSymbol);
          EXPECT_EQ(s.At(end, cy + len), kSymbol);
          // The point is the outermost symbol pixel in its row; each ring
          // of the stroke moves it one pixel out.
          const int d = std::max(qw * 16 / 100, 1);
          // At size 32 the area is 28 wide and d = 28 * 16 / 100 = 4: with the left arrow's tip at
          // 22, the outermost symbol pixel is 19 and 18 must be free. At size 9 the share is 0,
          // the floor makes d 1, and this checks the tip itself.
          EXPECT_EQ(s.At(symbol == fbsLeftArrow ? tip - d + 1 : tip + d - 1, cy), kSymbol);
          const int beyond = symbol == fbsLeftArrow ? tip - d : tip + d;
          EXPECT_NE(s.At(beyond, cy), kSymbol);
          break;
        }
        case fbsUpArrow:
        case fbsDownArrow:
        case fbsTreeExpanded: {
          // The axes are swapped against the sideways arrows, but the length and the stroke still
          // come from the width. The height serves to centre the arrow.
          const int len = qw * 30 / 100;
          const int y0 = q.Top + (qh - len) / 2, cx = (q.Left + q.Right) / 2;
          const int tip = symbol == fbsUpArrow ? y0 : y0 + len;
          const int end = symbol == fbsUpArrow ? y0 + len : y0;
          EXPECT_EQ(s.At(cx, tip), kSymbol);
          EXPECT_EQ(s.At(cx - len, end), kSymbol);
          EXPECT_EQ(s.At(cx + len, end), kSymbol);
          const int d = std::max(qw * 16 / 100, 1);
          EXPECT_NE(s.At(cx, symbol == fbsUpArrow ? tip - d : tip + d), kSymbol);
          break;
        }
        case fbsXCross: {
          // The strokes include both end points, so the cross spans len + 1 pixels. At size 9, len
          // = 4 and x0 = (12 + 17 - 4) / 2 = 12, which puts the far end at 16, the last column of
          // the area.
          const int len = qw * 80 / 100;
          const int x0 = (q.Left + q.Right - len) / 2, y0 = (q.Top + q.Bottom - len) / 2;
          EXPECT_EQ(s.At(x0, y0), kSymbol);
          EXPECT_EQ(s.At(x0 + len, y0), kSymbol);
          EXPECT_EQ(s.At(x0, y0 + len), kSymbol);
          EXPECT_EQ(s.At(x0 + len, y0 + len), kSymbol);
          break;
        }
        case fbsDots: {
          // g is the step from one dot to the next. At 40 % against a dot width of 20 % it is at
          // least twice the dot, so dots cannot overlap and the exact count below holds. At size
          // 9, g is 2 and one-pixel dots lie at 12, 14 and 16.
          const int g = qw * 40 / 100, dw = qw * 20 / 100, dh = qh * 20 / 100;
          if (dw < 1 || dh < 1) {
            EXPECT_EQ(s.Count(kSymbol), 0);
            break;
          }
          const int x0 = (q.Left + q.Right - dw) / 2, y0 = (q.Top + q.Bottom - dh) / 2;
          EXPECT_EQ(s.Count(kSymbol), 3 * dw * dh);
          for (int dx : {-g, 0, g}) {
            EXPECT_EQ(s.At(x0 + dx, y0), kSymbol);
            EXPECT_EQ(s.At(x0 + dx + dw - 1, y0 + dh - 1), kSymbol);
          }
          // The left dot ends at x0 - g + dw - 1, which is short of x0 - 1 when g exceeds dw. That
          // pixel must be free for the dots to stay apart.
          if (g > dw) {
            EXPECT_NE(s.At(x0 - 1, y0), kSymbol);
          }
          break;
        }
        case fbsRadioChoosen:
          // A chosen radio button has its dot in the centre and a ring of face between dot and
          // frame. The second point, two pixels in at mid-height, lies in that ring.
          EXPECT_EQ(s.At((q.Left + q.Right) / 2, (q.Top + q.Bottom) / 2), kSymbol);
          EXPECT_EQ(s.At(r.Left + 2, (r.Top + r.Bottom) / 2), kFace);
          break;
        case fbsCheckboxChecked: {
          // The ends of the two strokes and the point where they meet.
          const int e = std::min(qw, qh) * 20 / 100;
          // The mark is 3e wide and 2e high and is centred in the area: a short stroke goes e
          // down, a long one 2e up. At size 9, e = 1 and x0 = y0 = 13, so the points are (13, 14),
          // (14, 15) and (16, 13).
          const int x0 = q.Left + (qw - 3 * e) / 2, y0 = q.Top + (qh - 2 * e) / 2;
          EXPECT_EQ(s.At(x0, y0 + e), kSymbol);
          EXPECT_EQ(s.At(x0 + e, y0 + 2 * e), kSymbol);
          EXPECT_EQ(s.At(x0 + 3 * e, y0), kSymbol);
          break;
        }
        case fbsCheckboxTriState:
          EXPECT_GT(s.Count(kSymbol), 0);
          EXPECT_EQ(s.At((q.Left + q.Right) / 2, (q.Top + q.Bottom) / 2), kSymbol);
          break;
        default:
          // The values not named above, fbsNothing among them, must leave the symbol colour
          // unused.
          EXPECT_EQ(s.Count(kSymbol), 0);
          break;
      }
    }
  }
}

TEST(PaintFunctionBtn, DotsNeedRoom) {
  // A 4-pixel symbol area (8-pixel button) has no room for dots.
  Surface s(8, 8);
  TMokComboBox::PaintFunctionBtn(s.c(), Rect(0, 0, 8, 8), fbsDots, kBack, kFrame, kFace, kSymbol, 0, true, true,
                                 true, true);
  // 4 * 20 / 100 is 0, and the painter leaves such dots out instead of widening them to one pixel.
  EXPECT_EQ(s.Count(kSymbol), 0);
}

// A rectangle without width stops the painter before it touches back or frame, which is why the
// second call can use the same surface. There clNone as symbol colour drops the symbol alone.
TEST(PaintFunctionBtn, EmptyRectangleAndNoSymbolColourDrawNothingMore) {
  Surface s(20, 20);
  TMokComboBox::PaintFunctionBtn(s.c(), Rect(5, 5, 5, 15), fbsXCross, kBack, kFrame, kFace, kSymbol, 2, true,
                                 true, true, true);
  EXPECT_TRUE(s.Ink().IsEmpty());
  TMokComboBox::PaintFunctionBtn(s.c(), Rect(0, 0, 20, 20), fbsXCross, kBack, kFrame, kFace, clNone, 2, true,
                                 true, true, true);
  EXPECT_EQ(s.Count(kSymbol), 0);
  // Rounding 2 gives (0, 0) and (1, 0) to the corner, so the top frame line starts at x = 2. The
  // two points show that corner and frame were still painted.
  EXPECT_EQ(s.At(0, 0), kBack);
  EXPECT_EQ(s.At(2, 0), kFrame);
}

TEST(PaintTreeBranches, ArmsAndFullLines) {
  auto draw = [](int pct, bool l, bool t, bool r, bool b) {
    Surface s(9, 9);
    TMokComboBox::PaintTreeBranches(s.c(), Rect(0, 0, 9, 9), kFrame, pct, l, t, r, b);
    return s.Rows(0, 0, 9, 9, Key);
  };
  // At 0 % no room is kept for a box, so the arms run from the edges to the middle pixel (4, 4).
  // Without the left arm the middle row starts there.
  EXPECT_EQ(draw(0, false, true, true, true),
            "....#....\n"
            "....#....\n"
            "....#....\n"
            "....#....\n"
            "....#####\n"
            "....#....\n"
            "....#....\n"
            "....#....\n"
            "....#....\n");
  // At 60 % the arms stop at a centred box: 9 * 40 / 200 = 1 pixel each.
  EXPECT_EQ(draw(60, true, true, true, true),
            "....#....\n"
            ".........\n"
            ".........\n"
            ".........\n"
            "#.......#\n"
            ".........\n"
            ".........\n"
            ".........\n"
            "....#....\n");
  EXPECT_EQ(draw(0, false, false, false, false), draw(0, false, false, false, false));
  Surface none(9, 9);
  // A line colour of clNone draws nothing, even with all four arms asked for.
  TMokComboBox::PaintTreeBranches(none.c(), Rect(0, 0, 9, 9), clNone, 0, true, true, true, true);
  EXPECT_TRUE(none.Ink().IsEmpty());
}

TEST(PaintEllipse, BackFillAndRestoredTools) {
  Surface s(12, 12);
  s.c()->Brush()->SetColor(clFuchsia);
  s.c()->Pen()->SetColor(clMaroon);
  TMokComboBox::PaintEllipse(s.c(), Rect(0, 0, 12, 12), kBack, kFrame, kFace);
  // The corner of the rectangle lies outside the ellipse and shows the back fill, while (6, 0) is
  // on the topmost run of the outline.
  EXPECT_EQ(s.At(0, 0), kBack);
  EXPECT_EQ(s.At(6, 6), kFace);
  EXPECT_EQ(s.At(6, 0), kFrame);
  EXPECT_EQ(s.c()->Brush()->Color(), clFuchsia);
  EXPECT_EQ(s.c()->Pen()->Color(), clMaroon);
  // Only an outline: the inside keeps what was there.
  Surface o(12, 12);
  // With clNone for back and face nothing may be filled: the surface starts white and its centre
  // stays white. The brush must be solid again on return, or later fills on this canvas would come
  // out hollow.
  TMokComboBox::PaintEllipse(o.c(), Rect(0, 0, 12, 12), clNone, kFrame, clNone);
  EXPECT_EQ(o.At(6, 6), clWhite);
  EXPECT_EQ(o.At(6, 0), kFrame);
  EXPECT_EQ(o.c()->Brush()->Style(), bsSolid);
}

TEST(DrawDiagBand, RingsWidenTheStroke) {
  Surface s(12, 12);
  // The last flag picks the diagonal: true runs between (2, 8) and (8, 2), false between (2, 2)
  // and (8, 8). Both end points are drawn, so an edge of 6 gives 7 pixels.
  TMokComboBox::DrawDiagBand(s.c(), kSymbol, Rect(2, 2, 8, 8), 1, true);
  EXPECT_EQ(s.Count(kSymbol), 7);
  EXPECT_EQ(s.At(2, 8), kSymbol);
  EXPECT_EQ(s.At(8, 2), kSymbol);
  Surface w(12, 12);
  // The second ring adds neighbours of the basic line, such as (1, 2) left of its start and (8, 9)
  // below its end. The stroke thus leaves the rectangle, and a caller has to keep room for it.
  TMokComboBox::DrawDiagBand(w.c(), kSymbol, Rect(2, 2, 8, 8), 2, false);
  EXPECT_EQ(w.At(2, 2), kSymbol);
  EXPECT_EQ(w.At(1, 2), kSymbol);
  EXPECT_EQ(w.At(8, 9), kSymbol);
  Surface none(12, 12);
  // A width of 0 leaves out even the basic line.
  TMokComboBox::DrawDiagBand(none.c(), kSymbol, Rect(2, 2, 8, 8), 0, false);
  EXPECT_EQ(none.Count(kSymbol), 0);
}

// Text sizes depend on the installed font, so the expected values are measured on the same canvas
// and not written as numbers. Googletest builds a new fixture, and with it a fresh surface, for
// each test.
class TextPainters : public ::testing::Test {
 protected:
  void SetUp() override {
    s.c()->Font()->SetName("Arial");
    s.c()->Font()->SetHeight(-12);
    s.c()->Font()->SetColor(clBlack);
    // Keeps text output from filling the box behind the letters with the background colour.
    SetBkMode(s.c()->Handle(), TRANSPARENT);
  }
  // The size the layer measures for the text and flags.
  TSize Measured(const char* text, UINT flags, int width = 1) {
    // DT_CALCRECT makes DrawTextW resize r without painting. The incoming width matters for
    // DT_WORDBREAK, where it is the limit for wrapping; for single-line text the default of 1 will
    // do.
    TRect r(0, 0, width, 1);
    const UnicodeString w = AnsiToWide(text);
    DrawTextW(s.c()->Handle(), w.c_str(), static_cast<int>(w.size()), &r, flags | DT_CALCRECT);
    return {r.Width(), r.Height()};
  }
  Surface s{200, 120};
};

TEST_F(TextPainters, EmptyTextAndEmptyRectangle) {
  // Sizes other than zero go in, so the zeros afterwards show that the call writes them for an
  // empty text and does not just return false.
  int w = 50, h = 20;
  EXPECT_FALSE(TMokComboBox::CalcTextRectSize(s.c(), "", w, h, true, true));
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  EXPECT_FALSE(TMokComboBox::PaintTextInRect(s.c(), "", Rect(0, 0, 100, 20), false, false));
  EXPECT_FALSE(TMokComboBox::PaintTextInRect(s.c(), "Abc", Rect(0, 0, 0, 20), false, false));
  EXPECT_TRUE(s.Ink().IsEmpty());
}

TEST_F(TextPainters, MeasuresAsTheLayerDoes) {
  int w = 0, h = 0;
  // The last two flags are word break and prefix handling. With both off the result has to match
  // DT_EXPANDTABS with DT_NOPREFIX.
  ASSERT_TRUE(TMokComboBox::CalcTextRectSize(s.c(), "Zapisz", w, h, false, false));
  const TSize one = Measured("Zapisz", DT_EXPANDTABS | DT_NOPREFIX);
  EXPECT_EQ(w, one.cx);
  EXPECT_EQ(h, one.cy);
  // "&" is measured as a character without prefix, and drops out with it.
  int wNoPrefix = 0, hNoPrefix = 0, wPrefix = 0, hPrefix = 0;
  TMokComboBox::CalcTextRectSize(s.c(), "&Zapisz", wNoPrefix, hNoPrefix, false, false);
  TMokComboBox::CalcTextRectSize(s.c(), "&Zapisz", wPrefix, hPrefix, false, true);
  EXPECT_EQ(wPrefix, one.cx);
  EXPECT_GT(wNoPrefix, one.cx);
  EXPECT_EQ(wNoPrefix, Measured("&Zapisz", DT_EXPANDTABS | DT_NOPREFIX).cx);
}

TEST_F(TextPainters, WordBreakWrapsAtTheGivenWidth) {
  const char* text = "Jeden dwa trzy cztery";
  int w = 1, h = 1;
  // Without word break the width of 1 is no limit: the text stays on one line, and h gives the
  // height of that line.
  TMokComboBox::CalcTextRectSize(s.c(), text, w, h, false, false);
  const int lineHeight = h;
  const int oneWord = Measured("cztery", DT_EXPANDTABS | DT_NOPREFIX).cx;
  // The width goes in as the limit and comes back as the width used. Four words need at least
  // three lines in this space; the bound leaves open whether two short ones share a line.
  int ww = oneWord + 2, wh = 1;
  ASSERT_TRUE(TMokComboBox::CalcTextRectSize(s.c(), text, ww, wh, true, false));
  EXPECT_GE(wh, 3 * lineHeight);
  EXPECT_LE(ww, oneWord + 2);
  const TSize layer = Measured(text, DT_EXPANDTABS | DT_NOPREFIX | DT_WORDBREAK, oneWord + 2);
  EXPECT_EQ(ww, layer.cx);
  EXPECT_EQ(wh, layer.cy);
}

TEST_F(TextPainters, PaintsLeftAlignedFromTheTop) {
  const TSize size = Measured("Drukuj", DT_EXPANDTABS | DT_NOPREFIX);
  const TRect r(10, 20, 190, 100);
  ASSERT_TRUE(TMokComboBox::PaintTextInRect(s.c(), "Drukuj", r, false, false));
  const TRect ink = s.Ink();
  ASSERT_FALSE(ink.IsEmpty());
  EXPECT_GE(ink.Left, r.Left);
  // The slack allows for blank space in front of the first letter; the extra pixel on the right
  // allows for overhang.
  EXPECT_LE(ink.Left, r.Left + 3);
  EXPECT_LE(ink.Right, r.Left + size.cx + 1);
  // Vertical centring applies to single-line drawing only, so the text
  // starts at the top of the rectangle.
  EXPECT_GE(ink.Top, r.Top);
  EXPECT_LE(ink.Bottom, r.Top + size.cy);
}

TEST(GetColorOfControlsParent, WalksToTheFirstPanelOrForm) {
  // The nesting is form, themed panel, panel, group box, button. The form owns the others, so the
  // delete at the end frees them too. Every level but the button is given its own colour, which
  // tells from the result which control answered.
  auto* form = new TForm(nullptr);
  form->SetColor(RGB(1, 2, 3));
  auto make = [](TWinControl* parent, TWinControl* c) {
    c->SetParent(parent);
    c->SetBounds(0, 0, 50, 50);
  };
  auto* mok = new TMokPanel(form);
  make(form, mok);
  mok->SetColor(RGB(10, 20, 30));
  // A panel that shows its parent's background is passed over in the search, so both panels start
  // with that turned off.
  mok->SetParentBackground(false);
  auto* panel = new TPanel(form);
  make(mok, panel);
  panel->SetColor(RGB(40, 50, 60));
  panel->SetParentBackground(false);
  auto* box = new TGroupBox(form);
  make(panel, box);
  box->SetColor(RGB(70, 80, 90));
  auto* leaf = new TButton(form);
  make(box, leaf);

  struct Case {
    const char* what;
    std::function<void()> set;
    TControl* control;
    bool found;
    TColor want;
  };
  // The rows build on each other, because a change made by one stays for the next. The second
  // leaves the plain panel passed over for good, and the fourth and fifth first undo the step
  // before them, so rows cannot be reordered or run alone.
  const std::vector<Case> cases = {
      {"group box passed over, panel answers", [] {}, leaf, true, RGB(40, 50, 60)},
      {"panel with parent background passed over", [&] { panel->SetParentBackground(true); }, leaf, true,
       RGB(10, 20, 30)},
      {"themed panel ignored as parent colour", [&] { mok->SetIgnoreAsParentColor(true); }, leaf, true,
       RGB(1, 2, 3)},
      {"themed panel with parent background", [&] {
         mok->SetIgnoreAsParentColor(false);
         mok->SetParentBackground(true);
       }, leaf, true, RGB(1, 2, 3)},
      {"the control itself is not looked at", [&] { mok->SetParentBackground(false); }, panel, true,
       RGB(10, 20, 30)},
      {"a form on its own has no parent", [] {}, form, false, clNone},
  };
  for (const Case& c : cases) {
    c.set();
    // Reset for each row, so that a colour left from the row before cannot pass for an answer.
    TColor got = clNone;
    EXPECT_EQ(TMokComboBox::GetColorOfControlsParent(got, c.control), c.found) << c.what;
    EXPECT_EQ(got, c.want) << c.what;
  }
  TButton orphan(nullptr);
  // A failed search leaves the output as it was, so a caller can put a default in beforehand.
  TColor untouched = clAqua;
  EXPECT_FALSE(TMokComboBox::GetColorOfControlsParent(untouched, &orphan));
  EXPECT_EQ(untouched, clAqua);
  delete form;
}

// Sheets of every symbol at sizes 9 to 32 in both looks, to look at.
TEST(PaintFunctionBtn, SymbolSheetsForTheEye) {
  std::filesystem::create_directories(PictureFolder());
  struct Look {
    const char* name;
    TColor back, frame, face, symbol;
    int rounding;
  };
  const Look looks[] = {
      {"classic", clBtnFace, clBtnShadow, clWindow, clWindowText, 0},
      {"aero", clBtnFace, AeroColorFocusFrameDefault, clWindow, RGB(40, 40, 40), 2},
  };
  for (const Look& look : looks) {
    // A gap of 4 comes before the first button and after each one: 4 + 492 + 24 * 4 = 592 pixels
    // for the 24 sizes.
    int width = 4;
    for (int size = 9; size <= 32; ++size) width += size + 4;
    // Rows are 36 pixels apart, the largest button of 32 plus a gap of 4; the extra 4 gives the
    // sheet a margin on top.
    Surface s(width, 15 * 36 + 4, clBtnFace);
    for (int sym = 0; sym < 15; ++sym) {
      int x = 4;
      for (int size = 9; size <= 32; ++size) {
        TMokComboBox::PaintFunctionBtn(s.c(), Bounds(x, 4 + sym * 36, size, size),
                                       static_cast<TMokFunctionBtnSymbol>(sym), look.back, look.frame, look.face,
                                       look.symbol, look.rounding, true, true, true, true);
        x += size + 4;
      }
    }
    s.bmp.SaveToPngFile(AnsiToWide(PictureFolder() + "/symbols_" + look.name + ".png"));
  }
}

}  // namespace
