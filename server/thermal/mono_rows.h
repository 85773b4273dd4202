#pragma once
// A picture element's picture made black and white at its size in printer
// dots, as the printer languages that take raw bitmaps read it: rows from
// the top, each filled up to 32 bits, a set bit white and the leftmost dot
// the highest bit of a byte.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "server/thermal/thermal_elements.h"

namespace thermal {

struct TMonoRows {
  int width = 0;
  int height = 0;
  std::size_t stride = 0;  // bytes per row: (width + 31) / 32 * 4
  std::vector<std::uint8_t> bits;
};

// Stretches the picture onto a one-bit bitmap of its size in dots (see
// PictureDots) and reads it back. Nothing when the picture has no size or
// the platform gives no drawing context or bitmap.
std::optional<TMonoRows> MonochromeRows(const Image& image, std::uint8_t dots_per_mm);

}  // namespace thermal
