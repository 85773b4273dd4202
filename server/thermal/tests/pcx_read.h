#pragma once
// PCX pictures read back through netpbm's pcxtoppm, for the tests of the
// languages that send pictures as PCX files.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

inline bool HaveNetpbm() { return std::system("command -v pcxtoppm > /dev/null 2>&1") == 0; }

// True where a pixel is black; empty when pcxtoppm refuses the file. The
// files go to dir.
inline std::vector<bool> DecodePcx(const std::filesystem::path& dir, const std::vector<std::uint8_t>& pcx, int& w,
                                   int& h) {
  const auto in = dir / "p.pcx";
  const auto out = dir / "p.ppm";
  std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(pcx.data()), pcx.size());
  const std::string cmd = "pcxtoppm '" + in.string() + "' > '" + out.string() + "' 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) return {};
  std::ifstream f(out, std::ios::binary);
  std::string magic;
  int maxval = 0;
  f >> magic >> w >> h >> maxval;
  f.get();
  std::vector<bool> black;
  for (int i = 0; i < w * h; ++i) {
    unsigned char rgb[3];
    f.read(reinterpret_cast<char*>(rgb), 3);
    black.push_back(rgb[0] < 128);
  }
  return black;
}
