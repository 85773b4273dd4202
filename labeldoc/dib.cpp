#include "labeldoc/dib.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace labelfile {
namespace {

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

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;

}  // namespace

std::uint32_t Dib::StatedSize() const { return Get32(file_header_.data() + 2); }

std::size_t Dib::Stride() const {
  return static_cast<std::size_t>((static_cast<std::uint64_t>(width_) * bit_count_ + 31) / 32 * 4);
}

const std::uint8_t* Dib::PaletteEntry(std::uint32_t i) const {
  if (i >= palette_size_) return nullptr;
  return block_.data() + palette_offset_ + 4 * static_cast<std::size_t>(i);
}

DibPtr Dib::Make(const FileHeader& file_header, std::vector<std::uint8_t> block, std::string* why) {
  const std::uint32_t stated = Get32(file_header.data() + 2);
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
  if (bits_offset > block.size()) return Fail(why, "colour table beyond the block");
  if (width <= 0 || height == 0 || height == INT32_MIN) return Fail(why, "bad picture size");
  if (compression == kBiRgb) {
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
      return Fail(why, "unsupported bit count");
    const std::uint64_t stride = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
    const std::uint64_t rows = static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(height)));
    if (stride * rows > block.size() - bits_offset) return Fail(why, "pixel rows beyond the block");
  }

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
  Put32(fh.data() + 2, static_cast<std::uint32_t>(size));
  return Make(fh, std::vector<std::uint8_t>(data + kFileHeaderSize, data + size), why);
}

DibPtr Dib::Read(std::FILE* file, std::string* why) {
  FileHeader fh;
  if (std::fread(fh.data(), 1, fh.size(), file) != fh.size()) return Fail(why, "short read");
  const std::uint32_t stated = Get32(fh.data() + 2);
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
