/*
 * Builds the text of a DPL print job from a label and its elements. JobText writes the settings,
 * then calls Paint for the elements in two passes; RenderElement picks the matching Paint function
 * from kRenderers. They share the paint context: JobText must set tag_h before any element is
 * painted, because rows count up from the label's bottom edge. Elements are placed in millimetres,
 * records in tenths. An element that cannot be printed gives empty text, and a rejected barcode
 * also leaves its message in ctx.blad.
 */
#include "server/thermal/dpl/dpl_job.h"

#include <cstdlib>

#include "labeldoc/label_records.h"
#include "lib/lang/lg_tools.h"
#include "server/driver/barcode_symbols.h"
#include "server/driver/render_units.h"
#include "server/thermal/pcx.h"
#include "server/thermal/thermal_fonts.h"

namespace dpl {

using thermal::Bazowy;

namespace {

constexpr const char* CRLF = "\r\n";
// Entry k describes font k + 1, so both tables must keep the same order and length.
constexpr int kFontH[6] = {6, 8, 10, 12, 14, 18};
constexpr int kFontW[6] = {4, 5, 7, 8, 10, 11};

AnsiString Format(const char* fmt, auto... args) { return thermal::FormatCommand<64>(fmt, args...); }

// A number of the records: 16-bit as the printer counts, negative as 0.
unsigned Pos(int v) {
  // The cast wraps before the sign test: 40000 becomes -25536 and so prints as 0.
  const auto s = static_cast<std::int16_t>(v);
  return s < 0 ? 0u : static_cast<unsigned>(s);
}
// An extent: negative as 0.
unsigned Ext(int v) { return v < 0 ? 0u : static_cast<unsigned>(v); }

// Printed text: Polish letters as plain letters, control bytes as blanks so
// that no value can start a printer command of its own.
AnsiString Printable(const AnsiString& s) {
  AnsiString out;
  out.reserve(s.size());
  for (char c : s) {
    // The control test comes after the letter mapping, so it judges the byte that is really sent.
    // One byte gives one byte, which PaintMok relies on when it counts characters.
    auto u = thermal::bez_pol(static_cast<std::uint8_t>(c));
    out += (u < 0x20 || u == 0x7F) ? ' ' : static_cast<char>(u);
  }
  return out;
}

AnsiString ObjectsText(const char* id, const char* polishUtf8) {
  return WideToAnsi(TMLgTools::GetString("qxs_tspl_Objects", id, 0, W(polishUtf8)));
}

// Start point of a text in tenths of a millimetre, row counted from the bottom, with the record's
// rotation digit.
struct TAnchor {
  int col = 0;
  int row = 0;
  char rot = '1';
};

// Angles are cut down to quarter turns, and the point moves by one font cell along the axis that
// turn affects. With tag_h 500, y1 = 3, angle 0 and CH 32, the row is 500 - 30 - 32 = 438.
TAnchor TextAnchor(const thermal::TextBase& t, const TFontChoice& f, std::uint16_t tag_h) {
  TAnchor a;
  a.col = static_cast<std::int16_t>(t.x1 * 10);
  a.row = static_cast<std::int16_t>(tag_h - t.y1 * 10);
  const unsigned angle = t.angle % 360;
  if (angle < 90) {
    a.rot = '1';
    a.row -= f.CH;
  } else if (angle < 180) {
    a.rot = '4';
    a.col += f.CW;
  } else if (angle < 270) {
    a.rot = '3';
    a.row += f.CH;
  } else {
    a.rot = '2';
    a.col -= f.CW;
  }
  return a;
}

AnsiString TextRecord(const thermal::TextBase& t, const TFontChoice& f, const TAnchor& a, const AnsiString& text) {
  // M and V take one character apiece, which holds because ChooseFont keeps them within 1 to 9.
  AnsiString r = Format("%c9%c%c%03u%04u%04u", a.rot, '0' + f.M, '0' + f.V, static_cast<unsigned>(f.font),
                        Pos(a.row), Pos(a.col));
  r += Printable(text);
  r += CRLF;
  // A5 applies to this text alone; A2 brings back the mode JobText set in the head.
  if (t.opaque == 2) return AnsiString("A5") + CRLF + r + "A2" + CRLF;
  return r;
}

AnsiString PaintText(const thermal::Text& t, TPaintContext& ctx) {
  const TFontChoice f = ChooseFont(t.font_height, t.font_width);
  return TextRecord(t, f, TextAnchor(t, f, ctx.tag_h), AnsiString(t.text.data()));
}

AnsiString PaintMok(const thermal::Mok& m, TPaintContext& ctx) {
  // Field numbers count from 1, and screen_dpi is a divisor below.
  if (thermal::screen_dpi == 0 || !ctx.Mokvane || m.field_id < 1 || m.field_id > MOKVANE_COUNT) return {};
  const TFontChoice f = ChooseFont(m.font_height, m.font_width);
  const AnsiString value = thermal::FieldValue(m, *ctx.Mokvane, m.MaxLength());
  const int n = static_cast<int>(value.size());
  TAnchor a = TextAnchor(m, f, ctx.tag_h);
  if (m.right_aligned) {
    // Right alignment moves the start forward by the field width D and back by the text width P *
    // n. At 96 dpi a text_width of 150 gives D = 277.8; ten characters in font 2 with M = 1 take 7
    // * 10 = 70, so column 20 becomes 298 - 70 = 228.
    const double D = m.text_width * 177.8 / thermal::screen_dpi;
    const int P = (kFontW[f.font - 1] + 2) * f.M;
    const unsigned angle = m.angle % 360;
    if (angle < 90) a.col = driver::round_(a.col + D) - P * n;
    else if (angle < 180) a.row = driver::round_(a.row + D) - P * n;
    else if (angle < 270) a.col = driver::round_(a.col - D) + P * n;
    else a.row = driver::round_(a.row - D) + P * n;
  }
  return TextRecord(m, f, a, value);
}

AnsiString PaintLine(const thermal::Line& l, TPaintContext& ctx) {
  // Slanted lines print nothing. The pen width goes out unscaled, while the length is turned into
  // tenths of a millimetre.
  const bool vertical = l.x1 == l.x2;
  if (!vertical && l.y1 != l.y2) return {};
  const int row = ctx.tag_h - l.y2 * 10;
  const unsigned h = vertical ? l.pen_width : Ext((l.x2 - l.x1) * 10);
  const unsigned v = vertical ? Ext((l.y2 - l.y1) * 10) : l.pen_width;
  return Format("1X11000%04u%04ul%04u%04u", Pos(row), Pos(l.x1 * 10), h, v) + CRLF;
}

AnsiString PaintShape(const thermal::Shape& s, TPaintContext& ctx) {
  const unsigned bottom = Pos(ctx.tag_h - s.y2 * 10);
  const unsigned top = Pos(ctx.tag_h - s.y1 * 10);
  const unsigned left = Pos(s.x1 * 10), right = Pos(s.x2 * 10);
  const unsigned width = Ext((s.x2 - s.x1) * 10), height = Ext((s.y2 - s.y1) * 10);
  // A filled rectangle is sent as a polygon: bottom left, top left, top right, bottom right.
  if (s.shape_type == 0 && s.filled)
    return Format("1X11001%04u%04uP0010001%04u%04u", bottom, left, top, left) +
           Format("%04u%04u%04u%04u", top, right, bottom, right) + CRLF;
  if (s.shape_type == 0)
    return Format("1X11000%04u%04ub%04u%04u%04u%04u", bottom, left, width, height, unsigned(s.pen_width),
                  unsigned(s.pen_width)) +
           CRLF;
  // Type 2 prints only with equal sides, as a circle given by centre and radius: a width of 200
  // gives radius 100.
  if (s.shape_type == 2 && width == height)
    return Format("1X11%s%04u%04uC0010001%04u", s.filled ? "001" : "000", bottom + height / 2, left + width / 2,
                  width / 2) +
           CRLF;
  return {};
}

// A bar width as DPL writes it: 0 to 9, then A (10) to O (24).
bool WidthChar(int dots, char& out) {
  if (dots < 0 || dots > 24) return false;
  // 12 dots become 'C'.
  out = static_cast<char>(dots < 10 ? '0' + dots : 'A' + dots - 10);
  return true;
}

AnsiString PaintBarcode(thermal::Barcode& b, TPaintContext& ctx) {
  if (!ctx.Mokvane || b.field_id < 0 || b.field_id > MOKVANE_COUNT) return {};
  // Field 0 stands for field 3. The value's first character selects the symbology and is cut off
  // again when the record is written.
  b.text = (*ctx.Mokvane)[(b.field_id == 0 ? 3 : b.field_id) - 1];
  if (b.text.empty()) return {};
  const char first = b.text[0];
  const barcodes::Symbology sym = barcodes::ThermalSymbologyOf(first);
  // The printer gets only what a scanner could read back.
  barcodes::TBitRow row;
  // The encoded row itself is not used; encoding serves to check the value.
  const std::uint8_t check = sym == barcodes::Symbology::Code39 ? barcodes::EncodeCode39(b.text, row)
                                                                 : barcodes::EncodeEan(sym, b.text, row);
  if (check != barcodes::kOk) {
    // The first error of a job is kept; later ones do not overwrite it.
    if (ctx.blad.empty())
      ctx.blad = check == barcodes::kBadLength
                     ? ObjectsText("barcodePaintblad_00001", "Błąd długości kodu")
                     : ObjectsText("barcodePaintblad_00002", "Bład znaku w kodzie (spoza dopuszcalnego zbioru)");
    return {};
  }
  char letter = 'a';
  int narrow = 0, wide = 0;
  std::uint8_t flag = b.description;
  switch (sym) {
    case barcodes::Symbology::Ean13: letter = 'f'; break;
    case barcodes::Symbology::Ean8: letter = 'g'; break;
    case barcodes::Symbology::UpcA: letter = 'b'; break;
    case barcodes::Symbology::UpcE: letter = 'c'; break;
    default: letter = 'a'; flag = b.description_39; break;
  }
  if (letter == 'a') {
    // Mils become whole dots: 10 mils at 8 dots per mm give 2.03, so 2. A ratio of 5 then makes
    // the wide bar 2.5 * 2 = 5 dots.
    narrow = static_cast<int>(b.module_mils * 0.0254 * ctx.dpm + 0.5);
    wide = static_cast<int>((b.ratio / 10.0 + 2.0) * narrow);
  } else {
    // A size past the end of the table takes its last entry.
    narrow = wide = b.narrow_dots[b.size < b.narrow_dots.size() ? b.size : b.narrow_dots.size() - 1];
  }
  char wideC = 0, narrowC = 0;
  if (!WidthChar(wide, wideC) || !WidthChar(narrow, narrowC)) {
    if (ctx.blad.empty()) ctx.blad = ObjectsText("barcodePaintblad_00001", "Błąd długości kodu");
    return {};
  }
  int h = b.height;
  if (flag) {
    // The capital letter selects the variant with the readable text. The extra quarter of height
    // only shifts the position (10 becomes 12); the record still carries b.height.
    letter = static_cast<char>(letter - 32);
    h = static_cast<int>(b.height * 1.25);
  }
  int col = static_cast<std::int16_t>(b.x1 * 10);
  int rowPos = static_cast<std::int16_t>(ctx.tag_h - b.y1 * 10);
  char rot = '1';
  switch (b.rotation) {
    case 1: rot = '4'; col += h * 10; break;
    case 2: rot = '3'; rowPos += h * 10; break;
    case 3: rot = '2'; col -= h * 10; break;
    default: rot = '1'; rowPos -= h * 10; break;
  }
  return Format("%c%c%c%c%03u%04u%04u", rot, letter, wideC, narrowC, unsigned(b.height) * 10, Pos(rowPos), Pos(col)) +
         b.text.substr(1) + CRLF;
}

AnsiString PaintImage(const thermal::Image& im, TPaintContext& ctx) {
  if (thermal::PictureDots(im, ctx.dpm).width == 0) return {};
  // DIB heights may be negative for top-down pictures, hence the abs. At natural size, 96 pixels
  // at 96 dpi give 25 mm.
  const int h = im.natural_size ? driver::round_(std::abs(im.dib->Height()) * 25.4 / thermal::screen_dpi) : im.y2 - im.y1;
  return Format("1Y11000%04u%04uPICT%u", Pos(ctx.tag_h - im.y1 * 10 - h * 10), Pos(im.x1 * 10),
                unsigned(im.picture_no)) +
         CRLF;
}

constexpr thermal::TElementRenderers<TPaintContext> kRenderers{
    .text = PaintText, .field = PaintMok, .barcode = PaintBarcode, .line = PaintLine, .shape = PaintShape,
    .image = PaintImage};

}  // namespace

// Picks the font whose height, scaled by a whole number, comes closest below the wanted size. R is
// the size in percent of the font height, F what is left over whole multiples; on a tie the lower
// font wins. For height 16, R is 266, 200, 160, 133, 114, 88, so font 2 leaves 0 and gets V = 2,
// CH = 64.
TFontChoice ChooseFont(std::uint8_t font_height, std::uint8_t font_width) {
  int R[6], F[6];
  for (int k = 0; k < 6; ++k) {
    R[k] = static_cast<std::uint16_t>(static_cast<int>(font_height * 100.0 / kFontH[k]));
    F[k] = R[k] < 100 ? R[k] : R[k] % 100;
  }
  int c = 0;
  for (int k = 1; k < 6; ++k)
    if (F[k] < F[c]) c = k;
  TFontChoice f;
  f.font = c + 1;
  const int w = font_width * 3 / 4;
  f.V = R[c] / 100;
  // Width 12 gives w = 9, and in font 2 18 / 5 + 0.5 = 4.1, so M = 4.
  f.M = static_cast<int>(2.0 * w / kFontW[c] + 0.5);
  if (f.M > 9) f.M = 9;
  if (f.V > 9) f.V = 9;
  if (f.M == 0) f.M = 1;
  if (f.V == 0) f.V = 1;
  f.CW = f.M * 3 * kFontW[c];
  f.CH = f.V * 4 * kFontH[c];
  return f;
}

AnsiString Paint(Bazowy& e, std::uint8_t pass, TPaintContext& ctx) {
  return thermal::RenderElement<kRenderers>(e, pass, ctx);
}

AnsiString JobText(const TLabelValues& label, Bazowy* const* elements, int count, TPaintContext& ctx) {
  const char STX = 2;
  ctx.tag_h = static_cast<std::uint16_t>(label.height_mm * 10);
  AnsiString t;
  t.reserve(256 + 64 * static_cast<std::size_t>(count));
  t += STX;
  t += AnsiString("m") + CRLF;
  if (label.page[1] & 0x08) {
    t += STX + Format("c%04u", unsigned(ctx.tag_h)) + CRLF;
  } else {
    // An explicit zero cancels a continuous length that an earlier job may have left in the
    // printer.
    t += STX + AnsiString("c0000") + CRLF;
    t += STX + AnsiString((label.page[1] & 0x04) ? "r" : "e") + CRLF;
  }
  t += STX + Format("M%04u", static_cast<unsigned>(label.height_mm * 30)) + CRLF;
  t += STX + AnsiString("L") + CRLF + "H18" + CRLF + "D11" + CRLF;
  // The offsets are signed bytes in millimetres; negative ones go out as 0.
  const int ox = static_cast<std::int8_t>(label.page[7]);
  const int oy = static_cast<std::int8_t>(label.page[8]);
  t += Format("C%04u", Ext(ox * 10)) + CRLF + Format("R%04u", Ext(oy * 10)) + CRLF;
  t += AnsiString("A2") + CRLF;
  // The lower layer goes first over the whole list; null entries are skipped.
  for (std::uint8_t pass : {std::uint8_t(1), std::uint8_t(0)})
    for (int i = 0; i < count; ++i)
      if (elements[i]) t += Paint(*elements[i], pass, ctx);
  t += Format("Q%04u", unsigned(label.ilosc)) + CRLF;
  t += AnsiString("E") + CRLF;
  return t;
}

// The literal is split because "\x01D" would be read as a single hex escape.
AnsiString ClearPicturesCommand() { return AnsiString("\x02qA\r\n\x02XA\x01") + "D\r\n"; }

// The name must match the one PaintImage writes, or the label would refer to a picture that was
// not stored.
AnsiString PictureHead(int number) { return "\x02IAPPICT" + Format("%u", unsigned(number)) + CRLF; }

std::optional<std::vector<std::uint8_t>> TDplMain::Download(const thermal::Image& image) {
  return thermal::PcxDownload(image, thermal::dpm, true);
}

}  // namespace dpl
