#pragma once
// A drawing fixture: a view at 96 pixels per inch (4 pixels per millimetre
// at zoom 1) made current, and an offscreen bitmap canvas to draw on.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "labeldoc/dib.h"
#include "labeldoc/editor_view.h"
#include "labeldoc/elements.h"
#include "platform/gui/bitmap.h"
#include "platform/gui/canvas.h"
#include "platform/gui/gui_app.h"

class DrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureGuiApplication();
    SetCurrentView(&view);
    label_screen_ppi = 96;
    Clear(clWhite);
  }
  void TearDown() override { SetCurrentView(nullptr); }

  void Zoom(float m) { view.SetMag(m); }
  TCanvas* C() { return bmp.Canvas(); }
  void Clear(TColor c) {
    C()->Brush()->SetStyle(bsSolid);
    C()->Brush()->SetColor(c);
    C()->FillRect(TRect(0, 0, bmp.Width(), bmp.Height()));
  }
  TColor Px(int x, int y) { return C()->GetPixel(x, y) & 0xFFFFFF; }
  // Pixels of colour c inside [l, r) x [t, b).
  int Count(int l, int t, int r, int b, TColor c) {
    int n = 0;
    for (int y = t; y < b; ++y)
      for (int x = l; x < r; ++x) n += Px(x, y) == c;
    return n;
  }

  EditorView view{96};
  TBitmap bmp{480, 360};
};

// A 24-bit BMP file of one colour.
inline std::vector<std::uint8_t> SolidBmp(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  const std::uint32_t stride = (static_cast<std::uint32_t>(w) * 3 + 3) / 4 * 4;
  const std::uint32_t rows = stride * static_cast<std::uint32_t>(h);
  std::vector<std::uint8_t> f;
  auto u16 = [&f](std::uint32_t v) { f.push_back(v & 0xFF); f.push_back((v >> 8) & 0xFF); };
  auto u32 = [&u16](std::uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
  f.push_back('B');
  f.push_back('M');
  u32(54 + rows); u16(0); u16(0); u32(54);
  u32(40); u32(static_cast<std::uint32_t>(w)); u32(static_cast<std::uint32_t>(h)); u16(1); u16(24);
  u32(0); u32(rows); u32(3780); u32(3780); u32(0); u32(0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) { f.push_back(b); f.push_back(g); f.push_back(r); }
    for (std::uint32_t p = static_cast<std::uint32_t>(w) * 3; p < stride; ++p) f.push_back(0);
  }
  return f;
}
