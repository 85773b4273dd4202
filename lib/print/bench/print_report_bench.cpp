// Report speed, run by hand (QT_QPA_PLATFORM=offscreen without a display):
//   build/bin/qx_print_report_bench
// Builds and paginates a graphic report of 1,000 records (a header, a
// detail band of six fields filled in OnPlacement, a footer), goal under
// 200 ms; paints one full A4 page of it with frames and a picture at
// 300 dpi onto a 2480 x 3508 bitmap, goal under 50 ms, beside the time of
// clearing that bitmap (the floor). Each figure is the best of several runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

#include "lib/print/bench/sample_report.h"

using Clock = std::chrono::steady_clock;

namespace {

double BestMs(int runs, const std::function<void()>& fn) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    fn();
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  return best;
}

void Report(const char* what, double ms, double goal) {
  std::printf("%-58s %8.2f ms   goal %5.0f ms   ratio %.2f\n", what, ms, goal, ms / goal);
}

}  // namespace

int main() {
  SampleReport report;
  report.OnePicturePerPage = true;
  TMPrintDocument doc(false);
  int pages = 0;
  const double build = BestMs(5, [&] {
    doc.ClearPages();
    report.Build(doc, 1000);
    pages = doc.GetPageCount();
  });
  std::printf("%d pages\n", pages);
  Report("build and paginate 1,000 records", build, 200);

  TBitmap bmp;
  bmp.SetPixelFormat(pf32bit);
  bmp.SetSize(2480, 3508);
  TCanvas* canvas = bmp.Canvas();
  auto clear = [&] {
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(0xFFFFFF);
    canvas->FillRect(TRect(0, 0, 2480, 3508));
  };
  TMPrintPage* page = doc.GetPages(1);
  const double floor = BestMs(10, clear);
  const double paint = BestMs(10, [&] {
    clear();
    page->Paint(canvas, 0, 0, 300, 300, pctxDocPreview, nullptr);
  });
  std::printf("%d band images on the page\n", page->GetBandImageCount());
  Report("clear and paint one A4 page at 300 dpi", paint, 50);
  Report("  of which clearing the bitmap (the floor)", floor, 50);

  // The same page with the picture in every record.
  report.OnePicturePerPage = false;
  doc.ClearPages();
  report.Build(doc, 1000);
  page = doc.GetPages(1);
  const double everyPicture = BestMs(10, [&] {
    clear();
    page->Paint(canvas, 0, 0, 300, 300, pctxDocPreview, nullptr);
  });
  Report("the same with a picture in every record", everyPicture, 50);
  return 0;
}
