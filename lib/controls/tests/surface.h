#pragma once
// Test helper: a white 24-bit bitmap and ways to read back what was drawn.
#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/gui/bitmap.h"

class Surface {
 public:
  Surface(int w, int h, TColor paper = clWhite) : paper_(paper), bmp(w, h) {
    bmp.SetPixelFormat(pf24bit);
    Clear();
  }
  void Clear() {
    c()->Brush()->SetStyle(bsSolid);
    c()->Brush()->SetColor(paper_);
    c()->FillRect(Rect(0, 0, bmp.Width(), bmp.Height()));
  }
  TCanvas* c() { return bmp.Canvas(); }
  TColor At(int x, int y) {
    const std::uint8_t* px = bmp.ScanLine(y) + 3 * x;
    return RGB(px[2], px[1], px[0]);
  }
  // Rows of a region, one character per pixel: the mapped character of a
  // colour, '?' for any other that is not the paper, '.' for the paper.
  template <class Map>
  std::string Rows(int x0, int y0, int x1, int y1, Map map) {
    std::string s;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const TColor v = At(x, y);
        s += v == paper_ ? '.' : map(v);
      }
      s += '\n';
    }
    return s;
  }
  // Bounding box of everything that is not the paper (empty when none).
  TRect Ink() {
    TRect r(1 << 20, 1 << 20, -1, -1);
    for (int y = 0; y < bmp.Height(); ++y)
      for (int x = 0; x < bmp.Width(); ++x)
        if (At(x, y) != paper_) {
          r.Left = std::min(r.Left, x);
          r.Top = std::min(r.Top, y);
          r.Right = std::max(r.Right, x + 1);
          r.Bottom = std::max(r.Bottom, y + 1);
        }
    return r.Right < 0 ? TRect() : r;
  }
  int Count(TColor v) {
    int n = 0;
    for (int y = 0; y < bmp.Height(); ++y)
      for (int x = 0; x < bmp.Width(); ++x) n += At(x, y) == v;
    return n;
  }

 private:
  TColor paper_;

 public:
  TBitmap bmp;
};

// A folder in the build tree for pictures to look at.
inline std::string PictureFolder() { return std::string(QX_BINARY_DIR) + "/lib/controls/pictures"; }
