#pragma once
// Pictures as ZPL graphics in hexadecimal form, the form ~DG stores: each
// row as two upper-case hexadecimal digits per byte, a set bit black and
// the leftmost dot the highest bit, ended by CR LF.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "server/thermal/thermal_elements.h"

namespace zpl {

struct THexGraphic {
  std::uint32_t row_bytes = 0;    // B: bytes per row, (width + 7) / 8
  std::uint32_t total_bytes = 0;  // T: B x height
  std::string rows;               // height rows of 2 x B digits and CR LF
};

// `height` rows of `stride` bytes in which a set bit is white (as the
// platform reads a one-bit bitmap back), `width` dots of each counting.
// The bits past the width in a row's last byte print white.
THexGraphic HexRows(const std::uint8_t* rows, std::size_t stride, int width, int height);

// The picture at its size in dots as a hexadecimal graphic; nothing when it
// has no size or cannot be converted.
std::optional<THexGraphic> HexGraphic(const thermal::Image& image, std::uint8_t dots_per_mm);

}  // namespace zpl
