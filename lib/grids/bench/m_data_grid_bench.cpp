// Repaints a data grid of 50 visible rows x 20 columns over an in-memory
// data set, in full, offscreen at 96 dpi, and prints the time per repaint
// against the 4 ms goal, as wall time and as the processor time of the process.
// Run by hand: QT_QPA_PLATFORM=offscreen build/bin/qx_data_grid_bench
#include <chrono>
#include <cstdio>
#include <ctime>

#include "lib/data/data_set.h"
#include "lib/data/fields.h"
#include "lib/grids/m_data_grid.h"
#include "lib/grids/m_header.h"
#include "lib/grids/m_text_grid.h"
#include "platform/gui/application.h"
#include "platform/gui/forms.h"
#include "platform/rtl/conversions.h"

int main() {
  constexpr int kRows = 50, kCols = 20, kRowHeight = 16, kColWidth = 60;
  auto* form = new TForm(nullptr);
  form->SetBounds(0, 0, kCols * kColWidth + 40, kRows * kRowHeight + 80);
  auto* ds = new TMDataSet(form);
  auto* header = new TMHeader(form);
  header->SetParent(form);
  header->SetBounds(0, 0, kCols * kColWidth, 20);
  for (int c = 0; c < kCols; ++c) {
    TMField* f = ds->Fields()->Add();
    f->SetName("Pole" + IntToStr(c));
    f->SetType(c % 3 == 0 ? mftInteger : c % 3 == 1 ? mftFloat : mftString);
    TMSection* s = header->Sections()->Add();
    s->SetName(f->Name());
    s->SetSize(kColWidth);
  }
  ds->Open();
  for (int r = 0; r < 200; ++r) {
    ds->Append();
    for (int c = 0; c < kCols; ++c) ds->Fields()->GetFields(c)->SetAsString(IntToStr(r * kCols + c));
  }
  ds->First();
  auto* grid = new TMDataGrid(form);
  grid->SetParent(form);
  grid->SetScrollBars(ssNone);
  grid->SetBounds(0, 20, kCols * kColWidth, kRows * kRowHeight);
  grid->SetRowHeight(kRowHeight);
  grid->SetHeader(header);
  grid->SetDataSet(ds);
  form->Show();
  grid->Invalidate();
  grid->Update();

  constexpr int kRounds = 100;
  const auto start = std::chrono::steady_clock::now();
  const std::clock_t cpu_start = std::clock();
  for (int i = 0; i < kRounds; ++i) {
    grid->Invalidate();
    grid->Update();
  }
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / kRounds;
  const double cpu_ms = 1000.0 * static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC / kRounds;
  std::printf("data grid repaint, %d rows x %d columns: %.3f ms per repaint, processor %.3f ms (%.2f x the 4 ms goal)\n",
              grid->CalcVisibleMaxRowCount(), grid->Cols(), ms, cpu_ms, ms / 4.0);

  // The same cells from a handler, without a data set: what the grid core
  // itself costs.
  grid->SetDataSet(nullptr);
  auto* text = new TMTextGrid(form);
  text->SetParent(form);
  text->SetScrollBars(ssNone);
  text->SetBounds(0, 20, kCols * kColWidth, kRows * kRowHeight);
  text->SetRowHeight(kRowHeight);
  text->SetHeader(header);
  text->SetRows(200);
  grid->SetVisible(false);
  text->OnGetText.Code = [](TObject*, int col, int row, AnsiString& t) { t = IntToStr(row * kCols + col); };
  text->Invalidate();
  text->Update();
  const auto start2 = std::chrono::steady_clock::now();
  const std::clock_t cpu_start2 = std::clock();
  for (int i = 0; i < kRounds; ++i) {
    text->Invalidate();
    text->Update();
  }
  const double ms2 =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start2).count() / kRounds;
  const double cpu_ms2 = 1000.0 * static_cast<double>(std::clock() - cpu_start2) / CLOCKS_PER_SEC / kRounds;
  std::printf("the same cells in a text grid: %.3f ms per repaint, processor %.3f ms\n", ms2, cpu_ms2);
  delete form;
  return 0;
}
