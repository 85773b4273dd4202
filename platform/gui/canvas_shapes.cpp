// Drawing on a canvas: pens and brushes put on the painter, lines, shapes,
// fills, pixels and flood fills, and pattern blocks.
#include "platform/gui/canvas.h"

#include <QBrush>
#include <QColor>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygon>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <utility>
#include <vector>

#include "platform/gui/canvas_paint.h"

using namespace qx::gdi;

namespace {

// Draws GDI-style lines, shapes, fills and pixels on a canvas through a Qt painter. The TCanvas
// methods that paint call Changing, ask for the pen or brush they need, hand over to a global
// function and end with Changed. The global functions map logical points to device pixels, open a
// PaintScope and read pen, brush, raster operation and background from the context's DcState.
// One-pixel solid outlines and fills are built from pixel rectangles, while wide lines and dashed
// round outlines go to Qt's pens. The dash position also lives in DcState, so it carries over
// between lines until something resets it.
QColor Q(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Sorts the corners, so swapped arguments or a mirrored mapping still give a proper box: (10, 2)
// and (4, 8) become (4, 2, 10, 8).
TRect Normalized(TPoint a, TPoint b) {
  return TRect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
}

}  // namespace

// ---- painting helpers

namespace qx::gdi {

// The pen is the source and the canvas the destination: R2_MASKPENNOT is pen AND NOT canvas, hence
// SourceAndNotDestination. R2_COPYPEN and unlisted values become SourceOver, the mode
// FillSolidFast looks for.
int Rop2ToComposition(int rop2) {
  switch (rop2) {
    case R2_BLACK: return QPainter::RasterOp_ClearDestination;
    case R2_NOTMERGEPEN: return QPainter::RasterOp_NotSourceAndNotDestination;
    case R2_MASKNOTPEN: return QPainter::RasterOp_NotSourceAndDestination;
    case R2_NOTCOPYPEN: return QPainter::RasterOp_NotSource;
    case R2_MASKPENNOT: return QPainter::RasterOp_SourceAndNotDestination;
    case R2_NOT: return QPainter::RasterOp_NotDestination;
    case R2_XORPEN: return QPainter::RasterOp_SourceXorDestination;
    case R2_NOTMASKPEN: return QPainter::RasterOp_NotSourceOrNotDestination;
    case R2_MASKPEN: return QPainter::RasterOp_SourceAndDestination;
    case R2_NOTXORPEN: return QPainter::RasterOp_NotSourceXorDestination;
    case R2_NOP: return QPainter::CompositionMode_Destination;
    case R2_MERGENOTPEN: return QPainter::RasterOp_NotSourceOrDestination;
    case R2_MERGEPENNOT: return QPainter::RasterOp_SourceOrNotDestination;
    case R2_MERGEPEN: return QPainter::RasterOp_SourceOrDestination;
    case R2_WHITE: return QPainter::RasterOp_SetDestination;
    default: return QPainter::CompositionMode_SourceOver;
  }
}

namespace {

// Qt's black and white raster operations ignore the colour; the others use it.
void SetRop(QPainter* p, int rop2) {
  // Rop2ToComposition returns a plain int because its header only declares the Qt classes, so the
  // enum is restored by a cast here.
  p->setCompositionMode(static_cast<QPainter::CompositionMode>(Rop2ToComposition(rop2)));
}

Qt::BrushStyle HatchStyle(int hatch) {
  switch (hatch) {
    case HS_HORIZONTAL: return Qt::HorPattern;
    case HS_VERTICAL: return Qt::VerPattern;
    case HS_FDIAGONAL: return Qt::FDiagPattern;
    case HS_BDIAGONAL: return Qt::BDiagPattern;
    case HS_CROSS: return Qt::CrossPattern;
    default: return Qt::DiagCrossPattern;
  }
}

// The painter brush of a GDI brush, with background mode for hatches.
QBrush MakeBrush(QPainter* p, const TCanvas::DcState& dc, const BrushObject& b) {
  if (b.style == BS_NULL) return QBrush(Qt::NoBrush);
  if (b.style == BS_HATCHED) {
    // Hatching changes the painter as well as returning a brush, so the fill must follow on the
    // same painter. The origin ties the pattern to brush_org instead of to each shape, and the
    // background settings decide whether the gaps take bk_color or stay as they are.
    p->setBrushOrigin(dc.brush_org.x, dc.brush_org.y);
    p->setBackgroundMode(dc.bk_mode == OPAQUE ? Qt::OpaqueMode : Qt::TransparentMode);
    p->setBackground(QBrush(Q(dc.bk_color)));
    return QBrush(Q(b.color), HatchStyle(b.hatch));
  }
  return QBrush(Q(b.color));
}

}  // namespace

bool FillSolidFast(TCanvas* canvas, TCanvas::DcState& dc, const BrushObject& brush, const TRect& r) {
  // Grids and lists fill thousands of cells and lines per paint: a solid
  // fill on pixels, clipped to at most one rectangle, is the rectangle's
  // intersection filled as it is, without setting up and restoring the
  // painter around it. Anything else takes the general way.
  if (brush.style != BS_SOLID || (dc.has_clip && dc.clip.size() != 1)) return false;
  QPainter* p = canvas->BeginPaint();
  if (!p) return false;
  bool done = false;
  // The fillRect below sets no mode, transform or opacity of its own, so the painter must already
  // be in its plain state for the result to match the general way.
  if (p->paintEngine() && p->paintEngine()->type() == QPaintEngine::Raster &&
      p->worldTransform().type() == QTransform::TxNone && p->compositionMode() == QPainter::CompositionMode_SourceOver &&
      p->opacity() == 1.0) {
    TRect x = r;
    // When the clip misses r nothing is painted, yet the fill still counts as done, so the caller
    // does not start again the general way.
    if (!dc.has_clip || IntersectRect(&x, &r, &dc.clip.front()))
      p->fillRect(QRect(x.Left, x.Top, x.Width(), x.Height()), Q(brush.color));
    done = true;
  }
  // The painter is given back on both outcomes, before a caller that gets false opens a PaintScope
  // of its own.
  canvas->EndPaint(p);
  return done;
}

// The raster operation is a parameter because FillRect, FrameRect and FillRgn copy whatever
// dc.rop2 says, while Rectangle passes dc.rop2 on.
void FillWithBrush(QPainter* p, TCanvas::DcState& dc, const BrushObject& brush, const TRect& r, int rop2) {
  if (brush.style == BS_NULL || r.IsEmpty()) return;
  SetRop(p, rop2);
  p->fillRect(QRect(r.Left, r.Top, r.Width(), r.Height()), MakeBrush(p, dc, brush));
}

}  // namespace qx::gdi

namespace {

// The fallback is static so that the returned reference stays valid after the call, as it must for
// CurrentBrush too.
const PenObject& CurrentPen(TCanvas::DcState& dc) {
  static const PenObject kBlack;
  return dc.pen ? *dc.pen : kBlack;
}
// A context without a brush fills in white.
const BrushObject& CurrentBrush(TCanvas::DcState& dc) {
  static const BrushObject kWhite = [] { BrushObject b; b.color = 0xFFFFFF; return b; }();
  return dc.brush ? *dc.brush : kWhite;
}

// Device width of the pen: 0 or 1 draws one pixel (a cosmetic pen).
int DevicePenWidth(const TCanvas::DcState& dc, const PenObject& pen) {
  // A width of 3 at a scale of 0.5 gives 1.5 and rounds to 2. Widths of 0 and 1 ignore the scale,
  // and larger ones never shrink below one pixel.
  if (pen.width <= 1) return 1;
  int w = static_cast<int>(std::lround(pen.width * dc.ScaleX()));
  return std::max(1, w);
}

// The test is on the device width, so a 3-wide pen at a scale of 0.25 also counts. It then goes
// through CosmeticLine and can show dashes, which WidePen does not carry.
bool Cosmetic(const TCanvas::DcState& dc, const PenObject& pen) { return DevicePenWidth(dc, pen) <= 1; }

// Cosmetic dash patterns: lengths of on and off runs, starting with on.
const std::vector<int>& DashPattern(int style) {
  static const std::vector<int> kSolid, kDash{18, 6}, kDot{3, 3}, kDashDot{9, 6, 3, 6},
      kDashDotDot{9, 3, 3, 3, 3, 3};
  switch (style) {
    case PS_DASH: return kDash;
    case PS_DOT: return kDot;
    case PS_DASHDOT: return kDashDot;
    case PS_DASHDOTDOT: return kDashDotDot;
    default: return kSolid;
  }
}

// Runs with an even index are on. With {9, 6, 3, 6} the period is 24, so position 40 wraps to 16,
// passes 9 and 6, and lands 1 into the third run, which is on. An empty pattern is a solid line
// and must return before the division by the period.
bool PatternOn(const std::vector<int>& pattern, int pos) {
  if (pattern.empty()) return true;
  int period = 0;
  for (int v : pattern) period += v;
  pos %= period;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pos < pattern[i]) return i % 2 == 0;
    pos -= pattern[i];
  }
  return true;
}

// Draws a one-pixel line in device pixels from a up to, not including, b.
// Runs of pixels along one row or column are filled as one rectangle.
void CosmeticLine(QPainter* p, TCanvas::DcState& dc, const PenObject& pen, TPoint a, TPoint b) {
  int dx = b.x - a.x, dy = b.y - a.y;
  // The longer axis sets the number of steps, one pixel each, so the line has no gaps. Equal
  // points draw nothing and leave the dash position alone.
  int n = std::max(std::abs(dx), std::abs(dy));
  if (n == 0) return;
  const std::vector<int>& pattern = DashPattern(pen.style);
  QColor on = Q(pen.color), off = Q(dc.bk_color);
  bool draw_off = dc.bk_mode == OPAQUE;
  SetRop(p, dc.rop2);
  // Current run.
  int rx = 0, ry = 0, rw = 0, rh = 0;
  // The run is a strip one pixel thick whose pixels share the same on or off state; have tells
  // whether one is waiting to be painted.
  bool run_on = true, have = false;
  auto flush = [&] {
    // Gaps are painted in the background colour in OPAQUE mode only; otherwise the run is dropped.
    if (have && (run_on || draw_off)) p->fillRect(QRect(rx, ry, rw, rh), run_on ? on : off);
    have = false;
  };
  auto coord = [n](int i, int d) -> int {
    // round(i * d / n), halves away from the start
    long long num = 2LL * i * d;
    // Doubling both sides keeps the half in whole numbers: n = 4, d = 2, i = 1 gives (4 + 4) / 8 =
    // 1, and d = -2 gives -1. Rounding the absolute value makes a line and its mirror image step
    // alike.
    long long den = 2LL * n;
    return static_cast<int>(num >= 0 ? (num + n) / den : -((-num + n) / den));
  };
  for (int i = 0; i < n; ++i) {
    int x = a.x + coord(i, dx), y = a.y + coord(i, dy);
    // The position advances for each pixel and outlives the call, so that segments drawn one after
    // another share one dash sequence.
    bool is_on = PatternOn(pattern, dc.style_pos++);
    if (have && is_on == run_on) {
      // A pixel joins the strip when it touches either end in the same row. From (0, 0) to (6, 2)
      // a solid line becomes three strips of 2, 3 and 1 pixels. No pixel is in two strips, which
      // matters for XOR.
      if (y == ry && rh == 1 && (x == rx + rw || x == rx - 1)) {
        if (x < rx) rx = x;
        ++rw;
        continue;
      }
      // The same for steep lines, growing along a column; rw == 1 keeps a horizontal strip from
      // turning into a block.
      if (x == rx && rw == 1 && (y == ry + rh || y == ry - 1)) {
        if (y < ry) ry = y;
        ++rh;
        continue;
      }
    }
    flush();
    rx = x; ry = y; rw = 1; rh = 1; run_on = is_on; have = true;
  }
  flush();
}

// The dash style is left out, so wide pens draw solid, with round ends and joins.
QPen WidePen(const TCanvas::DcState& dc, const PenObject& pen) {
  QPen q(Q(pen.color));
  q.setWidth(DevicePenWidth(dc, pen));
  q.setCapStyle(Qt::RoundCap);
  q.setJoinStyle(Qt::RoundJoin);
  return q;
}

// A pen for Qt-drawn outlines (ellipses, round rectangles).
QPen OutlinePen(const TCanvas::DcState& dc, const PenObject& pen) {
  if (pen.style == PS_NULL) return QPen(Qt::NoPen);
  if (!Cosmetic(dc, pen)) return WidePen(dc, pen);
  QPen q(Q(pen.color));
  // Width 0 is Qt's cosmetic pen, one pixel wide under any transform.
  q.setWidth(0);
  const std::vector<int>& pat = DashPattern(pen.style);
  if (!pat.empty()) {
    QList<qreal> d;
    for (int v : pat) d << v;
    q.setDashPattern(d);
  }
  return q;
}

// The one-pixel way leaves out the end point b, while the round cap of a wide pen covers it.
void DeviceLine(QPainter* p, TCanvas::DcState& dc, TPoint a, TPoint b) {
  const PenObject& pen = CurrentPen(dc);
  if (pen.style == PS_NULL) return;
  if (Cosmetic(dc, pen)) {
    CosmeticLine(p, dc, pen, a, b);
  } else {
    SetRop(p, dc.rop2);
    p->setPen(WidePen(dc, pen));
    p->drawLine(a.x, a.y, b.x, b.y);
  }
}

}  // namespace

// ---- TCanvas drawing

TPoint TCanvas::PenPos() { return dc_->pos; }

// Nothing is painted, so Changing and Changed are not called. MoveToEx also restarts the dash
// pattern.
void TCanvas::MoveTo(int x, int y) { MoveToEx(this, x, y, nullptr); }

// The leading :: on the inner call is needed: inside the class a plain LineTo would find this
// method instead of the global function.
void TCanvas::LineTo(int x, int y) {
  Changing();
  RequirePen();
  RequireBrush();  // the brush gives the colour of dash gaps
  ::LineTo(this, x, y);
  Changed();
}

void TCanvas::Polyline(const TPoint* pts, int n) {
  Changing();
  // Pen and brush are asked for before the global call, which draws with whatever the context
  // state holds. The other shape methods keep the same order.
  RequirePen();
  RequireBrush();
  ::Polyline(this, pts, n);
  Changed();
}

void TCanvas::Polygon(const TPoint* pts, int n) {
  Changing();
  RequirePen();
  RequireBrush();
  ::Polygon(this, pts, n);
  Changed();
}

void TCanvas::Rectangle(int l, int t, int r, int b) {
  Changing();
  RequirePen();
  RequireBrush();
  ::Rectangle(this, l, t, r, b);
  Changed();
}

void TCanvas::RoundRect(int l, int t, int r, int b, int cw, int ch) {
  Changing();
  RequirePen();
  RequireBrush();
  ::RoundRect(this, l, t, r, b, cw, ch);
  Changed();
}

void TCanvas::Ellipse(int l, int t, int r, int b) {
  Changing();
  RequirePen();
  RequireBrush();
  ::Ellipse(this, l, t, r, b);
  Changed();
}

void TCanvas::FillRect(const TRect& r) {
  Changing();
  RequireBrush();
  // Passes the brush object itself, so the handle lookup of the global FillRect is not needed. The
  // cast relies on brush_ holding a BrushObject.
  FillWith(this, r, static_cast<const BrushObject&>(*brush_->HandleObject()));
  Changed();
}

void TCanvas::FrameRect(const TRect& r) {
  Changing();
  RequireBrush();
  ::FrameRect(this, &r, brush_->Handle());
  Changed();
}

void TCanvas::DrawFocusRect(const TRect& r) {
  // Neither pen nor brush is asked for, as the focus rectangle only inverts pixels.
  Changing();
  ::DrawFocusRect(this, &r);
  Changed();
}

void TCanvas::FloodFill(int x, int y, TColor color, TFillStyle style) {
  Changing();
  RequireBrush();
  // The colour is the one to match, not the one to paint with: fsSurface fills the area that has
  // it, the other style spreads until it meets it.
  ExtFloodFill(this, x, y, ToColorRef(color), style == fsSurface ? FLOODFILLSURFACE : FLOODFILLBORDER);
  Changed();
}

TColor TCanvas::GetPixel(int x, int y) { return static_cast<TColor>(::GetPixel(this, x, y)); }

void TCanvas::SetPixel(int x, int y, TColor c) {
  Changing();
  ::SetPixel(this, x, y, ToColorRef(c));
  Changed();
}

// ---- lines and shapes

BOOL MoveToEx(HDC dc, int x, int y, TPoint* old) {
  if (!dc) return 0;
  // The old position must be handed out before it is overwritten; old may be null.
  if (old) *old = dc->Dc().pos;
  dc->Dc().pos = {x, y};
  // LineTo does not do this, so a chain of lines after one move runs through a single dash
  // sequence.
  dc->Dc().style_pos = 0;
  return 1;
}

BOOL GetCurrentPositionEx(HDC dc, TPoint* out) {
  if (!dc || !out) return 0;
  *out = dc->Dc().pos;
  return 1;
}

BOOL LineTo(HDC dc, int x, int y) {
  if (!dc) return 0;
  TCanvas::DcState& s = dc->Dc();
  TPoint a = s.ToDevice(s.pos.x, s.pos.y), b = s.ToDevice(x, y);
  // The start point is taken first, then the position moves, even when no painter can be had, so
  // that the next LineTo starts in the right place.
  s.pos = {x, y};
  PaintScope ps(dc);
  if (ps) DeviceLine(ps.painter(), s, a, b);
  return 1;
}

BOOL Polyline(HDC dc, const TPoint* pts, int n) {
  if (!dc || !pts || n < 2) return 0;
  TCanvas::DcState& s = dc->Dc();
  PaintScope ps(dc);
  if (!ps) return 1;
  const PenObject& pen = CurrentPen(s);
  if (pen.style == PS_NULL) return 1;
  if (Cosmetic(s, pen)) {
    // Reset once and not per segment, so the dashes run on around the joints. Each segment leaves
    // out its end, which the next one draws as its start; the last segment stops short of the
    // final point.
    s.style_pos = 0;
    for (int i = 1; i < n; ++i)
      CosmeticLine(ps.painter(), s, pen, s.ToDevice(pts[i - 1].x, pts[i - 1].y), s.ToDevice(pts[i].x, pts[i].y));
  } else {
    // Wide segments go to Qt as one polyline so that it can join them.
    QPolygon poly;
    for (int i = 0; i < n; ++i) {
      TPoint d = s.ToDevice(pts[i].x, pts[i].y);
      poly << QPoint(d.x, d.y);
    }
    SetRop(ps.painter(), s.rop2);
    ps.painter()->setPen(WidePen(s, pen));
    ps.painter()->drawPolyline(poly);
  }
  return 1;
}

BOOL Polygon(HDC dc, const TPoint* pts, int n) {
  if (!dc || !pts || n < 2) return 0;
  TCanvas::DcState& s = dc->Dc();
  PaintScope ps(dc);
  if (!ps) return 1;
  QPainter* p = ps.painter();
  std::vector<TPoint> dev(n);
  QPolygon poly;
  for (int i = 0; i < n; ++i) {
    dev[i] = s.ToDevice(pts[i].x, pts[i].y);
    poly << QPoint(dev[i].x, dev[i].y);
  }
  const BrushObject& brush = CurrentBrush(s);
  if (brush.style != BS_NULL) {
    SetRop(p, s.rop2);
    p->setPen(Qt::NoPen);
    p->setBrush(MakeBrush(p, s, brush));
    // Odd-even filling leaves parts enclosed twice empty, such as the middle of a five-pointed
    // star drawn in one stroke.
    p->drawPolygon(poly, Qt::OddEvenFill);
  }
  const PenObject& pen = CurrentPen(s);
  if (pen.style == PS_NULL) return 1;
  if (Cosmetic(s, pen)) {
    s.style_pos = 0;
    // The modulo closes the figure: with n = 3 the last segment runs from point 2 back to point 0.
    for (int i = 0; i < n; ++i) CosmeticLine(p, s, pen, dev[i], dev[(i + 1) % n]);
  } else {
    SetRop(p, s.rop2);
    p->setPen(WidePen(s, pen));
    // The inside is already painted, and with a brush still set drawPolygon would fill it a second
    // time.
    p->setBrush(Qt::NoBrush);
    p->drawPolygon(poly);
  }
  return 1;
}

namespace {

// Outline rings and inner box of a rectangle drawn with a pen of width w.
void FrameRing(QPainter* p, const TRect& outer, int w, const QColor& c) {
  if (outer.IsEmpty()) return;
  // No room is left for a hole, so a single fill replaces strips that would overlap.
  if (outer.Width() <= 2 * w || outer.Height() <= 2 * w) {
    p->fillRect(QRect(outer.Left, outer.Top, outer.Width(), outer.Height()), c);
    return;
  }
  p->fillRect(QRect(outer.Left, outer.Top, outer.Width(), w), c);
  p->fillRect(QRect(outer.Left, outer.Bottom - w, outer.Width(), w), c);
  // The side strips skip the rows of the top and bottom strips, so each pixel is painted once.
  // Under XOR an overlap would cancel out at the corners.
  p->fillRect(QRect(outer.Left, outer.Top + w, w, outer.Height() - 2 * w), c);
  p->fillRect(QRect(outer.Right - w, outer.Top + w, w, outer.Height() - 2 * w), c);
}

}  // namespace

BOOL Rectangle(HDC dc, int l, int t, int r, int b) {
  if (!dc) return 0;
  TCanvas::DcState& s = dc->Dc();
  TRect d = Normalized(s.ToDevice(l, t), s.ToDevice(r, b));
  PaintScope ps(dc);
  if (!ps) return 1;
  QPainter* p = ps.painter();
  const PenObject& pen = CurrentPen(s);
  const BrushObject& brush = CurrentBrush(s);
  if (pen.style == PS_NULL) {
    // Without a pen the filled area loses its right column and bottom row.
    FillWithBrush(p, s, brush, TRect(d.Left, d.Top, d.Right - 1, d.Bottom - 1), s.rop2);
    return 1;
  }
  if (d.Width() < 1 || d.Height() < 1) return 1;
  if (Cosmetic(s, pen)) {
    FillWithBrush(p, s, brush, TRect(d.Left + 1, d.Top + 1, d.Right - 1, d.Bottom - 1), s.rop2);
    // The corners lie on the last pixels inside the box, since Right and Bottom are exclusive.
    // Each side leaves out its end, which is the start of the next, so a corner is drawn once.
    TPoint c[5] = {{d.Left, d.Top}, {d.Right - 1, d.Top}, {d.Right - 1, d.Bottom - 1}, {d.Left, d.Bottom - 1}, {d.Left, d.Top}};
    s.style_pos = 0;
    if (d.Width() == 1 || d.Height() == 1) {
      // A one-pixel-thin rectangle is one line including its end.
      TPoint e = c[2];
      // CosmeticLine stops before its end, so the end goes one pixel past the far corner. Drawing
      // four sides here would cover the same pixels twice.
      e.x += d.Width() == 1 ? 0 : 1;
      e.y += d.Width() == 1 ? 1 : 0;
      CosmeticLine(p, s, pen, c[0], e);
      return 1;
    }
    for (int i = 0; i < 4; ++i) CosmeticLine(p, s, pen, c[i], c[i + 1]);
    return 1;
  }
  int w = DevicePenWidth(s, pen);
  TRect outer = d;
  if (pen.style != PS_INSIDEFRAME) {
    // The pen is centred on the one-pixel outline. For w = 3 and a box from 10 to 20, outer runs
    // from 9 to 21 and the inside from 12 to 18.
    outer = TRect(d.Left - w / 2, d.Top - w / 2, d.Left - w / 2 + d.Width() - 1 + w, d.Top - w / 2 + d.Height() - 1 + w);
  }
  FillWithBrush(p, s, brush, TRect(outer.Left + w, outer.Top + w, outer.Right - w, outer.Bottom - w), s.rop2);
  SetRop(p, s.rop2);
  FrameRing(p, outer, w, Q(pen.color));
  return 1;
}

namespace {

enum class Shape { kEllipse, kRound };

// Pixel spans, one per row, of an ellipse or a rounded rectangle covering
// the device box exactly: it touches all four sides and nothing outside.
// Rows with an empty span have first > last.
std::vector<std::pair<int, int>> ShapeSpans(const TRect& d, Shape shape, double cw, double ch) {
  const int w = d.Width(), h = d.Height();
  std::vector<std::pair<int, int>> spans(static_cast<size_t>(h));
  // The corner ellipse: the whole box for an ellipse.
  double ew = shape == Shape::kEllipse ? w : std::min<double>(cw, w);
  // Corners larger than the box are cut down to it, so a rounded rectangle turns into an ellipse
  // at most.
  double eh = shape == Shape::kEllipse ? h : std::min<double>(ch, h);
  // Corners this small round nothing off, so the rows keep their full width. Returning here also
  // keeps b from being zero in the division below.
  if (ew < 2 || eh < 2) {
    for (auto& sp : spans) sp = {d.Left, d.Right - 1};
    return spans;
  }
  // A pixel belongs to the shape when its centre lies inside the corner
  // ellipse (semi-axes ew/2 and eh/2) or between the corners.
  const double a = ew / 2.0, b = eh / 2.0;
  // Limits the inset so the two ends cannot cross: a width of 5 allows 2 and leaves one pixel, a
  // width of 6 allows 2 and leaves two.
  const int max_inset = (w - 1) / 2;  // the top and bottom rows keep a pixel
  for (int i = 0; i < h; ++i) {
    // Rows are measured at their centres. Between the corners dy stays 0, which gives the full
    // width.
    double yc = i + 0.5, dy = 0;
    if (yc < b) dy = b - yc;
    else if (yc > h - b) dy = yc - (h - b);
    double t = std::max(0.0, 1.0 - (dy / b) * (dy / b));
    double hw = a * std::sqrt(t);
    // Counts the pixels whose centres lie outside the curve. For a 10 by 10 ellipse the first row
    // has dy = 4.5 and hw = 2.18, so 5 - 2.18 - 0.5 = 2.32 rounds up to 3 and columns 3 to 6
    // remain. The 1e-9 keeps rounding noise from dropping a centre that lies on the curve.
    int inset = std::max(0, static_cast<int>(std::ceil(a - hw - 0.5 - 1e-9)));
    inset = std::min(inset, max_inset);
    spans[static_cast<size_t>(i)] = {d.Left + inset, d.Right - 1 - inset};
  }
  return spans;
}

// Outline of one pixel and inside of a shape given by its row spans: a
// pixel is on the outline when a side neighbour lies outside the shape.
void DrawSpans(QPainter* p, TCanvas::DcState& s, const std::vector<std::pair<int, int>>& spans, int top,
               const PenObject* pen, const BrushObject& brush) {
  const int n = static_cast<int>(spans.size());
  auto fill = [&](int x0, int x1, int y, const QColor& c) {
    if (x1 >= x0) p->fillRect(QRect(x0, y, x1 - x0 + 1, 1), c);
  };
  QColor pen_color = pen ? Q(pen->color) : QColor();
  QBrush inside = MakeBrush(p, s, brush);
  SetRop(p, s.rop2);
  for (int i = 0; i < n; ++i) {
    auto [x0, x1] = spans[static_cast<size_t>(i)];
    if (x0 > x1) continue;
    int y = top + i;
    if (!pen) {
      if (brush.style != BS_NULL) p->fillRect(QRect(x0, y, x1 - x0 + 1, 1), inside);
      continue;
    }
    // Stands for a neighbour row with no pixels. It pushes left_end to x1 and right_start to x0,
    // so the first and last rows become outline from end to end.
    const int kNone = 1 << 30;
    auto [ap, bp] = i > 0 ? spans[static_cast<size_t>(i - 1)] : std::pair<int, int>{kNone, -kNone};
    auto [an, bn] = i + 1 < n ? spans[static_cast<size_t>(i + 1)] : std::pair<int, int>{kNone, -kNone};
    if (ap > bp) { ap = kNone; bp = -kNone; }
    if (an > bn) { an = kNone; bn = -kNone; }
    // The outline reaches in as far as either neighbour row is missing, but is at least one pixel.
    // A row 2 to 9 between rows 4 to 7 and 1 to 10 gives left_end 3 and right_start 8, so 4 to 7
    // is the inside.
    int left_end = std::max(x0, std::min(x1, std::max(ap, an) - 1));
    int right_start = std::min(x1, std::max(x0, std::min(bp, bn) + 1));
    // When the two ends meet or overlap the row is filled once, since painting a pixel twice would
    // show under XOR.
    if (right_start <= left_end + 1) {
      fill(x0, x1, y, pen_color);
      continue;
    }
    fill(x0, left_end, y, pen_color);
    fill(right_start, x1, y, pen_color);
    if (brush.style != BS_NULL && right_start - left_end > 1)
      p->fillRect(QRect(left_end + 1, y, right_start - left_end - 1, 1), inside);
  }
}

// The pen decides the way: none fills only, a solid one-pixel pen uses DrawSpans, a wide one fills
// the ring between two shapes, and a dashed one-pixel pen is stroked by Qt. The callers have
// already checked dc.
void RoundShape(HDC dc, int l, int t, int r, int b, Shape shape, int cw, int ch) {
  TCanvas::DcState& s = dc->Dc();
  TRect d = Normalized(s.ToDevice(l, t), s.ToDevice(r, b));
  if (d.Width() < 1 || d.Height() < 1) return;
  PaintScope ps(dc);
  if (!ps) return;
  QPainter* p = ps.painter();
  const PenObject& pen = CurrentPen(s);
  const BrushObject& brush = CurrentBrush(s);
  // The corner sizes scale by axis and lose their sign, so a mirrored mapping does not give
  // negative corners.
  double ew = std::fabs(cw * s.ScaleX()), eh = std::fabs(ch * s.ScaleY());
  if (pen.style == PS_NULL) {
    // Without a pen the filled area loses its right column and bottom row.
    TRect inner(d.Left, d.Top, d.Right - 1, d.Bottom - 1);
    if (inner.IsEmpty()) return;
    DrawSpans(p, s, ShapeSpans(inner, shape, ew, eh), inner.Top, nullptr, brush);
    return;
  }
  if (Cosmetic(s, pen) && DashPattern(pen.style).empty()) {
    DrawSpans(p, s, ShapeSpans(d, shape, ew, eh), d.Top, &pen, brush);
    return;
  }
  if (!Cosmetic(s, pen)) {
    // A wide pen: the ring between the shape grown by half the width and
    // the shape shrunk by the rest, as wide rectangles are drawn.
    int w = DevicePenWidth(s, pen);
    TRect outer = d;
    if (pen.style != PS_INSIDEFRAME)
      outer = TRect(d.Left - w / 2, d.Top - w / 2, d.Left - w / 2 + d.Width() - 1 + w, d.Top - w / 2 + d.Height() - 1 + w);
    TRect inner(outer.Left + w, outer.Top + w, outer.Right - w, outer.Bottom - w);
    // The corners grow and shrink along with the box, so the ring follows the curve. ShapeSpans
    // ignores these sizes for an ellipse.
    auto os = ShapeSpans(outer, shape, ew + w, eh + w);
    std::vector<std::pair<int, int>> is;
    // When the pen swallows the whole box there are no inner spans, and the loop paints each outer
    // row in the pen colour.
    if (!inner.IsEmpty()) is = ShapeSpans(inner, shape, std::max(0.0, ew - w), std::max(0.0, eh - w));
    QColor pc = Q(pen.color);
    QBrush inside = MakeBrush(p, s, brush);
    SetRop(p, s.rop2);
    for (int i = 0; i < static_cast<int>(os.size()); ++i) {
      int y = outer.Top + i;
      auto [o0, o1] = os[static_cast<size_t>(i)];
      // Row number within the inner shape. With w = 3 the first three outer rows give -3 to -1 and
      // are all pen.
      int k = y - inner.Top;
      if (k >= 0 && k < static_cast<int>(is.size()) && is[static_cast<size_t>(k)].first <= is[static_cast<size_t>(k)].second) {
        auto [i0, i1] = is[static_cast<size_t>(k)];
        if (i0 > o0) p->fillRect(QRect(o0, y, i0 - o0, 1), pc);
        if (o1 > i1) p->fillRect(QRect(i1 + 1, y, o1 - i1, 1), pc);
        if (brush.style != BS_NULL) p->fillRect(QRect(i0, y, i1 - i0 + 1, 1), inside);
      } else if (o1 >= o0) {
        p->fillRect(QRect(o0, y, o1 - o0 + 1, 1), pc);
      }
    }
    return;
  }
  // Dashed outlines are stroked by Qt around the same box. Qt covers a
  // rectangle's width plus one pixel, so it is given one less.
  QRect box(d.Left, d.Top, d.Width() - 1, d.Height() - 1);
  // Passing no pen makes DrawSpans fill whole rows with the brush; the dashed outline then goes on
  // top.
  if (brush.style != BS_NULL) DrawSpans(p, s, ShapeSpans(d, shape, ew, eh), d.Top, nullptr, brush);
  SetRop(p, s.rop2);
  // In opaque mode Qt paints the dash gaps in the background colour, as CosmeticLine does for
  // straight lines.
  p->setBackgroundMode(s.bk_mode == OPAQUE ? Qt::OpaqueMode : Qt::TransparentMode);
  p->setBackground(QBrush(Q(s.bk_color)));
  p->setPen(OutlinePen(s, pen));
  p->setBrush(Qt::NoBrush);
  // Rounded corners are given as full widths and heights, while drawRoundedRect takes radii, hence
  // the halves.
  if (shape == Shape::kEllipse) p->drawEllipse(box);
  else p->drawRoundedRect(box, ew / 2.0, eh / 2.0, Qt::AbsoluteSize);
}

}  // namespace

BOOL RoundRect(HDC dc, int l, int t, int r, int b, int cw, int ch) {
  if (!dc) return 0;
  RoundShape(dc, l, t, r, b, Shape::kRound, cw, ch);
  return 1;
}

BOOL Ellipse(HDC dc, int l, int t, int r, int b) {
  if (!dc) return 0;
  RoundShape(dc, l, t, r, b, Shape::kEllipse, 0, 0);
  return 1;
}

namespace qx::gdi {
void FillWith(TCanvas* dc, const TRect& r, const BrushObject& brush) {
  TCanvas::DcState& s = dc->Dc();
  TPoint a = s.ToDevice(r.Left, r.Top), c = s.ToDevice(r.Right, r.Bottom);
  TRect d(a, c);
  if (d.IsEmpty()) return;
  // A false result means that nothing has been painted yet, so going on does not fill the area
  // twice.
  if (FillSolidFast(dc, s, brush, d)) return;
  PaintScope ps(dc);
  if (ps) FillWithBrush(ps.painter(), s, brush, d, R2_COPYPEN);
}
}  // namespace qx::gdi

int FillRect(HDC dc, const TRect* r, HBRUSH brush) {
  if (!dc || !r) return 0;
  auto b = LookupBrush(brush);
  // An unknown brush handle fails, whereas a rectangle that turns out empty in FillWith still
  // returns 1.
  if (!b) return 0;
  FillWith(dc, *r, *b);
  return 1;
}

int FrameRect(HDC dc, const TRect* r, HBRUSH brush) {
  if (!dc || !r) return 0;
  auto b = LookupBrush(brush);
  if (!b) return 0;
  TCanvas::DcState& s = dc->Dc();
  TRect d(s.ToDevice(r->Left, r->Top), s.ToDevice(r->Right, r->Bottom));
  if (d.IsEmpty()) return 1;
  PaintScope ps(dc);
  if (!ps) return 1;
  // The frame is one device pixel thick at any scale and made with the brush, not the pen. The
  // side strips leave out the rows of the first two.
  FillWithBrush(ps.painter(), s, *b, TRect(d.Left, d.Top, d.Right, d.Top + 1), R2_COPYPEN);
  FillWithBrush(ps.painter(), s, *b, TRect(d.Left, d.Bottom - 1, d.Right, d.Bottom), R2_COPYPEN);
  FillWithBrush(ps.painter(), s, *b, TRect(d.Left, d.Top + 1, d.Left + 1, d.Bottom - 1), R2_COPYPEN);
  FillWithBrush(ps.painter(), s, *b, TRect(d.Right - 1, d.Top + 1, d.Right, d.Bottom - 1), R2_COPYPEN);
  return 1;
}

BOOL InvertRect(HDC dc, const TRect* r) {
  if (!dc || !r) return 0;
  TCanvas::DcState& s = dc->Dc();
  TRect d(s.ToDevice(r->Left, r->Top), s.ToDevice(r->Right, r->Bottom));
  if (d.IsEmpty()) return 1;
  PaintScope ps(dc);
  if (!ps) return 1;
  SetRop(ps.painter(), R2_NOT);
  // Inverting ignores the source colour, so black has no effect here. A second call brings the old
  // pixels back.
  ps.painter()->fillRect(QRect(d.Left, d.Top, d.Width(), d.Height()), Qt::black);
  return 1;
}

BOOL DrawFocusRect(HDC dc, const TRect* r) {
  if (!dc || !r) return 0;
  TCanvas::DcState& s = dc->Dc();
  TRect d(s.ToDevice(r->Left, r->Top), s.ToDevice(r->Right, r->Bottom));
  if (d.IsEmpty()) return 1;
  PaintScope ps(dc);
  if (!ps) return 1;
  QPainter* p = ps.painter();
  SetRop(p, R2_NOT);
  // Every other pixel of the border, inverted, so a second call removes it.
  auto dot = [&](int x, int y) {
    // The choice depends on the device position and not on the rectangle's corner, so the same
    // rectangle hits the same pixels each time.
    if (((x + y) & 1) == 0) p->fillRect(QRect(x, y, 1, 1), Qt::black);
  };
  for (int x = d.Left; x < d.Right; ++x) {
    dot(x, d.Top);
    // In a rectangle one row high the bottom is the top row again, and inverting it twice would
    // wipe the dots out. The test on the right column does the same for the width.
    if (d.Bottom - 1 > d.Top) dot(x, d.Bottom - 1);
  }
  for (int y = d.Top + 1; y < d.Bottom - 1; ++y) {
    dot(d.Left, y);
    if (d.Right - 1 > d.Left) dot(d.Right - 1, y);
  }
  return 1;
}

BOOL FillRgn(HDC dc, HRGN rgn, HBRUSH brush) {
  if (!dc) return 0;
  auto r = LookupAs<RegionObject>(rgn, Object::kRegion);
  auto b = LookupBrush(brush);
  if (!r || !b) return 0;
  PaintScope ps(dc);
  if (!ps) return 1;
  // The region's rectangles are taken as device pixels: they do not pass through ToDevice.
  for (const TRect& t : r->rects) FillWithBrush(ps.painter(), dc->Dc(), *b, t, R2_COPYPEN);
  return 1;
}

// ---- pixels

namespace {
// A clip without rectangles hides everything, so has_clip is tested apart from the list.
bool InClip(TCanvas::DcState& s, int x, int y) {
  if (!s.has_clip) return true;
  for (const TRect& r : s.clip)
    if (r.Contains({x, y})) return true;
  return false;
}
// The reverse of Q: red goes to the low byte, so red 255, green 128, blue 0 becomes 0x0080FF.
COLORREF FromRgb(QRgb v) { return static_cast<COLORREF>(qRed(v) | (qGreen(v) << 8) | (qBlue(v) << 16)); }
}  // namespace

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
  if (!dc) return CLR_INVALID;
  TCanvas::DcState& s = dc->Dc();
  TPoint d = s.ToDevice(x, y);
  if (!InClip(s, d.x, d.y)) return CLR_INVALID;
  PaintScope ps(dc);
  if (!ps) return CLR_INVALID;
  // Source mode replaces the pixel whatever dc.rop2 holds.
  ps.painter()->setCompositionMode(QPainter::CompositionMode_Source);
  ps.painter()->fillRect(QRect(d.x, d.y, 1, 1), Q(color));
  // This is the colour asked for without its top byte, not one read back from the surface.
  return color & 0xFFFFFF;
}

COLORREF GetPixel(HDC dc, int x, int y) {
  if (!dc) return CLR_INVALID;
  TCanvas::DcState& s = dc->Dc();
  TPoint d = s.ToDevice(x, y);
  QImage* img = dc->RasterImage(false);
  // The position is checked against the image before pixel() reads it. A point outside the clip
  // gives CLR_INVALID too, just as in SetPixel.
  if (!img || !img->valid(d.x, d.y) || !InClip(s, d.x, d.y)) return CLR_INVALID;
  return FromRgb(img->pixel(d.x, d.y));
}

BOOL ExtFloodFill(HDC dc, int x, int y, COLORREF color, UINT type) {
  if (!dc) return 0;
  TCanvas::DcState& s = dc->Dc();
  TPoint d = s.ToDevice(x, y);
  QImage* img = dc->RasterImage(false);
  if (!img || !img->valid(d.x, d.y)) return 0;
  const BrushObject& brush = CurrentBrush(s);
  // With a null brush there is nothing to paint, so the call succeeds before the start pixel is
  // tested.
  if (brush.style == BS_NULL) return 1;
  // qRgb sets the alpha byte, so it is masked off here and in rgb() to compare colours alone.
  QRgb target = qRgb(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF) & 0xFFFFFF;
  auto rgb = [&](int px, int py) { return img->pixel(px, py) & 0xFFFFFF; };
  bool surface = type == FLOODFILLSURFACE;
  auto fillable = [&](int px, int py) {
    return surface ? rgb(px, py) == target : rgb(px, py) != target;
  };
  if (!fillable(d.x, d.y)) return 0;
  // Find the area first, then paint it with the brush through the painter.
  const int w = img->width(), h = img->height();
  // One byte per pixel; the cast comes before the multiplication so that the product is not
  // computed in int.
  std::vector<unsigned char> seen(static_cast<size_t>(w) * h, 0);
  QRegion area;
  std::deque<TPoint> todo{d};
  while (!todo.empty()) {
    TPoint p = todo.front();
    todo.pop_front();
    // A pixel can be queued more than once, from the runs above and below it, so it is tested
    // again when its turn comes.
    if (seen[static_cast<size_t>(p.y) * w + p.x] || !fillable(p.x, p.y)) continue;
    int l = p.x, r = p.x;
    while (l > 0 && !seen[static_cast<size_t>(p.y) * w + l - 1] && fillable(l - 1, p.y)) --l;
    while (r + 1 < w && !seen[static_cast<size_t>(p.y) * w + r + 1] && fillable(r + 1, p.y)) ++r;
    for (int i = l; i <= r; ++i) seen[static_cast<size_t>(p.y) * w + i] = 1;
    area += QRect(l, p.y, r - l + 1, 1);
    // Only pixels straight above and below the run are queued, so the fill does not slip through a
    // diagonal gap.
    for (int ny : {p.y - 1, p.y + 1}) {
      if (ny < 0 || ny >= h) continue;
      for (int i = l; i <= r; ++i)
        if (!seen[static_cast<size_t>(ny) * w + i] && fillable(i, ny)) todo.push_back({i, ny});
    }
  }
  PaintScope ps(dc);
  if (!ps) return 0;
  // The search ignores the context's clip; intersecting keeps that clip in force, so only the
  // visible part of the area is painted by the fill below.
  ps.painter()->setClipRegion(area, Qt::IntersectClip);
  FillWithBrush(ps.painter(), s, brush, TRect(0, 0, w, h), R2_COPYPEN);
  return 1;
}

// ---- pattern blocks

BOOL PatBlt(HDC dc, int x, int y, int w, int h, DWORD rop) {
  if (!dc) return 0;
  TCanvas::DcState& s = dc->Dc();
  // Negative sizes are allowed: x = 10 with w = -4 covers 6 to 10 when the mapping changes
  // nothing.
  TRect d = Normalized(s.ToDevice(x, y), s.ToDevice(x + w, y + h));
  if (d.IsEmpty()) return 1;
  PaintScope ps(dc);
  if (!ps) return 1;
  QPainter* p = ps.painter();
  const BrushObject& brush = CurrentBrush(s);
  QRect q(d.Left, d.Top, d.Width(), d.Height());
  switch (rop) {
    // The operation comes from rop alone; dc.rop2 plays no part in pattern blocks.
    case PATCOPY: FillWithBrush(p, s, brush, d, R2_COPYPEN); break;
    case PATINVERT: FillWithBrush(p, s, brush, d, R2_XORPEN); break;
    case DSTINVERT: SetRop(p, R2_NOT); p->fillRect(q, Qt::black); break;
    case BLACKNESS: p->setCompositionMode(QPainter::CompositionMode_Source); p->fillRect(q, Qt::black); break;
    case WHITENESS: p->setCompositionMode(QPainter::CompositionMode_Source); p->fillRect(q, Qt::white); break;
    // Other operation codes report failure and leave the canvas unpainted.
    default: return 0;
  }
  return 1;
}
