#pragma once
// Run-length compressed pixel rows of device-independent bitmaps (RLE8 and
// RLE4), unpacked as the drawing calls unpack them, for code that reads a
// picture's pixels itself.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qx::gdi {

// Unpacks RLE8 (bpp 8) or RLE4 (bpp 4) data of size bytes into one colour
// index per pixel, rows from the bottom; `drawn` marks the pixels the data
// sets (moves and row ends skip pixels). Every run is checked against the
// data and the picture: data that runs out before the last row or a run,
// move or literal block past the picture's edge fails with a reason.
bool DecodeRle(const std::uint8_t* data, std::size_t size, int w, int h, int bpp, std::vector<std::uint8_t>& index,
               std::vector<std::uint8_t>& drawn, const char** why);

}  // namespace qx::gdi
