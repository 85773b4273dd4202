/*
 * Converts label file parts between raw little-endian bytes and structs. A record's Read fetches
 * its fixed-size block through ReadBytes and then unpacks it with an In cursor; Write gathers the
 * same fields in an Out buffer and hands them over through WriteBytes. The field order in each
 * Read and Write pair is the file format itself, so the two must change together. The version from
 * the header has to be known before field and barcode records are read, since it decides their
 * size or meaning.
 */
#include "labeldoc/label_records.h"

#include <algorithm>
#include <vector>

namespace labelfile {
namespace {

// Cursor over a record read whole into memory.
class In {
 public:
  // Keeps no end pointer, so the caller must hand over at least as many bytes as it will take; the
  // record readers use buffers sized to the sum of their fields.
  explicit In(const std::uint8_t* p) : p_(p) {}
  std::uint8_t u8() { return *p_++; }
  std::int8_t s8() { return static_cast<std::int8_t>(*p_++); }
  std::uint16_t u16() {
    // Low byte first whatever the host's byte order: 2C 01 gives 0x012C, 300.
    std::uint16_t v = static_cast<std::uint16_t>(p_[0] | p_[1] << 8);
    p_ += 2;
    return v;
  }
  std::int16_t s16() { return static_cast<std::int16_t>(u16()); }
  template <class T, std::size_t N>
  void raw(std::array<T, N>& a) {
    // N counts elements but is used as a byte count, which holds only for one-byte types.
    static_assert(sizeof(T) == 1);
    std::copy(p_, p_ + N, reinterpret_cast<std::uint8_t*>(a.data()));
    p_ += N;
  }

 private:
  const std::uint8_t* p_;
};

// Builds a record in memory before it is written with one call.
class Out {
 public:
  void u8(std::uint8_t v) { b_.push_back(v); }
  void s8(std::int8_t v) { b_.push_back(static_cast<std::uint8_t>(v)); }
  void u16(std::uint16_t v) {
    b_.push_back(static_cast<std::uint8_t>(v));
    b_.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  void s16(std::int16_t v) { u16(static_cast<std::uint16_t>(v)); }
  template <class T, std::size_t N>
  void raw(const std::array<T, N>& a) {
    static_assert(sizeof(T) == 1);
    const auto* p = reinterpret_cast<const std::uint8_t*>(a.data());
    b_.insert(b_.end(), p, p + N);
  }
  // On false, part of the record may already be in the stream.
  bool WriteTo(std::FILE* file) const { return WriteBytes(file, b_.data(), b_.size()); }
  std::size_t size() const { return b_.size(); }

 private:
  std::vector<std::uint8_t> b_;
};

}  // namespace

bool IsPictureField(int id) { return id == 154 || id == 155 || id == 156 || id == 160 || id == 339; }

// Both ends of a range count, so a single id is written twice, as in {17, 17}. Id 8 is in, 9 falls
// between two ranges and is out.
bool KeepsCentsIndex(int id) {
  static constexpr int kRanges[][2] = {
      {4, 8},     {17, 17},   {25, 26},   {33, 34},   {38, 56},   {66, 66},   {77, 77},
      {79, 88},   {107, 109}, {122, 145}, {170, 180}, {188, 203}, {209, 216}, {241, 241},
      {249, 288}, {302, 309},
  };
  for (const auto& r : kRanges)
    if (id >= r[0] && id <= r[1]) return true;
  return false;
}

bool IsBarcodeField(int id) { return id == 0 || id == 3 || id == 37 || id == 62 || id == 206; }

// With an item size of 1, fread returns bytes, so a partial read compares unequal to n. Zero bytes
// succeed without touching the stream, even at its end.
bool ReadBytes(std::FILE* file, void* out, std::size_t n) {
  return n == 0 || std::fread(out, 1, n, file) == n;
}
// True means the stream took the bytes; with buffering, a disk error may show only at fflush or
// fclose.
bool WriteBytes(std::FILE* file, const void* data, std::size_t n) {
  return n == 0 || std::fwrite(data, 1, n, file) == n;
}
bool ReadU8(std::FILE* file, std::uint8_t& v) { return ReadBytes(file, &v, 1); }
bool ReadU16(std::FILE* file, std::uint16_t& v) {
  std::uint8_t b[2];
  // On failure v keeps its old value.
  if (!ReadBytes(file, b, 2)) return false;
  v = static_cast<std::uint16_t>(b[0] | b[1] << 8);
  return true;
}
bool WriteU8(std::FILE* file, std::uint8_t v) { return WriteBytes(file, &v, 1); }
bool WriteU16(std::FILE* file, std::uint16_t v) {
  const std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
  return WriteBytes(file, b, 2);
}

// ---- page layout -------------------------------------------------------

PageLayout PageLayout::NewLabel() {
  PageLayout p;
  // Paper stays 0, the A4 row, so this size takes effect only once paper is set to 7 or more.
  p.user_width = 10;
  p.user_height = 10;
  return p;
}

// Takes exactly 16 bytes from b; ToBytes puts each field back at the same offset.
PageLayout PageLayout::FromBytes(const std::uint8_t* b) {
  In in(b);
  PageLayout p;
  p.paper = in.u8();
  p.options = in.u8();
  p.user_width = in.u16();
  p.user_height = in.u16();
  p.orientation = in.u8();
  p.dead_x = in.s8();
  p.dead_y = in.s8();
  p.left = in.u8();
  p.top = in.u8();
  p.gap_x = in.u8();
  p.gap_y = in.u8();
  p.head_width = in.u8();
  p.tape_gap = in.u8();
  p.reserved = in.u8();
  return p;
}

std::array<std::uint8_t, 16> PageLayout::ToBytes() const {
  std::array<std::uint8_t, 16> b{};
  b[0] = paper;
  b[1] = options;
  b[2] = static_cast<std::uint8_t>(user_width);
  b[3] = static_cast<std::uint8_t>(user_width >> 8);
  b[4] = static_cast<std::uint8_t>(user_height);
  b[5] = static_cast<std::uint8_t>(user_height >> 8);
  b[6] = orientation;
  b[7] = static_cast<std::uint8_t>(dead_x);
  b[8] = static_cast<std::uint8_t>(dead_y);
  b[9] = left;
  b[10] = top;
  b[11] = gap_x;
  b[12] = gap_y;
  b[13] = head_width;
  b[14] = tape_gap;
  b[15] = reserved;
  return b;
}

void PaperSizeMm(const PageLayout& page, std::uint8_t version, int& width, int& height) {
  // Also keeps an index past the table's last row from being used below.
  const bool user = page.paper >= kPaperTable.size();
  if (user) {
    width = page.user_width;
    height = page.user_height;
  } else {
    width = kPaperTable[page.paper].width_mm;
    height = kPaperTable[page.paper].height_mm;
  }
  // A4 landscape gives 297 x 210 in any version. A user size of 100 x 50 with orientation 1 stays
  // 100 x 50 in version 39 and becomes 50 x 100 in version 40.
  if (page.orientation == 1 && !(user && version < 40)) std::swap(width, height);
}

// ---- header ------------------------------------------------------------

Header::Status Header::Read(std::FILE* file, bool accept_magic2, bool accept_magic3) {
  if (!ReadBytes(file, magic.data(), magic.size())) return Status::ShortRead;
  const std::string_view m = Magic();
  // All ten characters count, trailing spaces included. The struct already holds the file's magic
  // when this refuses it.
  if (!(m == kMagic || (accept_magic2 && m == kMagic2) || (accept_magic3 && m == kMagic3)))
    return Status::BadMagic;
  if (!ReadU8(file, version)) return Status::ShortRead;
  if (version > kVersion) return Status::NewerVersion;
  // 92 - 10 - 1 = 81 bytes: 6 up to the page block, 16 for the block, then 2 + 56 + 1.
  std::uint8_t rest[kHeaderSize - kMagicSize - 1];
  if (!ReadBytes(file, rest, sizeof rest)) return Status::ShortRead;
  In in(rest);
  label_width = in.u16();
  label_height = in.u16();
  grid = in.u8();
  flags = in.u8();
  page = PageLayout::FromBytes(rest + 6);
  // FromBytes runs its own cursor and leaves the first one at offset 6, so a second starts behind
  // the page block, at offset 22.
  In after(rest + 6 + 16);
  pixels_per_inch = after.u16();
  after.raw(reserved);
  count = after.u8();
  return Status::Ok;
}

// Writes the version the struct holds, so a header read from an older file keeps its number; field
// records must then be written with that same version.
bool Header::Write(std::FILE* file) const {
  Out o;
  o.raw(magic);
  o.u8(version);
  o.u16(label_width);
  o.u16(label_height);
  o.u8(grid);
  o.u8(flags);
  o.raw(page.ToBytes());
  o.u16(pixels_per_inch);
  o.raw(reserved);
  o.u8(count);
  return o.WriteTo(file);
}

// ---- records -----------------------------------------------------------

bool TextRecord::Read(std::FILE* file) {
  std::uint8_t b[kSize];
  // The whole block is read before any member is set, so a short read leaves the record as it was.
  if (!ReadBytes(file, b, kSize)) return false;
  In in(b);
  x1 = in.s16();
  y1 = in.s16();
  in.raw(reserved1);
  style = in.u8();
  rotation = in.u16();
  space = in.s8();
  height_lo = in.u8();
  width_lo = in.u8();
  in.raw(font);
  // All 51 bytes are copied as they stand, with no terminating zero added; users of the text must
  // stop at the array's end.
  in.raw(text);
  layer = in.u8();
  in.raw(ink);
  in.raw(paper);
  height_hi = in.u8();
  width_hi = in.u8();
  in.raw(reserved2);
  return true;
}

bool TextRecord::Write(std::FILE* file) const {
  Out o;
  o.s16(x1);
  o.s16(y1);
  o.raw(reserved1);
  o.u8(style);
  o.u16(rotation);
  o.s8(space);
  o.u8(height_lo);
  o.u8(width_lo);
  o.raw(font);
  o.raw(text);
  o.u8(layer);
  o.raw(ink);
  o.raw(paper);
  o.u8(height_hi);
  o.u8(width_hi);
  o.raw(reserved2);
  return o.WriteTo(file);
}

bool FieldRecord::Read(std::FILE* file, std::uint8_t version) {
  std::uint8_t b[kSize];
  // 57 or 58 bytes; the buffer is sized for the larger.
  const std::size_t n = SizeFor(version);
  if (!ReadBytes(file, b, n)) return false;
  In in(b);
  id_lo = in.u8();
  x1 = in.s16();
  y1 = in.s16();
  box_width = in.u16();
  in.raw(reserved1);
  style = in.u8();
  rotation = in.u16();
  space = in.s8();
  height_lo = in.u8();
  width_lo = in.u8();
  in.raw(font);
  max_length = in.u8();
  layer_byte = in.u8();
  options = in.u8();
  in.raw(ink);
  in.raw(paper);
  rows = in.u8();
  height_hi = in.u8();
  width_hi = in.u8();
  // Id 339 is stored as 83 and 1 (256 + 83). An older record has no such byte, and setting 0
  // clears what a reused struct held.
  id_hi = n == kSize ? in.u8() : 0;
  return true;
}

bool FieldRecord::Write(std::FILE* file, std::uint8_t version) const {
  Out o;
  o.u8(id_lo);
  o.s16(x1);
  o.s16(y1);
  o.u16(box_width);
  o.raw(reserved1);
  o.u8(style);
  o.u16(rotation);
  o.s8(space);
  o.u8(height_lo);
  o.u8(width_lo);
  o.raw(font);
  o.u8(max_length);
  o.u8(layer_byte);
  o.u8(options);
  o.raw(ink);
  o.raw(paper);
  o.u8(rows);
  o.u8(height_hi);
  o.u8(width_hi);
  // Must match the size Read derives from the file's version: one byte more or less would shift
  // every record behind this one.
  if (SizeFor(version) == kSize) o.u8(id_hi);
  return o.WriteTo(file);
}

bool BarcodeRecord::Read(std::FILE* file, std::uint8_t version) {
  std::uint8_t b[kSize];
  if (!ReadBytes(file, b, kSize)) return false;
  In in(b);
  x1 = in.s16();
  y1 = in.s16();
  height = in.u8();
  orientation = in.u8();
  module = in.u8();
  ratio = in.u8();
  size = in.u8();
  ean_text = in.u8();
  code_text = in.u8();
  layer = in.u8();
  in.raw(ink);
  in.raw(paper);
  id_lo = in.u8();
  id_hi = in.u8();
  // The byte is consumed first so that the reserved bytes behind it line up, then dropped: in an
  // old file, id 62 with a stray 1 here would otherwise become 318.
  if (version < 56) id_hi = 0;
  in.raw(reserved);
  return true;
}

// Needs no version, as the record is 22 bytes in all of them.
bool BarcodeRecord::Write(std::FILE* file) const {
  Out o;
  o.s16(x1);
  o.s16(y1);
  o.u8(height);
  o.u8(orientation);
  o.u8(module);
  o.u8(ratio);
  o.u8(size);
  o.u8(ean_text);
  o.u8(code_text);
  o.u8(layer);
  o.raw(ink);
  o.raw(paper);
  o.u8(id_lo);
  o.u8(id_hi);
  o.raw(reserved);
  return o.WriteTo(file);
}

bool LineRecord::Read(std::FILE* file) {
  std::uint8_t b[kSize];
  if (!ReadBytes(file, b, kSize)) return false;
  In in(b);
  // The ends stay in file order. Sorting each axis would turn a rising line, (10,30) to (40,20),
  // into a falling one.
  x1 = in.s16();
  y1 = in.s16();
  x2 = in.s16();
  y2 = in.s16();
  style = in.u8();
  width = in.u8();
  layer = in.u8();
  in.raw(ink);
  in.raw(reserved);
  return true;
}

bool LineRecord::Write(std::FILE* file) const {
  Out o;
  o.s16(x1);
  o.s16(y1);
  o.s16(x2);
  o.s16(y2);
  o.u8(style);
  o.u8(width);
  o.u8(layer);
  o.raw(ink);
  o.raw(reserved);
  return o.WriteTo(file);
}

bool ShapeRecord::Read(std::FILE* file) {
  std::uint8_t b[kSize];
  if (!ReadBytes(file, b, kSize)) return false;
  In in(b);
  x1 = in.s16();
  y1 = in.s16();
  x2 = in.s16();
  y2 = in.s16();
  radius_x = in.s16();
  radius_y = in.s16();
  style = in.u8();
  width = in.u8();
  // Kind and fill are taken unchecked; whoever uses them must cope with any byte value.
  shape_kind = in.u8();
  fill = in.u8();
  layer = in.u8();
  in.raw(ink);
  in.raw(paper);
  in.raw(reserved);
  return true;
}

bool ShapeRecord::Write(std::FILE* file) const {
  Out o;
  o.s16(x1);
  o.s16(y1);
  o.s16(x2);
  o.s16(y2);
  o.s16(radius_x);
  o.s16(radius_y);
  o.u8(style);
  o.u8(width);
  o.u8(shape_kind);
  o.u8(fill);
  o.u8(layer);
  o.raw(ink);
  o.raw(paper);
  o.raw(reserved);
  return o.WriteTo(file);
}

PictureAllowance::PictureAllowance(std::uint16_t label_width_mm, std::uint16_t label_height_mm) {
  const auto side = [](std::uint16_t mm) {
    return (static_cast<std::uint64_t>(mm) * kHighestDpi * 10 + 253) / 254;  // mm x dpi / 25.4, rounded up
  };
  // For 100 x 50 mm the sides are 2363 and 1182 pixels, 2,793,066 together. The sides are 64-bit
  // because large labels pass the 32-bit range. A side of 0 mm gives 0, which admits no compressed
  // picture that has pixels.
  label_pixels_ = side(label_width_mm) * side(label_height_mm);
}

bool PictureAllowance::Admit(const Dib* picture) {
  if (!picture || !picture->Compressed()) return true;
  const std::uint64_t pixels = picture->Pixels();
  // Compared before subtracting, so left_ cannot wrap below zero. A refused picture costs nothing:
  // with 1000 left on a large enough label, 600 passes, another 600 is refused, and 400 still
  // passes.
  if (pixels > label_pixels_ || pixels > left_) return false;
  left_ -= pixels;
  return true;
}

bool ImageRecord::Read(std::FILE* file, std::string* why) {
  std::uint8_t head[9];
  if (!ReadBytes(file, head, sizeof head)) {
    if (why) *why = "short read";
    return false;
  }
  In in(head);
  x1 = in.s16();
  y1 = in.s16();
  x2 = in.s16();
  y2 = in.s16();
  flags = in.u8();
  // Clears a picture from an earlier read, so none lingers when the flags say there is none or the
  // new one fails.
  picture.reset();
  if (HasPicture()) {
    picture = Dib::Read(file, why);
    if (!picture) return false;
  }
  // Layer and reserved bytes follow the picture, so they can be read only after Dib::Read has
  // consumed it; 9 + 11 makes the 20 bytes of a record without one.
  std::uint8_t tail[11];
  if (!ReadBytes(file, tail, sizeof tail)) {
    if (why) *why = "short read";
    picture.reset();
    return false;
  }
  In t(tail);
  layer = t.u8();
  t.raw(reserved);
  return true;
}

bool ImageRecord::Write(std::FILE* file) const {
  Out o;
  o.s16(x1);
  o.s16(y1);
  o.s16(x2);
  o.s16(y2);
  o.u8(flags);
  // The picture writes itself straight to the stream, so the head has to go out before it and the
  // tail needs a buffer of its own.
  if (!o.WriteTo(file)) return false;
  // The flags decide, not the pointer: a picture still held while bit 1 is set is left out.
  if (HasPicture() && (!picture || !picture->Write(file))) return false;
  Out t;
  t.u8(layer);
  t.raw(reserved);
  return t.WriteTo(file);
}

}  // namespace labelfile
