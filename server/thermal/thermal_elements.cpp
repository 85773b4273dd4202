/*
 * Turns the records of a label file into elements: MakeElement picks the class for a kind byte,
 * and Load reads the record into a local copy and moves its values over, so a short read leaves
 * the element as it was. Texts and fields then need Startup, which measures their width on the
 * screen for later placing. The file's version must be in file_ver before a field or barcode is
 * loaded, because it steers both the reading and the field number.
 */
#include "server/thermal/thermal_elements.h"

#include <algorithm>
#include <cstring>

#include "labeldoc/label_records.h"
#include "labeldoc/record_geometry.h"
#include "lib/lang/lg_tools.h"
#include "platform/gui/canvas.h"
#include "platform/gui/gdi.h"
#include "server/thermal/print_worker.h"

namespace thermal {

std::uint8_t file_ver = 0;
std::uint16_t screen_dpi = 0;

// One byte gives one byte, so a text keeps its length; 143 and 175 both end as Z, 159 and 191 both
// as z.
std::uint8_t bez_pol(std::uint8_t c) {
  switch (c) {
    case 165: return 'A';
    case 198: return 'C';
    case 202: return 'E';
    case 163: return 'L';
    case 209: return 'N';
    case 211: return 'O';
    case 140: return 'S';
    case 143: return 'Z';
    case 175: return 'Z';
    case 185: return 'a';
    case 230: return 'c';
    case 234: return 'e';
    case 179: return 'l';
    case 241: return 'n';
    case 243: return 'o';
    case 156: return 's';
    case 159: return 'z';
    case 191: return 'z';
    default: return c;
  }
}

namespace {

// Copies at most N - 1 bytes over a zeroed array, so the result ends in a zero even when the
// record's field is full.
template <std::size_t N, std::size_t M>
void CopyZ(std::array<char, N>& to, const std::array<char, M>& from) {
  to.fill(0);
  std::copy_n(from.begin(), std::min(N - 1, M), to.begin());
}

}  // namespace

TextBase::TextBase() { std::strcpy(face_name.data(), "Arial"); }

// The width is in screen pixels, so it means something only together with the screen's resolution.
// Without a device context text_width keeps its former value.
std::uint8_t TextBase::Measure(const AnsiString& s) {
  TCanvas* canvas = ScreenCanvas();
  HDC dc = canvas ? canvas->Handle() : nullptr;
  if (!dc) return 1;
  int weight = weight_code == 1 ? 700 : weight_code == 2 ? 900 : 400;
  const int ppi = GetDeviceCaps(dc, LOGPIXELSY);
  // Points become pixels, enlarged by 1.058 and rounded: 10 points at 96 pixels per inch give 960
  // * 1.058 / 72 = 14.1, so 14.
  const auto ch = static_cast<std::int16_t>(static_cast<int>(static_cast<float>(ppi * font_height) * 1.058 / 72.0 + 0.5));
  const auto cw = static_cast<std::int16_t>(static_cast<int>(static_cast<float>(ppi * font_width) * 1.058 / 72.0 + 0.5));
  // The minus sign asks GDI for the height of the characters instead of the cell, and angles go in
  // as tenths of a degree.
  HFONT font = CreateFontA(-ch, cw, angle * 10, angle * 10, weight, italic, underline, strikeout, DEFAULT_CHARSET,
                           OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                           face_name.data());
  HGDIOBJ old = SelectObject(dc, font);
  const int oldExtra = SetTextCharacterExtra(dc, static_cast<int>(1.058 * char_extra));
  TSize size{};
  if (GetTextExtentPoint32A(dc, s.c_str(), static_cast<int>(s.size()), &size))
    text_width = static_cast<std::uint16_t>(size.cx);
  SetTextCharacterExtra(dc, oldExtra);
  // The old font goes back first, since a font must not be deleted while a device context holds
  // it.
  SelectObject(dc, old);
  DeleteObject(font);
  return 0;
}

Text::Text() {
  AnsiString caption = WideToAnsi(
      TMLgTools::GetString("qxs_tspl_Objects", "texttextstrcpytext", 0, W("Tu wpisz tekst .....")));
  // At most 50 bytes of the caption are taken, so the last of the 51 stays zero.
  std::copy_n(caption.begin(), std::min<std::size_t>(caption.size(), 50), text.begin());
  kind = labelfile::kText;
}

bool Text::Load(std::FILE* file) {
  labelfile::TextRecord r;
  if (!r.Read(file)) return false;
  labelfile::TakeTextPlace(*this, r);
  font_height = r.height_lo;
  font_width = r.width_lo;
  CopyZ(face_name, r.font);
  CopyZ(text, r.text);
  return true;
}

std::uint8_t Text::Startup() { return Measure(AnsiString(text.data())); }

Mok::Mok() { kind = labelfile::kField; }

bool Mok::Load(std::FILE* file) {
  labelfile::FieldRecord r;
  if (!r.Read(file, file_ver)) return false;
  id_lo = r.id_lo;
  // Files before version 56 give no high byte, so their field numbers end at 255; later ones
  // combine both, as 1 and 5 give 261.
  id_hi = file_ver < 56 ? 0 : r.id_hi;
  labelfile::TakeFieldPlace(*this, r);
  font_height = r.height_lo;
  font_width = r.width_lo;
  CopyZ(face_name, r.font);
  field_id = id_hi * 256 + id_lo;
  return true;
}

// With max_length 5, "AB" gives "AB___" and "ABCDEFG" gives "ABCDE", so a short value still takes
// up the whole field's width.
AnsiString Mok::MeasuringString(const AnsiString& value) const {
  const std::size_t m = MaxLength();
  AnsiString s(m, '_');
  const std::size_t n = std::min(value.size(), m);
  std::copy_n(value.begin(), n, s.begin());
  // A value with a zero byte ends the string there, as a C string would.
  if (auto z = s.find('\0'); z != AnsiString::npos) s.resize(z);
  return s;
}

std::uint8_t Mok::Startup(const AnsiString& value) { return Measure(MeasuringString(value)); }

Line::Line() { kind = labelfile::kLine; }

bool Line::Load(std::FILE* file) {
  labelfile::LineRecord r;
  if (!r.Read(file)) return false;
  labelfile::TakeLine(*this, r);
  return true;
}

Shape::Shape() { kind = labelfile::kShape; }

bool Shape::Load(std::FILE* file) {
  labelfile::ShapeRecord r;
  if (!r.Read(file)) return false;
  labelfile::TakeShape(*this, r);
  return true;
}

// Each width is rounded to whole dots: at 8 dots a millimetre, size 2 gives 0.3302 * 8 = 2.64, so
// 3 dots.
std::array<std::uint8_t, 12> NarrowDots(std::uint8_t dots_per_mm) {
  // 13 mils times the EAN/UPC size factors of SC0..SC10, then SC11 (0.60)
  // by the same rule.
  static constexpr double kWidths[12] = {0.26416, 0.29718, 0.3302,  0.36322, 0.39624, 0.46228,
                                         0.4953,  0.56134, 0.61087, 0.6604,  0.700024, 0.19812};
  std::array<std::uint8_t, 12> out{};
  for (int j = 0; j < 12; ++j) out[j] = static_cast<std::uint8_t>(static_cast<int>(dots_per_mm * kWidths[j] + 0.5));
  return out;
}

// The widths are worked out here and Load does not renew them, so the dpm at construction counts.
Barcode::Barcode() : narrow_dots(NarrowDots(dpm)) { kind = labelfile::kBarcode; }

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
  // Only the two low bits count, which keeps the layer within 0 to 3.
  layer = r.layer & 3;
  field_id = (file_ver < 56 ? 0 : r.id_hi) * 256 + r.id_lo;
  return true;
}

Image::Image() { kind = labelfile::kImage; }

bool Image::Load(std::FILE* file) {
  labelfile::ImageRecord r;
  if (!r.Read(file)) return false;
  labelfile::TakeImageBox(*this, r);
  // With no_picture set the record's picture is dropped, and HasPicture answers false.
  dib = no_picture ? nullptr : r.picture;
  return true;
}

// An unknown kind gives null, so the result must be tested before Load is called on it.
std::unique_ptr<Bazowy> MakeElement(std::uint8_t kind) {
  switch (kind) {
    case labelfile::kText: return std::make_unique<Text>();
    case labelfile::kField: return std::make_unique<Mok>();
    case labelfile::kBarcode: return std::make_unique<Barcode>();
    case labelfile::kLine: return std::make_unique<Line>();
    case labelfile::kShape: return std::make_unique<Shape>();
    case labelfile::kImage: return std::make_unique<Image>();
    default: return nullptr;
  }
}

}  // namespace thermal
