#pragma once
// Helpers of the label file tests: byte builders, BMP makers, temp files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "labeldoc/label_file.h"

using ByteVec = std::vector<std::uint8_t>;

// Little-endian byte builder for hand-made files.
class Bytes {
 public:
  Bytes& u8(unsigned v) { b_.push_back(static_cast<std::uint8_t>(v)); return *this; }
  Bytes& u16(unsigned v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
  Bytes& s16(int v) { return u16(static_cast<std::uint16_t>(v)); }
  Bytes& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  Bytes& zeros(std::size_t n) { b_.insert(b_.end(), n, 0); return *this; }
  // A text in a zero-padded field of n bytes.
  Bytes& str(std::string_view s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) u8(i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0);
    return *this;
  }
  Bytes& raw(const ByteVec& v) { b_.insert(b_.end(), v.begin(), v.end()); return *this; }
  Bytes& rgb(unsigned r, unsigned g, unsigned b) { return u8(r).u8(g).u8(b); }
  const ByteVec& get() const { return b_; }
  std::size_t size() const { return b_.size(); }

 private:
  ByteVec b_;
};

// A BMP file: width x height, bits per pixel, colours in the table
// (`stated_colours` goes into the header's colour count), rows filled with
// a pattern.
inline ByteVec MakeBmp(int width, int height, int bpp, int table_colours, std::uint32_t stated_colours) {
  const std::size_t stride = (static_cast<std::size_t>(width) * bpp + 31) / 32 * 4;
  const std::size_t rows = stride * static_cast<std::size_t>(height < 0 ? -height : height);
  const std::uint32_t off = 14 + 40 + 4 * table_colours;
  const std::uint32_t size = off + static_cast<std::uint32_t>(rows);
  Bytes b;
  b.u8('B').u8('M').u32(size).u16(0).u16(0).u32(off);
  b.u32(40).u32(static_cast<std::uint32_t>(width)).u32(static_cast<std::uint32_t>(height)).u16(1).u16(bpp)
      .u32(0).u32(static_cast<std::uint32_t>(rows)).u32(2835).u32(2835).u32(stated_colours).u32(0);
  for (int i = 0; i < table_colours; ++i) b.u8(i * 7).u8(i * 11).u8(i * 13).u8(0);
  for (std::size_t i = 0; i < rows; ++i) b.u8(static_cast<std::uint8_t>(i * 37 + 5));
  return b.get();
}

inline std::string TempPath(const std::string& name) {
  static int n = 0;
  return ::testing::TempDir() + "qx_labeldoc_" + std::to_string(++n) + "_" + name;
}

inline void WriteFileBytes(const std::string& path, const ByteVec& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline ByteVec ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return ByteVec(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// An anonymous temporary stream holding `bytes`, positioned at the start.
// The bytes WriteLabel writes for a document.
inline ByteVec Serialise(const TLabelDocument& d) {
  std::FILE* f = std::tmpfile();
  EXPECT_EQ(WriteLabel(f, d), TLabelFileError::None);
  const long n = std::ftell(f);
  std::rewind(f);
  ByteVec out(static_cast<std::size_t>(n));
  EXPECT_EQ(std::fread(out.data(), 1, out.size(), f), out.size());
  std::fclose(f);
  return out;
}

inline std::FILE* MemFile(const ByteVec& bytes) {
  std::FILE* f = std::tmpfile();
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  return f;
}
