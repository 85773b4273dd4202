/*
 * Draws flat control parts with lines and fills: edges with cut corners, tree branches, ellipses,
 * button symbols and text, and finds the colour behind a control. PaintFunctionBtn ties most of it
 * together: it lowers the rounding to what fits, squares the button if needed, fills the face, has
 * the outline drawn by one of three painters and then puts the symbol into the space left over.
 * Symbol sizes are percentages of that space, worked out in whole pixels. The colour clNone leaves
 * a part out. The routines share just the canvas: PaintControlEdges and PaintEllipse put pen mode,
 * style and colour back, while DrawDiagBand and PaintTreeBranches leave the pen as they set it.
 */
#include "lib/controls/mok_painters.h"

#include <algorithm>

#include "lib/controls/mok_panel.h"
#include "lib/foundation/class_tools.h"
#include "platform/gui/forms.h"

namespace {

// One pixel in the pen's colour, drawn as a line so that the pen mode and
// style apply to it as to the lines around it.
void Dot(TCanvas* c, int x, int y) {
  c->MoveTo(x, y);
  // LineTo leaves its end point out, so a line from x to x + 1 covers x alone.
  c->LineTo(x + 1, y);
}

// The end point is not drawn, so callers pass one pixel beyond the last one they want, in the
// direction of travel.
void Line(TCanvas* c, int x0, int y0, int x1, int y1) {
  c->MoveTo(x0, y0);
  c->LineTo(x1, y1);
}

void SetPlainPen(TCanvas* c, TColor color, TPenStyle style = psSolid) {
  TPen* p = c->Pen();
  p->SetMode(pmCopy);
  p->SetStyle(style);
  p->SetWidth(1);
  p->SetColor(color);
}

// Fills with a colour and gives the brush its previous colour back.
void FillWith(TCanvas* c, const TRect& r, TColor color) {
  TBrush* b = c->Brush();
  const TColor old = b->Color();
  b->SetColor(color);
  c->FillRect(r);
  b->SetColor(old);
}

// The rectangle made smaller by `by` on each side whose flag is set.
TRect Inset(const TRect& r, int by, bool left, bool top, bool right, bool bottom) {
  return TRect(r.Left + (left ? by : 0), r.Top + (top ? by : 0), r.Right - (right ? by : 0),
               r.Bottom - (bottom ? by : 0));
}

// Puts the pen's mode, style and colour back when the scope ends, which also covers early returns
// such as the one for a missing frame colour. It does not own the canvas, which has to outlive it.
struct SavedPen {
  explicit SavedPen(TCanvas* c)
      : canvas(c), mode(c->Pen()->Mode()), style(c->Pen()->Style()), color(c->Pen()->Color()) {}
  ~SavedPen() {
    canvas->Pen()->SetMode(mode);
    canvas->Pen()->SetStyle(style);
    canvas->Pen()->SetColor(color);
  }
  TCanvas* canvas;
  TPenMode mode;
  TPenStyle style;
  TColor color;
};

}  // namespace



// The cap of 99 keeps the result below the length. It rounds down: 20 percent of 14 is 2, and of 4
// is 0, which callers must expect.
int TMokComboBox::ScaleDist(int percentage, int length) {
  percentage = std::clamp(percentage, 0, 99);
  length = std::max(length, 1);
  return percentage * length / 100;
}

// Measured on the shorter side so that a square of this edge fits both ways: 30 percent of 12 by
// 20 is 3. An empty area gives 0.
int TMokComboBox::ComputeSquareEdgeLen(int width, int height, int percentage) {
  percentage = std::clamp(percentage, 0, 100);
  const int m = std::min(width, height);
  return m <= 0 ? 0 : m * percentage / 100;
}

// Stroke thickness for DrawDiagBand, at least 1 so that small symbols keep a visible line: 16
// percent of 12 is 1, and of 5 would be 0 but is raised to 1.
int TMokComboBox::ComputeDiagWidth(const TRect& rect, int percentage) {
  int m = std::min(rect.Width(), rect.Height());
  if (m <= 0) m = 1;
  const int r = percentage * m / 100;
  return r < 1 ? 1 : r;
}

// Thickens a diagonal by drawing closed outlines around it, each one pixel further out. The band
// therefore reaches up to width - 1 pixels beyond the rectangle: for 0, 0, 6, 6 rising with i = 2
// the corners are (-2, 6), (6, -2), (8, 0) and (0, 8). At i = 0 the line runs there and back,
// which also draws the end point that LineTo omits.
void TMokComboBox::DrawDiagBand(TCanvas* canvas, TColor color, const TRect& rect, int width, bool rising) {
  SetPlainPen(canvas, color);
  const int l = rect.Left, t = rect.Top, r = rect.Right, b = rect.Bottom;
  for (int i = 0; i < width; ++i) {
    if (rising) {
      canvas->MoveTo(l - i, b);
      canvas->LineTo(r, t - i);
      canvas->LineTo(r + i, t);
      canvas->LineTo(l, b + i);
      canvas->LineTo(l - i, b);
    } else {
      canvas->MoveTo(l - i, t);
      canvas->LineTo(r, b + i);
      canvas->LineTo(r + i, b);
      canvas->LineTo(l, t - i);
      canvas->LineTo(l - i, t);
    }
  }
}

// Draws arms from the chosen sides towards the centre, with percentage as the gap left in the
// middle. A width of 20 with a gap of 80 gives arms of 20 * 20 / 200 = 2 pixels; 0 or less lets
// the arms meet, and 100 leaves no arms.
void TMokComboBox::PaintTreeBranches(TCanvas* canvas, const TRect& rect, TColor color, int percentage,
                                     bool left, bool top, bool right, bool bottom) {
  if (!(left || top || right || bottom) || color == clNone || rect.Width() < 1 || rect.Height() < 1) return;
  int armW, armH;
  if (percentage > 0) {
    percentage = std::min(percentage, 100);
    armW = rect.Width() * (100 - percentage) / 200;
    armH = rect.Height() * (100 - percentage) / 200;
  } else {
    armW = rect.Width() / 2;
    armH = rect.Height() / 2;
  }
  SetPlainPen(canvas, color);
  const int cx = (rect.Left + rect.Right) / 2;
  const int cy = (rect.Top + rect.Bottom) / 2;
  // Opposite arms without a gap are one line, because halves round down: in a height of 9, two
  // arms of 4 would cover rows 0 to 3 and 5 to 8 and miss row 4.
  if (top && bottom && percentage <= 0) {
    Line(canvas, cx, rect.Top, cx, rect.Bottom);
  } else if (armH > 0) {
    if (top) Line(canvas, cx, rect.Top, cx, rect.Top + armH);
    // Starts on the last row inside the rectangle and runs inwards, hence the extra 1 at both
    // ends.
    if (bottom) Line(canvas, cx, rect.Bottom - 1, cx, rect.Bottom - armH - 1);
  }
  if (left && right && percentage <= 0) {
    Line(canvas, rect.Left, cy, rect.Right, cy);
  } else if (armW > 0) {
    if (left) Line(canvas, rect.Left, cy, rect.Left + armW, cy);
    if (right) Line(canvas, rect.Right - 1, cy, rect.Right - armW - 1, cy);
  }
}

void TMokComboBox::PaintEllipse(TCanvas* canvas, const TRect& rect, TColor backColor, TColor outlineColor,
                                TColor fillColor) {
  if (rect.Width() < 1 || rect.Height() < 1) return;
  SavedPen pen(canvas);
  TBrush* brush = canvas->Brush();
  const TColor oldBrush = brush->Color();
  const TBrushStyle oldBrushStyle = brush->Style();
  // The background goes first, as it fills the whole rectangle and the ellipse leaves the corners
  // uncovered.
  if (backColor != clNone) FillWith(canvas, rect, backColor);
  if (outlineColor != clNone || fillColor != clNone) {
    // A part given no colour is left out rather than painted in some colour
    // the value happens to map to.
    if (fillColor != clNone) {
      brush->SetColor(fillColor);
    } else {
      brush->SetStyle(bsClear);
    }
    SetPlainPen(canvas, outlineColor, outlineColor != clNone ? psSolid : psClear);
    canvas->Ellipse(rect);
  }
  brush->SetStyle(oldBrushStyle);
  brush->SetColor(oldBrush);
}

// Paints in three layers: the reserved row and column, the cut corner pixels, then the sides. A
// corner is cut just where both sides meeting there are drawn, and rounding of 2 or more looks the
// same whatever its size.
void TMokComboBox::PaintControlEdges(TCanvas* canvas, const TRect& rect, TColor cornerColor,
                                     TColor frameColor, int rounding, bool reserveBottomRow,
                                     bool reserveRightColumn, bool left, bool top, bool right, bool bottom,
                                     TPenStyle penStyle) {
  SavedPen pen(canvas);
  int l = rect.Left, t = rect.Top, r = rect.Right, b = rect.Bottom;
  if (cornerColor != clNone && (reserveBottomRow || reserveRightColumn)) {
    SetPlainPen(canvas, cornerColor);
    if (reserveBottomRow) Line(canvas, l, b - 1, r, b - 1);
    if (reserveRightColumn) Line(canvas, r - 1, t, r - 1, b);
  }
  // Shrinks the area after the reserved lines are drawn, so corners and sides below are placed
  // against the smaller rectangle.
  if (reserveBottomRow) --b;
  if (reserveRightColumn) --r;

  const bool roundTL = left && top && rounding > 0;
  const bool roundTR = top && right && rounding > 0;
  const bool roundBR = right && bottom && rounding > 0;
  const bool roundBL = bottom && left && rounding > 0;
  const bool chamfer = rounding >= 2;
  // Pixels a side gives up at a cut corner: 1 for the corner pixel alone, 2 when its neighbours go
  // too and a diagonal step joins the sides.
  const int cut = chamfer ? 2 : 1;

  if (cornerColor != clNone && rounding > 0) {
    SetPlainPen(canvas, cornerColor);
    // Each corner: the corner pixel, then its neighbours along the border.
    auto corner = [&](bool on, int x, int y, int dx, int dy) {
      if (!on) return;
      Dot(canvas, x, y);
      if (chamfer) {
        Dot(canvas, x + dx, y);
        Dot(canvas, x, y + dy);
      }
    };
    corner(roundTL, l, t, 1, 1);
    corner(roundTR, r - 1, t, -1, 1);
    corner(roundBR, r - 1, b - 1, -1, -1);
    corner(roundBL, l, b - 1, 1, -1);
  }

  // Comes after the corners, so they are painted even when no frame is wanted.
  if (frameColor == clNone || !(left || top || right || bottom)) return;
  SetPlainPen(canvas, frameColor, penStyle);
  // Clockwise; each side stops before its last corner pixel, which belongs
  // to the next side, and a rounded corner is joined by the arriving side.
  if (top) {
    // With l = 0, r = 10 and rounding 1 the line covers 1 to 7, the dot adds 8, and 9 stays a
    // corner pixel. With rounding 2 it covers 2 to 6, and dots at (7, t) and (8, t + 1) lead round
    // to the right side, which starts at t + 2.
    Line(canvas, roundTL ? l + cut : l, t, roundTR ? r - 1 - cut : r - 1, t);
    if (roundTR) {
      if (chamfer) {
        Dot(canvas, r - 3, t);
        Dot(canvas, r - 2, t + 1);
      } else {
        Dot(canvas, r - 2, t);
      }
    }
  }
  if (right) {
    Line(canvas, r - 1, roundTR ? t + cut : t, r - 1, roundBR ? b - 1 - cut : b - 1);
    if (roundBR) {
      if (chamfer) {
        Dot(canvas, r - 1, b - 3);
        Dot(canvas, r - 2, b - 2);
      } else {
        Dot(canvas, r - 1, b - 2);
      }
    }
  }
  if (bottom) {
    // Runs from right to left, so the omitted end point is at the left corner: in the same example
    // with rounding 1, columns 8 to 2 and then the dot at 1.
    Line(canvas, roundBR ? r - 1 - cut : r - 1, b - 1, roundBL ? l + cut : l, b - 1);
    if (roundBL) {
      if (chamfer) {
        Dot(canvas, l + 2, b - 1);
        Dot(canvas, l + 1, b - 2);
      } else {
        Dot(canvas, l + 1, b - 1);
      }
    }
  }
  if (left) {
    Line(canvas, l, roundBL ? b - 1 - cut : b - 1, l, roundTL ? t + cut : t);
    if (roundTL) {
      if (chamfer) {
        Dot(canvas, l, t + 2);
        Dot(canvas, l + 1, t + 1);
      } else {
        Dot(canvas, l, t + 1);
      }
    }
  }
}

void TMokComboBox::PaintFunctionBtn(TCanvas* canvas, const TRect& rect, TMokFunctionBtnSymbol symbol,
                                    TColor backColor, TColor frameColor, TColor faceColor, TColor symbolColor,
                                    int rounding, bool left, bool top, bool right, bool bottom) {
  const int w = rect.Width(), h = rect.Height();
  if (w < 1 || h < 1) return;

  rounding = std::clamp(rounding, 0, 2);
  // Smallest side length that holds the cut corners, depending on how many of the two bounding
  // sides are drawn. With both, rounding 2 needs 5 pixels and rounding 1 needs 3: a width of 4
  // falls back to 1, a width of 2 to 0.
  auto minSize = [](bool a, bool b, int forRounding) {
    if (a && b) return forRounding == 1 ? 3 : 5;
    if (a || b) return forRounding == 1 ? 2 : 3;
    return 1;
  };
  if (w < minSize(left, right, 1) || h < minSize(top, bottom, 1)) {
    rounding = 0;
  } else if (rounding == 2 && (w < minSize(left, right, 2) || h < minSize(top, bottom, 2))) {
    rounding = 1;
  }

  const bool isRadio = symbol == fbsRadioChoosen || symbol == fbsRadioUnchoosen;
  const bool isTree = symbol == fbsTreeBranch || symbol == fbsTreeCollapsed || symbol == fbsTreeExpanded;
  TRect button = rect;
  // A range test, so it depends on the checkbox and radio symbols being adjacent in the
  // enumeration. These are kept square and centred: 30 by 20 becomes 20 by 20 with a strip of 5 on
  // either side, filled with the background.
  if (symbol >= fbsCheckboxChecked && symbol <= fbsRadioUnchoosen) {
    if (h < w) {
      button.Left = rect.Left + (w - h) / 2;
      button.Right = button.Left + h;
      if (backColor != clNone) {
        FillWith(canvas, TRect(rect.Left, rect.Top, button.Left, rect.Bottom), backColor);
        FillWith(canvas, TRect(button.Right, rect.Top, rect.Right, rect.Bottom), backColor);
      }
    } else if (w < h) {
      button.Top = rect.Top + (h - w) / 2;
      button.Bottom = button.Top + w;
      if (backColor != clNone) {
        FillWith(canvas, TRect(rect.Left, rect.Top, rect.Right, button.Top), backColor);
        FillWith(canvas, TRect(rect.Left, button.Bottom, rect.Right, rect.Bottom), backColor);
      }
    }
  }

  // A radio button is left out because PaintEllipse fills its face; a rectangle here would show
  // outside the circle.
  if (faceColor != clNone && !isRadio && !button.IsEmpty()) {
    TRect face = button;
    // Under a rounded frame the face stays one pixel inside, so its colour does not reach the cut
    // corners, which remain untouched when backColor is clNone.
    if (!isTree && rounding > 0 && frameColor != clNone) face = Inset(button, 1, left, top, right, bottom);
    FillWith(canvas, face, faceColor);
  }

  TRect q;
  if (isTree) {
    // The gap between the branches and the symbol box use the same percentage and so fit each
    // other: in a width of 20 the arms take 2 each and the box 16. A plain branch has 0, which
    // leaves the box empty and ends the method before any symbol.
    const int p = symbol == fbsTreeBranch ? 0 : 80;
    PaintTreeBranches(canvas, button, frameColor, p, left, top, right, bottom);
    const int qw = button.Width() * p / 100, qh = button.Height() * p / 100;
    q.Left = (button.Left + button.Right - qw) / 2;
    q.Top = (button.Top + button.Bottom - qh) / 2;
    q.Right = q.Left + qw;
    q.Bottom = q.Top + qh;
  } else if (isRadio) {
    PaintEllipse(canvas, button, backColor, frameColor, faceColor);
    // Three pixels on the drawn sides keep the inner dot apart from the ring.
    q = Inset(button, 3, left, top, right, bottom);
  } else {
    PaintControlEdges(canvas, button, backColor, frameColor, rounding, false, false, left, top, right, bottom,
                      psSolid);
    // One pixel for the frame and one of space before the symbol, on drawn sides.
    q = Inset(button, 2, left, top, right, bottom);
  }

  const int qw = q.Width(), qh = q.Height();
  if (qw < 1 || qh < 1 || symbolColor == clNone) return;

  switch (symbol) {
    case fbsCheckboxChecked: {
      // The tick is 3e wide and 2e high: a short falling stroke, then a rising one twice as long
      // from where it ends. In a 20 by 20 box e is 4, the first stroke goes from (4, 10) to (8,
      // 14) and the second on to (16, 6).
      const int d = ComputeDiagWidth(q, 25);
      const int e = ComputeSquareEdgeLen(qw, qh, 20);
      if (e < 1) break;
      const int x0 = q.Left + (qw - 3 * e) / 2;
      const int y0 = q.Top + (qh - 2 * e) / 2;
      DrawDiagBand(canvas, symbolColor, TRect(x0, y0 + e, x0 + e, y0 + 2 * e), d, false);
      DrawDiagBand(canvas, symbolColor, TRect(x0 + e, y0, x0 + 3 * e, y0 + 2 * e), d, true);
      break;
    }
    case fbsCheckboxTriState: {
      TRect f = q;
      // The margin is a tenth of each dimension; below 10 pixels it rounds to 0 and the mark fills
      // the box in that direction.
      const int dx = ScaleDist(10, qw), dy = ScaleDist(10, qh);
      if (dx > 0) {
        f.Left += dx;
        f.Right -= dx;
      }
      if (dy > 0) {
        f.Top += dy;
        f.Bottom -= dy;
      }
      if (f.Width() >= 1 && f.Height() >= 1) FillWith(canvas, f, symbolColor);
      break;
    }
    case fbsRadioChoosen:
      PaintEllipse(canvas, q, clNone, symbolColor, symbolColor);
      break;
    case fbsLeftArrow:
    case fbsRightArrow:
    case fbsTreeCollapsed: {
      // Two strokes of len by len meet in the tip at height cy. Swapping their slopes turns the
      // arrow, so anything but fbsLeftArrow points right, a collapsed tree node included. A 20
      // pixel box gives len 6 and a symbol 6 wide and 12 high.
      const int d = ComputeDiagWidth(q, 16);
      const int len = ComputeSquareEdgeLen(qw, qh, 30);
      if (len < 1) break;
      const int x0 = q.Left + (qw - len) / 2;
      const int cy = (q.Top + q.Bottom) / 2;
      const bool pointsLeft = symbol == fbsLeftArrow;
      DrawDiagBand(canvas, symbolColor, TRect(x0, cy - len, x0 + len, cy), d, pointsLeft);
      DrawDiagBand(canvas, symbolColor, TRect(x0, cy, x0 + len, cy + len), d, !pointsLeft);
      break;
    }
    case fbsUpArrow:
    case fbsDownArrow:
    case fbsTreeExpanded: {
      // The sideways arrow with the axes exchanged: the strokes meet at cx, at the top for
      // fbsUpArrow and otherwise at the bottom.
      const int d = ComputeDiagWidth(q, 16);
      const int len = ComputeSquareEdgeLen(qw, qh, 30);
      if (len < 1) break;
      const int y0 = q.Top + (qh - len) / 2;
      const int cx = (q.Left + q.Right) / 2;
      const bool pointsUp = symbol == fbsUpArrow;
      DrawDiagBand(canvas, symbolColor, TRect(cx - len, y0, cx, y0 + len), d, pointsUp);
      DrawDiagBand(canvas, symbolColor, TRect(cx, y0, cx + len, y0 + len), d, !pointsUp);
      break;
    }
    case fbsXCross: {
      const int d = ComputeDiagWidth(q, 20);
      const int len = ComputeSquareEdgeLen(qw, qh, 80);
      const int x0 = (q.Left + q.Right - len) / 2;
      const int y0 = (q.Top + q.Bottom - len) / 2;
      // Both diagonals use one square, which makes them cross in its centre even when the box is
      // oblong.
      const TRect sq(x0, y0, x0 + len, y0 + len);
      DrawDiagBand(canvas, symbolColor, sq, d, true);
      DrawDiagBand(canvas, symbolColor, sq, d, false);
      break;
    }
    case fbsDots: {
      // The distance between dot starts is 40 percent and a dot is 20, so three dots span the box:
      // at width 20 they begin at 0, 8 and 16 and are 4 wide. Where a size rounds to 0 nothing is
      // drawn.
      const int g = ScaleDist(40, qw);
      const int dw = ScaleDist(20, qw), dh = ScaleDist(20, qh);
      if (g < 1 || dw < 1 || dh < 1) break;
      const int x0 = (q.Left + q.Right - dw) / 2;
      const int y0 = (q.Top + q.Bottom - dh) / 2;
      FillWith(canvas, TRect(x0 - g, y0, x0 - g + dw, y0 + dh), symbolColor);
      FillWith(canvas, TRect(x0, y0, x0 + dw, y0 + dh), symbolColor);
      FillWith(canvas, TRect(x0 + g, y0, x0 + g + dw, y0 + dh), symbolColor);
      break;
    }
    default:
      break;
  }
}

// The sizes are input as well as output: with wordBreak the width passed in is the limit at which
// lines wrap. The result depends on the font selected in the canvas.
bool TMokComboBox::CalcTextRectSize(TCanvas* canvas, const AnsiString& text, int& width, int& height,
                                    bool wordBreak, bool prefix) {
  if (text.empty()) {
    width = 0;
    height = 0;
    return false;
  }
  TRect r(0, 0, std::max(width, 1), std::max(height, 1));
  // DT_CALCRECT makes DrawTextW measure into r without drawing.
  UINT format = DT_CALCRECT | DT_EXPANDTABS;
  if (!prefix) format |= DT_NOPREFIX;
  if (wordBreak) format |= DT_WORDBREAK;
  const UnicodeString wide = AnsiToWide(text);
  DrawTextW(canvas->Handle(), wide.c_str(), static_cast<int>(wide.size()), &r, format);
  width = r.Width();
  height = r.Height();
  return width > 0 && height > 0;
}

bool TMokComboBox::PaintTextInRect(TCanvas* canvas, const AnsiString& text, const TRect& rect, bool wordBreak,
                                   bool prefix) {
  if (text.empty() || rect.Width() < 1 || rect.Height() < 1) return false;
  TRect r = rect;
  // Tab, prefix and word break flags follow the same rules as in CalcTextRectSize, so a text wraps
  // here as it was measured there, given the same width and font.
  UINT format = DT_EXPANDTABS | DT_VCENTER;
  if (!prefix) format |= DT_NOPREFIX;
  if (wordBreak) format |= DT_WORDBREAK;
  const UnicodeString wide = AnsiToWide(text);
  DrawTextW(canvas->Handle(), wide.c_str(), static_cast<int>(wide.size()), &r, format);
  return true;
}

// Walks outwards from the control's parent to the nearest ancestor whose own colour counts. On
// failure, including a null control, color keeps the caller's value, so the result has to be
// tested.
bool TMokComboBox::GetColorOfControlsParent(TColor& color, TControl* control) {
  for (TWinControl* p = control ? control->Parent() : nullptr; p; p = p->Parent()) {
    // Tested before TPanel so that IgnoreAsParentColor is respected: a TMokPanel turned down here
    // is not tried again as a TPanel, and the walk goes on to its parent.
    if (IsNameOfObjectParentClass(p, "TMokPanel", true)) {
      auto* panel = dynamic_cast<TMokPanel*>(p);
      if (panel && !panel->IgnoreAsParentColor() && !panel->ParentBackground()) {
        color = panel->Color();
        return true;
      }
    } else if (IsNameOfObjectParentClass(p, "TPanel", true)) {
      auto* panel = dynamic_cast<TCustomPanel*>(p);
      if (panel && !panel->ParentBackground()) {
        color = panel->Color();
        return true;
      }
    } else if (IsNameOfObjectParentClass(p, "TCustomForm", true)) {
      // A form's colour is taken without conditions, which ends the walk there at the latest.
      color = p->Color();
      return true;
    }
  }
  return false;
}
