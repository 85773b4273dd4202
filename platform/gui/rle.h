#pragma once
// Run-length compressed pixel rows of device-independent bitmaps (RLE8 and
// RLE4), unpacked as the drawing calls unpack them, for code that reads a
// picture's pixels itself.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qx::gdi {

// Most pixels a picture handed in from outside may claim where its own data
// does not bound it. A few bytes of run-length compressed data can claim any
// size, so the bitmap loader refuses such a picture claiming more before
// anything is unpacked; the print field's picture dialog refuses larger
// picture files; the label readers keep a lower bound of their own.
constexpr long long kMaxPicturePixels = 64'000'000;

// Walks RLE8 (bpp 8) or RLE4 (bpp 4) data of size bytes for a w x h
// picture and calls put(x, y, index) once for every pixel the data sets, y
// counting rows from the bottom (moves and row ends skip pixels; no pixel
// is set twice). Every run is checked against the data and the picture:
// data that runs out before the last row or a run, move or literal block
// past the picture's edge fails with a reason. Nothing is allocated here.
template <class Put>
bool WalkRle(const std::uint8_t* data, std::size_t size, int w, int h, int bpp, Put&& put, const char** why) {
  auto fail = [&](const char* reason) {
    if (why) *why = reason;
    return false;
  };
  if (w <= 0 || h <= 0 || (bpp != 4 && bpp != 8) || (!data && size)) return fail("Bad bitmap size");
  const std::size_t width = static_cast<std::size_t>(w), height = static_cast<std::size_t>(h);
  auto nibble = [](std::uint8_t b, std::size_t i) -> std::uint8_t { return (i & 1) ? (b & 15) : (b >> 4); };
  std::size_t pos = 0, x = 0, y = 0;
  while (y < height) {
    if (size - pos < 2) return fail("Compressed pixels cut short");
    const std::size_t n = data[pos];
    const std::uint8_t v = data[pos + 1];
    pos += 2;
    if (n > 0) {  // a run of one index (RLE4: of two alternating ones)
      if (n > width - x) return fail("Compressed run beyond the picture");
      for (std::size_t i = 0; i < n; ++i, ++x) put(x, y, bpp == 8 ? v : nibble(v, i));
      continue;
    }
    switch (v) {
      case 0:  // end of the row
        x = 0;
        ++y;
        break;
      case 1:  // end of the picture
        return true;
      case 2: {  // move right and up
        if (size - pos < 2) return fail("Compressed pixels cut short");
        const std::size_t dx = data[pos], dy = data[pos + 1];
        pos += 2;
        if (dx > width - x || dy > height - y) return fail("Compressed move beyond the picture");
        x += dx;
        y += dy;
        break;
      }
      default: {  // v indices as they are, padded to a 16-bit boundary
        const std::size_t count = v;
        const std::size_t bytes = bpp == 8 ? count : (count + 1) / 2;
        if (bytes > size - pos) return fail("Compressed pixels cut short");
        if (count > width - x) return fail("Compressed run beyond the picture");
        for (std::size_t i = 0; i < count; ++i, ++x)
          put(x, y, bpp == 8 ? data[pos + i] : nibble(data[pos + i / 2], i));
        pos += std::min(bytes + (bytes & 1), size - pos);
      }
    }
  }
  return true;
}

// Unpacks RLE8 or RLE4 data into one colour index per pixel, rows from the
// bottom; `drawn` marks the pixels the data sets. Checked as WalkRle checks,
// and a picture claiming more than kMaxPicturePixels is refused before
// anything is allocated.
bool DecodeRle(const std::uint8_t* data, std::size_t size, int w, int h, int bpp, std::vector<std::uint8_t>& index,
               std::vector<std::uint8_t>& drawn, const char** why);

}  // namespace qx::gdi
