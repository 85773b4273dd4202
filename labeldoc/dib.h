#pragma once
// A Windows bitmap as a label file stores it: the 14-byte BMP file header
// kept as read, and the block behind it (information header of 40 bytes or
// one of the later 52, 56, 108 and 124-byte forms, colour table, pixel
// rows; run-length compressed rows are checked when they are drawn). A Dib is checked against its own block when it is
// made, so everything its accessors hand out lies inside the block. It is
// immutable: elements share one through DibPtr, and a new picture is a new
// Dib, so no copy of an element can release a block another still uses.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace labelfile {

class Dib;
using DibPtr = std::shared_ptr<const Dib>;

class Dib : public std::enable_shared_from_this<Dib> {
 public:
  static constexpr std::size_t kFileHeaderSize = 14;
  static constexpr std::size_t kInfoHeaderSize = 40;
  // Smallest stated size of a whole BMP: file header and information header.
  static constexpr std::uint32_t kMinFileSize = kFileHeaderSize + kInfoHeaderSize;
  static constexpr std::uint32_t kBiRle8 = 1;
  static constexpr std::uint32_t kBiRle4 = 2;
  // Most pixels a compressed picture is unpacked to: 64 MB as a drawn image.
  static constexpr std::uint64_t kMaxUnpackedPixels = std::uint64_t{16} << 20;

  using FileHeader = std::array<std::uint8_t, kFileHeaderSize>;

  // Checks the block against the information header; on failure returns
  // null and, when `why` is given, a short English reason.
  static DibPtr Make(const FileHeader& file_header, std::vector<std::uint8_t> block,
                     std::string* why = nullptr);
  // A whole .bmp file in memory. The stored size in its file header is set
  // to the bytes given, so the label file that stores it can be read back.
  static DibPtr FromBmp(const std::uint8_t* data, std::size_t size, std::string* why = nullptr);
  // Reads the picture of a label file record at the current position: the
  // file header, then the rest of the BMP as its stated size says. The
  // block grows only as bytes actually arrive, so a stated size beyond the
  // file's end costs no allocation. Null on a short read or an unusable
  // picture.
  static DibPtr Read(std::FILE* file, std::string* why = nullptr);

  // Writes the file header and the block (the whole BMP). False when a
  // write transfers less than asked.
  bool Write(std::FILE* file) const;
  // The whole BMP file as bytes.
  std::vector<std::uint8_t> ToBmp() const;

  const FileHeader& file_header() const { return file_header_; }
  // The information header, colour table and pixel rows.
  const std::vector<std::uint8_t>& block() const { return block_; }
  // Total BMP size as its file header states it (= 14 + block().size()).
  std::uint32_t StatedSize() const;

  std::int32_t Width() const { return width_; }
  // Negative for rows stored top-down.
  std::int32_t Height() const { return height_; }
  std::uint16_t BitCount() const { return bit_count_; }
  std::uint32_t Compression() const { return compression_; }
  // Colours in the colour table.
  std::uint32_t PaletteSize() const { return palette_size_; }
  // Offset of the pixel rows inside block(): the information header's own
  // size (and the 12 bytes of colour masks that follow a 40-byte header
  // with bit fields) + 4 x the palette size.
  std::uint32_t BitsOffset() const { return bits_offset_; }
  // Colour table entry i (blue, green, red, reserved), i < PaletteSize().
  const std::uint8_t* PaletteEntry(std::uint32_t i) const;
  const std::uint8_t* Bits() const { return block_.data() + bits_offset_; }
  // Bytes from the pixel rows to the end of the block.
  std::size_t BitsSize() const { return block_.size() - bits_offset_; }
  // Bytes of one uncompressed row (padded to 4 bytes).
  std::size_t Stride() const;
  // Run-length compressed (RLE8 or RLE4): its rows are unpacked to draw it.
  bool Compressed() const { return compression_ == kBiRle8 || compression_ == kBiRle4; }
  // Width x height.
  std::uint64_t Pixels() const;
  // The picture to draw: a compressed one unpacked on first use and kept,
  // so every later drawing of it reads plain rows: the same picture
  // uncompressed, 8 bits a pixel with the same colour table. Itself when it
  // is not compressed, when its data leaves pixels out (those show what
  // lies under them, which no uncompressed picture can say) or when it
  // cannot be unpacked or has more than kMaxUnpackedPixels (drawing then
  // unpacks or refuses it as before). Safe to call from several threads.
  DibPtr Unpacked() const;

  bool operator==(const Dib& other) const {
    return file_header_ == other.file_header_ && block_ == other.block_;
  }

 private:
  Dib() = default;
  FileHeader file_header_{};
  std::vector<std::uint8_t> block_;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::uint16_t bit_count_ = 0;
  std::uint32_t compression_ = 0;
  std::uint32_t palette_size_ = 0;
  std::uint32_t palette_offset_ = kInfoHeaderSize;
  std::uint32_t bits_offset_ = 0;
  // Unpacked(): made once; null when it is the picture itself.
  mutable std::once_flag unpack_once_;
  mutable DibPtr unpacked_;

  DibPtr Unpack() const;
};

}  // namespace labelfile
