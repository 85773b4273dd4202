#pragma once
// The editor's label elements: one class per kind, all derived from
// Bazowy. Stored properties are what the element dialogs edit and the label
// file holds; derived values are recomputed by Startup and GetFrame for the
// current zoom and never stored. Copy assignment copies every member; two
// Image elements then share one picture, which lives as long as either
// refers to it.
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>

#include "labeldoc/dib.h"
#include "labeldoc/label_records.h"
#include "platform/gui/geometry.h"  // plain geometry, no GUI behind it
#include "platform/rtl/text.h"

class TCanvas;

// Version byte of the label file being read; selects the record layouts.
// The file reader sets it before the first element is read; a new label
// sets it back to 61.
extern unsigned char file_ver;
// The reading computer's screen pixels per inch, for the natural size of
// pictures (the editor sets it from its screen; 96 until then).
extern int label_screen_ppi;

using TRgb = std::array<unsigned char, 3>;  // red, green, blue

class Bazowy {
 public:
  Bazowy();
  virtual ~Bazowy();
  Bazowy(const Bazowy&) = default;
  Bazowy& operator=(const Bazowy&) = default;

  // Draws the element for one layer pass: mode 1 all white, 2 all silver,
  // 3 own colours; layer 0 upper, 1 lower. Scroll in whole millimetres.
  virtual void Paint(TCanvas* canvas, int scroll_x, int scroll_y, unsigned char mode,
                     unsigned char layer);
  // Hit code at label pixels (x, y): 0 miss, 1 body, 2-5 corner grips,
  // 6 a field's width grip.
  virtual unsigned char IsClicked(int x, int y, unsigned char layer);
  // Recomputes the frame for the current zoom and copies it to *out
  // unless out is null.
  virtual void GetFrame(TRect* out);
  // Reads the element's record at the current position (layout chosen by
  // file_ver); false on a short read or an unusable record.
  virtual bool Load(std::FILE* file);
  // Writes the element's record; false when a write falls short.
  virtual bool Save(std::FILE* file);

  // A new element of the same class with the same members.
  virtual std::unique_ptr<Bazowy> Clone() const = 0;

  bool operator==(const Bazowy&) const = default;

  // derived: the frame in label pixels (millimetres x dpm, no scroll)
  TRect frame{0, 0, 0, 0};
  std::int16_t x1 = 0;
  std::int16_t y1 = 0;
  std::int16_t x2 = 0;
  std::int16_t y2 = 0;
  unsigned char layer = 1;     // 0 upper ("górna"), 1 lower ("dolna")
  unsigned char selected = 0;  // never stored
  unsigned char kind = 0;      // type code 1..7
  TRgb ink_color{0, 0, 0};
  TRgb paper_color{255, 255, 255};
};

class TextStatic : public Bazowy {
 public:
  TextStatic();
  void Paint(TCanvas* canvas, int scroll_x, int scroll_y, unsigned char mode,
             unsigned char layer) override;
  unsigned char IsClicked(int x, int y, unsigned char layer) override;
  void GetFrame(TRect* out) override;
  bool Load(std::FILE* file) override;
  bool Save(std::FILE* file) override;
  std::unique_ptr<Bazowy> Clone() const override { return std::make_unique<TextStatic>(*this); }
  bool operator==(const TextStatic&) const = default;

  // Measures the text on the canvas and computes the derived values
  // (defined with the canvas drawing).
  void Startup(TCanvas* canvas);

  // The text as an 8-bit string (up to the first zero byte).
  AnsiString Text() const;
  // Sets the text, cut to 50 bytes.
  void SetText(std::string_view ansi);
  AnsiString Font() const;
  void SetFont(std::string_view ansi);  // cut to 29 bytes

  // derived
  std::uint16_t quadrant_angle = 0;
  std::array<std::uint16_t, 3> zoom_extent{};
  // stored
  std::uint16_t rotation = 0;  // degrees counterclockwise, 0..359
  // derived
  std::uint16_t extent_cx = 0, extent_cy = 0;
  std::array<std::uint16_t, 3> turned_extent{};
  float slope = 0, cross_slope = 0;
  // stored
  signed char space = 0;  // extra space between characters, -10..40
  // derived
  std::int16_t height_px = 0, width_px = 0, line_offset = 0;
  // stored
  unsigned char italic = 0, underline = 0, strikeout = 0;
  unsigned char colors = 0;     // 0 transparent, 1 cells filled with paper_color
  unsigned char thickness = 0;  // 0 normal, 1 bold, 2 heavy
  std::array<unsigned char, 2> height_bytes{};  // file form of height
  std::array<unsigned char, 2> width_bytes{};   // file form of width
  std::array<char, 30> font{};
  std::array<char, 51> text{};
  std::int32_t height = 12;
  std::int32_t width = 8;
};

class Mok : public Bazowy {
 public:
  Mok();
  void Paint(TCanvas* canvas, int scroll_x, int scroll_y, unsigned char mode,
             unsigned char layer) override;
  unsigned char IsClicked(int x, int y, unsigned char layer) override;
  void GetFrame(TRect* out) override;
  bool Load(std::FILE* file) override;
  bool Save(std::FILE* file) override;
  std::unique_ptr<Bazowy> Clone() const override { return std::make_unique<Mok>(*this); }
  bool operator==(const Mok&) const = default;

  // Builds the display text from the field's sample value and computes the
  // derived values; PaintGraphics draws a field of code 7 (both defined
  // with the canvas drawing).
  void Startup(TCanvas* canvas);
  void PaintGraphics(TCanvas* canvas, int scroll_x, int scroll_y, unsigned char mode,
                     unsigned char layer);

  AnsiString Font() const;
  void SetFont(std::string_view ansi);  // cut to 29 bytes

  // derived
  std::uint16_t quadrant_angle = 0;
  std::array<std::uint16_t, 3> zoom_extent{};
  // stored
  std::uint16_t rotation = 0;
  // derived
  std::uint16_t extent_cx = 0, extent_cy = 0;
  std::uint16_t run_cos = 0, run_sin = 0, int_cos = 0, frac_cos = 0, int_sin = 0, frac_sin = 0;
  std::uint16_t int_width = 0, frac_width = 0;
  std::array<std::uint16_t, 3> turned_extent{};
  std::uint16_t box_height = 0;
  // stored
  std::uint16_t box_width = 10;  // mm, box of a multi-row field
  // derived
  float slope = 0, cross_slope = 0;
  // stored
  signed char space = 0;
  // derived
  std::int16_t height_px = 0, width_px = 0, line_offset = 0;
  // stored
  unsigned char italic = 0, underline = 0, strikeout = 0;
  unsigned char colors = 0;
  std::array<unsigned char, 2> height_bytes{};
  std::array<unsigned char, 2> width_bytes{};
  unsigned char thickness = 0;
  unsigned char center = 0;
  unsigned char max_length = 20;
  unsigned char align_right = 0;  // code 7: the picture at its own size
  unsigned char cents_index = 0;
  unsigned char rows = 1;
  unsigned char word_break = 0;  // 0 or 4
  std::array<unsigned char, 2> field_id_bytes{};
  std::array<char, 30> font{};
  // derived
  std::array<char, 512> display{};
  std::array<char, 51> int_part{};
  std::array<char, 51> frac_part{};
  // stored
  std::int32_t height = 12;  // code 7: picture box height, mm
  std::int32_t width = 8;    // code 7: picture box width, mm
  std::int32_t field_id = 0;
};

class Barcode : public Bazowy {
 public:
  Barcode();
  void Paint(TCanvas* canvas, int scroll_x, int scroll_y, unsigned char mode,
             unsigned char layer) override;
  unsigned char IsClicked(int x, int y, unsigned char layer) override;
  void GetFrame(TRect* out) override;
  bool Load(std::FILE* file) override;
  bool Save(std::FILE* file) override;
  std::unique_ptr<Bazowy> Clone() const override { return std::make_unique<Barcode>(*this); }
  bool operator==(const Barcode&) const = default;

  std::array<TPoint, 7> outline{};  // derived: the placeholder's outline
  unsigned char orientation = 0;  // 0, 90, 180, 270 degrees
  unsigned char ratio = 0;        // index of the wide-to-narrow ratio
  unsigned char height = 26;      // mm
  unsigned char size = 2;         // EAN size index
  unsigned char ean_text = 0;
  unsigned char code_text = 2;    // 0 none, 1 above, 2 below
  unsigned char module = 20;      // mils
  std::array<unsigned char, 2> field_id_bytes{};
  std::int32_t field_id = 0;      // 3, 37, 62 or 206; 0 counts as 3
};

class Line : public Bazowy {
 public:
  Line();
  void Paint(TCanvas* canvas, int scroll_x, int scroll_y, unsigned char mode,
             unsigned char layer) override;
  unsigned char IsClicked(int x, int y, unsigned char layer) override;
  void GetFrame(TRect* out) override;
  bool Load(std::FILE* file) override;
  bool Save(std::FILE* file) override;
  std::unique_ptr<Bazowy> Clone() const override { return std::make_unique<Line>(*this); }
  bool operator==(const Line&) const = default;

  float slope = 0;      // derived
  float intercept = 0;  // derived
  unsigned char width = 1;  // tenths of a millimetre
  unsigned char style = 0;  // 0 solid, 1 dashed, 2 dotted
};

class Shape : public Bazowy {
 public:
  Shape();
  void Paint(TCanvas* canvas, int scroll_x, int scroll_y, unsigned char mode,
             unsigned char layer) override;
  unsigned char IsClicked(int x, int y, unsigned char layer) override;
  void GetFrame(TRect* out) override;
  bool Load(std::FILE* file) override;
  bool Save(std::FILE* file) override;
  std::unique_ptr<Bazowy> Clone() const override { return std::make_unique<Shape>(*this); }
  bool operator==(const Shape&) const = default;

  unsigned char width = 1;
  unsigned char style = 0;
  unsigned char shape_kind = 0;  // 0 rectangle, 1 rounded, 2 ellipse
  unsigned char fill = 0;
  std::int16_t radius_x = 5;
  std::int16_t radius_y = 5;
};

class Image : public Bazowy {
 public:
  Image();
  void Paint(TCanvas* canvas, int scroll_x, int scroll_y, unsigned char mode,
             unsigned char layer) override;
  unsigned char IsClicked(int x, int y, unsigned char layer) override;
  void GetFrame(TRect* out) override;
  bool Load(std::FILE* file) override;
  bool Save(std::FILE* file) override;
  std::unique_ptr<Bazowy> Clone() const override { return std::make_unique<Image>(*this); }
  // Pictures compare by content.
  bool operator==(const Image& o) const;

  // Takes a new picture (a block of its own; elements sharing the old one
  // keep it), clears no_picture and sets the natural size.
  void SetPicture(labelfile::DibPtr dib);
  // Drops this element's reference to its picture.
  void ReleasePicture();

  unsigned char flags = 0;  // file form: bit 0 natural, bit 1 no_picture
  unsigned char natural = 0;
  unsigned char no_picture = 1;
  // The BMP: its file header, the information header, the colour table and
  // the pixel rows, with the offset of the rows (picture->BitsOffset()).
  labelfile::DibPtr picture;
  float natural_width = 0;   // mm at the reading screen's resolution
  float natural_height = 0;

 private:
  void ComputeNaturalSize();
};

// A new element of type code 1..7 (2 and 7 both make a Mok of code 2);
// null for any other code.
std::unique_ptr<Bazowy> CreateElement(unsigned char kind);

// The text of a new fixed-text element: the language's text, else the
// built-in one, cut to 50 bytes.
AnsiString DefaultElementText();
