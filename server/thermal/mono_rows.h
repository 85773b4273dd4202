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

// Most dots one picture is converted to: 16 MB of rows.
constexpr std::uint64_t kMaxMonoDots = std::uint64_t{1} << 27;

// Stretches the picture onto rows of its size in dots (see PictureDots),
// each dot the pixel under its centre made the nearer of black and white.
// Works row by row on the stored picture; only the packed result is held
// (and, for a compressed picture, its colour indices). Nothing when the
// picture has no size, more than kMaxMonoDots dots, a form or data that
// cannot be read, or is compressed and claims more pixels than
// labelfile::Dib::kMaxUnpackedPixels (which no label admits); it never
// throws.
std::optional<TMonoRows> MonochromeRows(const Image& image, std::uint8_t dots_per_mm);

}  // namespace thermal
