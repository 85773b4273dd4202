/*
 * Works out in printer dots what a command needs for text and barcodes. ChooseFont fits a point
 * size to one of four fixed fonts, TextStart finds where a text begins, and BarcodeBars fetches a
 * barcode's value, checks it by encoding it and derives the bar widths. Sizes in millimetres are
 * multiplied by dpm, while measured text widths come in screen pixels and go through screen_dpi.
 */
#include "server/thermal/thermal_fonts.h"

#include "lib/lang/lg_tools.h"
#include "server/driver/render_units.h"

namespace thermal {

TFontPick ChooseFont(const TFontTable& table, std::uint8_t font_height, std::uint8_t font_width) {
  // The printers' cells are counted in dots of 8 a millimetre; twice the
  // point size comes near the height in dots. Held in 8 bits as the
  // printers' tables were built for.
  const auto T = static_cast<std::uint8_t>(font_height * 2);
  // R is the height ratio in hundredths and F what is left beyond a whole multiple; the smallest F
  // wins. For 12 points T is 24: a cell 10 high gives 240 and 40, one 12 high gives 200 and 0.
  int R[4], F[4];
  for (int k = 0; k < 4; ++k) {
    R[k] = static_cast<std::uint16_t>(T * 100 / table.cells[k].H);
    F[k] = R[k] < 100 ? R[k] : R[k] % 100;
  }
  int c = 0;
  for (int k = 1; k < 4; ++k)
    if (F[k] < F[c]) c = k;
  TFontPick p;
  p.font = c + 1;
  p.W = table.cells[c].W;
  p.V = R[c] / 100;
  // Rounded to the nearest multiple: width 10 on a cell 12 wide gives 20 / 12 = 1.67, so 2.
  p.M = static_cast<int>(font_width * 2.0 / p.W + 0.5);
  if (p.M > table.max_M) p.M = table.max_M;
  // Tested after the limit, so a limit equal to the lacking multiplier is lowered too.
  if (table.skipped_M && p.M == table.skipped_M) p.M = table.skipped_M - 1;
  if (p.V > table.max_V) p.V = table.max_V;
  return p;
}

int Quarter(std::uint16_t angle) { return (angle % 360) / 90; }

TDotPoint TextStart(const TextBase& t, bool right_aligned, std::uint16_t text_width, int pitch, int n,
                    std::uint8_t dpm) {
  TDotPoint p;
  p.x = static_cast<std::int16_t>(t.x1 * dpm);
  p.y = static_cast<std::int16_t>(t.y1 * dpm);
  // A zero screen_dpi would divide by zero below, so the plain start point is returned.
  if (!right_aligned || screen_dpi == 0) return p;
  const double w = text_width * 25.4 / screen_dpi;  // millimetres
  const int run = pitch * n;
  // Text runs right, up, left or down by quarter, so the measured width is added along that
  // direction and the printed run taken back. In quarter 0, x1 10, w 25.4, dpm 8 and a run of 60
  // give about 283 - 60 = 223.
  switch (Quarter(t.angle)) {
    case 0: p.x = static_cast<std::int16_t>(driver::round_(dpm * (t.x1 + w)) - run); break;
    case 1: p.y = static_cast<std::int16_t>(driver::round_(dpm * (t.y1 - w)) + run); break;
    case 2: p.x = static_cast<std::int16_t>(driver::round_(dpm * (t.x1 - w)) + run); break;
    default: p.y = static_cast<std::int16_t>(driver::round_(dpm * (t.y1 + w)) - run); break;
  }
  return p;
}

namespace {

AnsiString ObjectsText(const char* id, const char* polishUtf8) {
  return WideToAnsi(TMLgTools::GetString("qxs_tspl_Objects", id, 0, W(polishUtf8)));
}

}  // namespace

std::optional<TBarcodeBars> BarcodeBars(Barcode& b, const Variables& Mokvane, std::uint8_t dpm, AnsiString& blad) {
  // Keeps the index below inside the array; number 0 stands for variable 3.
  if (b.field_id < 0 || b.field_id > MOKVANE_COUNT) return std::nullopt;
  b.text = Mokvane[(b.field_id == 0 ? 3 : b.field_id) - 1];
  // Must come before the first character is read as the symbology's letter.
  if (b.text.empty()) return std::nullopt;
  TBarcodeBars bars;
  bars.sym = barcodes::ThermalSymbologyOf(b.text[0]);
  // The printer gets only what its symbology can encode, so a value can
  // never carry a quote or a control byte into the command.
  barcodes::TBitRow row;
  const std::uint8_t check = bars.sym == barcodes::Symbology::Code39 ? barcodes::EncodeCode39(b.text, row)
                                                                      : barcodes::EncodeEan(bars.sym, b.text, row);
  if (check != barcodes::kOk) {
    if (blad.empty())
      blad = check == barcodes::kBadLength
                 ? ObjectsText("barcodePaintblad_00001", "Błąd długości kodu")
                 : check == barcodes::kBadChar
                       ? ObjectsText("barcodePaintblad_00002", "Bład znaku w kodzie (spoza dopuszcalnego zbioru)")
                       : ObjectsText("barcodePaintblad", "Błąd przydziału pamięci przy kodowaniu");
    return std::nullopt;
  }
  if (bars.sym == barcodes::Symbology::Code39) {
    // Module 20 at 8 dots a millimetre gives 4.06, so 4 dots; ratio 10 then makes the wide bar 3
    // times that, 12.
    bars.narrow = static_cast<int>(b.module_mils * 0.0254 * dpm + 0.5);
    bars.wide = static_cast<int>((b.ratio / 10.0 + 2.0) * bars.narrow);
    bars.readable = b.description_39 != 0;
  } else {
    // A size beyond the table takes its last width.
    bars.narrow = b.narrow_dots[b.size < b.narrow_dots.size() ? b.size : b.narrow_dots.size() - 1];
    bars.wide = 0;
    bars.readable = b.description != 0;
  }
  bars.content = b.text.substr(1);
  return bars;
}

// Letters are replaced first; other bytes from 0x80 up pass unchanged.
std::uint8_t PrintedByte(std::uint8_t c) {
  const std::uint8_t u = bez_pol(c);
  return (u < 0x20 || u == 0x7F) ? ' ' : u;
}

}  // namespace thermal
