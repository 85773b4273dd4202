#pragma once
// What the thermal builds share in placing printed text and barcodes: the
// choice of one of four printer fonts with its multipliers for a size in
// points, the quarter of the circle a text's angle falls in, a field's
// printed value, the start point of a right-aligned data field, and the barcode's bar widths after its value
// passed its symbology's check. Each language gives its own font table and
// limits; the arithmetic is one.
#include <array>
#include <cstdint>
#include <optional>

#include "server/core/job_state.h"
#include "server/driver/barcode_symbols.h"
#include "server/thermal/thermal_elements.h"

namespace thermal {

using Variables = std::array<AnsiString, MOKVANE_COUNT>;

// A language's four fonts (cell width and height in dots) and the limits of
// its multipliers.
struct TFontTable {
  struct Cell {
    int W;
    int H;
  };
  std::array<Cell, 4> cells;
  int max_M;          // horizontal multiplier above it: the limit
  int max_V;          // vertical multiplier above it: the limit
  int skipped_M = 0;  // a horizontal multiplier the printer lacks: one less
};

struct TFontPick {
  int font = 1;  // 1 to 4
  int V = 0;     // vertical multiplier
  int M = 0;     // horizontal multiplier
  int W = 0;     // cell width of the font chosen
};

// The font whose height, as a whole multiple of its cell, comes nearest the
// doubled point size; ties keep the smaller font.
TFontPick ChooseFont(const TFontTable& table, std::uint8_t font_height, std::uint8_t font_width);

// 0 for 0 to 89 degrees, 1 for 90 to 179, 2 for 180 to 269, 3 for 270 to
// 359 (angles beyond turn round).
int Quarter(std::uint16_t angle);

// A text's printer font, its rotation as the language numbers the quarter
// turns (`rotations`, one for each Quarter), and the multipliers across
// (x) and down (y) the printer's page: a text turned a quarter swaps them.
struct TTextHead {
  TFontPick font;
  unsigned rotation = 0;
  int xmul = 0, ymul = 0;
};
inline TTextHead TextHead(const TFontTable& table, const TextBase& t, const std::array<unsigned, 4>& rotations) {
  TTextHead h;
  h.font = ChooseFont(table, t.font_height, t.font_width);
  const int q = Quarter(t.angle);
  h.rotation = rotations[q];
  const bool turned = q == 1 || q == 3;
  h.xmul = turned ? h.font.V : h.font.M;
  h.ymul = turned ? h.font.M : h.font.V;
  return h;
}

// The value a data field prints: its variable, without the format letter
// that variables 3 and 37 carry in front, cut to `maxLength` characters.
inline AnsiString FieldValue(const Mok& m, const Variables& Mokvane, std::size_t maxLength) {
  AnsiString value = Mokvane[m.field_id - 1];
  if ((m.field_id == 3 || m.field_id == 37) && !value.empty()) value.erase(0, 1);
  if (value.size() > maxLength) value.resize(maxLength);
  return value;
}

// A text's start point in dots, as signed 16-bit numbers: x1, y1 for a
// static text or a left-aligned field; for a right-aligned field of n
// characters printed at `pitch` dots each, the point from which it ends
// where its measured width ended on the editor's screen. Needs screen_dpi.
struct TDotPoint {
  int x = 0;
  int y = 0;
};
TDotPoint TextStart(const TextBase& t, bool right_aligned, std::uint16_t text_width, int pitch, int n,
                    std::uint8_t dpm);

// A barcode ready for its command: what it prints (the value without its
// format letter) with the bar widths of the language's rule.
struct TBarcodeBars {
  barcodes::Symbology sym = barcodes::Symbology::Code39;
  int narrow = 0;
  int wide = 0;  // 0 for EAN and UPC
  bool readable = false;
  AnsiString content;
};
// Fills b.text from the variables (kod_kresk for field id 0). Nothing when
// the value is empty, or when its symbology cannot encode it: then `blad`
// gets the reason, unless it already holds one.
std::optional<TBarcodeBars> BarcodeBars(Barcode& b, const Variables& Mokvane, std::uint8_t dpm, AnsiString& blad);

// A number of a command, which the printers read unsigned: negative as 0.
inline unsigned Dots(int v) { return v < 0 ? 0u : static_cast<unsigned>(v); }

// A byte of printed text: Polish letters as plain ones, control bytes as
// blanks, so no value can end its string or start a command.
std::uint8_t PrintedByte(std::uint8_t c);

}  // namespace thermal
