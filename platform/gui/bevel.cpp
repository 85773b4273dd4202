/*
 * Draws a bevel from light and dark strokes one pixel wide. The setters store a changed shape or
 * style and invalidate the control, and Paint works out colours and positions afresh from both and
 * the current size.
 */
#include "platform/gui/bevel.h"

#include "platform/gui/std_controls.h"

TBevel::TBevel(TComponent* owner) : TGraphicControl(owner) {
  SetControlStyle(ControlStyle() << csReplicatable);
  SetBounds(0, 0, 50, 50);
}

void TBevel::SetShape(TBevelShape s) {
  if (s == shape_) return;
  shape_ = s;
  Invalidate();
}

void TBevel::SetStyle(TBevelStyle s) {
  if (s == style_) return;
  style_ = s;
  Invalidate();
}

void TBevel::Paint() {
  TCanvas* c = Canvas();
  // Raised and lowered differ just in which of the two colours comes first.
  const TColor light = style_ == bsRaised ? clBtnHighlight : clBtnShadow;
  const TColor dark = style_ == bsRaised ? clBtnShadow : clBtnHighlight;
  c->Pen()->SetWidth(1);
  c->Pen()->SetStyle(psSolid);
  c->Pen()->SetMode(pmCopy);
  auto line = [c](TColor color, int x1, int y1, int x2, int y2) {
    c->Pen()->SetColor(color);
    c->MoveTo(x1, y1);
    c->LineTo(x2, y2);
  };
  const int w = Width(), h = Height();
  switch (shape_) {
    case bsBox: {
      TRect r(0, 0, w, h);
      Frame3D(c, r, light, dark, 1);
      break;
    }
    case bsFrame: {
      // Two frames one pixel apart with opposite colours make a groove or ridge: at a width of 50
      // they span columns 0 to 48 and 1 to 49.
      TRect r(0, 0, w - 1, h - 1);
      Frame3D(c, r, dark, light, 1);
      r = TRect(1, 1, w, h);
      Frame3D(c, r, light, dark, 1);
      break;
    }
    case bsTopLine: line(dark, 0, 0, w, 0); line(light, 0, 1, w, 1); break;
    case bsBottomLine: line(dark, 0, h - 2, w, h - 2); line(light, 0, h - 1, w, h - 1); break;
    case bsLeftLine: line(dark, 0, 0, 0, h); line(light, 1, 0, 1, h); break;
    case bsRightLine: line(dark, w - 2, 0, w - 2, h); line(light, w - 1, 0, w - 1, h); break;
    case bsSpacer: break;
  }
}
