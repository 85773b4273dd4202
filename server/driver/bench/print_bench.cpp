// Printing speed of the driver build: a 4 x 6 inch label (102 x 152 mm)
// with 30 elements (data fields, two barcodes, a line and a picture field)
// drawn at 300 dpi onto a page (goal: under 20 ms); one label from the
// store to the finished PDF file of the file printer, with pages as drawing
// commands against pages as page bitmaps (the former way, measured in the
// same run; goal: 3 times faster); and the PDF of an A4 sheet of 18 labels
// both ways (goal: a tenth of the size); and the worker's processor time
// per label on full sheets: A4 sheets of 18 labels, one label a job as a
// till sends them, with the file of kept labels in use.
//
//   build/server/driver/qxs_gdi_print_bench [labels]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "platform/gui/bitmap.h"
#include "platform/gui/canvas.h"
#include "platform/gui/gui_app.h"
#include "platform/print/printer.h"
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
  auto storeToPdf = [&](bool bitmap) {
    Printer()->SetBitmapPages(bitmap);
    std::vector<double> v;
    for (int i = 0; i < 8; ++i) {
      auto start = clock::now();
      worker.store(job);
      v.push_back(std::chrono::duration<double, std::milli>(clock::now() - start).count());
    }
    std::sort(v.begin() + 1, v.end());
    return v;
  };
  storeToPdf(false);
  const std::vector<double> bitmapMs = storeToPdf(true);
  const std::vector<double> pdfMs = storeToPdf(false);
  Printer()->SetBitmapPages(false);
  // A sheet of 18 labels of 60 x 40 mm on A4, both ways.
  driver::testing::TLabelSpec a4;
  a4.page.left = a4.page.top = 5;
  a4.page.gap_x = a4.page.gap_y = 2;
  a4.records = {driver::testing::FieldRec(1, 2, 2, 10), driver::testing::FieldRec(2, 2, 8, 8),
                driver::testing::LineRec(2, 14, 58, 14, 3), driver::testing::BarcodeRec(3, 5, 17, 15)};
  const auto sheet = dir / "arkusz.qxs";
  driver::testing::WriteLabel(sheet, a4);
  auto sheetBytes = [&](bool bitmap) {
    Printer()->SetBitmapPages(bitmap);
    std::error_code ec;
    std::filesystem::remove_all(dir / "wydruki", ec);
    TJob j = job;
    j.format = sheet.string();
    j.ilosc = 18;
    worker.store(j);
    std::uintmax_t size = 0;
    for (auto& e : std::filesystem::directory_iterator(dir / "wydruki", ec)) size += std::filesystem::file_size(e.path());
    return size;
  };
  const std::uintmax_t sheetBitmap = sheetBytes(true), sheetVector = sheetBytes(false);
  Printer()->SetBitmapPages(false);
  std::filesystem::remove_all(dir / "wydruki");
  // Full sheets, one label a job, with the kept-labels file in use and
  // without it, in turns, so that a busy machine weighs on both alike: the
  // worker thread's processor time per label, the least of the turns.
  auto cpuMs = [](clockid_t clock = CLOCK_THREAD_CPUTIME_ID) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
  };
  constexpr int kSheets = 10, kTurns = 7;
  // The process's time too: the file's lines reach the disk on a thread of
  // their own.
  double withFile = 1e9, withoutFile = 1e9, processWithFile = 1e9, processWithoutFile = 1e9;
  {
    TJob j = job;
    j.format = sheet.string();
    j.ilosc = 1;
    for (int i = 0; i < 18; ++i) worker.store(j);  // the sheet's label is loaded
    int n = 0;
    for (int turn = 0; turn < 2 * kTurns; ++turn) {
      const bool file = turn % 2 == 0;
      if (file) state.OpenSpool(AnsiString((dir / "oczekujace.txt").string()), driver::KeptFileBounds());
      else state.DropSpool();
      const double cpu0 = cpuMs(), process0 = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
      for (int i = 0; i < kSheets * 18; ++i) {
        j.Mokvane[0] = "Towar " + std::to_string(n++);
        worker.store(j);
      }
      const double cpu = cpuMs() - cpu0;
      // The last lines' flush is the turn's too.
      if (file) worker.WaitForKeptOnDisk();
      const double process = cpuMs(CLOCK_PROCESS_CPUTIME_ID) - process0;
      double& best = file ? withFile : withoutFile;
      best = std::min(best, cpu / (kSheets * 18));
      double& bestProcess = file ? processWithFile : processWithoutFile;
      bestProcess = std::min(bestProcess, process / (kSheets * 18));
      std::filesystem::remove_all(dir / "wydruki");
    }
  }
  std::filesystem::remove_all(dir / "wydruki");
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
  std::printf("blad: \"%s\"\n", state.Get(&TJobValues::blad).c_str());
  std::printf("4 x 6 in label, 30 elements, 300 dpi: median %.2f ms, worst %.2f ms (%d labels)\n",
              ms[ms.size() / 2], ms.back(), labels);
  std::printf("store to finished PDF, one label: drawing commands median %.1f ms, page bitmap median %.1f ms (%.1fx)\n",
              pdfMs[4], bitmapMs[4], bitmapMs[4] / pdfMs[4]);
  std::printf("PDF of an A4 sheet of 18 labels: drawing commands %ju bytes, page bitmap %ju bytes (1/%.1f)\n",
              static_cast<std::uintmax_t>(sheetVector), static_cast<std::uintmax_t>(sheetBitmap),
              sheetVector ? static_cast<double>(sheetBitmap) / static_cast<double>(sheetVector) : 0.0);
  std::printf("worker processor time per label, full A4 sheets of 18, one label a job: %.3f ms with the "
              "kept-labels file, %.3f ms without (+%.1f%%; least of %d turns of %d sheets)\n",
              withFile, withoutFile, (withFile / withoutFile - 1) * 100, kTurns, kSheets);
  std::printf("the whole process's processor time per label, the file's flushes to the disk included: %.3f ms with "
              "the file, %.3f ms without (+%.1f%%)\n",
              processWithFile, processWithoutFile, (processWithFile / processWithoutFile - 1) * 100);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
