// Repaints a drawn menu bar of 10 menus in full, offscreen at 96 dpi, and
// prints the time per repaint against the 2 ms goal (a frame is 16 ms).
// Run by hand: QT_QPA_PLATFORM=offscreen build/bin/qx_mok_menu_bench
#include <chrono>
#include <cstdio>

#include "lib/bars/mok_menu.h"
#include "platform/gui/application.h"
#include "platform/gui/forms.h"

int main() {
  auto* form = new TForm(nullptr);
  form->SetBounds(0, 0, 1200, 120);
  auto* menu = new TMainMenu(form);
  const char* captions[] = {"&File", "&Edit", "&View", "&Insert", "F&ormat",
                            "&Tools", "&Data", "&Window", "&Help", "E&xtras"};
  for (const char* c : captions) {
    auto* item = new TMenuItem(form);
    item->SetCaption(c);
    menu->Items()->Add(item);
    for (int k = 0; k < 5; ++k) {
      auto* sub = new TMenuItem(form);
      sub->SetCaption("&Command");
      item->Add(sub);
    }
  }
  auto* bar = new TMokMenu(form);
  bar->SetParent(form);
  bar->SetMenuDrawStyle(mendsAero);
  bar->SetBorderWidth(2);
  bar->SetMenuTemplate(menu);
  form->Show();
  bar->SetFocus();
  bar->Repaint();

  constexpr int kRounds = 300;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRounds; ++i) {
    bar->Invalidate();
    bar->Update();
  }
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / kRounds;
  std::printf("menu bar repaint, 10 menus, %dx%d: %.3f ms per repaint (%.2f x the 2 ms goal)\n", bar->Width(),
              bar->Height(), ms, ms / 2.0);
  delete form;
  return 0;
}
