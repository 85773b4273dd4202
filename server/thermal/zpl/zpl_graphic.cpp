/*
 * Turns a monochrome bitmap into hexadecimal text: HexGraphic gets one-bit rows from
 * MonochromeRows, and HexRows inverts them and writes the digits.
 */
#include "server/thermal/zpl/zpl_graphic.h"

#include "server/thermal/mono_rows.h"

namespace zpl {

THexGraphic HexRows(const std::uint8_t* rows, std::size_t stride, int width, int height) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  THexGraphic g;
  if (width <= 0 || height <= 0) return g;
  const std::size_t B = (static_cast<std::size_t>(width) + 7) / 8;
  // Dots of the last byte that belong to the picture; the rest stay white.
  const unsigned used = static_cast<unsigned>(width) % 8;
  // A width of 12 leaves 4 dots, so the mask is 0xF0. Whole bytes need their own case, because
  // 0xFF00 cut to eight bits would be 0 and blank the last column.
  const std::uint8_t lastMask = used == 0 ? 0xFF : static_cast<std::uint8_t>(0xFF00u >> used);
  g.row_bytes = static_cast<std::uint32_t>(B);
  g.total_bytes = static_cast<std::uint32_t>(B * static_cast<std::size_t>(height));
  g.rows.reserve(static_cast<std::size_t>(height) * (2 * B + 2));
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = rows + static_cast<std::size_t>(y) * stride;
    for (std::size_t x = 0; x < B; ++x) {
      // Inverted first and masked after, so the padding bits end as 0, white, whatever the source
      // held there.
      std::uint8_t b = static_cast<std::uint8_t>(~row[x]);
      if (x + 1 == B) b &= lastMask;
      g.rows += kHex[b >> 4];
      g.rows += kHex[b & 0x0F];
    }
    g.rows += "\r\n";
  }
  return g;
}

std::optional<THexGraphic> HexGraphic(const thermal::Image& image, std::uint8_t dots_per_mm) {
  const std::optional<thermal::TMonoRows> mono = thermal::MonochromeRows(image, dots_per_mm);
  if (!mono) return std::nullopt;
  return HexRows(mono->bits.data(), mono->stride, mono->width, mono->height);
}

}  // namespace zpl
