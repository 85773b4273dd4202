#pragma once
// The measurements of a turned text that the canvas frames, hit-tests and
// places it by, computed from its cell size at zoom 1. The text and field
// dialogs store them when the user confirms, as Startup does after a label
// file is read.
#include <array>
#include <cstdint>

// A size in points as screen pixels at zoom 1 (the factor the label
// printers were matched to included).
std::int16_t TextPixelSize(std::int32_t points, int ppi);

struct TextTurn {
  std::array<std::uint16_t, 3> turned_extent{};  // rise, run, fall
  float slope = 0;        // of the baseline, in screen coordinates
  float cross_slope = 0;  // of its perpendicular
  std::int16_t line_offset = 0;  // anchor to the middle line
};

// rotation 0..359 degrees counterclockwise; the cell measured in the
// text's font; the font's pixel height.
TextTurn TurnTextGeometry(unsigned rotation, int extent_cx, int extent_cy, int height_px);
