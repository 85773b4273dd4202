// Repaints a tool panel of 5 sections of 20 buttons in full, offscreen at
// 96 dpi, and prints the time per repaint against the 1.5 ms goal.
// Run by hand: QT_QPA_PLATFORM=offscreen build/bin/qx_tool_panel_bench
#include <chrono>
#include <ctime>
#include <cstdio>

#include "lib/bars/tool_panel.h"
#include "platform/gui/application.h"
#include "platform/gui/forms.h"
#include "platform/rtl/conversions.h"

int main() {
  auto* form = new TForm(nullptr);
  form->SetBounds(0, 0, 420, 900);
  auto* panel = new TMToolPanel(form);
  panel->SetParent(form);
  panel->SetBounds(0, 0, 400, 880);
  panel->SetLinesOfText(2);
  for (int s = 0; s < 5; ++s) {
    TMToolPanelButton* section = panel->Buttons()->Add();
    section->SetTitle("Section " + IntToStr(s));
    section->SetIsSection(true);
    for (int i = 0; i < 20; ++i) panel->Buttons()->Add()->SetTitle("Command " + IntToStr(s * 20 + i));
  }
  panel->SetSelBtn(3);
  form->Show();
  panel->Repaint();  // builds the background cache once

  constexpr int kRounds = 100;
  const auto start = std::chrono::steady_clock::now();
  const std::clock_t cpuStart = std::clock();
  for (int i = 0; i < kRounds; ++i) {
    panel->Invalidate();
    panel->Update();
  }
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / kRounds;
  // The processor time as well: on a busy machine the clock time says more
  // about the other programs than about this one.
  const double cpuMs = 1000.0 * static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC / kRounds;
  std::printf("tool panel repaint, 100 buttons in 5 sections, %dx%d: %.3f ms per repaint (%.2f x the 1.5 ms goal), "
              "%.3f ms of processor time\n",
              panel->Width(), panel->Height(), ms, ms / 1.5, cpuMs);
  delete form;
  return 0;
}
