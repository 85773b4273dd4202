/*
 * Builds the ZPL text of one label job and the command heads for the pictures it recalls. JobText
 * writes the settings, sends the elements through Paint in two passes and closes the format with
 * the copy count. Paint picks a painter from kRenderers; each painter converts millimetres to dots
 * and returns its own commands, or an empty string when it has nothing to print. The painters
 * share TPaintContext, which supplies the resolution and the field values and takes back the first
 * barcode error. Pictures are recalled by number, so they must already be in the printer when the
 * format arrives.
 */
#include "server/thermal/zpl/zpl_job.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "labeldoc/label_records.h"
#include "lib/lang/lg_tools.h"
#include "server/driver/barcode_symbols.h"
#include "server/driver/render_units.h"
#include "server/thermal/thermal_fonts.h"
#include "server/thermal/zpl/zpl_graphic.h"

namespace zpl {

using thermal::Bazowy;

namespace {

constexpr const char* CRLF = "\r\n";
// Quiet zone in thousandths of an inch of the EAN/UPC sizes SC0 to SC11.
constexpr int kQuiet[12] = {114, 128, 142, 157, 171, 200, 214, 243, 246, 286, 308, 86};

AnsiString Format(const char* fmt, auto... args) { return thermal::FormatCommand<128>(fmt, args...); }

// A position or size as the printer takes it: 16-bit, negative as 0.
unsigned Pos(int v) {
  // The cast wraps above 32767: 40000 becomes -25536 and so comes out as 0.
  const auto s = static_cast<std::int16_t>(v);
  return s < 0 ? 0u : static_cast<unsigned>(s);
}

AnsiString ObjectsText(const char* id, const char* polishUtf8) {
  return WideToAnsi(TMLgTools::GetString("qxs_tspl_Objects", id, 0, W(polishUtf8)));
}

// A measured width in screen pixels as printer dots.
int WidthDots(std::uint16_t m, std::uint8_t dpm) {
  // An eighth is taken off the measured width first. 80 pixels at 96 dpi and 8 dots per mm give 70
  // * 8 * 25.4 / 96, cut to 148. Callers must rule out a screen_dpi of 0.
  return static_cast<std::uint16_t>(static_cast<int>(dpm * static_cast<double>(m - m / 8) * 25.4 / thermal::screen_dpi));
}

// The field of a text or a data field. TW is the printed width of the
// text; FW the width of a data field (-1 for a static text), `right` its
// right anchor; CW the character width.
AnsiString TextField(const thermal::TextBase& t, const AnsiString& text, int TW, int FW, bool right, int CW,
                     std::uint8_t dpm) {
  const bool field = FW >= 0;
  // Points to dots: a 10 point font at 8 dots per mm is 28 dots high.
  const int FH = static_cast<std::uint16_t>(static_cast<int>(t.font_height * dpm * 25.4 / 72));
  // The length by which the rotated cases below move the origin. A right-anchored field uses its
  // full width, so that the end of the text meets the anchor.
  const int A = field && right ? FW : TW;
  int X = driver::round_(t.x1 * static_cast<double>(dpm));
  int Y = driver::round_(t.y1 * static_cast<double>(dpm));
  const bool reverse = t.opaque == 2;
  AnsiString out;
  char letter = 'N';
  // Angles between quarter turns take the one below: 135 prints as 90 does.
  const unsigned angle = t.angle % 360;
  if (angle < 90) {
    // With FW 200 and TW 120 the text starts 80 dots further right and ends at the field's right
    // edge.
    if (field && right) X = X + FW - TW;
    // A box of height 0 and thickness FH prints as a solid bar. It has to precede the text, since
    // ^FR inverts against what is already drawn.
    if (reverse) out += Format("^FO%u,%u^GB%u,0,%u,B^FS", Pos(X), Pos(Y), unsigned(TW), unsigned(FH)) + CRLF;
    // Moved only after the bar is placed, so the text sits an eighth of its height inside it.
    Y += FH / 8;
  } else if (angle < 180) {
    letter = 'B';
    // ^FO names the upper left corner, so text running upwards needs its origin moved up by its
    // length.
    Y = static_cast<int>(Pos(Y - A));
    if (reverse) out += Format("^FO%u,%u^GB0,%u,%u,B^FS", Pos(X), Pos(Y), unsigned(TW), unsigned(FH)) + CRLF;
    X += FH / 8;
  } else if (angle < 270) {
    letter = 'I';
    X = static_cast<int>(Pos(X - A));
    Y = static_cast<int>(Pos(Y - FH));
    if (reverse) out += Format("^FO%u,%u^GB%u,0,%u,B^FS", Pos(X), Pos(Y), unsigned(TW), unsigned(FH)) + CRLF;
    Y -= FH / 8;
  } else {
    letter = 'R';
    Y += A;
    if (reverse)
      out += Format("^FO%u,%u^GB0,%u,%u,B^FS", Pos(X), Pos(Y), unsigned(field ? FW : TW), unsigned(FH)) + CRLF;
    X -= FH / 8;
  }
  out += Format("^FO%u,%u^A0%c,%u,%u", Pos(X), Pos(Y), letter, unsigned(FH), unsigned(CW));
  if (reverse) out += "^FR";
  out += FieldData(text);
  out += "^FS";
  out += CRLF;
  return out;
}

AnsiString PaintText(const thermal::Text& t, TPaintContext& ctx) {
  if (thermal::screen_dpi == 0) return {};
  const AnsiString text(t.text.data(), strnlen(t.text.data(), t.text.size()));
  // Without characters there is no character width.
  if (text.empty()) return {};
  const int TW = WidthDots(t.text_width, ctx.dpm);
  // The division comes first and drops the remainder: 148 dots over 5 characters give 29, then 58.
  const int CW = TW / static_cast<int>(text.size()) * 2;
  return TextField(t, text, TW, -1, false, CW, ctx.dpm);
}

AnsiString PaintMok(const thermal::Mok& m, TPaintContext& ctx) {
  if (thermal::screen_dpi == 0 || !ctx.Mokvane || m.field_id < 1 || m.field_id > MOKVANE_COUNT) return {};
  const unsigned maxLength = m.MaxLength();
  if (maxLength == 0) return {};
  const AnsiString value = thermal::FieldValue(m, *ctx.Mokvane, maxLength);
  const int FW = WidthDots(m.text_width, ctx.dpm);
  // The value takes its share of the field: 4 of 10 characters in 200 dots are 80. CW comes from
  // the full length instead, here 40, so the character size does not change with the value.
  const int TW = static_cast<std::uint16_t>(static_cast<int>(static_cast<double>(FW) / maxLength * value.size()));
  const int CW = FW / static_cast<int>(maxLength) * 2;
  return TextField(m, value, TW, FW, m.right_aligned != 0, CW, ctx.dpm);
}

AnsiString PaintLine(const thermal::Line& l, TPaintContext& ctx) {
  // A line of one point takes the horizontal form.
  const bool horizontal = l.y1 == l.y2;
  const bool vertical = !horizontal && l.x1 == l.x2;
  // Slanted lines print nothing.
  if (!vertical && !horizontal) return {};
  const int dpm = ctx.dpm;
  // The pen is in tenths of a millimetre: 5 at 8 dots per mm is 4 dots.
  const unsigned T = l.pen_width * dpm / 10;
  // Drawn from its upper or left end whichever way it was drawn.
  const int x = std::min(l.x1, l.x2) * dpm, y = std::min(l.y1, l.y2) * dpm;
  if (vertical) return Format("^FO%u,%u^GB0,%u,%u,B^FS", Pos(x), Pos(y), Pos(std::abs(l.y2 - l.y1) * dpm), T) + CRLF;
  return Format("^FO%u,%u^GB%u,0,%u,B^FS", Pos(x), Pos(y), Pos(std::abs(l.x2 - l.x1) * dpm), T) + CRLF;
}

AnsiString PaintShape(const thermal::Shape& s, TPaintContext& ctx) {
  const int dpm = ctx.dpm;
  const int x = std::min(s.x1, s.x2) * dpm, y = std::min(s.y1, s.y2) * dpm;
  const unsigned width = Pos(std::abs(s.x2 - s.x1) * dpm), height = Pos(std::abs(s.y2 - s.y1) * dpm);
  // A filled shape passes its height as the line thickness, which makes the box solid.
  if (s.filled) return Format("^FO%u,%u^GB%u,0,%u,B^FS", Pos(x), Pos(y), width, height) + CRLF;
  return Format("^FO%u,%u^GB%u,%u,%u,B^FS", Pos(x), Pos(y), width, height, unsigned(s.pen_width * dpm / 10)) + CRLF;
}

AnsiString PaintBarcode(thermal::Barcode& b, TPaintContext& ctx) {
  if (!ctx.Mokvane || b.field_id < 0 || b.field_id > MOKVANE_COUNT) return {};
  // Field 0 stands for field 3; numbers count from 1, the array from 0. The value is stored in the
  // element itself, replacing its earlier text.
  b.text = (*ctx.Mokvane)[(b.field_id == 0 ? 3 : b.field_id) - 1];
  if (b.text.empty()) return {};
  // The first character selects the symbology and is not part of the printed data.
  const barcodes::Symbology sym = barcodes::ThermalSymbologyOf(b.text[0]);
  // The printer gets only what a scanner could read back.
  barcodes::TBitRow row;
  const std::uint8_t check = sym == barcodes::Symbology::Code39 ? barcodes::EncodeCode39(b.text, row)
                                                                 : barcodes::EncodeEan(sym, b.text, row);
  if (check != barcodes::kOk) {
    // The first error is kept for the caller; this barcode is left out, but the other elements are
    // still painted.
    if (ctx.blad.empty())
      ctx.blad = check == barcodes::kBadLength
                     ? ObjectsText("barcodePaintblad_00001", "Błąd długości kodu")
                     : ObjectsText("barcodePaintblad_00002", "Bład znaku w kodzie (spoza dopuszcalnego zbioru)");
    return {};
  }
  const int dpm = ctx.dpm;
  static constexpr char kLetters[4] = {'N', 'B', 'I', 'R'};
  const char letter = b.rotation < 4 ? kLetters[b.rotation] : 'N';
  const unsigned barHeight = b.height > 0 ? unsigned((b.height - 1) * dpm) : 0u;
  AnsiString command;
  int E = 0;
  if (sym == barcodes::Symbology::Code39) {
    // Thousandths of an inch to dots, rounded: 10 at 8 dots per mm gives 2. A ratio of 5 means
    // 2.5, so the wide bar is then 5.
    const int narrow = static_cast<int>(b.module_mils * 0.0254 * dpm + 0.5);
    const int wide = static_cast<int>((b.ratio / 10.0 + 2.0) * narrow);
    const int k = static_cast<int>(b.text.size());
    // k counts the symbology character, so k + 1 is the data plus the start and stop characters,
    // with k gaps between them. For k = 5, narrow 2 and wide 5 this is 6 * 27 + 10 = 172 dots.
    E = (k + 1) * (3 * wide + 6 * narrow) + k * narrow;
    command = Format("^BY%u,%u.%u^B3%c,N,%u,%c,%c", unsigned(narrow), unsigned(b.ratio / 10 + 2), unsigned(b.ratio % 10),
                     letter, barHeight, b.description_39 != 0 ? 'Y' : 'N', b.description_39 == 1 ? 'Y' : 'N');
  } else {
    const std::size_t size = std::min<std::size_t>(b.size, b.narrow_dots.size() - 1);
    const unsigned module = b.narrow_dots[size];
    E = static_cast<int>(kQuiet[size] * 0.0254 * dpm + 0.5) + barcodes::EanModules(sym) * static_cast<int>(module);
    const char yn = b.description ? 'Y' : 'N';
    switch (sym) {
      case barcodes::Symbology::Ean13: command = Format("^BY%u^BE%c,%u,%c,N", module, letter, barHeight, yn); break;
      case barcodes::Symbology::Ean8: command = Format("^BY%u^B8%c,%u,%c,N", module, letter, barHeight, yn); break;
      case barcodes::Symbology::UpcA: command = Format("^BY%u^BU%c,%u,%c,N,Y", module, letter, barHeight, yn); break;
      default: command = Format("^BY%u^B9%c,%u,%c,N,Y", module, letter, barHeight, yn); break;
    }
  }
  int X = driver::round_(b.x1 * static_cast<double>(dpm));
  int Y = driver::round_(b.y1 * static_cast<double>(dpm));
  // E is the length of the code along its reading direction. ^FO wants the upper left corner, so
  // rotation 1 moves up by E, and rotation 2 moves left by E and up by the full height.
  switch (b.rotation) {
    case 1: Y -= E; break;
    case 2:
      X -= E;
      Y -= b.height * dpm;
      break;
    case 3: Y += E; break;
    default: break;
  }
  return Format("^FO%u,%u", Pos(X), Pos(Y)) + CRLF + command + CRLF + "^FD" + b.text.substr(1) + "^FS" + CRLF;
}

AnsiString PaintImage(const thermal::Image& im, TPaintContext& ctx) {
  // The name must match the one PictureHead gives for the same number.
  return Format("^FO%u,%u^XGR:PICT%u.GRF,1,1^FS", Pos(im.x1 * ctx.dpm), Pos(im.y1 * ctx.dpm),
                unsigned(im.picture_no)) +
         CRLF;
}

constexpr thermal::TElementRenderers<TPaintContext> kRenderers{
    .text = PaintText, .field = PaintMok, .barcode = PaintBarcode, .line = PaintLine, .shape = PaintShape,
    .image = PaintImage};

}  // namespace

AnsiString FieldData(const AnsiString& text) {
  AnsiString printable;
  printable.reserve(text.size());
  bool prefixes = false;
  for (char c : text) {
    // Control characters become spaces, so a CR LF in a value cannot break up the command.
    const std::uint8_t u = thermal::bez_pol(static_cast<std::uint8_t>(c));
    printable += (u < 0x20 || u == 0x7F) ? ' ' : static_cast<char>(u);
    prefixes = prefixes || u == '^' || u == '~';
  }
  if (!prefixes) return "^FD" + printable;
  AnsiString out = "^FH^FD";
  out.reserve(out.size() + 3 * printable.size());
  for (char c : printable) {
    // Under ^FH the underscore starts an escape, so it must be escaped as well: "a_b^" becomes
    // "a_5Fb_5E". Without a prefix character in the text, "a_b" goes out as it is.
    if (c == '^') out += "_5E";
    else if (c == '~') out += "_7E";
    else if (c == '_') out += "_5F";
    else out += c;
  }
  return out;
}

AnsiString Paint(Bazowy& e, std::uint8_t pass, TPaintContext& ctx) {
  return thermal::RenderElement<kRenderers>(e, pass, ctx);
}

AnsiString JobText(const TLabelValues& label, Bazowy* const* elements, int count, TPaintContext& ctx) {
  const int dpm = ctx.dpm;
  AnsiString t;
  t.reserve(128 + 80 * static_cast<std::size_t>(count));
  t += AnsiString("^XA") + CRLF;
  t += AnsiString((label.page[1] & 0x08) ? "^MNM" : "^MNY") + CRLF;
  t += AnsiString("^MTD") + CRLF + "^PR4,8,8" + CRLF + "^POI" + CRLF;
  t += Format("^LL%u", Pos(label.height_mm * dpm)) + CRLF;
  // The offsets are signed bytes: 0xFE moves the label by -2 mm.
  const int ox = static_cast<std::int8_t>(label.page[7]);
  const int oy = static_cast<std::int8_t>(label.page[8]);
  // The label centred under the print head.
  const int homeX = ox * dpm + dpm * (label.page[13] - label.width_mm) / 2;
  t += Format("^LH%u,%u", Pos(homeX), Pos(oy * dpm)) + CRLF;
  for (std::uint8_t pass : {std::uint8_t(1), std::uint8_t(0)})
    for (int i = 0; i < count; ++i)
      if (elements[i]) t += Paint(*elements[i], pass, ctx);
  t += Format("^PQ%u,0,0,Y", unsigned(label.ilosc)) + CRLF;
  t += AnsiString("^XZ") + CRLF;
  return t;
}

// Erases the stored graphics, so it has to go out before the downloads, not after them.
AnsiString ClearPicturesCommand() { return AnsiString("^EG") + CRLF; }

AnsiString PictureHead(int number) { return Format("~DGR:PICT%u.GRF,", unsigned(number)); }

// Continues PictureHead's text; the rows from Download follow. Together they read
// "~DGR:PICT19.GRF,800,10," and then the digits.
AnsiString GraphicHead(std::uint32_t total_bytes, std::uint32_t row_bytes) {
  return Format("%lu,%lu,", static_cast<unsigned long>(total_bytes), static_cast<unsigned long>(row_bytes)) + CRLF;
}

// Keeps the sizes for the head that precedes the rows, so call it before they are read. A failed
// conversion leaves the previous picture's sizes in place.
std::optional<std::vector<std::uint8_t>> TZplMain::Download(const thermal::Image& image) {
  std::optional<THexGraphic> g = HexGraphic(image, thermal::dpm);
  if (!g) return std::nullopt;
  total_bytes_ = g->total_bytes;
  row_bytes_ = g->row_bytes;
  return std::vector<std::uint8_t>(g->rows.begin(), g->rows.end());
}

}  // namespace zpl
