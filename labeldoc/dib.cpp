/*
 * Turns the bytes of a BMP into a checked, immutable picture and back. Bytes from memory and from
 * a label file both end in Make, the one place that fills in a Dib, so the header, colour table
 * and uncompressed rows are measured against the block before any accessor reads them. A refused
 * picture comes back as null with an optional reason. For drawing, Unpacked decodes run-length
 * data once into a new plain 8-bit Dib, itself built through Make, and otherwise gives back the
 * picture it was called on.
 */
#include "labeldoc/dib.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "platform/gui/rle.h"

namespace labelfile {
namespace {

// Fields are put together byte by byte, low byte first, because some lie at odd addresses (the
// file size is at offset 2) and the host's byte order must not matter.
std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t Get32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

DibPtr Fail(std::string* why, const char* reason) {
  if (why) *why = reason;
  return nullptr;
}

// The label's own bound lies within the one every picture loader keeps.
static_assert(Dib::kMaxUnpackedPixels <= static_cast<std::uint64_t>(qx::gdi::kMaxPicturePixels));

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;

}  // namespace

std::uint32_t Dib::StatedSize() const { return Get32(file_header_.data() + 2); }

// Rounds the row's bits up to whole 32-bit words: 5 pixels of 8 bits are 40 bits, (40 + 31) / 32 =
// 2 words, 8 bytes. The product is taken in 64 bits because a wide row overflows 32.
std::size_t Dib::Stride() const {
  return static_cast<std::size_t>((static_cast<std::uint64_t>(width_) * bit_count_ + 31) / 32 * 4);
}

const std::uint8_t* Dib::PaletteEntry(std::uint32_t i) const {
  if (i >= palette_size_) return nullptr;
  return block_.data() + palette_offset_ + 4 * static_cast<std::size_t>(i);
}

std::uint64_t Dib::Pixels() const {
  return static_cast<std::uint64_t>(width_) * static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(height_)));
}

// The first caller decodes and the others wait for it; a null result is kept too, so a failed
// decode is not tried again. The picture itself is returned, not stored in unpacked_, since a Dib
// holding a shared pointer to itself would never be freed.
DibPtr Dib::Unpacked() const {
  std::call_once(unpack_once_, [this] { unpacked_ = Unpack(); });
  return unpacked_ ? unpacked_ : shared_from_this();
}

DibPtr Dib::Unpack() const {
  // Colour indices become single bytes, hence at most 256 colours. The pixel limit is checked
  // before anything is decoded, so a small file cannot ask for a huge buffer; 4096 x 4096 is just
  // allowed.
  if (!Compressed() || height_ < 0 || palette_size_ > 256 || Pixels() > kMaxUnpackedPixels) return nullptr;
  try {
    const std::uint8_t* h = block_.data();
    std::size_t limit = BitsSize();
    // The header's image size can only shorten the input. Zero means none was stated, and a value
    // beyond the block is ignored, so decoding stays inside the block.
    if (const std::uint32_t stated = Get32(h + 20); stated != 0 && stated < limit) limit = stated;
    std::vector<std::uint8_t> index, drawn;
    if (!qx::gdi::DecodeRle(Bits(), limit, width_, height_, bit_count_, index, drawn, nullptr)) return nullptr;
    // One pixel the data skipped is enough to give up, as a plain picture would have to invent a
    // colour for it.
    if (std::find(drawn.begin(), drawn.end(), 0) != drawn.end()) return nullptr;
    drawn = {};
    const std::size_t width = static_cast<std::size_t>(width_);
    const std::size_t stride = (width + 3) / 4 * 4;
    const std::size_t rows = static_cast<std::size_t>(height_);
    const std::size_t header = kInfoHeaderSize + 4 * static_cast<std::size_t>(palette_size_);
    if (kFileHeaderSize + header + stride * rows > 0xFFFFFFFFu) return nullptr;
    // Zero-filled, so the row padding and the header fields not set below are 0.
    std::vector<std::uint8_t> block(header + stride * rows, 0);
    // A 40-byte header of the same size and resolution, 8 bits a pixel, no
    // compression, the row bytes as the image size; the colour table as it
    // was.
    std::uint8_t* b = block.data();
    Put32(b, kInfoHeaderSize);
    Put32(b + 4, static_cast<std::uint32_t>(width_));
    Put32(b + 8, static_cast<std::uint32_t>(height_));
    b[12] = 1;
    b[14] = 8;
    Put32(b + 16, kBiRgb);
    Put32(b + 20, static_cast<std::uint32_t>(stride * rows));
    Put32(b + 24, Get32(h + 24));
    Put32(b + 28, Get32(h + 28));
    Put32(b + 32, palette_size_);
    // Read from palette_offset_ because the source header may be longer than 40 bytes; the copy
    // always has the short one.
    std::copy(block_.begin() + palette_offset_, block_.begin() + palette_offset_ + 4 * palette_size_,
              block.begin() + kInfoHeaderSize);
    // The decoded rows are packed without gaps, the stored ones are padded: at width 5 row 1 moves
    // from index 5 to offset 8 after the header.
    for (std::size_t y = 0; y < rows; ++y)
      std::copy(index.begin() + static_cast<std::ptrdiff_t>(y * width), index.begin() + static_cast<std::ptrdiff_t>((y + 1) * width),
                block.begin() + static_cast<std::ptrdiff_t>(header + y * stride));
    FileHeader fh{'B', 'M'};
    Put32(fh.data() + 2, static_cast<std::uint32_t>(kFileHeaderSize + block.size()));
    Put32(fh.data() + 10, static_cast<std::uint32_t>(kFileHeaderSize + header));
    return Make(fh, std::move(block));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

DibPtr Dib::Make(const FileHeader& file_header, std::vector<std::uint8_t> block, std::string* why) {
  const std::uint32_t stated = Get32(file_header.data() + 2);
  // Checked first so that taking 14 off cannot wrap. With the size test below it also guarantees a
  // block of at least 40 bytes, which covers the header reads that follow.
  if (stated < kMinFileSize) return Fail(why, "stated size below 54 bytes");
  if (block.size() != static_cast<std::size_t>(stated) - kFileHeaderSize)
    return Fail(why, "block size differs from the stated size");
  const std::uint8_t* h = block.data();
  // The information header says its own size: 40 bytes, or a later form
  // (52, 56, 108, 124) whose extra fields come before the colour table.
  // Other sizes (the 12-byte core header among them) lay the fields out
  // differently and are refused.
  const std::uint32_t header_size = Get32(h);
  if (header_size != 40 && header_size != 52 && header_size != 56 && header_size != 108 && header_size != 124)
    return Fail(why, "unsupported information header size");
  if (header_size > block.size()) return Fail(why, "information header beyond the block");
  const std::int32_t width = static_cast<std::int32_t>(Get32(h + 4));
  const std::int32_t height = static_cast<std::int32_t>(Get32(h + 8));
  const std::uint16_t bits = Get16(h + 14);
  const std::uint32_t compression = Get32(h + 16);
  const std::uint32_t colours_used = Get32(h + 32);

  // The colour table's size: the header's count when it has one (its low
  // 16 bits, as the editor always took it), else the full table of the
  // bit depth; other depths have no known table and are refused.
  std::uint32_t palette;
  if (colours_used != 0) {
    // For example, a count of 0x10010 is taken as 16 colours.
    palette = colours_used & 0xFFFF;
  } else {
    switch (bits) {
      case 1: palette = 2; break;
      case 4: palette = 16; break;
      case 8: palette = 256; break;
      case 24: palette = 0; break;
      default: return Fail(why, "unsupported bit count");
    }
  }
  // A 40-byte header with bit fields is followed by its three colour masks.
  const std::uint32_t palette_offset = header_size + (header_size == 40 && compression == kBiBitfields ? 12 : 0);
  const std::uint64_t bits_offset = palette_offset + 4ull * palette;
  // This also keeps the subtraction in the row check below from wrapping.
  if (bits_offset > block.size()) return Fail(why, "colour table beyond the block");
  // INT32_MIN is refused because its positive counterpart does not fit in 32 bits.
  if (width <= 0 || height == 0 || height == INT32_MIN) return Fail(why, "bad picture size");
  if (compression == kBiRgb) {
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
      return Fail(why, "unsupported bit count");
    const std::uint64_t stride = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
    const std::uint64_t rows = static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(height)));
    // Even the largest width and height at 32 bits a pixel keep this product just under 2^64. A 60
    // x 40 picture of 24 bits needs 180 * 40 = 7200 bytes.
    if (stride * rows > block.size() - bits_offset) return Fail(why, "pixel rows beyond the block");
  }

  // The constructor is private, so make_shared cannot be used; the shared pointer is needed for
  // shared_from_this in Unpacked.
  std::shared_ptr<Dib> dib(new Dib());
  dib->file_header_ = file_header;
  dib->block_ = std::move(block);
  dib->width_ = width;
  dib->height_ = height;
  dib->bit_count_ = bits;
  dib->compression_ = compression;
  dib->palette_size_ = palette;
  dib->palette_offset_ = palette_offset;
  dib->bits_offset_ = static_cast<std::uint32_t>(bits_offset);
  return dib;
}

DibPtr Dib::FromBmp(const std::uint8_t* data, std::size_t size, std::string* why) {
  if (size < kMinFileSize || data[0] != 'B' || data[1] != 'M') return Fail(why, "not a BMP file");
  if (size > 0xFFFFFFFFu) return Fail(why, "BMP file too large");
  FileHeader fh;
  std::copy(data, data + kFileHeaderSize, fh.begin());
  // Make insists that the stated size matches the block, so a wrong size in the file is replaced
  // by the real one.
  Put32(fh.data() + 2, static_cast<std::uint32_t>(size));
  return Make(fh, std::vector<std::uint8_t>(data + kFileHeaderSize, data + size), why);
}

DibPtr Dib::Read(std::FILE* file, std::string* why) {
  FileHeader fh;
  if (std::fread(fh.data(), 1, fh.size(), file) != fh.size()) return Fail(why, "short read");
  const std::uint32_t stated = Get32(fh.data() + 2);
  // Tested here as well as in Make, since the subtraction below would otherwise wrap to a huge
  // length.
  if (stated < kMinFileSize) return Fail(why, "stated size below 54 bytes");
  const std::size_t want = static_cast<std::size_t>(stated) - kFileHeaderSize;
  std::vector<std::uint8_t> block;
  try {
    // Grow with what actually arrives: a stated size far beyond the end of
    // the file must not allocate that much up front.
    constexpr std::size_t kChunk = 64 * 1024;
    while (block.size() < want) {
      const std::size_t n = std::min(kChunk, want - block.size());
      const std::size_t at = block.size();
      block.resize(at + n);
      const std::size_t got = std::fread(block.data() + at, 1, n, file);
      if (got != n) return Fail(why, "short read");
    }
  } catch (const std::bad_alloc&) {
    return Fail(why, "out of memory");
  }
  // By now the whole stated picture has been read, so even if Make refuses it the file stands just
  // behind it.
  return Make(fh, std::move(block), why);
}

bool Dib::Write(std::FILE* file) const {
  if (std::fwrite(file_header_.data(), 1, file_header_.size(), file) != file_header_.size())
    return false;
  return block_.empty() || std::fwrite(block_.data(), 1, block_.size(), file) == block_.size();
}

std::vector<std::uint8_t> Dib::ToBmp() const {
  std::vector<std::uint8_t> out(file_header_.begin(), file_header_.end());
  out.insert(out.end(), block_.begin(), block_.end());
  return out;
}

}  // namespace labelfile
