/*
 * Paints simple figures and etched lines from a few stored properties. The setters ignore an
 * unchanged value and otherwise store it and invalidate, so drawing happens later in Paint, which
 * reads the state afresh. TShape owns its pen and brush and listens to their OnChange, so editing
 * either one repaints the shape as a setter would. TBevel picks two system colours from its style
 * and borrows the canvas's own pen.
 */
#include "platform/gui/shape_controls.h"

#include <algorithm>

#include "platform/gui/canvas.h"
#include "platform/gui/std_controls.h"

TShape::TShape(TComponent* owner)
    : TGraphicControl(owner), pen_(std::make_unique<TPen>()), brush_(std::make_unique<TBrush>()) {
  SetBounds(0, 0, 65, 65);
  // Both handlers capture `this`, which holds because the shape owns the pen and the brush.
  pen_->OnChange = [this](TObject*) { Invalidate(); };
  brush_->OnChange = [this](TObject*) { Invalidate(); };
}

TShape::~TShape() = default;

void TShape::Published(TPublisher<TShape>& p) {
  p.Enum("Shape", {"stRectangle", "stSquare", "stRoundRect", "stRoundSquare", "stEllipse", "stCircle"},
         &TShape::Shape, &TShape::SetShape)
      .Default(stRectangle);
}

void TShape::SetShape(TShapeType s) {
  if (s == shape_) return;
  shape_ = s;
  Invalidate();
}

void TShape::Paint() {
  TCanvas* c = Canvas();
  c->SetPen(pen_.get());
  c->SetBrush(brush_.get());
  // The outline lies inside the bounds, half a pen width in from them.
  const int pw = pen_->Width();
  int x = pw / 2, y = pw / 2;
  int w = Width() - pw + 1, h = Height() - pw + 1;
  // A pen width of 0 would make a 65 pixel control yield w = 66; taking one off gives 65, the same
  // as for width 1.
  if (pw == 0) {
    --w;
    --h;
  }
  const int s = std::min(w, h);
  // These three use the shorter side and centre it: 80 by 50 gives s = 50 and moves x by 15.
  if (shape_ == stSquare || shape_ == stRoundSquare || shape_ == stCircle) {
    x += (w - s) / 2;
    y += (h - s) / 2;
    w = h = s;
  }
  switch (shape_) {
    case stRectangle:
    case stSquare: c->Rectangle(x, y, x + w, y + h); break;
    case stRoundRect:
    case stRoundSquare: c->RoundRect(x, y, x + w, y + h, s / 4, s / 4); break;
    case stEllipse:
    case stCircle: c->Ellipse(x, y, x + w, y + h); break;
  }
}

TBevel::TBevel(TComponent* owner) : TGraphicControl(owner) { SetBounds(0, 0, 50, 50); }

void TBevel::Published(TPublisher<TBevel>& p) {
  p.Enum("Shape", {"bsBox", "bsFrame", "bsTopLine", "bsBottomLine", "bsLeftLine", "bsRightLine", "bsSpacer"},
         &TBevel::Shape, &TBevel::SetShape)
      .Default(bsBox);
  p.Enum("Style", {"bsLowered", "bsRaised"}, &TBevel::Style, &TBevel::SetStyle).Default(bsLowered);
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
  const TColor dark = style_ == bsLowered ? clBtnShadow : clBtnHighlight;
  const TColor light = style_ == bsLowered ? clBtnHighlight : clBtnShadow;
  const int w = Width(), h = Height();
  c->Pen()->SetWidth(1);
  c->Pen()->SetStyle(psSolid);
  auto line = [c](TColor color, int x1, int y1, int x2, int y2) {
    c->Pen()->SetColor(color);
    c->MoveTo(x1, y1);
    c->LineTo(x2, y2);
  };
  switch (shape_) {
    case bsBox: {
      TRect r(0, 0, w, h);
      Frame3D(c, r, dark, light, 1);
      break;
    }
    case bsFrame: {
      // An etched groove: a dark rectangle and a light one beside it.
      TRect r(0, 0, w - 1, h - 1);
      // One colour for both corners makes Frame3D draw a plain outline. It also shrinks the
      // rectangle it gets, so the second pass needs its own.
      Frame3D(c, r, dark, dark, 1);
      TRect r2(1, 1, w, h);
      Frame3D(c, r2, light, light, 1);
      break;
    }
    case bsTopLine: line(dark, 0, 0, w, 0); line(light, 0, 1, w, 1); break;
    case bsBottomLine: line(dark, 0, h - 2, w, h - 2); line(light, 0, h - 1, w, h - 1); break;
    case bsLeftLine: line(dark, 0, 0, 0, h); line(light, 1, 0, 1, h); break;
    case bsRightLine: line(dark, w - 2, 0, w - 2, h); line(light, w - 1, 0, w - 1, h); break;
    case bsSpacer: break;
  }
}
