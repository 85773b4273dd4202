#pragma once
// The label file (".qxs") at the level of bytes: the header, the page
// layout block and one record per element kind, each read and written
// little-endian with no padding. The records hold the fields as the file
// has them (split bytes, packed style bits, reserved bytes), so every
// reader of label files (the editor and each print server) unpacks them
// its own way; reading a record and writing it back gives the same bytes.
//
// Read returns false as soon as the file ends early or a read fails.
// Write returns false as soon as a write transfers less than asked.
#include <array>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "labeldoc/dib.h"

namespace labelfile {

using Rgb = std::array<std::uint8_t, 3>;  // red, green, blue

inline constexpr std::string_view kMagic = "QXSerwer  ";
inline constexpr std::string_view kMagic2 = "QXSerwer2 ";
inline constexpr std::string_view kMagic3 = "QXSerwer3 ";
inline constexpr std::size_t kMagicSize = 10;
// The version this code writes, and the newest one it reads.
inline constexpr std::uint8_t kVersion = 61;
inline constexpr std::size_t kHeaderSize = 92;
inline constexpr int kMaxElements = 100;
inline constexpr std::uint16_t kTrailer = 0xAA55;

// Type codes, also the kind bytes of the file.
enum Kind : std::uint8_t {
  kText = 1,
  kField = 2,
  kBarcode = 3,
  kLine = 4,
  kShape = 5,
  kImage = 6,
  kFieldPicture = 7,
};

// Fields drawn as a picture: a field element of these ids has type code 7.
bool IsPictureField(int field_id);
// Price, value, rate and dynamic fields: the only ones that keep the
// "cents as index" option.
bool KeepsCentsIndex(int field_id);
// Fields a barcode element may name; 0 stands for 3.
bool IsBarcodeField(int field_id);

// The 16-byte page layout block.
struct PageLayout {
  std::uint8_t paper = 0;        // 0..6 paper table row, 7 user-defined
  std::uint8_t options = 0;      // bit 3 option "1.", bit 2 "2.", bit 1 "3.", bit 0 "4."
  std::uint16_t user_width = 0;  // mm, user-defined size
  std::uint16_t user_height = 0;
  std::uint8_t orientation = 0;  // 0 portrait, 1 landscape
  std::int8_t dead_x = 0;        // dead margin, mm
  std::int8_t dead_y = 0;
  std::uint8_t left = 0;         // first label column from the paper's left edge, mm
  std::uint8_t top = 0;          // first label row from the paper's top edge, mm
  std::uint8_t gap_x = 0;        // gaps between labels on a sheet, mm
  std::uint8_t gap_y = 0;
  std::uint8_t head_width = 0;   // print-head width, mm, 0 = not set
  std::uint8_t tape_gap = 0;     // gap between labels on the tape, mm
  std::uint8_t reserved = 0;

  // A new label's block: zeros but a user-defined size of 10 x 10 mm.
  static PageLayout NewLabel();
  static PageLayout FromBytes(const std::uint8_t* b16);
  std::array<std::uint8_t, 16> ToBytes() const;
  bool operator==(const PageLayout&) const = default;
};

// Rows of the paper table.
struct PaperSize {
  const char* name;
  int width_mm;
  int height_mm;
  int windows_code;
};
inline constexpr std::array<PaperSize, 7> kPaperTable = {{
    {"A4  210 x 297 mm", 210, 297, 9},
    {"A5  148 x 210 mm", 148, 210, 11},
    {"B4  250 x 354 mm", 250, 354, 12},
    {"B5  182 x 257 mm", 182, 257, 13},
    {"DL 110x220 mm", 110, 220, 27},
    {"C5 162x229 mm", 162, 229, 28},
    {"B5 176x250 mm", 176, 250, 34},
}};
// The paper's width and height in mm as a label of version `version` means
// them: landscape swaps them, except for a user-defined size in files older
// than version 40, which carry no orientation. Paper index above 7: the
// user-defined size.
void PaperSizeMm(const PageLayout& page, std::uint8_t version, int& width, int& height);

// The 92-byte header.
struct Header {
  std::array<char, kMagicSize> magic{'Q', 'X', 'S', 'e', 'r', 'w', 'e', 'r', ' ', ' '};
  std::uint8_t version = kVersion;
  std::uint16_t label_width = 0;   // mm
  std::uint16_t label_height = 0;  // mm
  std::uint8_t grid = 0;           // low four bits x step, high four bits y step
  std::uint8_t flags = 0;          // bit 0 grid shown, bit 1 snap to grid
  PageLayout page;
  std::uint16_t pixels_per_inch = 0;  // the writing computer's screen
  std::array<std::uint8_t, 56> reserved{};
  std::uint8_t count = 0;             // elements, checked by the caller

  enum class Status { Ok, ShortRead, BadMagic, NewerVersion };
  // Reads in file order and stops at the first fault: a short read, a magic
  // other than those accepted (compared in full, before the version is
  // read), a version above 61 (before the rest is read). The count is not
  // checked here: readers differ in when they refuse one above 100.
  Status Read(std::FILE* file, bool accept_magic2 = true, bool accept_magic3 = false);
  bool Write(std::FILE* file) const;
  std::string_view Magic() const { return {magic.data(), magic.size()}; }
};

// What a label's compressed pictures may cost. A run-length compressed
// picture states a size that its data need not back: a few hundred bytes
// can claim millions of pixels, each of which every drawing would unpack.
// So a compressed picture with more pixels than the label holds at the
// highest resolution any build prints is damage, and so is one that takes
// the label's compressed pictures together past kLabelPixels (64 MB as a
// drawn image). Uncompressed pictures carry their rows in the file and
// pass as they are.
class PictureAllowance {
 public:
  static constexpr unsigned kHighestDpi = 600;
  static constexpr std::uint64_t kLabelPixels = Dib::kMaxUnpackedPixels;

  explicit PictureAllowance(const Header& header) : PictureAllowance(header.label_width, header.label_height) {}
  PictureAllowance(std::uint16_t label_width_mm, std::uint16_t label_height_mm);
  // True for no picture, an uncompressed one, or a compressed one within
  // the bounds, which it then counts.
  bool Admit(const Dib* picture);

 private:
  std::uint64_t label_pixels_ = 0;
  std::uint64_t left_ = kLabelPixels;
};

// Fixed text, type code 1: 106 bytes.
struct TextRecord {
  static constexpr std::size_t kSize = 106;
  std::int16_t x1 = 0, y1 = 0;
  std::array<std::uint8_t, 4> reserved1{};
  std::uint8_t style = 0;  // bits 0-1 thickness, 2-3 writing mode, 4 strikeout, 5 underline, 6 italic
  std::uint16_t rotation = 0;
  std::int8_t space = 0;
  std::uint8_t height_lo = 0, width_lo = 0;
  std::array<char, 30> font{};
  std::array<char, 51> text{};
  std::uint8_t layer = 0;
  Rgb ink{}, paper{};
  std::uint8_t height_hi = 0, width_hi = 0;
  std::array<std::uint8_t, 2> reserved2{};

  bool Read(std::FILE* file);
  bool Write(std::FILE* file) const;
};

// Field, type codes 2 and 7: 58 bytes, 57 before version 56 (no high byte
// of the field id).
struct FieldRecord {
  static constexpr std::size_t kSize = 58;
  static std::size_t SizeFor(std::uint8_t version) { return version < 56 ? 57 : 58; }
  std::uint8_t id_lo = 0;
  std::int16_t x1 = 0, y1 = 0;
  std::uint16_t box_width = 0;
  std::array<std::uint8_t, 2> reserved1{};
  std::uint8_t style = 0;  // bits 0-1 thickness, 2 colors (2-3 mode before 30), 3 center,
                           // 4 strikeout, 5 underline, 6 italic, 7 align_right
  std::uint16_t rotation = 0;
  std::int8_t space = 0;
  std::uint8_t height_lo = 0, width_lo = 0;
  std::array<char, 30> font{};
  std::uint8_t max_length = 0;
  std::uint8_t layer_byte = 0;  // bits 0-1 layer, bit 2 word break, bits 4-7 rows mod 16
  std::uint8_t options = 0;     // bit 0 cents as index
  Rgb ink{}, paper{};
  std::uint8_t rows = 0;
  std::uint8_t height_hi = 0, width_hi = 0;
  std::uint8_t id_hi = 0;  // version 56 and later

  bool Read(std::FILE* file, std::uint8_t version);
  bool Write(std::FILE* file, std::uint8_t version = kVersion) const;
  int FieldId() const { return id_hi * 256 + id_lo; }
};

// Barcode, type code 3: 22 bytes.
struct BarcodeRecord {
  static constexpr std::size_t kSize = 22;
  std::int16_t x1 = 0, y1 = 0;
  std::uint8_t height = 0, orientation = 0, module = 0, ratio = 0, size = 0;
  std::uint8_t ean_text = 0, code_text = 0;
  std::uint8_t layer = 0;
  Rgb ink{}, paper{};
  std::uint8_t id_lo = 0;
  std::uint8_t id_hi = 0;  // reserved before version 56
  std::array<std::uint8_t, 2> reserved{};

  // Before version 56 the high byte is reserved and read as 0.
  bool Read(std::FILE* file, std::uint8_t version);
  bool Write(std::FILE* file) const;
  int FieldId() const { return id_hi * 256 + id_lo; }
};

// Line, type code 4: 21 bytes.
struct LineRecord {
  static constexpr std::size_t kSize = 21;
  std::int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  std::uint8_t style = 0, width = 0, layer = 0;
  Rgb ink{};
  std::array<std::uint8_t, 7> reserved{};

  bool Read(std::FILE* file);
  bool Write(std::FILE* file) const;
};

// Shape, type code 5: 27 bytes.
struct ShapeRecord {
  static constexpr std::size_t kSize = 27;
  std::int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  std::int16_t radius_x = 0, radius_y = 0;
  std::uint8_t style = 0, width = 0, shape_kind = 0, fill = 0, layer = 0;
  Rgb ink{}, paper{};
  std::array<std::uint8_t, 4> reserved{};

  bool Read(std::FILE* file);
  bool Write(std::FILE* file) const;
};

// Picture, type code 6: 20 bytes, or 20 + S with a BMP of S bytes, present
// when bit 1 of the flags is clear.
struct ImageRecord {
  static constexpr std::size_t kSizeWithoutPicture = 20;
  std::int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  std::uint8_t flags = 0;  // bit 0 natural size, bit 1 no picture
  DibPtr picture;          // set when bit 1 is clear
  std::uint8_t layer = 0;
  std::array<std::uint8_t, 10> reserved{};

  bool HasPicture() const { return (flags & 2) == 0; }
  // False also when the picture is unusable (stated size below 54 bytes,
  // unknown bit count, tables or rows beyond its block).
  bool Read(std::FILE* file, std::string* why = nullptr);
  // False when the flags promise a picture that is not there.
  bool Write(std::FILE* file) const;
};

// Little-endian reads and writes of single values over a stream.
bool ReadBytes(std::FILE* file, void* out, std::size_t n);
bool WriteBytes(std::FILE* file, const void* data, std::size_t n);
bool ReadU8(std::FILE* file, std::uint8_t& v);
bool ReadU16(std::FILE* file, std::uint16_t& v);
bool WriteU8(std::FILE* file, std::uint8_t v);
bool WriteU16(std::FILE* file, std::uint16_t v);

}  // namespace labelfile
