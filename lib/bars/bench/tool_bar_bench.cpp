// Repaints a 40-button icon toolbar in full, offscreen at 96 dpi, and prints
// the time per repaint against the 2 ms goal (a frame is 16 ms).
// Run by hand: QT_QPA_PLATFORM=offscreen build/bin/qx_tool_bar_bench
#include <chrono>
#include <cstdio>
#include <memory>

#include "lib/bars/tool_bar.h"
#include "platform/gui/application.h"
#include "platform/gui/forms.h"
#include "platform/rtl/conversions.h"

namespace {

std::unique_ptr<TBitmap> Picture24(int seed) {
  auto bmp = std::make_unique<TBitmap>(24, 24);
  bmp->SetPixelFormat(pf24bit);
  TCanvas* c = bmp->Canvas();
  c->Brush()->SetColor(clWhite);
  c->FillRect(Rect(0, 0, 24, 24));
  c->Brush()->SetColor(RGB(40 + seed * 5 % 200, 90, 200 - seed * 3 % 150));
  c->FillRect(Rect(3, 3, 21, 21));
  c->Pen()->SetColor(clBlack);
  c->MoveTo(3, 12);
  c->LineTo(21, 12);
  return bmp;
}

}  // namespace

int main() {
  auto* form = new TForm(nullptr);
  form->SetBounds(0, 0, 1600, 120);
  auto* bar = new TMToolBar(form);
  bar->SetParent(form);
  bar->SetToolBarDrawStyle(mtbdsAero);
  bar->SetHotBkColor(clWhite);
  for (int i = 0; i < 40; ++i) {
    TMToolIcon* icon = bar->Icons()->Add();
    icon->SetName("i_cmd" + IntToStr(i));
    TPicture pic;
    auto bmp = Picture24(i);
    pic.SetGraphic(bmp.get());
    icon->SetPicture(&pic);
    if (i % 7 == 3) icon->SetEnabled(false);
    bar->Buttons()->Add()->SetIcon(icon);
  }
  form->Show();
  bar->Repaint();  // caches the tinted renderings once

  constexpr int kRounds = 200;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRounds; ++i) {
    bar->Invalidate();
    bar->Update();
  }
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / kRounds;
  std::printf("tool bar repaint, 40 buttons, %dx%d: %.3f ms per repaint (%.2f x the 2 ms goal)\n", bar->Width(),
              bar->Height(), ms, ms / 2.0);
  delete form;
  return 0;
}
