// Drawing of the barcode element: the symbol of the value's format letter at
// the printer's resolution, each bar one rectangle of its full width in the
// ink colour over a paper-coloured background with the quiet zones, and the
// human-readable digits or text in "Courier New". A bar drawn as one shape
// keeps its width when a page is rasterised below the printer's resolution,
// where dot-wide strips side by side are each rounded on their own and the
// bars and spaces come out of the wrong widths. Positions are signed device
// values, so a turned symbol that crosses the cell's top or left edge is
// drawn as far as the page reaches and clipped there.
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "lib/lang/lg_tools.h"
#include "platform/gui/canvas.h"
#include "server/driver/elements.h"
#include "server/driver/render_units.h"

namespace driver {

using barcodes::Symbology;

namespace {

int Trunc(double v) {
  const double t = std::trunc(v);
  if (!(t >= std::numeric_limits<int>::min() && t <= std::numeric_limits<int>::max())) return 0;
  return static_cast<int>(t);
}

AnsiString ObjectsText(const char* id, const char* polishUtf8) {
  return WideToAnsi(TMLgTools::GetString("qxs_gdi_Objects", id, 0, W(polishUtf8)));
}

// A font for the human-readable line: `height` dots without leading,
// `width` average, turned with the symbol.
HFONT ReadableFont(int height, int width, std::uint8_t rotation) {
  const int tenths = rotation * 900;
  return CreateFontA(-height, width, tenths, tenths, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS,
                     CLIP_DEFAULT_PRECIS, PROOF_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "Courier New");
}

// Selects a font for as long as it lives.
class TFontIn {
 public:
  TFontIn(HDC dc, HFONT font) : dc_(dc), font_(font), old_(SelectObject(dc, font)) {
    SetTextCharacterExtra(dc, 0);
    SetTextAlign(dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
  }
  ~TFontIn() {
    if (old_) SelectObject(dc_, old_);
    DeleteObject(font_);
  }
  TFontIn(const TFontIn&) = delete;
  TFontIn& operator=(const TFontIn&) = delete;

 private:
  HDC dc_;
  HFONT font_;
  HGDIOBJ old_;
};

void Write(HDC dc, int x, int y, const AnsiString& s, std::size_t from, std::size_t n) {
  if (from >= s.size()) return;
  n = std::min(n, s.size() - from);
  TextOutA(dc, x, y, s.data() + from, static_cast<int>(n));
}

}  // namespace

Barcode::Barcode() {
  kind = labelfile::kBarcode;
  layer = 1;
  size_factor = {0.80f, 0.90f, 1.00f, 1.10f, 1.20f, 1.40f, 1.50f, 1.70f, 1.85f, 2.00f, 2.12f, 0.60f};
  quiet_left = {114, 128, 142, 157, 171, 200, 214, 243, 246, 286, 308, 86};
  quiet_right = {73, 82, 91, 100, 109, 127, 136, 155, 168, 182, 202, 55};
}

bool Barcode::Load(std::FILE* file) {
  labelfile::BarcodeRecord r;
  if (!r.Read(file, file_ver)) return false;
  x1 = r.x1;
  y1 = r.y1;
  height = r.height;
  rotation = r.orientation;
  module_mils = r.module;
  ratio = r.ratio;
  size = r.size;
  description = r.ean_text;
  description_39 = r.code_text;
  layer = r.layer & 3;
  foreColor = r.ink;
  backColor = r.paper;
  field_id = r.FieldId();
  return true;
}

bool Barcode::Usable() const { return field_id >= 0 && field_id <= MOKVANE_COUNT && size < SIZES; }

void Barcode::Paint(HDC dc, std::uint8_t pass) {
  if (pass != layer) return;
  HBRUSH ink = CreateSolidBrush(ColorOf(foreColor));
  HBRUSH brush = CreateSolidBrush(ColorOf(backColor));
  // The previous brush comes back, and ours go, on every path.
  struct TRestore {
    HDC dc;
    HBRUSH ink, brush;
    HGDIOBJ old_brush;
    HBRUSH* in_use;
    ~TRestore() {
      if (old_brush) SelectObject(dc, old_brush);
      *in_use = nullptr;
      DeleteObject(ink);
      DeleteObject(brush);
    }
  } restore{dc, ink, brush, SelectObject(dc, brush), &ink_};
  ink_ = ink;
  SetTextColor(dc, ColorOf(foreColor));
  SetBkColor(dc, ColorOf(backColor));
  SetBkMode(dc, OPAQUE);

  // A damaged label's field id or size selects nothing.
  if (!Usable()) return;
  const int id = field_id == 0 ? 3 : field_id;
  text = label_values.Mokvane[static_cast<std::size_t>(id - 1)];
  if (text.empty()) return;
  module_px = static_cast<std::uint8_t>(round_(static_cast<float>(size_factor[size] * 13.0 * 0.001 * dpi)));
  error = barcodes::kOk;
  switch (barcodes::SymbologyOf(text[0])) {
    case Symbology::Ean13: EAN13(dc, brush); break;
    case Symbology::Ean8: EAN8(dc, brush); break;
    case Symbology::UpcA: UPCA(dc, brush); break;
    case Symbology::UpcE: UPCE(dc, brush); break;
    case Symbology::Code39: CODE39(dc, brush); break;
    case Symbology::Code128: CODE128(dc, brush); break;
  }
  switch (error) {
    case barcodes::kBadChar:
      ReportBlad(ObjectsText("barcodePaintblad_00002", "Bład znaku w kodzie (spoza dopuszcalnego zbioru)"));
      break;
    case barcodes::kBadLength: ReportBlad(ObjectsText("barcodePaintblad_00001", "Błąd długości kodu")); break;
    case barcodes::kNoMemory:
      ReportBlad(ObjectsText("barcodePaintblad", "Błąd przydziału pamięci przy kodowaniu"));
      break;
    default: break;
  }
}

void Barcode::Fill(HDC dc, HBRUSH background, int left, int top, int width, int height_) {
  rect = TRect(left, top, left + width, top + height_);
  FillRect(dc, &rect, background);
}

// The bar's rectangle holds the dots that w one-dot lines at c, c +/- 1, ...
// would set: a line leaves out its end point and a fill its right and bottom
// edges, so a turned bar reaches one dot further towards the anchor side.
void Barcode::Bar(HDC dc, int& c, int w) const {
  if (w <= 0) return;
  TRect r;
  switch (rotation) {
    case 0:
      r = TRect(c, y0_, c + w, y0_ + H_);
      c += w;
      break;
    case 1:
      r = TRect(x0_, c - w + 1, x0_ + H_, c + 1);
      c -= w;
      break;
    case 2:
      r = TRect(c - w + 1, y0_ - H_ + 1, c + 1, y0_ + 1);
      c -= w;
      break;
    default:
      r = TRect(x0_ - H_ + 1, c, x0_ + 1, c + w);
      c += w;
      break;
  }
  FillRect(dc, &r, ink_);
}

void Barcode::Modules(HDC dc, int& c, int w) const {
  for (std::size_t n = 0; n < bit_count;) {
    const bool set = bits.testbit(n);
    std::size_t run = 1;
    while (n + run < bit_count && bits.testbit(n + run) == set) ++run;
    if (set)
      Bar(dc, c, static_cast<int>(run) * w);
    else
      Space(c, static_cast<int>(run) * w);
    n += run;
  }
}

void Barcode::Space(int& c, int w) const { c += rotation == 1 || rotation == 2 ? -w : w; }

// ---- EAN and UPC ---------------------------------------------------------

void Barcode::EAN13(HDC dc, HBRUSH background) { DrawEan(dc, background, Symbology::Ean13); }
void Barcode::EAN8(HDC dc, HBRUSH background) { DrawEan(dc, background, Symbology::Ean8); }
void Barcode::UPCA(HDC dc, HBRUSH background) { DrawEan(dc, background, Symbology::UpcA); }
void Barcode::UPCE(HDC dc, HBRUSH background) { DrawEan(dc, background, Symbology::UpcE); }

void Barcode::DrawEan(HDC dc, HBRUSH background, Symbology s) {
  error = barcodes::EncodeEan(s, text, bits);
  bit_count = static_cast<std::uint16_t>(bits.size());
  if (error != barcodes::kOk || rotation > 3) return;

  const int mw = module_px;
  const int M = bit_count * mw;
  H_ = MmToDots(height);
  const double QLm = quiet_left[size], QRm = quiet_right[size];
  const int QL = round_(QLm * 0.001 * dpi);
  const int Wt = round_((QLm + QRm) * 0.001 * dpi + M);
  x0_ = MmToDots(x1);
  y0_ = MmToDots(y1);
  const int x0 = x0_, y0 = y0_, H = H_;

  int start = 0;
  switch (rotation) {
    case 0:
      Fill(dc, background, x0, y0, Wt + 1, H + 1);
      start = x0 + QL;
      break;
    case 1:
      Fill(dc, background, x0, y0 - Wt, H + 1, Wt + 1);
      start = y0 - QL;
      break;
    case 2:
      Fill(dc, background, x0 - Wt, y0 - H, Wt + 1, H + 1);
      start = x0 - QL;
      break;
    default:
      Fill(dc, background, x0 - H, y0, H + 1, Wt + 1);
      start = y0 + QL;
      break;
  }
  int c = start;
  Modules(dc, c, mw);
  if (!description) return;

  // The human-readable digits: the far tenth of every bar cleared, the far
  // fifth under the digit groups, the digits one module beyond the bars.
  int k = 15, G = 42;
  bool lead = true, trail = false, second = true;
  std::size_t g1 = 2, g1n = 6, g2 = 8, g2n = 6;
  switch (s) {
    case Symbology::Ean13: break;
    case Symbology::Ean8:
      k = 10, G = 28, lead = false, g1 = 1, g1n = 4, g2 = 5, g2n = 4;
      break;
    case Symbology::UpcA:
      k = 12, trail = true, g1 = 2, g1n = 5, g2 = 7, g2n = 5;
      break;
    default:
      k = 8, trail = true, second = false, g1 = 2, g1n = 6;
      break;
  }
  const std::size_t trailAt = s == Symbology::UpcA ? 12 : 8;
  const int tenth = round_(0.1 * H);
  const int fifth = round_(0.2 * H);
  const bool forward = rotation == 0 || rotation == 3;
  const int b1 = forward ? start + 3 * mw : start - 3 * mw;
  const int b2 = forward ? b1 + (G + 4) * mw : b1 - (G + 4) * mw;
  switch (rotation) {
    case 0: Fill(dc, background, start - 1, round_(y0 + H - 0.1 * H) - 1, M + 2, tenth + 2); break;
    case 1: Fill(dc, background, round_(x0 + H - 0.1 * H) - 1, start - M - 1, tenth + 2, M + 2); break;
    case 2: Fill(dc, background, start - M - 1, y0 - H - 1, M + 2, tenth + 2); break;
    default: Fill(dc, background, x0 - H - 1, start - 1, tenth + 2, M + 2); break;
  }
  const int cw = M / k;
  TFontIn font(dc, ReadableFont(Trunc(0.2 * H), cw, rotation));
  int line = 0;  // ty for rotations 0 and 2, tx for 1 and 3
  switch (rotation) {
    case 0: line = Trunc(y0 + H + mw - 0.2 * H); break;
    case 1: line = Trunc(x0 + H + mw - 0.2 * H); break;
    case 2: line = Trunc(y0 - H - mw + 0.2 * H); break;
    default: line = Trunc(x0 - H - mw + 0.2 * H); break;
  }
  // A point `along` the symbol on the text line.
  auto at = [&](int along, std::size_t from, std::size_t n) {
    if (rotation == 0 || rotation == 2)
      Write(dc, along, line, text, from, n);
    else
      Write(dc, line, along, text, from, n);
  };
  if (lead) at(forward ? start - mw - cw : start + mw + cw, 1, 1);
  if (trail) at(forward ? start + M + mw : start - M - mw, trailAt, 1);
  auto group = [&](int b, std::size_t from, std::size_t n) {
    switch (rotation) {
      case 0: Fill(dc, background, b, round_(y0 + H - 0.2 * H), G * mw + 1, fifth + 1); break;
      case 1: Fill(dc, background, round_(x0 + H - 0.2 * H), b - G * mw, fifth + 1, G * mw + 1); break;
      case 2: Fill(dc, background, b - G * mw, y0 - H, G * mw + 1, fifth + 1); break;
      default: Fill(dc, background, x0 - H, b, fifth + 1, G * mw + 1); break;
    }
    at(forward ? b + 2 * mw : b - 2 * mw, from, n);
  };
  group(b1, g1, g1n);
  if (second) group(b2, g2, g2n);
}

// ---- Code 39 and Code 128 ------------------------------------------------

void Barcode::CODE39(HDC dc, HBRUSH background) {
  error = barcodes::EncodeCode39(text, bits);
  bit_count = static_cast<std::uint16_t>(bits.size());
  if (error != barcodes::kOk || bit_count == 0) return;
  // Start and stop characters for the human-readable line.
  text[0] = '*';
  text += '*';
  const int n = static_cast<int>(text.size());
  if (module_mils < 20 && ratio == 3) ratio = 11;
  wide_ratio = static_cast<float>(ratio / 10.0 + 2.0);
  narrow_px = static_cast<std::uint8_t>(round_(module_mils * 0.001 * dpi));
  wide_px = static_cast<std::uint8_t>(round_(narrow_px * wide_ratio));
  const int C = round_((wide_ratio * 3.0 + 6.0) * narrow_px);
  DrawLinear(dc, background, true, n * C + (n - 1) * narrow_px);
}

void Barcode::CODE128(HDC dc, HBRUSH background) {
  error = barcodes::EncodeCode128(text, symbol_values, bits);
  bit_count = static_cast<std::uint16_t>(bits.size());
  if (error != barcodes::kOk || bit_count == 0) return;
  text[0] = ' ';
  narrow_px = static_cast<std::uint8_t>(round_(module_mils * 0.001 * dpi));
  DrawLinear(dc, background, false, bit_count * narrow_px);
}

void Barcode::DrawLinear(HDC dc, HBRUSH background, bool elements, int B) {
  if (rotation > 3) return;
  x0_ = MmToDots(x1);
  y0_ = MmToDots(y1);
  H_ = MmToDots(height);
  const int X0 = x0_, Y0 = y0_, H = H_;
  const int Q = round_(module_mils * 10 * 0.001 * dpi);
  const int F = B + 20 * narrow_px;
  const int T = round_(0.2 * H);
  const int M = module_px;
  int S = 0;
  switch (rotation) {
    case 0:
      Fill(dc, background, X0, Y0, F + 1, H + 1);
      S = X0 + Q;
      break;
    case 1:
      Fill(dc, background, X0 - 1, Y0 - F - 1, H + 2, F + 2);
      S = Y0 - Q;
      break;
    case 2:
      Fill(dc, background, X0 - F - 1, Y0 - H - 1, F + 2, H + 2);
      S = X0 - Q;
      break;
    default:
      Fill(dc, background, X0 - H - 1, Y0 - 1, H + 2, F + 2);
      S = Y0 + Q;
      break;
  }
  int p = S;
  if (elements) {
    for (std::size_t n = 0; n < bit_count; ++n) {
      const int w = bits.testbit(n) ? wide_px : narrow_px;
      if (n % 2 == 0)
        Bar(dc, p, w);
      else
        Space(p, w);
    }
  } else {
    Modules(dc, p, narrow_px);
  }
  if (description_39 == 0) return;

  const int len = static_cast<int>(text.size());
  const int cw = elements ? B / (2 * len) : B / len;
  TFontIn font(dc, ReadableFont(Trunc(0.2 * H), cw, rotation));
  const bool above = description_39 == 1;
  if (!above && description_39 != 2) return;
  int x = 0, y = 0;
  switch (rotation) {
    case 0:
      if (above) {
        Fill(dc, background, S - 1, Y0 - 1, B + 2, T + 2);
        x = S + M, y = Y0;
      } else {
        Fill(dc, background, S - 1, round_(Y0 + H - 0.2 * H) - 1, B + 2, T + 2);
        x = S + M, y = Trunc(M + Y0 + H - 0.2 * H);
      }
      break;
    case 1:
      if (above) {
        Fill(dc, background, X0 - 1, S - B - 1, T + 2, B + 2);
        x = X0, y = S + M;
      } else {
        Fill(dc, background, round_(X0 + H - 0.2 * H) - 1, S - B - 1, T + 2, B + 2);
        x = Trunc(M + X0 + H - 0.2 * H), y = S + M;
      }
      break;
    case 2:
      if (above) {
        Fill(dc, background, S - B - 1, Y0 - 1 - T, B + 2, T + 2);
        x = S + M, y = Y0;
      } else {
        Fill(dc, background, S - B - 1, Y0 - H - 1, B + 2, T + 2);
        x = S + M, y = Trunc(Y0 - H - M + 0.2 * H);
      }
      break;
    default:
      if (above) {
        Fill(dc, background, X0 - 1 - T, S - 1, T + 2, B + 2);
        x = X0, y = S - M;
      } else {
        Fill(dc, background, X0 - H - 1, S - 1, T + 2, B + 2);
        x = Trunc(X0 - H - M + 0.2 * H), y = S - M;
      }
      break;
  }
  Write(dc, x, y, text, 0, text.size());
}

}  // namespace driver
