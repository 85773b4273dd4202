#pragma once
// What the printing tests share to judge a printed page: running a tool
// (pdftoppm, zbarimg, pdftotext) for its output, and a grey page of
// pdftoppm's PGM output to count dark dots on.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/gui/geometry.h"

namespace qx::testing {

inline std::string Shell(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

struct TGray {
  int w = 0, h = 0;
  std::vector<std::uint8_t> px;
  bool Load(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::string magic;
    int max = 0;
    f >> magic >> w >> h >> max;
    f.get();
    px.resize(static_cast<std::size_t>(w) * h);
    f.read(reinterpret_cast<char*>(px.data()), static_cast<std::streamsize>(px.size()));
    return magic == "P5" && f.good();
  }
  bool Dark(int x, int y) const { return px[static_cast<std::size_t>(y) * w + x] < 128; }
  // Dark pixels in [l, r) x [t, b).
  int Ink(int l, int t, int r, int b) const {
    int n = 0;
    for (int y = std::max(t, 0); y < std::min(b, h); ++y)
      for (int x = std::max(l, 0); x < std::min(r, w); ++x) n += Dark(x, y);
    return n;
  }
  // Bounding box of the dark dots (right and bottom exclusive).
  TRect InkBox() const {
    TRect r(w, h, 0, 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (Dark(x, y)) r = TRect(std::min(r.Left, x), std::min(r.Top, y), std::max(r.Right, x + 1), std::max(r.Bottom, y + 1));
    return r;
  }
};

}  // namespace qx::testing
