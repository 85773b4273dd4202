// Repaints a status button bar of 12 buttons in full, offscreen at 96 dpi,
// and prints the time per repaint against the 2 ms goal (a frame is 16 ms).
// Run by hand: QT_QPA_PLATFORM=offscreen build/bin/qx_status_bar_bench
#include <chrono>
#include <cstdio>

#include "lib/bars/status_button_bar.h"
#include "platform/gui/application.h"
#include "platform/gui/forms.h"
#include "platform/rtl/conversions.h"

int main() {
  auto* form = new TForm(nullptr);
  form->SetBounds(0, 0, 1400, 120);
  form->Font()->SetName("Arial");
  form->Font()->SetHeight(-11);
  auto* bar = new TMStatusButtonBar(form);
  bar->SetParent(form);
  bar->Buttons()->BeginUpdate();
  for (int i = 0; i < 12; ++i) {
    TMStatusButton* b = bar->Buttons()->Add();
    b->SetText("Polecenie " + IntToStr(i + 1));
    b->SetShortCut(static_cast<WORD>(0x70 + i));  // F1 .. F12
    if (i % 5 == 2) b->SetEnabled(false);
    if (i == 0) b->SetShowAsDefault(true);
  }
  bar->Buttons()->EndUpdate();
  form->Show();
  bar->Repaint();

  constexpr int kRounds = 300;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRounds; ++i) {
    bar->Invalidate();
    bar->Update();
  }
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / kRounds;
  std::printf("status button bar repaint, 12 buttons, %dx%d: %.3f ms per repaint (%.2f x the 2 ms goal)\n",
              bar->Width(), bar->Height(), ms, ms / 2.0);
  delete form;
  return 0;
}
