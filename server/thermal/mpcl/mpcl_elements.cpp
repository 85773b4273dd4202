/*
 * Turns label elements into the text lines of MPCL packets. Paint picks a routine by the element's
 * kind, and job.load_format_ decides whether it writes for a format or a batch. In a format pass,
 * texts, lines and shapes go in whole, while variable fields and barcodes take a number from
 * job.field_nb and keep it in their TElementState. A batch pass reads that number back, so it has
 * to run after the format, with the same states.
 */
#include "server/thermal/mpcl/mpcl_elements.h"

#include <algorithm>

#include "labeldoc/label_records.h"
#include "lib/lang/lg_tools.h"
#include "server/driver/barcode_symbols.h"
#include "server/driver/render_units.h"
#include "server/thermal/label_job.h"

namespace mpcl {

using thermal::Bazowy;

namespace {

constexpr const char* END = "|\r\n";

// Numbers only: every text of a line is appended outside the template.
AnsiString Format(const char* fmt, auto... args) { return thermal::FormatCommand<160>(fmt, args...); }

// A row or column of a text or barcode: a 16-bit printer value, negative
// as 0.
unsigned Pos(int v) {
  const auto s = static_cast<std::int16_t>(v);
  return s < 0 ? 0u : static_cast<unsigned>(s);
}
// A column of a line or box, as the printer's 16-bit value.
unsigned Col(int v) { return static_cast<std::uint16_t>(v); }

unsigned Quarter(unsigned angle) { return angle % 360 / 90; }

// Tenths of a millimetre become dots at a fixed 8 per millimetre, whatever job.dpm holds: 5 gives
// 40 / 10 = 4. A width of 1 would come to 0, so the result is held to at least 1 dot.
std::uint8_t Thickness(std::uint8_t tenths) {
  const auto t = static_cast<std::uint8_t>(tenths * 8 / 10);
  return t == 0 ? 1 : t;
}

AnsiString ObjectsText(const char* id, const char* polishUtf8) {
  return WideToAnsi(TMLgTools::GetString("qxs_tspl_Objects", id, 0, W(polishUtf8)));
}

// The value of a label variable; empty for an id outside the table.
AnsiString Variable(const TMpclJob& job, int id) {
  if (!job.Mokvane || id < 1 || id > MOKVANE_COUNT) return {};
  return (*job.Mokvane)[id - 1];
}

struct TTextPlace {
  unsigned row = 0, col = 0, gap = 0, quarter = 0;
  char colour = 'B';
  TFontChoice font;
};

// Where a text or data field stands and how it is written: the anchor is
// moved by the font height along the rotation.
TTextPlace PlaceText(const thermal::TextBase& t, const TMpclJob& job) {
  TTextPlace p;
  // The height in points is turned into dots at 8 per millimetre, and the anchor moves by about
  // seven eighths of it: 12 points give 33 dots, and 33 - 33 / 8 = 29.
  const auto h = static_cast<std::uint16_t>(static_cast<int>(t.font_height * 8 * 25.4 / 72.0));
  const int shift = h - h / 8;
  int x = driver::round_(job.dpm * static_cast<double>(t.x1));
  int y = driver::round_(job.dpm * static_cast<double>(t.y1));
  p.quarter = Quarter(t.angle);
  switch (p.quarter) {
    case 0: y += shift; break;
    case 1: x += shift; break;
    case 2: y -= shift; break;
    default: x -= shift; break;
  }
  // y runs down from the top edge and rows run up from the bottom, hence the subtraction.
  p.row = Pos(job.tag_h - y);
  p.col = Pos(x);
  p.font = ChooseFont(t.font_height, t.font_width);
  p.gap = t.char_extra < 0 ? 0u : 2u * static_cast<unsigned>(t.char_extra);
  p.colour = t.opaque == 2 ? 'W' : 'B';
  return p;
}

// The next field number of the format, or 0 when the printer has no more.
std::uint8_t NextField(TMpclJob& job) {
  // The counter is raised before it is returned, so numbers run from 1 to MAX_FIELDS and 0 stays
  // free to mean no field.
  if (job.field_nb >= MAX_FIELDS) return 0;
  return ++job.field_nb;
}

AnsiString DataLine(std::uint8_t field, const AnsiString& value) {
  return Format("%u,\"", unsigned(field)) + value + "\"" + END;
}

AnsiString PaintText(const thermal::Text& t, TMpclJob& job) {
  if (!job.load_format_ || thermal::screen_dpi == 0) return {};
  const TTextPlace p = PlaceText(t, job);
  return Format("C,%u,%u,%u,%u,%u,%u,%c,L,0,%u,\"", p.row, p.col, p.gap, p.font.font, p.font.height, p.font.width,
                p.colour, p.quarter) +
         Quotable(AnsiString(t.text.data()), true) + "\"" + END;
}

AnsiString PaintMok(const thermal::Mok& m, TElementState& own, TMpclJob& job) {
  if (thermal::screen_dpi == 0) return {};
  if (job.load_format_) {
    own.field_nb = NextField(job);
    if (!own.field_nb) return {};
    const TTextPlace p = PlaceText(m, job);
    return Format("T,%u,30,V,%u,%u,%u,%u,%u,%u,%c,L,0,%u", unsigned(own.field_nb), p.row, p.col, p.gap, p.font.font,
                  p.font.height, p.font.width, p.colour, p.quarter) +
           END;
  }
  // A field that got no number has no definition in the format, so no data is sent for it.
  if (!own.field_nb) return {};
  AnsiString value = Variable(job, m.field_id);
  // These two carry the barcode's format letter in front.
  if ((m.field_id == 3 || m.field_id == 37) && !value.empty()) value.erase(0, 1);
  // The limit of 30 matches the length given in the T line above. The cut comes before Quotable,
  // so characters dropped there still count towards it.
  value.resize(std::min<std::size_t>(value.size(), std::min(m.MaxLength(), 30u)));
  own.value = Quotable(value, true);
  return DataLine(own.field_nb, own.value);
}

struct TSymbol {
  unsigned code, chars;
  bool ean;
};

// The first letter of a barcode's value chooses the symbology. Letters other than A to D fall to
// code 4 with room for 30 characters.
TSymbol SymbolOf(char letter) {
  switch (letter) {
    case 'A': return {7, 13, true};
    case 'B': return {6, 8, true};
    case 'C': return {1, 12, true};
    case 'D': return {2, 7, true};
    default: return {4, 30, false};
  }
}

unsigned Code39Density(const thermal::Barcode& b, std::uint8_t dpm) {
  const auto n = static_cast<std::uint8_t>(static_cast<int>(b.module_mils * 0.0254 * dpm + 0.5));
  const auto w = static_cast<std::uint8_t>(static_cast<int>((b.ratio / 10.0 + 2.0) * n));
  const double c = 9.0 * w + 20.0 * n;
  const double u = 3.0 / (c / 8.0 / 25.4);
  if (u < 3.98) return 3;
  if (u < 5.96) return 4;
  if (u < 6.58) return 5;
  return 6;
}

// The format line fixes the symbology by the value's current first letter. A batch value that
// starts with another letter needs a new format first, which BarcodeOutdated detects.
AnsiString PaintBarcode(thermal::Barcode& b, TElementState& own, TMpclJob& job) {
  b.text = Variable(job, b.field_id == 0 ? 3 : b.field_id);
  if (job.load_format_) {
    own.bc_type = b.text.empty() ? '\0' : b.text[0];
    // An empty value takes no number, so it does not use up one of the printer's fields.
    own.field_nb = b.text.empty() ? 0 : NextField(job);
    if (!own.field_nb) return {};
    const TSymbol sym = SymbolOf(b.text[0]);
    const unsigned density = sym.ean ? (b.size > 1 ? 4u : 2u) : Code39Density(b, job.dpm);
    // An EAN-type code with its description on loses three millimetres of bar: height 15 gives 12
    // * 8 = 96 dots.
    const int height = sym.ean && b.description ? b.height - 3 : b.height;
    const unsigned bar = height < 0 ? 0u : static_cast<unsigned>(job.dpm * height);
    int x = driver::round_(job.dpm * static_cast<double>(b.x1));
    int y = driver::round_(job.dpm * static_cast<double>(b.y1));
    switch (b.rotation) {
      case 1: x += static_cast<int>(bar); break;
      case 2: y -= static_cast<int>(bar); break;
      case 3: x -= static_cast<int>(bar); break;
      default: y += static_cast<int>(bar); break;
    }
    return Format("B,%u,%u,F,%u,%u,%u,%u,%u,%u,L,%u", unsigned(own.field_nb), sym.chars, Pos(job.tag_h - y), Pos(x),
                  sym.code, density, bar, b.description ? 7u : 8u, unsigned(b.rotation)) +
           END;
  }
  if (!own.field_nb || b.text.empty()) return {};
  // The printer gets only what its symbology can encode.
  const barcodes::Symbology sym = barcodes::ThermalSymbologyOf(b.text[0]);
  // The bits put in row are not used; encoding is run only for its verdict on the value.
  barcodes::TBitRow row;
  const std::uint8_t check = sym == barcodes::Symbology::Code39 ? barcodes::EncodeCode39(b.text, row)
                                                                 : barcodes::EncodeEan(sym, b.text, row);
  if (check != barcodes::kOk) {
    if (job.blad.empty())
      job.blad = check == barcodes::kBadLength
                     ? ObjectsText("barcodePaintblad_00001", "Błąd długości kodu")
                     : ObjectsText("barcodePaintblad_00002", "Bład znaku w kodzie (spoza dopuszcalnego zbioru)");
    return {};
  }
  return DataLine(own.field_nb, Quotable(b.text.substr(1), false));
}

AnsiString PaintLine(const thermal::Line& l, const TMpclJob& job) {
  // Only horizontal and vertical lines are drawn; a slanted one gives nothing.
  if (!job.load_format_ || (l.x1 != l.x2 && l.y1 != l.y2)) return {};
  const int d = job.dpm;
  return Format("L,S,%u,%u,%u,%u,%u,\"\"", Pos(job.tag_h - d * l.y1), Col(d * l.x1), Pos(job.tag_h - d * l.y2),
                Col(d * l.x2), unsigned(Thickness(l.pen_width))) +
         END;
}

AnsiString PaintShape(const thermal::Shape& s, const TMpclJob& job) {
  if (!job.load_format_) return {};
  const int d = job.dpm;
  // A shape may be stored with its corners the other way round.
  const int left = std::min(s.x1, s.x2), right = std::max(s.x1, s.x2);
  const int top = std::min(s.y1, s.y2), bottom = std::max(s.y1, s.y2);
  const unsigned r1 = Pos(job.tag_h - d * top);
  const unsigned r2 = Pos(job.tag_h - d * bottom);
  if (!s.filled)
    return Format("Q,%u,%u,%u,%u,%u,\"\"", r2, Col(d * left), r1, Col(d * right), unsigned(Thickness(s.pen_width))) +
           END;
  // Filled: bands 75 dots high from the bottom row upward, the last one
  // the rest.
  const unsigned H = static_cast<unsigned>(d * (bottom - top));
  // A height of 160 dots gives n = 2 and rest = 10: bands at r2, r2 + 75 and r2 + 150, the last 10
  // dots high.
  const unsigned n = H / 75, rest = H - 75 * n;
  const unsigned length = static_cast<unsigned>(d * (right - left));
  AnsiString out;
  out.reserve((n + 1) * 32);
  for (unsigned i = 0; i <= n; ++i)
    out += Format("L,V,%u,%u,0,%u,%u,\"\"", r2 + 75 * i, Col(d * left), length, i < n ? 75u : rest) + END;
  return out;
}

}  // namespace

// Each font's magnification is worked out in hundredths, and the smallest remainder wins, since
// cutting to a whole number loses least there. Size 12 gives 171, 109 and 70 for fonts 2, 1 and 3;
// the remainders are 71, 9 and 70, so font 1 is taken at height 1. A tie keeps the font tried
// earlier.
TFontChoice ChooseFont(std::uint8_t size, std::uint8_t width) {
  const auto s = static_cast<std::uint8_t>(2 * size);
  auto c = [s](int base) { return static_cast<std::uint16_t>(static_cast<int>(s * 100.0 / base)); };
  const unsigned c2 = c(14), c1 = c(22), c3 = c(34);
  TFontChoice f;
  unsigned rest = c2 % 100;
  f.font = 2;
  f.height = c2 / 100;
  f.width = static_cast<unsigned>(static_cast<int>(width * 2 / 8.0 + 0.5));
  if (c1 % 100 < rest) {
    f.font = 1;
    rest = c1 % 100;
    f.height = c1 / 100;
    f.width = static_cast<unsigned>(static_cast<int>(width * 2 / 17.0 + 0.5));
  }
  if (c3 % 100 < rest) {
    f.font = 3;
    f.height = c3 / 100;
    f.width = static_cast<unsigned>(static_cast<int>(width * 2 / 27.0 + 0.5));
  }
  f.height = std::min(f.height, 7u);
  f.width = std::min(f.width, 7u);
  return f;
}

AnsiString Quotable(const AnsiString& s, bool fold) {
  AnsiString out;
  out.reserve(s.size());
  for (char c : s) {
    // Folding comes before the test, so the byte actually sent is the one checked. Refused bytes
    // are dropped, not replaced, so the result may be shorter than the value.
    const std::uint8_t u = fold ? thermal::bez_pol(static_cast<std::uint8_t>(c)) : static_cast<std::uint8_t>(c);
    if (u < 0x20 || u == 0x7F || u == '"' || u == '|' || u == '{' || u == '}') continue;
    out += static_cast<char>(u);
  }
  return out;
}

AnsiString Paint(Bazowy& e, TElementState& own, std::uint8_t pass, TMpclJob& job) {
  // An element prints only in the pass equal to its layer. The casts below rely on kind naming its
  // real class.
  if (e.layer != pass) return {};
  switch (e.kind) {
    case labelfile::kText: return PaintText(static_cast<thermal::Text&>(e), job);
    case labelfile::kField: return PaintMok(static_cast<thermal::Mok&>(e), own, job);
    case labelfile::kBarcode: return PaintBarcode(static_cast<thermal::Barcode&>(e), own, job);
    case labelfile::kLine: return PaintLine(static_cast<thermal::Line&>(e), job);
    case labelfile::kShape: return PaintShape(static_cast<thermal::Shape&>(e), job);
    default: return {};  // pictures never print here
  }
}

bool BarcodeOutdated(const thermal::Barcode& b, const TElementState& own, const Variables& vars) {
  // Id 0 stands for variable 3, as in PaintBarcode; the two must agree, or the letters compared
  // would come from different variables.
  const int id = b.field_id == 0 ? 3 : b.field_id;
  if (id < 1 || id > MOKVANE_COUNT) return false;
  const AnsiString& v = vars[id - 1];
  return (v.empty() ? '\0' : v[0]) != own.bc_type;
}

}  // namespace mpcl
