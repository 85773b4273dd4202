#pragma once
// The element classes of the thermal builds: what a printer-language
// renderer needs of each record of a label file, no colours. Paint returns
// the element's printer records (each ending in CR LF) for one pass, or an
// empty text; each build supplies the text through its renderer, which the
// worker hands to the element. Elements are owned by the worker through
// unique_ptr, so freeing one never depends on its kind byte.
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "labeldoc/dib.h"
#include "platform/rtl/text.h"

namespace thermal {

// Version byte and screen pixels per inch of the label file read last.
extern std::uint8_t file_ver;
extern std::uint16_t screen_dpi;

// Code page 1250 Polish letters as plain ASCII letters; other bytes as they are.
std::uint8_t bez_pol(std::uint8_t c);

class Renderer;

class Bazowy {
 public:
  virtual ~Bazowy() = default;
  std::int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  std::uint8_t layer = 1;
  std::uint8_t kind = 0;
  // Reads the element's record from the label file; false on a short read.
  virtual bool Load(std::FILE* file) = 0;
};

// Shared by static texts and data fields.
class TextBase : public Bazowy {
 public:
  std::uint16_t angle = 0;
  std::uint16_t text_width = 0;
  std::int8_t char_extra = 0;
  std::uint8_t italic = 0, underline = 0, strikeout = 0, opaque = 0;
  std::uint8_t font_height = 10, font_width = 10;
  std::uint8_t weight_code = 0;
  std::array<char, 31> face_name{};

 protected:
  TextBase();
  // Measures `s` on the screen as the editor showed it into text_width;
  // 0 when done, 1 without a screen context.
  std::uint8_t Measure(const AnsiString& s);
};

class Text : public TextBase {
 public:
  Text();
  std::array<char, 51> text{};
  bool Load(std::FILE* file) override;
  std::uint8_t Startup();
};

class Mok : public TextBase {
 public:
  Mok();
  std::uint8_t max_length = 10;
  std::uint8_t right_aligned = 0;
  std::uint8_t id_lo = 0, id_hi = 0;
  std::int32_t field_id = 0;
  bool Load(std::FILE* file) override;
  // Measures the value cut to max_length, padded with "_" to max_length.
  std::uint8_t Startup(const AnsiString& value);
  // The measuring string of a value.
  AnsiString MeasuringString(const AnsiString& value) const;
  // max_length, at most 50 (the editor's own limit).
  unsigned MaxLength() const { return max_length > 50 ? 50u : max_length; }
};

class Line : public Bazowy {
 public:
  Line();
  std::uint8_t pen_width = 1, pen_style = 0;
  bool Load(std::FILE* file) override;
};

class Shape : public Bazowy {
 public:
  Shape();
  std::uint8_t pen_width = 1, pen_style = 0, shape_type = 0, filled = 0;
  std::int16_t corner_x = 20, corner_y = 20;
  bool Load(std::FILE* file) override;
};

// Narrow-bar widths in dots of the EAN/UPC sizes SC0 to SC11 for `dpm`.
std::array<std::uint8_t, 12> NarrowDots(std::uint8_t dpm);

class Barcode : public Bazowy {
 public:
  Barcode();
  AnsiString text;
  std::array<std::uint8_t, 12> narrow_dots{};
  std::uint8_t rotation = 0, ratio = 10, height = 26, size = 2, description = 0, description_39 = 2;
  std::uint8_t module_mils = 20;
  std::int32_t field_id = 0;
  bool Load(std::FILE* file) override;
};

class Image : public Bazowy {
 public:
  Image();
  std::uint8_t natural_size = 0, no_picture = 1, picture_no = 0;
  labelfile::DibPtr dib;
  bool Load(std::FILE* file) override;
  bool HasPicture() const { return !no_picture && dib; }
};

std::unique_ptr<Bazowy> MakeElement(std::uint8_t kind);

}  // namespace thermal
