// Drawing, frames and hit tests of the line, shape, barcode and picture
// elements on the editor's canvas. A point (x, y) in millimetres is drawn
// at dpm x (x - scroll); frames and hit tests use label pixels (dpm x
// millimetres, without scrolling). An element draws and answers only in
// the pass of its own layer.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "labeldoc/editor_view.h"
#include "labeldoc/element_paint.h"
#include "labeldoc/elements.h"

using namespace labeldraw;

void Bazowy::Paint(TCanvas*, int, int, unsigned char, unsigned char) {}
unsigned char Bazowy::IsClicked(int, int, unsigned char) { return 0; }
void Bazowy::GetFrame(TRect* out) {
  if (out) *out = frame;
}

namespace {

// Most pixels a picture is drawn across (16 Mi): beyond any screen, within
// what the drawing calls can add to a position.
constexpr float kMaxSpan = 16777216.0f;

TPenStyle PenStyleOf(unsigned char style) {
  return style == 1 ? psDash : style == 2 ? psDot : psSolid;
}

// The pen set-up of lines and shapes. Mode 3 leaves the brush to the
// caller (a shape fills with its paper colour, a line keeps the brush).
// Returns the background mode the drawing wants (0: leave it).
int SetUpPen(TCanvas* canvas, unsigned char style, unsigned char width, unsigned char mode,
             const TRgb& ink, unsigned char dpm) {
  canvas->Pen()->SetStyle(PenStyleOf(style));
  canvas->Pen()->SetWidth(width * dpm / 10);
  switch (mode) {
    case kModeWhite:
    case kModeSilver: {
      const TColor c = ModeColor(mode, 0);
      canvas->Pen()->SetColor(c);
      canvas->Brush()->SetColor(c);
      return OPAQUE;
    }
    case kModeOwn:
      canvas->Pen()->SetColor(ColorOf(ink));
      return TRANSPARENT;
    default:
      return 0;
  }
}

// The frame of two points in millimetres, top and bottom in order.
TRect SpanFrame(int x1, int y1, int x2, int y2, int d) {
  return y2 > y1 ? TRect(d * x1, d * y1, d * x2, d * y2) : TRect(d * x1, d * y2, d * x2, d * y1);
}

// Grips of shapes and pictures: top-left 4, bottom-right 5, bottom-left 3,
// top-right 2.
unsigned char CornerGrip(const TRect& f, int x, int y) {
  if (OnGrip(f.Left, f.Top, x, y)) return 4;
  if (OnGrip(f.Right, f.Bottom, x, y)) return 5;
  if (OnGrip(f.Left, f.Bottom, x, y)) return 3;
  if (OnGrip(f.Right, f.Top, x, y)) return 2;
  return 0;
}

}  // namespace

// ---- Line --------------------------------------------------------------

void Line::Paint(TCanvas* canvas, int sx, int sy, unsigned char mode, unsigned char l) {
  if (l != layer) return;
  const int d = CurrentView().dpm;
  const int bk = SetUpPen(canvas, style, width, mode, ink_color, static_cast<unsigned char>(d));
  HDC dc = Realize(canvas);
  if (bk) SetBkMode(dc, bk);
  canvas->MoveTo(d * (x1 - sx), d * (y1 - sy));
  canvas->LineTo(d * (x2 - sx), d * (y2 - sy));
  canvas->Pen()->SetWidth(1);
}

void Line::GetFrame(TRect* out) {
  const int d = CurrentView().dpm;
  frame = SpanFrame(x1, y1, x2, y2, d);
  const float dx = static_cast<float>(x2 - x1);
  if (dx != 0) {
    slope = static_cast<float>(y2 - y1) / dx;
    intercept = (static_cast<float>(y1) - slope * static_cast<float>(x1)) * static_cast<float>(d);
  }
  if (out) *out = frame;
}

unsigned char Line::IsClicked(int x, int y, unsigned char l) {
  if (l != layer) return 0;
  const int d = CurrentView().dpm;
  const TRect& f = frame;
  const int w = width * d / 10;
  if (y2 > y1) {
    if (OnGrip(f.Left, f.Top, x, y)) return 4;
    if (OnGrip(f.Right, f.Bottom, x, y)) return 5;
  } else {
    if (OnGrip(f.Left, f.Bottom, x, y)) return 3;
    if (OnGrip(f.Right, f.Top, x, y)) return 2;
  }
  if (x1 == x2) return f.Left - w - 5 <= x && x <= f.Right + w + 5 && f.Top <= y && y <= f.Bottom;
  if (y1 == y2) return f.Left <= x && x <= f.Right && f.Top - w - 5 <= y && y <= f.Bottom + w + 5;
  if (!InFrame(f, x, y)) return 0;
  // Foot of the perpendicular from the point onto the line, in whole pixels.
  const float m = slope, c = intercept;
  const float k = static_cast<float>(-1.0 / static_cast<double>(m));
  const float c2 = static_cast<float>(y) - k * static_cast<float>(x);
  const int xf = static_cast<int>((c2 - c) / (m - k));
  const int yf = static_cast<int>(m * static_cast<float>(xf) + c);
  const long long ddx = x - xf, ddy = y - yf;
  const long long wd = static_cast<long long>(width) * d;
  // (W x dpm / 10 + 10) squared, W in tenths of a millimetre.
  return ddx * ddx + ddy * ddy < 2 * wd + 100 + wd * wd / 100;
}

// ---- Shape -------------------------------------------------------------

void Shape::Paint(TCanvas* canvas, int sx, int sy, unsigned char mode, unsigned char l) {
  if (l != layer) return;
  const int d = CurrentView().dpm;
  const int bk = SetUpPen(canvas, style, width, mode, ink_color, static_cast<unsigned char>(d));
  if (mode == kModeOwn) canvas->Brush()->SetColor(ColorOf(paper_color));
  canvas->Brush()->SetStyle(fill ? bsSolid : bsClear);
  HDC dc = Realize(canvas);
  if (bk) SetBkMode(dc, bk);
  const int l1 = d * (x1 - sx), t1 = d * (y1 - sy), r2 = d * (x2 - sx), b2 = d * (y2 - sy);
  switch (shape_kind) {
    case 0: canvas->Rectangle(l1, t1, r2, b2); break;
    case 1: canvas->RoundRect(l1, t1, r2, b2, d * radius_x, d * radius_y); break;
    case 2: canvas->Ellipse(l1, t1, r2, b2); break;
    default: break;
  }
  canvas->Pen()->SetWidth(1);
}

void Shape::GetFrame(TRect* out) {
  frame = SpanFrame(x1, y1, x2, y2, CurrentView().dpm);
  if (out) *out = frame;
}

unsigned char Shape::IsClicked(int x, int y, unsigned char l) {
  if (l != layer) return 0;
  const int d = CurrentView().dpm;
  const TRect& f = frame;
  if (const unsigned char grip = CornerGrip(f, x, y)) return grip;
  if (fill) return InFrame(f, x, y);
  const int w = width * d / 10;
  int inward_tb, inward_lr;  // how far the band reaches inside the frame
  switch (shape_kind) {
    case 0: inward_tb = inward_lr = w + 5; break;
    case 1:
      inward_tb = w + radius_y * d / 4;
      inward_lr = w + radius_x * d / 4;
      break;
    case 2: inward_tb = inward_lr = w + 30; break;
    default: return 0;
  }
  const int out_band = w + 5;
  const bool across = f.Left <= x && x <= f.Right;
  const bool along = f.Top <= y && y <= f.Bottom;
  if (across && f.Top - out_band <= y && y <= f.Top + inward_tb) return 1;
  if (across && f.Bottom - inward_tb <= y && y <= f.Bottom + out_band) return 1;
  if (along && f.Left - out_band <= x && x <= f.Left + inward_lr) return 1;
  if (along && f.Right - inward_lr <= x && x <= f.Right + out_band) return 1;
  return 0;
}

// ---- Barcode -----------------------------------------------------------
// The editor shows a placeholder in the code's place and orientation: the
// frame with its far side notched twice, and the word "KOD" near the side
// where the code's text goes. The print servers draw the real code.

void Barcode::GetFrame(TRect* out) {
  const int d = CurrentView().dpm;
  const int x = x1, y = y1, h = height;
  // A file may carry any byte here; the dialog offers 0..3.
  const int o = orientation % 4;
  switch (o) {
    case 0: frame = TRect(d * x, d * y, d * x + d * 20, d * y + d * h); break;
    case 1: frame = TRect(d * x, d * (y - 20), d * x + d * h, d * (y - 20) + d * 20); break;
    case 2: frame = TRect(d * (x - 20), d * (y - h), d * (x - 20) + d * 20, d * (y - h) + d * h); break;
    default: frame = TRect(d * (x - h), d * y, d * (x - h) + d * h, d * y + d * 20); break;
  }
  x2 = static_cast<std::int16_t>(frame.Right / d);
  y2 = static_cast<std::int16_t>(frame.Bottom / d);
  const int l = frame.Left, t = frame.Top, r = frame.Right, b = frame.Bottom;
  const int L = d * h, F = 5 * d;
  switch (o) {
    case 0:
      outline = {{{r, b}, {l, b}, {l, t}, {r, t}, {r - F, t + L / 4}, {r, t + L / 2}, {r - F, b - L / 4}}};
      break;
    case 1:
      outline = {{{r, t}, {r, b}, {l, b}, {l, t}, {l + L / 4, t + F}, {l + L / 2, t}, {r - L / 4, t + F}}};
      break;
    case 2:
      outline = {{{l, t}, {r, t}, {r, b}, {l, b}, {l + F, b - L / 4}, {l, b - L / 2}, {l + F, t + L / 4}}};
      break;
    default:
      outline = {{{l, b}, {l, t}, {r, t}, {r, b}, {r - L / 4, b - F}, {r - L / 2, b}, {l + L / 4, b - F}}};
      break;
  }
  if (out) *out = frame;
}

void Barcode::Paint(TCanvas* canvas, int sx, int sy, unsigned char mode, unsigned char l) {
  if (l != layer) return;
  const EditorView& view = CurrentView();
  const int d = view.dpm;
  canvas->Pen()->SetStyle(psSolid);
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Pen()->SetWidth(1);
  const bool known_mode = mode >= kModeWhite && mode <= kModeOwn;
  if (known_mode) {
    const TColor fill = ModeColor(mode, kGrey);
    canvas->Pen()->SetColor(fill);
    canvas->Brush()->SetColor(fill);
  }
  GetFrame(nullptr);

  std::array<TPoint, 7> shifted = outline;
  for (TPoint& p : shifted) {
    p.x -= d * sx;
    p.y -= d * sy;
  }
  canvas->Polygon(shifted.data(), static_cast<int>(shifted.size()));

  const int x = x1, y = y1, h = height;
  int tax, tay, esc;
  switch (orientation % 4) {
    case 0: tax = x + 3; tay = y + h / 2; esc = 900; break;
    case 1: tax = x + h / 2; tay = y - 3; esc = 1800; break;
    case 2: tax = x - 3; tay = y - h / 2; esc = 2700; break;
    default: tax = x - h / 2; tay = y + 3; esc = 0; break;
  }
  // The text follows the zoom factor alone: 23 pixels for a 26 mm code at
  // zoom 1.
  const int cell = static_cast<int>(view.mag * static_cast<float>((2 * h) / 3 + 6));
  HFONT font = CreateFontA(cell, 0, esc, esc, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS,
                           CLIP_DEFAULT_PRECIS, PROOF_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "Arial");
  HDC dc = Realize(canvas);
  if (known_mode) {
    SetTextColor(dc, static_cast<COLORREF>(ModeColor(mode, ColorOf(ink_color))));
    SetBkColor(dc, static_cast<COLORREF>(ModeColor(mode, ColorOf(paper_color))));
  }
  SetBkMode(dc, OPAQUE);
  SetTextCharacterExtra(dc, 0);
  SetTextAlign(dc, TA_CENTER);
  HGDIOBJ old = SelectObject(dc, font);
  TextOutA(dc, d * (tax - sx), d * (tay - sy), "KOD", 3);
  SelectObject(dc, old);
  DeleteObject(font);
}

unsigned char Barcode::IsClicked(int x, int y, unsigned char l) {
  if (l != layer) return 0;
  return InFrame(frame, x, y);
}

// ---- Image -------------------------------------------------------------

void Image::Paint(TCanvas* canvas, int sx, int sy, unsigned char mode, unsigned char l) {
  if (l != layer) return;
  const EditorView& view = CurrentView();
  const int d = view.dpm;
  const int g = natural ? 1 : 0;
  canvas->Pen()->SetStyle(psSolid);
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Pen()->SetWidth(1);
  const int left = d * (x1 - sx), top = d * (y1 - sy);
  if (mode == kModeWhite || mode == kModeSilver) {
    const TColor c = ModeColor(mode, 0);
    canvas->Pen()->SetColor(c);
    canvas->Brush()->SetColor(c);
    canvas->Rectangle(left, top, d * (x2 + g - sx), d * (y2 + g - sy));
    return;
  }
  if (mode != kModeOwn) return;
  canvas->Pen()->SetColor(kBlack);
  canvas->Brush()->SetColor(kBlack);
  // The picture block may be shared with copies of this element (the
  // dialog's work element among them), so painting never drops it; it goes
  // with the last element that refers to it. An element without a picture
  // shows the hatched box, whatever its flag says.
  if (no_picture || !picture) {
    canvas->Brush()->SetStyle(bsDiagCross);
    HDC dc = Realize(canvas);
    SetBkMode(dc, TRANSPARENT);
    canvas->Rectangle(left, top, d * (x2 - sx), d * (y2 - sy));
    return;
  }
  int w, h;
  if (natural) {
    // A picture claiming millions of pixels is drawn no larger than the
    // drawing can address.
    const auto span = [](float v) { return static_cast<int>(std::clamp(v, -kMaxSpan, kMaxSpan)); };
    w = span(static_cast<float>(d) * natural_width);
    h = span(static_cast<float>(d) * natural_height);
  } else {
    w = d * (x2 - x1);
    h = d * (y2 - y1);
  }
  // A compressed picture is unpacked once, not at every paint.
  const labelfile::DibPtr shown = picture->Unpacked();
  const auto& block = shown->block();
  HDC dc = Realize(canvas);
  // A picture stored top-down (negative height) is still shown upright.
  StretchDIBits(dc, left, top, w, h, 0, 0, shown->Width(), std::abs(shown->Height()),
                shown->Bits(), reinterpret_cast<const BITMAPINFO*>(block.data()), DIB_RGB_COLORS,
                SRCCOPY, block.size(), shown->BitsSize());
}

void Image::GetFrame(TRect* out) {
  frame = SpanFrame(x1, y1, x2, y2, CurrentView().dpm);
  if (out) *out = frame;
}

unsigned char Image::IsClicked(int x, int y, unsigned char l) {
  if (l != layer) return 0;
  if (!natural) {
    if (const unsigned char grip = CornerGrip(frame, x, y)) return grip;
  }
  return InFrame(frame, x, y);
}
