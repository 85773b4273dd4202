// Drawing, frames and hit tests of the fixed text and the field elements.
// Both measure their text once at zoom 1 (Startup) and scale those
// measurements by the zoom factor afterwards, so that frames, hit tests and
// drawing agree at every zoom without measuring again. A text turns
// counterclockwise about its anchor, the top-left corner of its first
// character cell.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "labeldoc/editor_view.h"
#include "labeldoc/element_paint.h"
#include "labeldoc/elements.h"
#include "labeldoc/text_geometry.h"

using namespace labeldraw;

namespace {

constexpr double kPi = 3.14159265358979323846;

int WeightOf(unsigned char thickness) {
  return thickness == 1 ? FW_BOLD : thickness == 2 ? FW_HEAVY : FW_NORMAL;
}

// Points to screen pixels at zoom 1, with the factor the label printers
// were matched to.
std::int16_t PixelSize(std::int32_t points, int ppi) {
  const float product = static_cast<float>(points * ppi);
  return static_cast<std::int16_t>(static_cast<int>(product * 1.058 / 72 + 0.5));
}

// A rotation from a file may be 360 or more; it turns as its remainder.
unsigned Turn(std::uint16_t rotation) { return rotation % 360u; }

struct FontFields {
  const char* face;
  unsigned rotation;  // already reduced below 360
  unsigned char thickness, italic, underline, strikeout;
};

HFONT MakeFont(const FontFields& f, int height, int width) {
  const int esc = static_cast<int>(f.rotation) * 10;
  return CreateFontA(-height, width, esc, esc, WeightOf(f.thickness), f.italic, f.underline,
                     f.strikeout, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY,
                     0, f.face);
}

// Selects a font into a context for one measurement or drawing and puts
// the previous one back, deleting the new one, when it goes.
class SelectedFont {
 public:
  SelectedFont(HDC dc, HFONT font) : dc_(dc), font_(font), old_(SelectObject(dc, font)) {}
  ~SelectedFont() {
    SelectObject(dc_, old_);
    DeleteObject(font_);
  }
  SelectedFont(const SelectedFont&) = delete;
  SelectedFont& operator=(const SelectedFont&) = delete;

 private:
  HDC dc_;
  HFONT font_;
  HGDIOBJ old_;
};

TSize Measure(HDC dc, const char* text, std::size_t n) {
  TSize s;
  GetTextExtentPoint32A(dc, text, static_cast<int>(n), &s);
  return s;
}
TSize Measure(HDC dc, const char* text) { return Measure(dc, text, std::strlen(text)); }

// The turned text's geometry at zoom 1, shared by texts and fields.
struct TurnedText {
  std::uint16_t quadrant_angle = 0;
  std::array<std::uint16_t, 3> turned_extent{};
  float slope = 0, cross_slope = 0;
  std::int16_t line_offset = 0;
  double s = 0, c = 1;
};

TurnedText TurnText(unsigned rotation, int extent_cx, int extent_cy, int height_px) {
  TurnedText t;
  const unsigned q = rotation % 90;
  t.quadrant_angle = static_cast<std::uint16_t>(q);
  t.s = std::sin(q * kPi / 180);
  t.c = std::cos(q * kPi / 180);
  t.turned_extent = {static_cast<std::uint16_t>(static_cast<int>(t.s * extent_cx)),
                     static_cast<std::uint16_t>(static_cast<int>(t.c * extent_cx + t.s * extent_cy)),
                     static_cast<std::uint16_t>(static_cast<int>(t.c * extent_cy))};
  t.slope = static_cast<float>(-(t.s / t.c));
  int offset = static_cast<int>(0.6 * height_px);
  if (t.slope != 0) {
    if (rotation < 90) {
      t.cross_slope = static_cast<float>(-1.0 / t.slope);
      offset = static_cast<int>(offset / t.c);
    } else if (rotation < 180) {
      t.cross_slope = t.slope;
      t.slope = static_cast<float>(-1.0 / t.cross_slope);
      offset = static_cast<int>(-offset / t.s);
    } else if (rotation < 270) {
      t.cross_slope = static_cast<float>(-1.0 / t.slope);
      offset = static_cast<int>(-offset / t.c);
    } else {
      t.cross_slope = t.slope;
      t.slope = static_cast<float>(-1.0 / t.cross_slope);
      offset = static_cast<int>(offset / t.s);
    }
  } else {
    // Horizontal text has the pair (0, 1), vertical text (0, 0).
    t.cross_slope = (rotation == 0 || rotation == 180) ? 1.0f : 0.0f;
    if (rotation == 180 || rotation == 270) offset = -offset;
  }
  t.line_offset = static_cast<std::int16_t>(offset);
  return t;
}

// The upright frame around a turned text at the current zoom.
TRect TurnedFrame(unsigned rotation, const std::array<std::uint16_t, 3>& turned,
                  std::array<std::uint16_t, 3>& zoomed, int x1, int y1, const EditorView& view) {
  for (int i = 0; i < 3; ++i)
    zoomed[i] = static_cast<std::uint16_t>(static_cast<int>(view.mag * static_cast<float>(turned[i])));
  const int z1 = zoomed[0], z2 = zoomed[1], z3 = zoomed[2];
  const int X = view.dpm * x1, Y = view.dpm * y1;
  if (rotation < 90) return TRect(X, Y - z1, X + z2, Y + z3);
  if (rotation < 180) return TRect(X - z1, Y - z2, X + z3, Y);
  if (rotation < 270) return TRect(X - z2, Y - z3, X, Y + z1);
  return TRect(X - z3, Y, X + z1, Y + z2);
}

// A text is hit inside its frame within 0.6 character heights of the line
// through the middle of its characters.
unsigned char CentreLineHit(const TRect& frame, int x, int y, int x1, int y1, float slope,
                            float cross_slope, std::int16_t line_offset, std::int32_t height,
                            const EditorView& view) {
  if (!InFrame(frame, x, y)) return 0;
  const float mag = view.mag, d = view.dpm;
  const float b = (static_cast<float>(y1) - slope * static_cast<float>(x1)) * d + line_offset * mag;
  const float k = static_cast<float>(y) - cross_slope * static_cast<float>(x);
  int xf, yf;
  if (slope != 0) {
    xf = static_cast<int>((k - b) / (slope - cross_slope));
    yf = static_cast<int>(slope * static_cast<float>(xf) + b);
  } else if (cross_slope != 0) {
    xf = x;
    yf = static_cast<int>(b);
  } else {
    xf = static_cast<int>(d * static_cast<float>(x1) + line_offset * mag);
    yf = y;
  }
  const long long dx = x - xf, dy = y - yf;
  long long r = static_cast<long long>(height) * view.ppi / 72;
  r = static_cast<long long>(static_cast<double>(r) * 0.6 * mag);
  return dx * dx + dy * dy < r * r;
}

// Text colour and background by draw mode and writing mode: with a
// background the character cells are filled with the brush colour.
void SetTextColours(TCanvas* canvas, HDC dc, unsigned char colors, unsigned char mode, const TRgb& ink,
                    const TRgb& paper) {
  const bool known_mode = mode >= kModeWhite && mode <= kModeOwn;
  const TColor cell = ModeColor(mode, ColorOf(paper));
  if (colors && known_mode) canvas->Brush()->SetColor(cell);
  Realize(canvas);
  if (known_mode) SetTextColor(dc, static_cast<COLORREF>(ModeColor(mode, ColorOf(ink))));
  if (colors) {
    if (known_mode) SetBkColor(dc, static_cast<COLORREF>(cell));
    SetBkMode(dc, OPAQUE);
  } else {
    SetBkMode(dc, TRANSPARENT);
  }
}

// Sets the zoomed spacing and spreads the text by whole pixels per
// character until it is at least `target` wide (its zoom-1 width times the
// zoom). Stops when the measured width no longer grows.
void Widen(HDC dc, const char* text, std::size_t n, float target, double e) {
  SetTextCharacterExtra(dc, static_cast<int>(e));
  int w = Measure(dc, text, n).cx;
  for (int extra = 1; target > static_cast<float>(w) && extra <= 10000; ++extra) {
    SetTextCharacterExtra(dc, static_cast<int>(extra + e));
    const int wider = Measure(dc, text, n).cx;
    if (wider <= w) break;
    w = wider;
  }
}

void Out(HDC dc, int x, int y, const char* text, std::size_t n) {
  const UnicodeString wide = AnsiToWide(std::string_view(text, n));
  TextOutW(dc, Narrow16(x), Narrow16(y), wide.c_str(), static_cast<int>(wide.size()));
}

// Which quarter a rotation lies in: 0 for 0..89, 1 for 90..179, ...
int Quarter(unsigned rotation) { return static_cast<int>(rotation / 90); }

// Moves a point along a text's reading direction by a run (u along the
// cosine, v along the sine) of the quarter, forward or back.
void Advance(int& x, int& y, int quarter, int u, int v, int sign) {
  switch (quarter) {
    case 0: x += sign * u; y -= sign * v; break;
    case 1: x -= sign * v; y -= sign * u; break;
    case 2: x -= sign * u; y += sign * v; break;
    default: x += sign * v; y += sign * u; break;
  }
}

}  // namespace

// ---- TextStatic --------------------------------------------------------

void TextStatic::Startup(TCanvas* canvas) {
  const EditorView& view = CurrentView();
  const unsigned rot = Turn(rotation);
  height_px = PixelSize(height, view.ppi);
  width_px = PixelSize(width, view.ppi);
  HDC dc = Realize(canvas);
  const int old_extra = GetTextCharacterExtra(dc);
  {
    SelectedFont f(dc, MakeFont({font.data(), rot, thickness, italic, underline, strikeout}, height_px, width_px));
    SetTextCharacterExtra(dc, static_cast<int>(1.058 * space));
    const TSize e = Measure(dc, text.data());
    extent_cx = static_cast<std::uint16_t>(e.cx);
    extent_cy = static_cast<std::uint16_t>(e.cy);
  }
  SetTextCharacterExtra(dc, old_extra);
  const TurnedText t = TurnText(rot, extent_cx, extent_cy, height_px);
  quadrant_angle = t.quadrant_angle;
  turned_extent = t.turned_extent;
  slope = t.slope;
  cross_slope = t.cross_slope;
  line_offset = t.line_offset;
  GetFrame(nullptr);
}

void TextStatic::Paint(TCanvas* canvas, int sx, int sy, unsigned char mode, unsigned char l) {
  if (l != layer || text[0] == 0) return;
  const EditorView& view = CurrentView();
  const int d = view.dpm;
  const unsigned rot = Turn(rotation);
  HDC dc = Realize(canvas);
  SetTextColours(canvas, dc, colors, mode, ink_color, paper_color);
  SelectedFont f(dc, MakeFont({font.data(), rot, thickness, italic, underline, strikeout},
                              static_cast<int>(view.mag * height_px), static_cast<int>(view.mag * width_px)));
  const std::size_t n = std::strlen(text.data());
  Widen(dc, text.data(), n, view.mag * static_cast<float>(extent_cx), view.mag * 1.058 * space);
  SetTextAlign(dc, TA_LEFT | TA_TOP);
  Out(dc, d * (x1 - sx), d * (y1 - sy), text.data(), n);
}

void TextStatic::GetFrame(TRect* out) {
  const EditorView& view = CurrentView();
  frame = TurnedFrame(Turn(rotation), turned_extent, zoom_extent, x1, y1, view);
  x2 = static_cast<std::int16_t>(frame.Right / view.dpm);
  y2 = static_cast<std::int16_t>(frame.Bottom / view.dpm);
  if (out) *out = frame;
}

unsigned char TextStatic::IsClicked(int x, int y, unsigned char l) {
  if (l != layer) return 0;
  return CentreLineHit(frame, x, y, x1, y1, slope, cross_slope, line_offset, height, CurrentView());
}

// ---- Mok ---------------------------------------------------------------

void Mok::Startup(TCanvas* canvas) {
  const EditorView& view = CurrentView();
  const unsigned rot = Turn(rotation);
  height_px = PixelSize(height, view.ppi);
  width_px = PixelSize(width, view.ppi);

  // The display text: the sample cut to the maximum length, filled up to
  // it with "_".
  const AnsiString& sample = view.SampleOf(field_id);
  const std::size_t L = std::min<std::size_t>(sample.size(), max_length);
  display.fill('_');
  std::copy_n(sample.begin(), L, display.begin());
  display[max_length] = 0;

  // The integer and fraction parts, split at the first "," or ".".
  int_part.fill(0);
  frac_part.fill(0);
  if (cents_index) {
    const std::string_view shown(display.data(), L);
    const std::size_t sep = shown.find_first_of(",.");
    const std::string_view whole = shown.substr(0, sep);
    const std::string_view frac = sep == std::string_view::npos ? std::string_view() : shown.substr(sep + 1);
    std::copy_n(whole.begin(), std::min<std::size_t>(whole.size(), 50), int_part.begin());
    std::copy_n(frac.begin(), std::min<std::size_t>(frac.size(), 50), frac_part.begin());
  }

  const FontFields ff{font.data(), rot, thickness, italic, underline, strikeout};
  HDC dc = Realize(canvas);
  const int old_extra = GetTextCharacterExtra(dc);
  {
    SelectedFont f(dc, MakeFont(ff, height_px, width_px));
    SetTextCharacterExtra(dc, static_cast<int>(1.058 * space));
    const TSize e = Measure(dc, display.data());
    extent_cx = static_cast<std::uint16_t>(e.cx);
    extent_cy = static_cast<std::uint16_t>(e.cy);
    // The box height in whole millimetres at zoom 1, whatever the zoom in
    // force, so that it does not change with the zoom Startup ran at.
    box_height = static_cast<std::uint16_t>(extent_cy * rows / view.base_dpm + 1);
    int_width = static_cast<std::uint16_t>(Measure(dc, int_part.data()).cx);
  }
  frac_width = 0;
  if (cents_index) {
    SelectedFont f(dc, MakeFont(ff, static_cast<int>(0.65 * static_cast<float>(height_px)),
                                static_cast<int>(0.65 * static_cast<float>(width_px))));
    SetTextCharacterExtra(dc, static_cast<int>(1.058 * space * 0.65));
    frac_width = static_cast<std::uint16_t>(Measure(dc, frac_part.data()).cx);
  }
  SetTextCharacterExtra(dc, old_extra);

  const TurnedText t = TurnText(rot, extent_cx, extent_cy, height_px);
  quadrant_angle = t.quadrant_angle;
  turned_extent = t.turned_extent;
  slope = t.slope;
  cross_slope = t.cross_slope;
  line_offset = t.line_offset;
  auto run = [](double f, int w) { return static_cast<std::uint16_t>(static_cast<int>(f * w)); };
  run_cos = run(t.c, extent_cx);
  run_sin = run(t.s, extent_cx);
  int_cos = run(t.c, int_width);
  int_sin = run(t.s, int_width);
  frac_cos = run(t.c, frac_width);
  frac_sin = run(t.s, frac_width);
  GetFrame(nullptr);
}

void Mok::Paint(TCanvas* canvas, int sx, int sy, unsigned char mode, unsigned char l) {
  if (l != layer) return;
  if (kind == labelfile::kFieldPicture) {
    PaintGraphics(canvas, sx, sy, mode, l);
    return;
  }
  const EditorView& view = CurrentView();
  const AnsiString& sample = view.SampleOf(field_id);
  if (sample.empty()) return;
  const float mag = view.mag;
  const int d = view.dpm;
  const unsigned rot = Turn(rotation);
  const FontFields ff{font.data(), rot, thickness, italic, underline, strikeout};

  HDC dc = Realize(canvas);
  SetTextColours(canvas, dc, colors, mode, ink_color, paper_color);
  // T: the sample cut to the maximum length.
  const std::string T = sample.substr(0, max_length);

  if (rows <= 1) {
    const int quarter = Quarter(rot);
    const int u = static_cast<int>(mag * run_cos), v = static_cast<int>(mag * run_sin);
    int ax = d * x1, ay = d * y1;
    {
      SelectedFont f(dc, MakeFont(ff, static_cast<int>(mag * height_px), static_cast<int>(mag * width_px)));
      Widen(dc, display.data(), std::strlen(display.data()), mag * static_cast<float>(extent_cx),
            mag * 1.058 * space);
      if (align_right) {
        Advance(ax, ay, quarter, u, v, +1);
        SetTextAlign(dc, TA_RIGHT | TA_TOP);
      } else {
        SetTextAlign(dc, TA_LEFT | TA_TOP);
      }
      if (!cents_index) {
        Out(dc, ax - d * sx, ay - d * sy, T.data(), T.size());
        return;
      }
      if (align_right) {
        Advance(ax, ay, quarter, static_cast<int>(mag * frac_cos), static_cast<int>(mag * frac_sin), -1);
      }
      Out(dc, ax - d * sx, ay - d * sy, int_part.data(), std::strlen(int_part.data()));
    }
    // The fraction in the small font, raised at the top of the line.
    const double small_h = mag * -0.65 * height_px, small_w = mag * 0.65 * width_px;
    SelectedFont f(dc, CreateFontA(static_cast<int>(small_h), static_cast<int>(small_w),
                                   static_cast<int>(rot) * 10, static_cast<int>(rot) * 10,
                                   WeightOf(thickness), italic, underline, strikeout, DEFAULT_CHARSET,
                                   OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY, 0, font.data()));
    const std::size_t fn = std::strlen(frac_part.data());
    Widen(dc, frac_part.data(), fn, mag * static_cast<float>(frac_width), mag * 1.058 * space * 0.65);
    int bx = d * x1, by = d * y1;
    if (align_right) {
      Advance(bx, by, quarter, u, v, +1);
      SetTextAlign(dc, TA_RIGHT | TA_TOP);
    } else {
      Advance(bx, by, quarter, static_cast<int>(mag * int_cos), static_cast<int>(mag * int_sin), +1);
      SetTextAlign(dc, TA_LEFT | TA_TOP);
    }
    Out(dc, bx - d * sx, by - d * sy, frac_part.data(), fn);
    return;
  }

  // A box of several rows: the text wrapped at spaces between dotted left
  // and right edges.
  const int left = d * x1 - d * sx, top = d * y1 - d * sy;
  TRect box(left, top, left + d * box_width, top + d * box_height);
  UINT format = DT_WORDBREAK;
  if (rot == 0) {
    if (align_right) format |= DT_RIGHT;
    else if (center) format |= DT_CENTER;
  }
  {
    SelectedFont f(dc, MakeFont(ff, static_cast<int>(mag * height_px), static_cast<int>(mag * width_px)));
    Widen(dc, display.data(), std::strlen(display.data()), mag * static_cast<float>(extent_cx),
          mag * 1.058 * space);
    std::string shown = T;
    if (word_break && !T.empty()) {
      // Break words that run past the box: a space before each character
      // at which the current line would grow wider than the box.
      shown.assign(1, T[0]);
      const std::size_t limit = std::min<std::size_t>(
          {T.size(), static_cast<std::size_t>(max_length), static_cast<std::size_t>(view.MaxLengthOf(field_id)) + 1});
      std::size_t p = 0, i = 1;
      for (; i < limit; ++i) {
        if (Measure(dc, T.data() + p, i - p + 1).cx > box.Width()) {
          p = i;
          if (T[i] != ' ') shown += ' ';
        }
        shown += T[i];
      }
      shown.append(T, i, std::string::npos);
    }
    DrawTextA(dc, shown.c_str(), -1, &box, format);
  }

  canvas->Pen()->SetStyle(psDot);
  canvas->Pen()->SetWidth(1);
  int bk = 0;
  if (mode == kModeWhite || mode == kModeSilver) {
    canvas->Pen()->SetColor(ModeColor(mode, 0));
    canvas->Brush()->SetColor(ModeColor(mode, 0));
    bk = OPAQUE;
  } else if (mode == kModeOwn) {
    canvas->Pen()->SetColor(ColorOf(ink_color));
    bk = TRANSPARENT;
  }
  Realize(canvas);
  if (bk) SetBkMode(dc, bk);
  canvas->MoveTo(Narrow16(box.Left), Narrow16(box.Top));
  canvas->LineTo(Narrow16(box.Left), Narrow16(box.Bottom));
  canvas->MoveTo(Narrow16(box.Right), Narrow16(box.Top));
  canvas->LineTo(Narrow16(box.Right), Narrow16(box.Bottom));
}

void Mok::PaintGraphics(TCanvas* canvas, int sx, int sy, unsigned char mode, unsigned char l) {
  if (l != layer) return;
  const int d = CurrentView().dpm;
  canvas->Pen()->SetStyle(psSolid);
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Pen()->SetWidth(1);
  const int left = Narrow16(static_cast<long long>(d) * (x1 - sx));
  const int top = Narrow16(static_cast<long long>(d) * (y1 - sy));
  const int right = Narrow16(static_cast<long long>(d) * (x1 + width - sx));
  const int bottom = Narrow16(static_cast<long long>(d) * (y1 + height - sy));
  if (mode == kModeWhite || mode == kModeSilver) {
    canvas->Pen()->SetColor(ModeColor(mode, 0));
    canvas->Brush()->SetColor(ModeColor(mode, 0));
    canvas->Rectangle(left, top, right, bottom);
  } else if (mode == kModeOwn) {
    canvas->Pen()->SetColor(kBlue);
    canvas->Brush()->SetColor(kBlue);
    canvas->Brush()->SetStyle(bsDiagCross);
    HDC dc = Realize(canvas);
    SetBkMode(dc, TRANSPARENT);
    canvas->Rectangle(left, top, right, bottom);
    canvas->Brush()->SetStyle(bsSolid);
  }
}

void Mok::GetFrame(TRect* out) {
  const EditorView& view = CurrentView();
  const int d = view.dpm;
  if (kind == labelfile::kFieldPicture) {
    frame = TRect(d * x1, d * y1, d * (x1 + width), d * (y1 + height));
  } else if (rows <= 1) {
    frame = TurnedFrame(Turn(rotation), turned_extent, zoom_extent, x1, y1, view);
  } else {
    frame = TRect(d * x1, d * y1, d * (x1 + box_width), d * (y1 + box_height));
  }
  x2 = static_cast<std::int16_t>(frame.Right / d);
  y2 = static_cast<std::int16_t>(frame.Bottom / d);
  if (out) *out = frame;
}

unsigned char Mok::IsClicked(int x, int y, unsigned char l) {
  if (l != layer) return 0;
  // A picture field is moved, never widened: it has no box grip.
  if (kind == labelfile::kFieldPicture) return InFrame(frame, x, y);
  if (rows <= 1)
    return CentreLineHit(frame, x, y, x1, y1, slope, cross_slope, line_offset, height, CurrentView());
  const TRect& f = frame;
  if (f.Right - 4 <= x && x <= f.Right + 4 && f.Bottom - 4 <= y && y <= f.Bottom + 4) return 6;
  if (f.Right - 4 <= x && x <= f.Right + 4 && f.Top - 4 <= y && y <= f.Top + 4) return 6;
  return InFrame(f, x, y);
}

// ---- shared with the element dialogs ------------------------------------

std::int16_t TextPixelSize(std::int32_t points, int ppi) { return PixelSize(points, ppi); }

TextTurn TurnTextGeometry(unsigned rotation, int extent_cx, int extent_cy, int height_px) {
  const TurnedText t = TurnText(rotation % 360u, extent_cx, extent_cy, height_px);
  TextTurn out;
  out.turned_extent = t.turned_extent;
  out.slope = t.slope;
  out.cross_slope = t.cross_slope;
  out.line_offset = t.line_offset;
  return out;
}
