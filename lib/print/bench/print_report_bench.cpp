// Report speed, run by hand (QT_QPA_PLATFORM=offscreen without a display):
//   build/bin/qx_print_report_bench
// Builds and paginates a graphic report of 1,000 records (a header, a
// detail band of six fields filled in OnPlacement, a footer), goal under
// 200 ms; paints one full A4 page of it with frames and a picture at
// 300 dpi onto a 2480 x 3508 bitmap, goal under 50 ms, beside the time of
// clearing that bitmap (the floor). Each figure is the best of several runs.
// Then prints the whole report through the printer component to the file
// printer, with pages as drawing commands and, for reference in the same
// run, as page bitmaps: time, size, and the pages on which pdftotext finds
// the report's text (goal: every page).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "lib/print/bench/sample_report.h"
#include "lib/print/m_printer.h"
#include "platform/print/printer.h"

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

  // The whole report to PDF through the printer component.
  report.OnePicturePerPage = true;
  std::string tmpl = (std::filesystem::temp_directory_path() / "qx-report-bench-XXXXXX").string();
  const std::filesystem::path dir = mkdtemp(tmpl.data());
  Printer()->SetPrintersForTest(std::vector<AnsiString>{"PDF"});
  TMPrinter printer(nullptr);
  printer.PrintOptions = mpoGraphic;
  printer.OnBuildDoc.Code = [&](TMPrinter*, TMPrintDocument* d) { report.Build(*d, 1000); };
  printer.RebuildGraphicDoc();
  const int reportPages = printer.GraphicDoc()->GetPageCount();
  for (bool bitmap : {true, false}) {
    Printer()->SetBitmapPages(bitmap);
    const std::filesystem::path pdf = dir / (bitmap ? "bitmap.pdf" : "commands.pdf");
    printer.JobTitle = pdf.string();
    const auto t0 = Clock::now();
    printer.PrintGraphicToDriver(0, -1);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    int withText = 0;
    for (int p = 1; p <= reportPages; ++p) {
      const std::string cmd = "pdftotext -q -f " + std::to_string(p) + " -l " + std::to_string(p) + " '" +
                              pdf.string() + "' - | grep -q 'Stock report'";
      withText += std::system(cmd.c_str()) == 0;
    }
    std::printf("1,000 records to PDF, %s: %.0f ms, %ju bytes, text on %d of %d pages\n",
                bitmap ? "page bitmaps (the former way)" : "drawing commands", ms,
                static_cast<std::uintmax_t>(std::filesystem::file_size(pdf)), withText, reportPages);
  }
  Printer()->SetBitmapPages(false);
  std::filesystem::remove_all(dir);
  return 0;
}
