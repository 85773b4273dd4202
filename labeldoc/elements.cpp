/*
 * Converts label elements to and from the records of a label file and makes a new element for a
 * given kind. Load reads one record into a local, copies it into the members only if the read
 * succeeded, masks packed bits apart, and ends with GetFrame(nullptr), so the frame that hit tests
 * use fits the new position at the current zoom. Save packs the members into a fresh record and
 * returns the result of writing it. The globals file_ver and label_screen_ppi steer loading and
 * must be set before it starts; a changed zoom needs GetFrame again.
 */
#include "labeldoc/elements.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "lib/lang/lg_tools.h"

using namespace labelfile;

// Texts, fields and barcodes consult this while loading, so it must hold the version of the file
// being read. The Save methods ignore it.
unsigned char file_ver = kVersion;
// The divisor that turns picture pixels into millimetres. Changing it does not touch sizes already
// computed; they follow at the next ComputeNaturalSize.
int label_screen_ppi = 96;

namespace {

template <std::size_t N>
void SetChars(std::array<char, N>& field, std::string_view s) {
  // Clearing first wipes the tail of a longer earlier text and leaves the final zero in place, as
  // at most N - 1 characters are copied: with N = 4, "ABCDE" is kept as "ABC". For the same reason
  // s must not point into the field itself.
  field.fill(0);
  std::copy_n(s.begin(), std::min(s.size(), N - 1), field.begin());
}

// A fixed-size text read from a file ends at its last byte at the latest,
// whatever the file holds there.
template <std::size_t N>
AnsiString GetChars(const std::array<char, N>& field) {
  const auto end = std::find(field.begin(), field.end(), '\0');
  return AnsiString(field.begin(), end);
}

// Lo and Hi split a value into the two bytes a record stores: 339 gives 83 and 1, and 1 * 256 + 83
// is 339 again. Bits above the sixteenth are dropped, so only 0..65535 survives a save and load.
unsigned char Lo(std::int32_t v) { return static_cast<unsigned char>(v & 0xFF); }
unsigned char Hi(std::int32_t v) { return static_cast<unsigned char>((v >> 8) & 0xFF); }

}  // namespace

AnsiString DefaultElementText() {
  AnsiString t = WideToAnsi(TMLgTools::GetString("QXEDYTOR_objects", "texttextstrcpytext", 0,
                                                 W("Tu wpisz tekst .....")));
  // The guard keeps this a pure cut; resize alone would also lengthen a shorter text.
  if (t.size() > 50) t.resize(50);
  return t;
}

// ---- Bazowy ------------------------------------------------------------

Bazowy::Bazowy() = default;
Bazowy::~Bazowy() = default;
// The base has no record of its own: both calls report failure without touching the file, so a
// class that is to be stored must override them.
bool Bazowy::Load(std::FILE*) { return false; }
bool Bazowy::Save(std::FILE*) { return false; }

// ---- TextStatic --------------------------------------------------------

TextStatic::TextStatic() {
  kind = kText;
  SetChars(font, "Arial");
  SetText(DefaultElementText());
}

AnsiString TextStatic::Text() const { return GetChars(text); }
void TextStatic::SetText(std::string_view ansi) { SetChars(text, ansi); }
AnsiString TextStatic::Font() const { return GetChars(font); }
void TextStatic::SetFont(std::string_view ansi) { SetChars(font, ansi); }

bool TextStatic::Load(std::FILE* file) {
  TextRecord r;
  if (!r.Read(file)) return false;
  x1 = r.x1;
  y1 = r.y1;
  // The style byte holds thickness in bits 0-1 and the switches above it. For example, 0x51 gives
  // thickness 1, strikeout 1, underline 0 and italic 1.
  thickness = r.style & 3;
  // Before version 30 bits 2-3 hold a writing mode 0..3, which the file
  // reader converts; from 30 on bit 2 alone is the mode.
  colors = file_ver < 30 ? (r.style >> 2) & 3 : (r.style >> 2) & 1;
  strikeout = (r.style >> 4) & 1;
  underline = (r.style >> 5) & 1;
  italic = (r.style >> 6) & 1;
  rotation = r.rotation;
  space = r.space;
  font = r.font;
  // Ends the stored array itself within its bounds, not just the copy GetChars returns.
  font.back() = 0;
  text = r.text;
  text.back() = 0;
  layer = r.layer & 3;
  ink_color = r.ink;
  paper_color = r.paper;
  height_bytes = {r.height_lo, r.height_hi};
  width_bytes = {r.width_lo, r.width_hi};
  height = r.height_hi * 256 + r.height_lo;
  width = r.width_hi * 256 + r.width_lo;
  GetFrame(nullptr);
  return true;
}

bool TextStatic::Save(std::FILE* file) {
  // The numbers are what counts on saving; the byte pairs are rebuilt from them, so a change made
  // to the bytes alone is lost.
  height_bytes = {Lo(height), Hi(height)};
  width_bytes = {Lo(width), Hi(width)};
  TextRecord r;
  r.x1 = x1;
  r.y1 = y1;
  r.style = static_cast<std::uint8_t>((thickness & 3) | (colors & 3) << 2 | (strikeout & 1) << 4 |
                                      (underline & 1) << 5 | (italic & 1) << 6);
  r.rotation = rotation;
  r.space = space;
  r.height_lo = height_bytes[0];
  r.width_lo = width_bytes[0];
  r.font = font;
  r.text = text;
  r.layer = layer;
  r.ink = ink_color;
  r.paper = paper_color;
  r.height_hi = height_bytes[1];
  r.width_hi = width_bytes[1];
  return r.Write(file);
}

// ---- Mok ---------------------------------------------------------------

Mok::Mok() {
  kind = kField;
  SetChars(font, "Arial");
}

AnsiString Mok::Font() const { return GetChars(font); }
void Mok::SetFont(std::string_view ansi) { SetChars(font, ansi); }

bool Mok::Load(std::FILE* file) {
  FieldRecord r;
  if (!r.Read(file, file_ver)) return false;
  x1 = r.x1;
  y1 = r.y1;
  box_width = r.box_width;
  thickness = r.style & 3;
  colors = file_ver < 30 ? (r.style >> 2) & 3 : (r.style >> 2) & 1;
  center = (r.style >> 3) & 1;
  strikeout = (r.style >> 4) & 1;
  underline = (r.style >> 5) & 1;
  italic = (r.style >> 6) & 1;
  align_right = (r.style >> 7) & 1;
  rotation = r.rotation;
  space = r.space;
  height_bytes = {r.height_lo, r.height_hi};
  width_bytes = {r.width_lo, r.width_hi};
  height = r.height_hi * 256 + r.height_lo;
  width = r.width_hi * 256 + r.width_lo;
  font = r.font;
  font.back() = 0;
  max_length = r.max_length;
  layer = r.layer_byte & 3;
  // Kept as 0 or 4, not 0 or 1, because Save adds it back into the layer byte unshifted.
  word_break = r.layer_byte & 4;
  // A separate row byte of zero means the count is taken from the upper half of the layer byte.
  rows = r.rows != 0 ? r.rows : r.layer_byte >> 4;
  ink_color = r.ink;
  paper_color = r.paper;
  field_id_bytes = {r.id_lo, r.id_hi};
  field_id = r.FieldId();
  // Both this and the kind depend on the field id, which therefore has to be assembled first. For
  // ids that keep no such index the stored bit is ignored.
  cents_index = KeepsCentsIndex(field_id) ? (r.options & 1) : 0;
  kind = IsPictureField(field_id) ? kFieldPicture : kField;
  GetFrame(nullptr);
  return true;
}

bool Mok::Save(std::FILE* file) {
  height_bytes = {Lo(height), Hi(height)};
  width_bytes = {Lo(width), Hi(width)};
  field_id_bytes = {Lo(field_id), Hi(field_id)};
  FieldRecord r;
  r.id_lo = field_id_bytes[0];
  r.x1 = x1;
  r.y1 = y1;
  r.box_width = box_width;
  r.style = static_cast<std::uint8_t>((thickness & 3) | (colors & 1) << 2 | (center & 1) << 3 |
                                      (strikeout & 1) << 4 | (underline & 1) << 5 |
                                      (italic & 1) << 6 | (align_right & 1) << 7);
  r.rotation = rotation;
  r.space = space;
  r.height_lo = height_bytes[0];
  r.width_lo = width_bytes[0];
  r.font = font;
  r.max_length = max_length;
  // A sum, so layer must stay within 0..3: layer 2, word break 4 and 3 rows give 54. From 16 rows
  // on the upper half overflows, but r.rows carries the full count and Load prefers it.
  r.layer_byte = static_cast<std::uint8_t>(layer + word_break + 16 * rows);
  r.options = cents_index & 1;
  r.ink = ink_color;
  r.paper = paper_color;
  r.rows = rows;
  r.height_hi = height_bytes[1];
  r.width_hi = width_bytes[1];
  r.id_hi = field_id_bytes[1];
  return r.Write(file);
}

// ---- Barcode -----------------------------------------------------------

Barcode::Barcode() { kind = kBarcode; }

bool Barcode::Load(std::FILE* file) {
  BarcodeRecord r;
  if (!r.Read(file, file_ver)) return false;
  x1 = r.x1;
  y1 = r.y1;
  height = r.height;
  orientation = r.orientation;
  module = r.module;
  ratio = r.ratio;
  size = r.size;
  ean_text = r.ean_text;
  code_text = r.code_text;
  layer = r.layer & 3;
  ink_color = r.ink;
  paper_color = r.paper;
  field_id_bytes = {r.id_lo, r.id_hi};
  field_id = r.FieldId();
  // The record has no second corner: GetFrame derives x2, y2 and the outline from position, height
  // and orientation, so those must be set by now. At (10, 5), height 26, orientation 0, the corner
  // becomes (30, 31).
  GetFrame(nullptr);
  return true;
}

bool Barcode::Save(std::FILE* file) {
  field_id_bytes = {Lo(field_id), Hi(field_id)};
  BarcodeRecord r;
  r.x1 = x1;
  r.y1 = y1;
  r.height = height;
  r.orientation = orientation;
  r.module = module;
  r.ratio = ratio;
  r.size = size;
  r.ean_text = ean_text;
  r.code_text = code_text;
  r.layer = layer;
  r.ink = ink_color;
  r.paper = paper_color;
  r.id_lo = field_id_bytes[0];
  r.id_hi = field_id_bytes[1];
  return r.Write(file);
}

// ---- Line --------------------------------------------------------------

Line::Line() { kind = kLine; }

bool Line::Load(std::FILE* file) {
  LineRecord r;
  if (!r.Read(file)) return false;
  x1 = r.x1;
  y1 = r.y1;
  x2 = r.x2;
  y2 = r.y2;
  style = r.style;
  width = r.width;
  layer = r.layer & 3;
  ink_color = r.ink;
  // Also refreshes the slope and intercept that IsClicked needs for slanted lines.
  GetFrame(nullptr);
  return true;
}

bool Line::Save(std::FILE* file) {
  LineRecord r;
  r.x1 = x1;
  r.y1 = y1;
  r.x2 = x2;
  r.y2 = y2;
  r.style = style;
  r.width = width;
  r.layer = layer;
  r.ink = ink_color;
  return r.Write(file);
}

// ---- Shape -------------------------------------------------------------

Shape::Shape() { kind = kShape; }

bool Shape::Load(std::FILE* file) {
  ShapeRecord r;
  if (!r.Read(file)) return false;
  x1 = r.x1;
  y1 = r.y1;
  x2 = r.x2;
  y2 = r.y2;
  radius_x = r.radius_x;
  radius_y = r.radius_y;
  style = r.style;
  width = r.width;
  // Taken unchecked: a kind above 2 still loads, but Paint draws nothing for it.
  shape_kind = r.shape_kind;
  fill = r.fill;
  layer = r.layer & 3;
  ink_color = r.ink;
  paper_color = r.paper;
  GetFrame(nullptr);
  return true;
}

bool Shape::Save(std::FILE* file) {
  ShapeRecord r;
  r.x1 = x1;
  r.y1 = y1;
  r.x2 = x2;
  r.y2 = y2;
  r.radius_x = radius_x;
  r.radius_y = radius_y;
  r.style = style;
  r.width = width;
  r.shape_kind = shape_kind;
  r.fill = fill;
  r.layer = layer;
  r.ink = ink_color;
  r.paper = paper_color;
  return r.Write(file);
}

// ---- Image -------------------------------------------------------------

Image::Image() { kind = kImage; }

bool Image::operator==(const Image& o) const {
  // Sharing one picture block, or both having none, settles equality at once; otherwise the
  // contents are compared.
  const bool same_picture =
      picture == o.picture || (picture && o.picture && *picture == *o.picture);
  return Bazowy::operator==(o) && natural == o.natural && no_picture == o.no_picture &&
         same_picture && natural_width == o.natural_width && natural_height == o.natural_height;
}

void Image::ComputeNaturalSize() {
  if (!picture || label_screen_ppi <= 0) {
    natural_width = natural_height = 0;
    return;
  }
  // Pixels to millimetres at 25.4 mm per inch: 192 pixels at 96 ppi give 50.8. The height of a
  // top-down picture is negative, hence the absolute value, taken as a double so that even the
  // lowest integer has one.
  natural_width = static_cast<float>(25.4 * picture->Width() / label_screen_ppi);
  natural_height = static_cast<float>(25.4 * std::abs(static_cast<double>(picture->Height())) /
                                      label_screen_ppi);
}

// Null is allowed and marks the element as having no picture, with natural size 0. The corners and
// frame are left alone.
void Image::SetPicture(DibPtr dib) {
  picture = std::move(dib);
  no_picture = picture ? 0 : 1;
  ComputeNaturalSize();
}

// Gives up this element's reference only; no_picture and the natural size keep their values. Paint
// and Save test the pointer as well as the flag, so the element then shows the hatched box and is
// stored without a picture.
void Image::ReleasePicture() { picture.reset(); }

bool Image::Load(std::FILE* file) {
  ImageRecord r;
  bool ok;
  try {
    ok = r.Read(file);
  } catch (const std::bad_alloc&) {
    // Running out of memory for the picture counts as a failed read; other exceptions pass through
    // to the caller.
    ok = false;
  }
  if (!ok) {
    // Unlike the other elements, a failed load changes something here: the old picture goes, while
    // position and flags stay.
    picture.reset();
    return false;
  }
  x1 = r.x1;
  y1 = r.y1;
  x2 = r.x2;
  y2 = r.y2;
  flags = r.flags;
  natural = flags & 1;
  no_picture = (flags >> 1) & 1;
  picture = std::move(r.picture);
  layer = r.layer & 3;
  ComputeNaturalSize();
  GetFrame(nullptr);
  return true;
}

bool Image::Save(std::FILE* file) {
  // A picture that was cleared, or never loaded, is stored as none.
  const bool has = !no_picture && picture;
  // Bit 0 is natural size, bit 1 means no picture, matching Load: a natural-size element without a
  // picture stores 3.
  flags = static_cast<unsigned char>((natural & 1) | (has ? 0 : 2));
  ImageRecord r;
  r.x1 = x1;
  r.y1 = y1;
  r.x2 = x2;
  r.y2 = y2;
  r.flags = flags;
  if (has) r.picture = picture;
  r.layer = layer;
  return r.Write(file);
}

// ---- factory -----------------------------------------------------------

std::unique_ptr<Bazowy> CreateElement(unsigned char kind) {
  switch (kind) {
    case kText: return std::make_unique<TextStatic>();
    case kField:
    // Both field kinds share one class. The new element starts as kField whichever was asked for,
    // and Load sets the final kind from the field id.
    case kFieldPicture: return std::make_unique<Mok>();
    case kBarcode: return std::make_unique<Barcode>();
    case kLine: return std::make_unique<Line>();
    case kShape: return std::make_unique<Shape>();
    case kImage: return std::make_unique<Image>();
    // An unknown kind gives null, so the caller must check before calling Load.
    default: return nullptr;
  }
}
