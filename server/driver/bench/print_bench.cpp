// Printing speed of the driver build: a 4 x 6 inch label (102 x 152 mm)
// with 30 elements (data fields, two barcodes, a line and a picture field)
// drawn at 300 dpi onto a page (goal: under 20 ms), and one label from the
// store to the finished PDF file of the file printer.
//
//   build/server/driver/qxs_gdi_print_bench [labels]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/gui/bitmap.h"
#include "platform/gui/canvas.h"
#include "platform/gui/gui_app.h"
#include "server/driver/print_worker.h"
#include "server/driver/render_units.h"
#include "server/driver/tests/label_files.h"

int main(int argc, char** argv) {
  using clock = std::chrono::steady_clock;
  const int labels = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
  EnsureGuiApplication();
  const auto dir = driver::testing::UniqueTempDir("qx-print-bench");
  setenv("QX_PRINT_DIR", (dir / "wydruki").c_str(), 1);
  {
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(200, 120);
    b.Canvas()->Brush()->SetColor(clBlack);
    b.Canvas()->FillRect(TRect(20, 20, 180, 100));
    b.SaveToFile(AnsiString((dir / "towar.bmp").string()));
  }
  driver::testing::TLabelSpec s;
  s.width = 102;
  s.height = 152;
  s.page.paper = 7;
  s.page.user_width = 102;
  s.page.user_height = 152;
  for (int i = 0; i < 26; ++i) s.records.push_back(driver::testing::FieldRec(1 + i % 20, 2 + (i % 2) * 50, 2 + (i / 2) * 7, 9));
  s.records.push_back(driver::testing::BarcodeRec(3, 5, 100, 15));
  s.records.push_back(driver::testing::BarcodeRec(37, 55, 100, 15));
  s.records.push_back(driver::testing::LineRec(2, 95, 100, 95, 5));
  s.records.push_back(driver::testing::FieldRec(156, 60, 125, 0));
  const auto label = dir / "etykieta.qxs";
  driver::testing::WriteLabel(label, s);

  TJobState state;
  driver::TMain worker(nullptr, {}, state);
  TJob job;
  job.code = JOB_MALUJ;
  job.format = label.string();
  job.drukarka = "PDF";
  job.ilosc = 1;
  for (int i = 0; i < 20; ++i) job.Mokvane[static_cast<std::size_t>(i)] = "Wartość pola " + std::to_string(i + 1);
  job.Mokvane[2] = "A5901234123457";
  job.Mokvane[36] = "A4006381333931";
  job.Mokvane[155] = (dir / "towar.bmp").string();

  // One label from the store to the PDF file; the first one loads fonts.
  std::vector<double> pdfMs;
  for (int i = 0; i < 6; ++i) {
    auto start = clock::now();
    worker.store(job);
    pdfMs.push_back(std::chrono::duration<double, std::milli>(clock::now() - start).count());
  }
  // Drawing only, onto a page of the label's size.
  TBitmap page;
  page.SetPixelFormat(pf24bit);
  page.SetSize(driver::MmToDots(102), driver::MmToDots(152));
  worker.dc = page.Canvas();
  for (std::size_t i = 0; i < job.Mokvane.size(); ++i) driver::label_values.Mokvane[i] = job.Mokvane[i];
  worker.maluj(0);
  std::vector<double> ms;
  for (int i = 0; i < labels; ++i) {
    auto start = clock::now();
    worker.maluj(0);
    ms.push_back(std::chrono::duration<double, std::milli>(clock::now() - start).count());
  }
  worker.dc = nullptr;
  std::sort(ms.begin(), ms.end());
  std::sort(pdfMs.begin() + 1, pdfMs.end());
  std::printf("blad: \"%s\"\n", state.Get(&TJobValues::blad).c_str());
  std::printf("4 x 6 in label, 30 elements, 300 dpi: median %.2f ms, worst %.2f ms (%d labels)\n",
              ms[ms.size() / 2], ms.back(), labels);
  std::printf("store to finished PDF, one label: median %.1f ms (first %.1f ms)\n", pdfMs[3], pdfMs[0]);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
