#pragma once
// A white page at 300 dpi to draw elements on, and readers of its pixels.
#include <algorithm>
#include <cstdint>
#include <memory>

#include "platform/gui/bitmap.h"
#include "platform/gui/gui_app.h"
#include "server/driver/elements.h"
#include "server/driver/render_units.h"

namespace driver::testing {

struct TInk {
  int left = 0, top = 0, right = -1, bottom = -1;  // inclusive; right < left: no ink
  int count = 0;
  bool Empty() const { return count == 0; }
  int Width() const { return Empty() ? 0 : right - left + 1; }
  int Height() const { return Empty() ? 0 : bottom - top + 1; }
};

class TPage {
 public:
  TPage(int width, int height) {
    EnsureGuiApplication();
    dpi = 300;
    dpm = 300 / 25.4f;
    bmp_.SetPixelFormat(pf24bit);
    bmp_.SetSize(width, height);
    Clear();
  }
  void Clear() {
    TCanvas* c = bmp_.Canvas();
    c->Brush()->SetColor(clWhite);
    c->Brush()->SetStyle(bsSolid);
    c->FillRect(TRect(0, 0, bmp_.Width(), bmp_.Height()));
  }
  HDC dc() { return bmp_.Canvas(); }
  TBitmap& bitmap() { return bmp_; }

  // Red, green, blue of a pixel.
  void Rgb(int x, int y, int& r, int& g, int& b) {
    const std::uint8_t* p = bmp_.ScanLine(y) + 3 * x;
    b = p[0];
    g = p[1];
    r = p[2];
  }
  // Pixels at least half dark in any channel, inside [l, r) x [t, b).
  TInk Ink(int l, int t, int r, int b, bool (*is_ink)(int, int, int) = nullptr) {
    TInk ink;
    l = std::max(l, 0);
    t = std::max(t, 0);
    r = std::min(r, bmp_.Width());
    b = std::min(b, bmp_.Height());
    for (int y = t; y < b; ++y)
      for (int x = l; x < r; ++x) {
        int R, G, B;
        Rgb(x, y, R, G, B);
        bool on = is_ink ? is_ink(R, G, B) : std::min({R, G, B}) < 128;
        if (!on) continue;
        if (ink.count++ == 0) {
          ink.left = ink.right = x;
          ink.top = ink.bottom = y;
        }
        ink.left = std::min(ink.left, x);
        ink.right = std::max(ink.right, x);
        ink.top = std::min(ink.top, y);
        ink.bottom = std::max(ink.bottom, y);
      }
    return ink;
  }
  TInk Ink() { return Ink(0, 0, bmp_.Width(), bmp_.Height()); }

 private:
  TBitmap bmp_;
};

// A data field of `field_id` at (x, y) mm with the common defaults of these
// tests: 20 points, Arial, one line, black on white.
inline std::unique_ptr<Mok> Field(std::uint32_t field_id, int x, int y) {
  auto m = std::make_unique<Mok>();
  m->field_id = field_id;
  m->x1 = static_cast<std::int16_t>(x);
  m->y1 = static_cast<std::int16_t>(y);
  m->font_height = 20;
  m->font_width = 0;
  m->max_length = 20;
  m->lines = 1;
  m->width = 40;
  return m;
}

inline void SetValue(std::uint32_t field_id, const AnsiString& v) { label_values.Mokvane[field_id - 1] = v; }

}  // namespace driver::testing
