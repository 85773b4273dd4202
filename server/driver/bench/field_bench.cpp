// Drawing speed of one label: 100 x 60 mm with 30 data fields (markup,
// prices, multi-line boxes) at 300 dpi on an offscreen page. Goal: under
// 10 ms per label.
//
//   build/server/driver/qxs_gdi_field_bench [labels]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/gui/bitmap.h"
#include "platform/gui/gui_app.h"
#include "server/driver/render_units.h"
#include "server/driver/tests/sample_label.h"

int main(int argc, char** argv) {
  using clock = std::chrono::steady_clock;
  const int labels = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
  EnsureGuiApplication();
  driver::dpi = 300;
  driver::dpm = 300 / 25.4f;
  TBitmap page;
  page.SetPixelFormat(pf24bit);
  page.SetSize(1181, 709);
  HDC dc = page.Canvas();
  auto label = driver::testing::BenchmarkLabel();

  // The first drawing loads the fonts; it is not counted.
  driver::testing::DrawLabel(dc, label);
  std::vector<double> ms;
  ms.reserve(static_cast<std::size_t>(labels));
  for (int i = 0; i < labels; ++i) {
    auto start = clock::now();
    driver::testing::DrawLabel(dc, label);
    ms.push_back(std::chrono::duration<double, std::milli>(clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  double sum = 0;
  for (double v : ms) sum += v;
  std::printf("label 100 x 60 mm, %zu fields, 300 dpi, %d drawings\n", label.size(), labels);
  std::printf("per label: median %.2f ms, mean %.2f ms, 90th percentile %.2f ms (goal: under 10 ms)\n",
              ms[ms.size() / 2], sum / static_cast<double>(ms.size()), ms[ms.size() * 9 / 10]);
  return 0;
}
