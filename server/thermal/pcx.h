#pragma once
// Pictures as monochrome PCX files (version 5, one bit per pixel, run-length
// encoded): the form in which the DPL, TSPL and EPL2 printers take pictures
// into their memory. One converter serves the three builds; DPL and TSPL
// close the download with a CR byte, EPL2 does not.
#include <cstdint>
#include <optional>
#include <vector>

#include "server/thermal/thermal_elements.h"

namespace thermal {

// The picture's size in printer dots: its frame, or with natural_size its
// size on the editor's screen. {0, 0} when it has none.
struct TDots {
  int width = 0;
  int height = 0;
};
TDots PictureDots(const Image& image, std::uint8_t dots_per_mm);

// The 128-byte PCX header of a width x height picture at `dots_per_mm`.
std::vector<std::uint8_t> PcxHeader(int width, int height, std::uint8_t dots_per_mm);
// Run-length encodes `height` rows of `stride` bytes, of which the first
// `line_bytes` of each row count, appending to `out`. Runs stop at a row's
// end and at 63 bytes; single bytes 0xC0..0xFF go as 0xC1 and the byte.
void PcxEncodeRows(const std::uint8_t* rows, std::size_t stride, std::size_t line_bytes, std::size_t height,
                   std::vector<std::uint8_t>& out);

// The picture as a PCX file made black and white at its size in dots
// (MonochromeRows), ready to send (followed by CR when asked). Nothing when
// the picture has no size or cannot be converted (see MonochromeRows, or a
// size that the PCX header cannot hold).
std::optional<std::vector<std::uint8_t>> PcxDownload(const Image& image, std::uint8_t dots_per_mm,
                                                     bool closing_cr);

}  // namespace thermal
