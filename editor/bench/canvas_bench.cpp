// Opens a label file of 100 mixed elements through the editor's open
// command and paints the canvas at zoom 1, as a user opening a label sees
// it, and prints the time of the whole step. Goal: 50 ms.
// Run: QT_QPA_PLATFORM=offscreen build/editor/editor_canvas_bench
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "editor/main_form.h"
#include "labeldoc/dib.h"
#include "labeldoc/label_file.h"
#include "platform/gui/bitmap.h"
#include "platform/gui/gui_app.h"
#include "platform/gui/std_controls.h"
#include "platform/system/file_system.h"

namespace {

// Makes an uncompressed 24-bit BMP in memory. Each row is padded to a multiple of 4 bytes: 60
// pixels take 180 bytes and need no padding, 61 take 183 and become 184. The pixels start at 54,
// after the 14-byte file header and the 40-byte info header.
std::vector<std::uint8_t> Bmp(int w, int h) {
  const std::uint32_t stride = (static_cast<std::uint32_t>(w) * 3 + 3) / 4 * 4, rows = stride * h;
  std::vector<std::uint8_t> f{'B', 'M'};
  // Writes the low byte first, as the BMP format requires, whatever the byte order of the machine.
  auto u16 = [&f](std::uint32_t v) { f.push_back(v & 0xFF); f.push_back((v >> 8) & 0xFF); };
  auto u32 = [&u16](std::uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
  u32(54 + rows); u16(0); u16(0); u32(54);
  u32(40); u32(w); u32(h); u16(1); u16(24); u32(0); u32(rows); u32(3780); u32(3780); u32(0); u32(0);
  for (std::uint32_t i = 0; i < rows; ++i) f.push_back(static_cast<std::uint8_t>(i * 7));
  return f;
}

// Cycles through six cases until there are 100 elements: 17 texts, 34 fields, 17 barcodes, 16
// shapes and 16 images.
TLabelDocument MixedLabel() {
  TLabelDocument doc;
  doc.label_width = 100;
  doc.label_height = 150;
  doc.grid_visible = true;
  const auto bytes = Bmp(60, 40);
  const auto picture = labelfile::Dib::FromBmp(bytes.data(), bytes.size());
  for (int i = 0; static_cast<int>(doc.elements.size()) < 100; ++i) {
    // Five columns 19 mm apart and rows 7 mm apart. The last element, i = 99, starts at (77, 134),
    // and its far corner at (92, 139) still lies on the 100 by 150 label.
    const auto x = static_cast<std::int16_t>((i % 5) * 19 + 1), y = static_cast<std::int16_t>((i / 5) * 7 + 1);
    std::unique_ptr<Bazowy> e;
    switch (i % 6) {
      case 0: {
        auto t = std::make_unique<TextStatic>();
        t->SetText("Nazwa towaru 123");
        t->rotation = static_cast<std::uint16_t>((i % 4) * 30);
        e = std::move(t);
        break;
      }
      case 1: case 2: {
        auto m = std::make_unique<Mok>();
        // Remainder 1 gives an odd i, so field 4 with two rows; remainder 2 gives an even i, so
        // field 1 with one row.
        m->field_id = i % 2 ? 4 : 1;
        m->rows = static_cast<unsigned char>(1 + i % 2);
        e = std::move(m);
        break;
      }
      case 3: {
        auto b = std::make_unique<Barcode>();
        b->field_id = 3;
        b->height = 6;
        b->orientation = static_cast<unsigned char>(i % 4);
        e = std::move(b);
        break;
      }
      case 4: {
        auto s = std::make_unique<Shape>();
        s->x2 = static_cast<std::int16_t>(x + 15);
        s->y2 = static_cast<std::int16_t>(y + 5);
        s->shape_kind = static_cast<unsigned char>(i % 3);
        s->fill = static_cast<unsigned char>(i % 2);
        e = std::move(s);
        break;
      }
      default: {
        auto img = std::make_unique<Image>();
        img->x2 = static_cast<std::int16_t>(x + 15);
        img->y2 = static_cast<std::int16_t>(y + 5);
        if (i % 2) img->SetPicture(picture);
        e = std::move(img);
        break;
      }
    }
    e->x1 = x;
    e->y1 = y;
    doc.elements.push_back(std::move(e));
  }
  // Comes after the loop, since the uses can be counted only when the elements are in the list.
  doc.CountFieldUses();
  return doc;
}

}  // namespace

int main() {
  EnsureGuiApplication();
  TFrmQXEdytor form(nullptr, 96);
  form.HandleNeeded();
  const AnsiString dir = CreateTempDirectory("qx-canvas-bench-");
  const AnsiString path = dir + "/bench.qxs";
  if (WriteLabelFile(path, MixedLabel()) != TLabelFileError::None) {
    std::printf("cannot write %s\n", path.c_str());
    return 1;
  }
  int paints = 0;
  // Replaces the paint handler with one that counts and then calls the form's own, so the painting
  // measured is the real one.
  form.kartka->OnPaint.Code = [&form, &paints](TObject* sender) {
    ++paints;
    form.kartkaPaint(sender);
  };
  auto open_and_paint = [&] {
    // The path and the pending mark are set anew for each run, before the open command that is to
    // act on them.
    form.fileName = path;
    form.open_pending = 1;
    form.sb_openClick(nullptr);
    // Repaint paints before it returns, which puts the painting inside the timed span.
    form.kartka->Repaint();
  };
  open_and_paint();  // warm the font cache, as the first label of a session does
  const int runs = 20;
  std::vector<double> ms;
  for (int r = 0; r < runs; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    open_and_paint();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  // Needs the sorted list. With 20 runs this is index 10, the upper of the two middle values.
  const double median = ms[ms.size() / 2];
  // The paint count includes the untimed warm-up as well.
  std::printf("open %zu elements and paint the canvas at zoom 1 (96 ppi, grid shown, %d paints): median %.2f ms, "
              "best %.2f ms, worst %.2f ms; %.2f of the 50 ms goal\n",
              form.label.elements.size(), paints, median, ms.front(), ms.back(), median / 50.0);
  DeleteFile(path);
  RemoveDir(dir);
  return 0;
}
