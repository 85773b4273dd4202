#pragma once
// The driver build's label elements: one object per element of the label
// file, read from its record and drawn onto the printer page. They live in a
// namespace of their own, apart from the editor's classes of the same names,
// and read their records through labeldoc's record readers.
//
// Drawing keeps its working values (texts, extents, offsets) in members of
// the element, so drawing one element is not re-entrant; only the print
// worker draws.
#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "labeldoc/label_records.h"
#include "platform/gui/gdi.h"
#include "platform/rtl/text.h"
#include "server/core/mokvane_names.h"
#include "server/driver/barcode_symbols.h"

class TJobState;

namespace driver {

// The values of the label being drawn: the print worker's own copy, written
// back label by label before each label is drawn. Only the worker's thread
// reads and writes them; the shared table of the request fronts is never
// read while drawing.
struct TLabelValues {
  std::array<AnsiString, MOKVANE_COUNT> Mokvane;
  // The whole notes value ("notatki"), for notes longer than a buffered
  // variable keeps.
  AnsiString Mokvane_Notatki;
};
extern TLabelValues label_values;

// Where elements report what they cannot draw: the status text `blad` of
// this job state. The worker points it at its own state before it draws; it
// starts as the server's job state.
extern TJobState* paint_status;
void ReportBlad(const AnsiString& text);

using TRgb = labelfile::Rgb;  // red, green, blue

// A colour as the device context takes it: red + green x 256 + blue x 65536.
inline COLORREF ColorOf(const TRgb& c) {
  return static_cast<COLORREF>(c[0]) | static_cast<COLORREF>(c[1]) << 8 | static_cast<COLORREF>(c[2]) << 16;
}

class Bazowy {
 public:
  Bazowy() = default;
  virtual ~Bazowy() = default;
  // Draws the element when `pass` equals its layer: every label is drawn
  // with pass 1 and then pass 0, so layer 1 lies under layer 0.
  virtual void Paint(HDC dc, std::uint8_t pass);
  // Reads the element's record at the file's position; false when it ends
  // early.
  virtual bool Load(std::FILE* file);

  std::int16_t x1 = 0, y1 = 0;  // first point, millimetres on the label
  std::int16_t x2 = 0, y2 = 0;  // second point (lines, shapes, pictures)
  std::uint8_t layer = 0;
  std::uint8_t kind = 0;  // kind byte of the label file
  TRgb foreColor{0, 0, 0};
  TRgb backColor{255, 255, 255};
};

// Data field: the value of one label variable printed as text (kind 2), or
// as a picture (kind 7).
class Mok : public Bazowy {
 public:
  Mok();
  void Paint(HDC dc, std::uint8_t pass) override;
  bool Load(std::FILE* file) override;
  // The older routine for a plain right-aligned single-line value.
  void PaintOld(HDC dc, std::uint8_t pass);
  // Picture fields (kind 7).
  void PaintGraphics(HDC dc, std::uint8_t pass);

  std::uint16_t angle = 0;         // degrees counter-clockwise
  std::uint16_t frame_height = 0;  // millimetres, from the last drawing
  std::uint16_t width = 0;         // millimetres, multi-line fields
  std::uint16_t text_extent[2] = {0, 0};  // width, height in dots
  std::int16_t text_offset[2] = {0, 0};      // x, y
  std::int16_t integer_offset[2] = {0, 0};   // x, y
  std::int16_t fraction_offset[2] = {0, 0};  // x, y
  std::uint16_t integer_extent = 0;
  std::uint16_t fraction_extent = 0;
  std::int8_t char_extra = 0;
  std::uint8_t italic = 0, underline = 0, strikeout = 0;
  std::uint8_t opaque = 0;  // nonzero: drawn on a background of backColor
  std::uint8_t height_lo = 0, height_hi = 0, width_lo = 0, width_hi = 0;
  std::uint8_t weight_code = 0;  // 0 normal, 1 bold, 2 heavy, 3 normal
  std::uint8_t centred = 0;
  std::uint8_t max_length = 10;  // 255: no limit
  std::uint8_t right_aligned = 0;
  std::uint8_t price_split = 0;
  std::uint8_t first_paint = 1;
  std::uint8_t lines = 1;
  std::uint8_t char_wrap = 0;
  std::uint8_t id_lo = 0, id_hi = 0;
  AnsiString text;
  AnsiString integer_part;
  AnsiString fraction_part;
  std::array<char, 32> face_name{};
  std::uint32_t font_height = 10;  // points; picture fields: millimetres
  std::uint32_t font_width = 10;
  std::uint32_t field_id = 0;
};

// Static text: a caption of up to 50 characters (kind 1).
class Text : public Bazowy {
 public:
  Text();
  void Paint(HDC dc, std::uint8_t pass) override;
  bool Load(std::FILE* file) override;

  AnsiString Caption() const;
  AnsiString FaceName() const;

  std::uint16_t angle = 0;
  std::int8_t char_extra = 0;
  std::uint8_t italic = 0, underline = 0, strikeout = 0;
  std::uint8_t opaque = 0;
  std::uint8_t height_lo = 0, height_hi = 0, width_lo = 0, width_hi = 0;
  std::uint8_t weight_code = 0;
  std::uint8_t first_paint = 1;
  std::array<char, 30> face_name{};  // zero-terminated unless it fills the field
  std::array<char, 51> text{};      // the 51st byte always ends it
  std::uint32_t font_height = 10;
  std::uint32_t font_width = 10;
};

// Barcode (kind 3): the value of a label variable, format letter first,
// drawn as EAN-13, EAN-8, UPC-A, UPC-E, Code 39 or Code 128.
class Barcode : public Bazowy {
 public:
  Barcode();
  void Paint(HDC dc, std::uint8_t pass) override;
  bool Load(std::FILE* file) override;
  // False for settings only a damaged label file carries: a field id beyond
  // the variable table, a size beyond the size table. The label reader
  // refuses such an element as a damaged file; drawing one draws nothing.
  bool Usable() const;

  // The symbology routines: each checks `text`, draws the symbol and leaves
  // its result code in `error`.
  void EAN13(HDC dc, HBRUSH background);
  void EAN8(HDC dc, HBRUSH background);
  void UPCA(HDC dc, HBRUSH background);
  void UPCE(HDC dc, HBRUSH background);
  void CODE39(HDC dc, HBRUSH background);
  void CODE128(HDC dc, HBRUSH background);

  static constexpr int SIZES = 12;
  std::int32_t field_id = 0;  // 0 stands for 3 ("kod_kresk")
  std::uint8_t rotation = 0;  // 0, 90, 180, 270 degrees counter-clockwise
  std::uint8_t height = 26;   // bar height, millimetres
  std::uint8_t size = 2;      // EAN/UPC size index into size_factor
  std::uint8_t description = 0;     // EAN/UPC digits: 0 no, 1 yes
  std::uint8_t description_39 = 2;  // Code 39/128 text: 0 none, 1 above, 2 below
  std::uint8_t module_mils = 20;    // Code 39/128 narrow module, mils
  std::uint8_t ratio = 0;           // Code 39 wide-to-narrow index
  std::array<float, SIZES> size_factor{};
  std::array<std::uint16_t, SIZES> quiet_left{}, quiet_right{};

  // Working values of one drawing.
  AnsiString text;
  std::uint8_t error = 0;
  std::uint8_t module_px = 0;
  std::uint8_t narrow_px = 0, wide_px = 0;
  float wide_ratio = 2.0f;
  barcodes::TBitRow bits;
  std::vector<std::uint8_t> symbol_values;
  std::uint16_t bit_count = 0;
  TRect rect;

 private:
  void DrawEan(HDC dc, HBRUSH background, barcodes::Symbology s);
  // Code 39 and Code 128: background, bars and the text line. `elements`
  // true: positions are Code 39 elements (even ones bars, set ones wide);
  // false: Code 128 modules.
  void DrawLinear(HDC dc, HBRUSH background, bool elements, int B);
  void Fill(HDC dc, HBRUSH background, int left, int top, int width, int height);
  // One bar w dots wide at cursor c, one rectangle in the ink colour,
  // moving c along the symbol.
  void Bar(HDC dc, int& c, int w) const;
  void Space(int& c, int w) const;
  // The module positions of `bits`, each w dots: every run of set modules
  // one bar, every run of clear ones one space.
  void Modules(HDC dc, int& c, int w) const;
  int x0_ = 0, y0_ = 0, H_ = 0;
  HBRUSH ink_ = nullptr;  // the ink brush of the drawing in progress
};

// Line (kind 4) from (x1, y1) to (x2, y2).
class Line : public Bazowy {
 public:
  Line();
  void Paint(HDC dc, std::uint8_t pass) override;
  bool Load(std::FILE* file) override;

  std::uint8_t pen_width = 1;  // tenths of a millimetre
  std::uint8_t pen_style = 0;  // 0 solid, 1 dashed, 2 dotted
};

// Rectangle, rounded rectangle or ellipse (kind 5) in the box from (x1, y1)
// to (x2, y2).
class Shape : public Bazowy {
 public:
  Shape();
  void Paint(HDC dc, std::uint8_t pass) override;
  bool Load(std::FILE* file) override;

  std::uint8_t pen_width = 1;
  std::uint8_t pen_style = 0;
  std::uint8_t shape_type = 0;  // 0 rectangle, 1 rounded rectangle, 2 ellipse
  std::uint8_t filled = 0;      // nonzero: filled with backColor
  std::int16_t corner_x = 20;   // corner ellipse of a rounded rectangle, mm
  std::int16_t corner_y = 20;
};

// Picture (kind 6): a BMP stored in the label file, stretched to its box or
// at the size it had on the editor's screen.
class Image : public Bazowy {
 public:
  Image();
  void Paint(HDC dc, std::uint8_t pass) override;
  bool Load(std::FILE* file) override;

  std::uint8_t natural_size = 0;
  std::uint8_t no_picture = 1;
  std::array<std::uint8_t, 14> file_header{};
  std::uint32_t bits_offset = 0;
  // The picture, checked against its block when it was read: the drawing
  // reads nothing outside it.
  labelfile::DibPtr dib;
};

// Font weight of a weight code: 400, 700 for 1, 900 for 2.
int WeightOf(std::uint8_t weight_code);

// The picture file a picture field prints for its variable's value; empty
// when the value names no picture.
AnsiString FieldPicturePath(std::uint32_t field_id, const AnsiString& value);

}  // namespace driver
