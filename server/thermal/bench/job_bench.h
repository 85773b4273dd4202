#pragma once
// What the thermal job benchmarks share: a 20-element label with a picture
// (its pixels stay in the printer), 339 variables filled, and the timing of
// a job text built again and again against its time on the wire at 115,200
// baud.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "server/core/mokvane_names.h"
#include "server/thermal/thermal_elements.h"

namespace thermal_bench {

struct BenchLabel {
  std::vector<std::unique_ptr<thermal::Bazowy>> owned;
  std::vector<thermal::Bazowy*> list;
};

inline BenchLabel MakeBenchLabel() {
  using namespace thermal;
  screen_dpi = 96;
  BenchLabel label;
  auto& owned = label.owned;
  for (int i = 0; i < 20; ++i) {
    std::unique_ptr<Bazowy> e;
    switch (i % 6) {
      case 0: {
        auto t = std::make_unique<Text>();
        t->x1 = 2 + i;
        t->y1 = 3 + i;
        e = std::move(t);
        break;
      }
      case 1: {
        auto m = std::make_unique<Mok>();
        m->field_id = i + 1;
        m->max_length = 30;
        m->right_aligned = 1;
        m->text_width = 150;
        e = std::move(m);
        break;
      }
      case 2: {
        auto b = std::make_unique<Barcode>();
        b->field_id = 3;
        e = std::move(b);
        break;
      }
      case 3: {
        auto l = std::make_unique<Line>();
        l->x1 = l->x2 = 10;
        l->y2 = 30;
        e = std::move(l);
        break;
      }
      case 4: {
        auto s = std::make_unique<Shape>();
        s->x2 = 30;
        s->y2 = 20;
        e = std::move(s);
        break;
      }
      default: {
        auto t = std::make_unique<Text>();
        t->angle = 90;
        e = std::move(t);
        break;
      }
    }
    owned.push_back(std::move(e));
  }
  // The picture's record names it; its pixels stay in the printer.
  {
    std::vector<std::uint8_t> bmp(62 + 4 * 8, 0);
    bmp[0] = 'B', bmp[1] = 'M', bmp[2] = static_cast<std::uint8_t>(bmp.size()), bmp[10] = 62;
    bmp[14] = 40, bmp[18] = 8, bmp[22] = 8, bmp[26] = 1, bmp[28] = 1;
    auto im = std::make_unique<Image>();
    im->x1 = 30, im->y1 = 30, im->x2 = 40, im->y2 = 40;
    im->no_picture = 0;
    im->picture_no = 19;
    im->dib = labelfile::Dib::FromBmp(bmp.data(), bmp.size());
    owned.back() = std::move(im);
  }
  for (auto& e : owned) label.list.push_back(e.get());
  return label;
}

template <class Variables>
void FillVariables(Variables& vars) {
  for (int i = 0; i < MOKVANE_COUNT; ++i) vars[i] = "Wartosc " + std::to_string(i + 1);
  vars[2] = "A5901234123457";
}

// build() makes one job text and answers its size in bytes.
template <class Build>
int ReportJobBuild(Build build) {
  const int rounds = 20000;
  std::size_t bytes = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (int r = 0; r < rounds; ++r) bytes = build();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / rounds;
  const double wire = bytes * 10.0 / 115200.0;
  std::printf("job %zu bytes, build %.2f us, wire %.2f ms, build/wire %.4f%%\n", bytes, seconds * 1e6, wire * 1e3,
              100.0 * seconds / wire);
  return 0;
}

}  // namespace thermal_bench
