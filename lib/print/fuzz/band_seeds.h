#pragma once
// Band project files for the band project reader's fuzz seeds and tests,
// written by the project's own writer. A picture that the bitmap layer
// cannot hold (a run-length compressed one, which nothing in the system
// writes) is put in by replacing the bytes of a stand-in picture of the same
// length, so every length in the file stays what the writer made it.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lib/print/print_project.h"
#include "platform/gui/bitmap.h"

namespace qxseeds {

// A run-length compressed (RLE8) BMP of 102 bytes claiming 16,384 x 8,192
// pixels: a two-colour table, a few runs, the end of the picture and
// padding. Unpacked it would be 128 Mi pixels.
inline std::vector<std::uint8_t> ClaimingRleBmp() {
  std::vector<std::uint8_t> f;
  auto u16 = [&f](std::uint32_t v) {
    f.push_back(static_cast<std::uint8_t>(v));
    f.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  auto u32 = [&u16](std::uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  std::vector<std::uint8_t> data;
  for (int i = 0; i < 18; ++i) data.insert(data.end(), {255, 1});
  data.insert(data.end(), {0, 1, 0, 0});  // end of the picture, padding
  const std::uint32_t offset = 14 + 40 + 8;
  f.push_back('B');
  f.push_back('M');
  u32(offset + static_cast<std::uint32_t>(data.size()));
  u32(0);
  u32(offset);
  u32(40);
  u32(16384);
  u32(8192);
  u16(1);
  u16(8);
  u32(1);  // RLE8
  u32(static_cast<std::uint32_t>(data.size()));
  u32(3780);
  u32(3780);
  u32(2);
  u32(0);
  f.insert(f.end(), {0, 0, 0, 0, 255, 255, 255, 0});
  f.insert(f.end(), data.begin(), data.end());
  return f;
}

// The stand-in the writer streams in place of a picture of `bytes` bytes:
// a 1-bit bitmap whose BMP has that length (62 + 4 x rows bytes), or none.
inline bool StandIn(std::size_t bytes, TBitmap& bmp) {
  if (bytes < 66 || (bytes - 62) % 4 != 0) return false;
  bmp.SetPixelFormat(pf1bit);
  bmp.SetSize(32, static_cast<int>((bytes - 62) / 4));
  const std::vector<std::uint8_t> saved = bmp.SaveToMemory();
  return saved.size() == bytes && saved[10] == 62;
}

// A band project file of three bands, as the project writes it: "Naglowek"
// and "Stopka" with one text field each, and between them "Obraz", whose
// field "Logo" holds `bmp` (a BMP of 62 + 4 x n bytes) as its picture.
// Written at `path`; empty when it cannot be made.
inline std::string BandProjectWithPicture(const std::filesystem::path& path, const std::vector<std::uint8_t>& bmp) {
  TBitmap standIn;
  if (!StandIn(bmp.size(), standIn)) return {};
  // The stand-in as the stream holds it: "BM" and its size (the bitmap
  // layer writes no reserved bytes and the 62-byte offset of its pixels).
  const std::uint32_t n = static_cast<std::uint32_t>(bmp.size());
  const std::vector<std::uint8_t> placeholder = {'B', 'M', static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                                                 static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24),
                                                 0, 0, 0, 0, 62, 0, 0, 0, 40, 0, 0, 0, 32, 0, 0, 0};
  std::filesystem::remove(path);
  TMPrintProject project(nullptr);
  project.SetPath(path.string());
  const auto band = [&](const char* name, const char* text, bool picture) {
    TMPrintBand b(nullptr);
    TMPrintColumn* col = b.Columns()->Add();
    TMPrintRow* row = b.Rows()->Add();
    TMPrintField* f = b.Fields()->Add();
    f->SetName(picture ? "Logo" : "Tekst");
    f->Lines()->Add(text);
    f->SetColBegin(col);
    f->SetColEnd(col);
    f->SetRowBegin(row);
    f->SetRowEnd(row);
    if (picture) f->Picture()->SetGraphic(&standIn);
    project.WriteBand(&b, name);
  };
  band("Naglowek", "Faktura VAT", false);
  band("Obraz", "Logo firmy", true);
  band("Stopka", "Dziekujemy za zakupy", false);
  std::string file;
  {
    std::ifstream in(path, std::ios::binary);
    file.assign(std::istreambuf_iterator<char>(in), {});
  }
  const auto at = std::search(file.begin(), file.end(), placeholder.begin(), placeholder.end());
  if (file.end() - at < static_cast<std::ptrdiff_t>(bmp.size())) return {};
  std::copy(bmp.begin(), bmp.end(), at);
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(file.data(), static_cast<std::streamsize>(file.size()));
  return file;
}

}  // namespace qxseeds
