#pragma once
// The layout of the label-job fuzz inputs, shared by the target and the
// seed writer: a build byte, a 16-bit length of the values, the values
// (one a line, field 1 first), then the label file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qxfuzz {

enum Build : std::uint8_t { kDriver, kDpl, kTspl, kZpl, kEpl, kMpcl, kBuilds };

inline std::vector<std::uint8_t> JobInput(Build build, const std::string& values, const std::vector<std::uint8_t>& label) {
  std::vector<std::uint8_t> in{build, static_cast<std::uint8_t>(values.size() & 0xFF),
                               static_cast<std::uint8_t>((values.size() >> 8) & 0xFF)};
  in.insert(in.end(), values.begin(), values.end());
  in.insert(in.end(), label.begin(), label.end());
  return in;
}

// The picture fuzz inputs: the frame's width and height in millimetres and
// the natural-size flag (one byte each), then a whole BMP file.
inline std::vector<std::uint8_t> PictureInput(std::uint8_t width_mm, std::uint8_t height_mm, bool natural,
                                              const std::vector<std::uint8_t>& bmp) {
  std::vector<std::uint8_t> in{width_mm, height_mm, static_cast<std::uint8_t>(natural)};
  in.insert(in.end(), bmp.begin(), bmp.end());
  return in;
}

}  // namespace qxfuzz
