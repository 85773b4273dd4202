#pragma once
// Hand-made BMP files of the forms the label pictures may take beside the
// plain ones of label_support.h: run-length compressed (RLE8, RLE4) and
// 16-bit with bit fields.
#include <cstdint>
#include <vector>

namespace pictures {

inline void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A BMP with a 40-byte header: `extra` (colour table or masks) and `rows`
// follow it.
inline std::vector<std::uint8_t> Bmp(std::int32_t width, std::int32_t height, std::uint16_t bits,
                                     std::uint32_t compression, std::uint32_t colours,
                                     const std::vector<std::uint8_t>& extra, const std::vector<std::uint8_t>& rows) {
  std::vector<std::uint8_t> b{'B', 'M'};
  const std::uint32_t offset = 14 + 40 + static_cast<std::uint32_t>(extra.size());
  Put32(b, offset + static_cast<std::uint32_t>(rows.size()));
  Put32(b, 0);
  Put32(b, offset);
  Put32(b, 40);
  Put32(b, static_cast<std::uint32_t>(width));
  Put32(b, static_cast<std::uint32_t>(height));
  b.insert(b.end(), {1, 0, static_cast<std::uint8_t>(bits), 0});
  Put32(b, compression);
  Put32(b, static_cast<std::uint32_t>(rows.size()));
  Put32(b, 3780);
  Put32(b, 3780);
  Put32(b, colours);
  Put32(b, 0);
  b.insert(b.end(), extra.begin(), extra.end());
  b.insert(b.end(), rows.begin(), rows.end());
  return b;
}

// Colour table: 0 black, 1 white, 2 red, 3 yellow, the rest black.
inline std::vector<std::uint8_t> Table(std::uint32_t colours) {
  std::vector<std::uint8_t> t(4 * colours, 0);
  const std::uint8_t rgb[4][3] = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {255, 255, 0}};
  for (std::uint32_t i = 0; i < 4 && i < colours; ++i) {
    t[4 * i] = rgb[i][2];
    t[4 * i + 1] = rgb[i][1];
    t[4 * i + 2] = rgb[i][0];
  }
  return t;
}

// Compressed data (rows from the bottom), 8 or 4 bits a pixel.
inline std::vector<std::uint8_t> Rle(std::int32_t width, std::int32_t height, int bits,
                                     const std::vector<std::uint8_t>& data) {
  const std::uint32_t colours = bits == 8 ? 256 : 16;
  return Bmp(width, height, static_cast<std::uint16_t>(bits), bits == 8 ? 1 : 2, colours, Table(colours), data);
}

}  // namespace pictures
