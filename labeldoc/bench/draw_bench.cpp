// Draws a 100 x 150 mm label of 100 elements of mixed kinds at zoom 1 on
// an offscreen editor canvas, as the main window's paint does (both layer
// passes), and prints the time of one whole paint. Goal: under 16 ms.
// Run: QT_QPA_PLATFORM=offscreen build/labeldoc/labeldoc_draw_bench
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "labeldoc/editor_view.h"
#include "labeldoc/elements.h"
#include "platform/gui/bitmap.h"
#include "platform/gui/canvas.h"
#include "platform/gui/gui_app.h"

namespace {

// Builds a whole uncompressed 24-bit BMP in memory, low byte first, in the form Dib::FromBmp
// takes. Rows are padded to a multiple of 4 bytes: for 60 x 40 the stride is (180 + 3) / 4 * 4 =
// 180 and the rows take 7200 bytes, so the file has 54 + 7200 = 7254.
std::vector<std::uint8_t> Bmp(int w, int h) {
  const std::uint32_t stride = (static_cast<std::uint32_t>(w) * 3 + 3) / 4 * 4, rows = stride * h;
  std::vector<std::uint8_t> f{'B', 'M'};
  auto u16 = [&f](std::uint32_t v) { f.push_back(v & 0xFF); f.push_back((v >> 8) & 0xFF); };
  auto u32 = [&u16](std::uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
  u32(54 + rows); u16(0); u16(0); u32(54);
  u32(40); u32(w); u32(h); u16(1); u16(24); u32(0); u32(rows); u32(3780); u32(3780); u32(0); u32(0);
  for (std::uint32_t i = 0; i < rows; ++i) f.push_back(static_cast<std::uint8_t>(i * 7));
  return f;
}

}  // namespace

int main() {
  EnsureGuiApplication();
  EditorView view(96);
  // Set before the elements are made, so that code asking CurrentView() gets this 96 ppi view and
  // not the built-in one, which takes its resolution from the screen.
  SetCurrentView(&view);
  // At 96 ppi and zoom 1 dpm is 4, so the bitmap is 440 x 640 and leaves 40 pixels beyond the
  // label on the right and at the bottom.
  TBitmap bmp(view.dpm * 100 + 40, view.dpm * 150 + 40);
  TCanvas* c = bmp.Canvas();
  const auto picture_bytes = Bmp(60, 40);
  const auto picture = labelfile::Dib::FromBmp(picture_bytes.data(), picture_bytes.size());

  std::vector<std::unique_ptr<Bazowy>> elements;
  for (int i = 0; i < 100; ++i) {
    // Five columns 19 apart and rows 7 apart: i = 99 gives x = 77 and y = 134, still inside 100 x
    // 150.
    const int x = (i % 5) * 19 + 1, y = (i / 5) * 7 + 1;
    switch (i % 6) {
      case 0: {
        auto t = std::make_unique<TextStatic>();
        t->SetText("Nazwa towaru 123");
        t->x1 = x; t->y1 = y; t->rotation = (i % 4) * 30; t->colors = i % 2;
        t->Startup(c);
        elements.push_back(std::move(t));
        break;
      }
      case 1: {
        auto m = std::make_unique<Mok>();
        // Field 4 is a price in the field catalogue, with the sample 99,99.
        m->field_id = 4; m->max_length = 8; m->cents_index = i % 2;
        m->x1 = x; m->y1 = y;
        m->Startup(c);
        elements.push_back(std::move(m));
        break;
      }
      case 2: {
        auto m = std::make_unique<Mok>();
        // Field 1 is the product name; its catalogue limit is 120, here cut to 30.
        m->field_id = 1; m->max_length = 30; m->rows = 2; m->box_width = 18; m->word_break = 4;
        m->x1 = x; m->y1 = y;
        m->Startup(c);
        elements.push_back(std::move(m));
        break;
      }
      case 3: {
        auto b = std::make_unique<Barcode>();
        b->x1 = x; b->y1 = y; b->height = 6; b->orientation = i % 4;
        elements.push_back(std::move(b));
        break;
      }
      case 4: {
        auto s = std::make_unique<Shape>();
        s->x1 = x; s->y1 = y; s->x2 = x + 15; s->y2 = y + 5; s->shape_kind = i % 3; s->fill = i % 2;
        s->style = i % 3;
        elements.push_back(std::move(s));
        auto l = std::make_unique<Line>();
        l->x1 = x; l->y1 = y + 6; l->x2 = x + 17; l->y2 = y + 2; l->width = 3;
        elements.push_back(std::move(l));
        // This case adds two elements, so it also uses up two indices and the total stays at 100.
        ++i;
        break;
      }
      default: {
        auto img = std::make_unique<Image>();
        img->x1 = x; img->y1 = y; img->x2 = x + 15; img->y2 = y + 5;
        if (i % 2) img->SetPicture(picture);
        elements.push_back(std::move(img));
        break;
      }
    }
  }
  // Runs once, outside the timed lambda, so its cost is not in the figures.
  for (auto& e : elements) e->GetFrame(nullptr);

  auto paint = [&] {
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(RGB(192, 192, 192));
    c->FillRect(TRect(0, 0, bmp.Width(), bmp.Height()));
    c->Brush()->SetColor(clWhite);
    c->FillRect(TRect(0, 0, view.dpm * 100, view.dpm * 150));
    // Layer 1 is finished for every element before layer 0 starts, so layer 0 comes out on top
    // where they overlap.
    for (unsigned char layer : {1, 0})
      for (auto& e : elements) e->Paint(c, 0, 0, 3, layer);
  };
  paint();  // warm the font cache, as a first paint of the editor does
  const int runs = 50;
  std::vector<double> ms;
  for (int r = 0; r < runs; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    paint();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  // Sorted, the ends are the best and the worst run; with 50 runs index 25 is the upper of the two
  // middle values.
  std::sort(ms.begin(), ms.end());
  std::printf("label 100 x 150 mm, %zu elements, zoom 1: median %.2f ms, best %.2f ms, worst %.2f ms (goal 16 ms)\n",
              elements.size(), ms[ms.size() / 2], ms.front(), ms.back());
  // The current view is held as a bare pointer, so it is cleared before the local view goes away.
  SetCurrentView(nullptr);
  return 0;
}
