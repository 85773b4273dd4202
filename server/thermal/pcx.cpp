/*
 * Turns a picture into the bytes of a one-bit PCX file. PcxDownload leads the way: PictureDots
 * gives the size, MonochromeRows the black and white rows, and then the header and the run-length
 * encoded rows are joined. Size and rows come from the same image and dots per millimetre and must
 * agree, because the encoder reads `height` rows of `line_bytes` without checking the buffer's
 * length.
 */
#include "server/thermal/pcx.h"

#include "server/thermal/mono_rows.h"

#include <cstdlib>

#include "platform/gui/canvas.h"
#include "platform/gui/gdi.h"
#include "server/driver/render_units.h"

namespace thermal {

TDots PictureDots(const Image& image, std::uint8_t dots_per_mm) {
  if (!image.HasPicture()) return {};
  TDots d;
  if (image.natural_size) {
    if (screen_dpi == 0) return {};
    // Pixels become inches on the screen, then dots: 96 pixels at 96 dpi and 8 dots per mm give
    // 203.2, so 203. The height is taken without its sign, as a DIB stored top-down has a negative
    // one.
    d.width = driver::round_(dots_per_mm * 25.4 * image.dib->Width() / screen_dpi);
    d.height = driver::round_(dots_per_mm * 25.4 * std::abs(image.dib->Height()) / screen_dpi);
  } else {
    d.width = driver::round_(dots_per_mm * static_cast<double>(image.x2 - image.x1));
    d.height = driver::round_(dots_per_mm * static_cast<double>(image.y2 - image.y1));
  }
  if (d.width <= 0 || d.height <= 0) return {};
  return d;
}

namespace {

void Put16(std::vector<std::uint8_t>& v, std::size_t at, unsigned value) {
  v[at] = static_cast<std::uint8_t>(value & 0xFF);
  v[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

}  // namespace

std::vector<std::uint8_t> PcxHeader(int width, int height, std::uint8_t dots_per_mm) {
  std::vector<std::uint8_t> h(128, 0);
  h[0] = 10;
  h[1] = 5;
  h[2] = 1;
  h[3] = 1;
  Put16(h, 8, static_cast<unsigned>(width - 1));
  Put16(h, 10, static_cast<unsigned>(height - 1));
  const int dpi = driver::round_(dots_per_mm * 25.4);
  h[12] = static_cast<std::uint8_t>(dpi & 0xFF);
  h[14] = static_cast<std::uint8_t>(dpi & 0xFF);
  h[65] = 1;
  // Lines are padded to whole 16-bit words: width 400 gives 50 bytes, 401 gives 52. PcxDownload
  // computes its `line_bytes` the same way, and the two must stay equal.
  Put16(h, 66, static_cast<unsigned>((width + 15) / 16 * 2));
  Put16(h, 68, 1);
  return h;
}

void PcxEncodeRows(const std::uint8_t* rows, std::size_t stride, std::size_t line_bytes, std::size_t height,
                   std::vector<std::uint8_t>& out) {
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* row = rows + y * stride;
    std::size_t x = 0;
    while (x < line_bytes) {
      const std::uint8_t b = row[x];
      std::size_t run = 1;
      while (x + run < line_bytes && run < 63 && row[x + run] == b) ++run;
      if (run > 1) {
        out.push_back(static_cast<std::uint8_t>(0xC0 + run));
        out.push_back(b);
      } else if ((b & 0xC0) == 0xC0) {
        // Written bare, a byte such as 0xC5 would be read as a count of 5, so it goes as a run of
        // one: C1 C5.
        out.push_back(0xC1);
        out.push_back(b);
      } else {
        out.push_back(b);
      }
      x += run;
    }
  }
}

std::optional<std::vector<std::uint8_t>> PcxDownload(const Image& image, std::uint8_t dots_per_mm,
                                                     bool closing_cr) {
  const TDots d = PictureDots(image, dots_per_mm);
  // The header holds width - 1, height - 1 and the bytes per line in 16 bits.
  if (d.width <= 0 || d.height <= 0 || d.width > 0xFFFF || d.height > 0xFFFF) return std::nullopt;
  const std::size_t line_bytes = (static_cast<std::size_t>(d.width) + 15) / 16 * 2;
  const std::optional<TMonoRows> rows = MonochromeRows(image, dots_per_mm);
  if (!rows) return std::nullopt;

  std::vector<std::uint8_t> pcx = PcxHeader(d.width, d.height, dots_per_mm);
  PcxEncodeRows(rows->bits.data(), rows->stride, line_bytes, static_cast<std::size_t>(d.height), pcx);
  if (closing_cr) pcx.push_back(13);
  return pcx;
}

}  // namespace thermal
