/*
 * Turns a label described in C++ into the bytes of a label file and gives each test a folder to
 * store it in. Small makers fill one record each and wrap it in an Element; a Label collects these
 * with a header and a trailer, and Bytes writes header, kind bytes, records and trailer in that
 * order. Tests then patch single bytes or cut the string to make damaged files, and TempDir writes
 * it to disk. TempDir's setup has to run before anything looks up the registry or state folder,
 * since it redirects both through the environment.
 */
#pragma once
// Label files for the tests, written with labeldoc's records, and a temporary
// folder of each test's own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "labeldoc/label_records.h"

namespace labels {

// The kind is kept apart from the writer because the file lists all kind bytes first and the
// records after them.
struct Element {
  std::uint8_t kind;
  std::function<bool(std::FILE*)> write;
};

struct Label {
  labelfile::Header header;
  std::vector<Element> elements;
  // Open to change, so a test can end an otherwise good file with a wrong trailer.
  std::uint16_t trailer = labelfile::kTrailer;

  Label() {
    header.label_width = 50;
    header.label_height = 40;
    header.page.head_width = 56;
    header.pixels_per_inch = 96;
  }
  // The record writers need a FILE, so the label goes through a temporary file and is read back as
  // a string.
  std::string Bytes() const {
    char name[] = "/tmp/qxs-dpl-labelXXXXXX";
    int fd = mkstemp(name);
    std::FILE* f = fdopen(fd, "w+b");
    labelfile::Header h = header;
    // The count is taken from the list on a copy of the header, so a value set by the caller is
    // ignored. It is one byte: 256 elements would be written as 0.
    h.count = static_cast<std::uint8_t>(elements.size());
    h.Write(f);
    for (const auto& e : elements) labelfile::WriteU8(f, e.kind);
    for (const auto& e : elements) e.write(f);
    labelfile::WriteU16(f, trailer);
    // Closing flushes the buffered bytes and must come before the file is opened again for
    // reading.
    std::fclose(f);
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::remove(name);
    return s.str();
  }
};

inline Element Text(int x, int y, const char* s, std::uint8_t layer = 1) {
  labelfile::TextRecord r;
  r.x1 = x;
  r.y1 = y;
  r.height_lo = r.width_lo = 10;
  // Text longer than the record's buffer is cut and still ends in a zero byte.
  std::snprintf(r.text.data(), r.text.size(), "%s", s);
  std::snprintf(r.font.data(), r.font.size(), "Arial");
  r.layer = layer;
  // The record is captured by value because the writer runs later, when this local is gone.
  return {labelfile::kText, [r](std::FILE* f) { return r.Write(f); }};
}
inline Element Field(int id, int x, int y, std::uint8_t version = labelfile::kVersion) {
  labelfile::FieldRecord r;
  // The id is split over two bytes: 339 is 0x153, so the low byte is 83 and the high byte 1.
  r.id_lo = id & 0xFF;
  r.id_hi = id >> 8;
  r.x1 = x;
  r.y1 = y;
  r.height_lo = r.width_lo = 10;
  r.max_length = 20;
  r.layer_byte = 1;
  // The version chooses the form of the record and must match the version in the label's header.
  return {labelfile::kField, [r, version](std::FILE* f) { return r.Write(f, version); }};
}
inline Element Bar(int id, int x, int y) {
  labelfile::BarcodeRecord r;
  r.id_lo = id & 0xFF;
  r.id_hi = id >> 8;
  r.x1 = x;
  r.y1 = y;
  r.height = 26;
  r.size = 2;
  r.module = 20;
  r.ratio = 10;
  r.layer = 1;
  return {labelfile::kBarcode, [r](std::FILE* f) { return r.Write(f); }};
}
inline Element LineEl(int x1, int y1, int x2, int y2) {
  labelfile::LineRecord r;
  r.x1 = x1, r.y1 = y1, r.x2 = x2, r.y2 = y2;
  r.width = 3;
  r.layer = 1;
  return {labelfile::kLine, [r](std::FILE* f) { return r.Write(f); }};
}
inline Element Box(int x1, int y1, int x2, int y2) {
  labelfile::ShapeRecord r;
  r.x1 = x1, r.y1 = y1, r.x2 = x2, r.y2 = y2;
  r.width = 2;
  r.layer = 1;
  return {labelfile::kShape, [r](std::FILE* f) { return r.Write(f); }};
}
// A width x height picture of `bits` bits per pixel, a diagonal of black
// pixels on white.
inline std::vector<std::uint8_t> Bmp(int width, int height, int bits) {
  const int colours = bits <= 8 ? (1 << bits) : 0;
  // Rows are padded to a multiple of four bytes: 16 pixels of 1 bit take 4 bytes, 32 pixels of 24
  // bits take 96.
  const std::size_t stride = (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
  // The pixels follow the file header of 14 bytes, the info header of 40 and the palette of four
  // bytes a colour: offset 62 for 1 bit, 54 for 24 bits.
  const std::size_t offset = 14 + 40 + 4 * colours;
  std::vector<std::uint8_t> b(offset + stride * height, 0);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, static_cast<std::uint32_t>(b.size()));
  put32(10, static_cast<std::uint32_t>(offset));
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(width));
  put32(22, static_cast<std::uint32_t>(height));
  b[26] = 1;
  b[28] = static_cast<std::uint8_t>(bits);
  put32(46, static_cast<std::uint32_t>(colours));
  // Palette: 0 black, every other entry white.
  for (int i = 1; i < colours; ++i) b[54 + 4 * i] = b[55 + 4 * i] = b[56 + 4 * i] = 255;
  for (int y = 0; y < height; ++y) {
    // A positive height means that rows are stored from the bottom up, so picture row 0 is the
    // last one in the data.
    std::uint8_t* row = b.data() + offset + static_cast<std::size_t>(height - 1 - y) * stride;
    for (int x = 0; x < width; ++x) {
      // Both diagonals and the first two columns are black, so a mirrored or shifted picture
      // differs from the right one. The remainder keeps the second diagonal inside the row when
      // the picture is taller than wide.
      const bool black = (x == y) || (x == width - 1 - y % width) || x < 2;
      if (bits == 24) {
        std::uint8_t v = black ? 0 : 255;
        row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = v;
      } else {
        const unsigned index = black ? 0 : 1;
        const int bit = x * bits;
        // The leftmost pixel takes the highest bits. With 4 bits, pixel 3 starts at bit 12: byte
        // 1, shifted by 8 - 4 - 4 = 0, the low half. Or-ing works because the buffer starts as
        // zeros.
        row[bit / 8] |= static_cast<std::uint8_t>(index << (8 - bits - bit % 8));
      }
    }
  }
  return b;
}
// True where Bmp draws black.
inline bool BmpBlack(int x, int y, int width) { return (x == y) || (x == width - 1 - y % width) || x < 2; }

inline Element Picture(int x1, int y1, int x2, int y2, const std::vector<std::uint8_t>& bmp, bool natural = false) {
  labelfile::ImageRecord r;
  r.x1 = x1, r.y1 = y1, r.x2 = x2, r.y2 = y2;
  r.flags = natural ? 1 : 0;
  r.picture = labelfile::Dib::FromBmp(bmp.data(), bmp.size());
  r.layer = 1;
  return {labelfile::kImage, [r](std::FILE* f) { return r.Write(f); }};
}

}  // namespace labels

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // The counter separates tests within one process and the process id separates test programs
    // running at once.
    static std::atomic<int> n{0};
    dir_ = std::filesystem::temp_directory_path() /
           ("qxs-dpl-" + std::to_string(getpid()) + "-" + std::to_string(n++));
    std::filesystem::create_directories(dir_);
    // Each test maps its ports and writes its job copy in folders of its
    // own, so tests running side by side never share a registry file.
    for (const char* d : {"reg", "state"}) std::filesystem::create_directories(dir_ / d);
    setenv("QX_REGISTRY_DIR", (dir_ / "reg").c_str(), 1);
    setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
  }
  void TearDown() override {
    // With an error code the removal does not throw, so a leftover file cannot fail a test that
    // has passed.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    auto p = dir_ / name;
    // The stream is a temporary, closed at the end of this statement, so the file is complete when
    // its path is returned. An existing file of that name is replaced.
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
    return p.string();
  }
  std::filesystem::path dir_;
};
