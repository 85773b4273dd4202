#pragma once
// Test helpers: the print preview's status button bar (Eksport F3, Wydruk
// F4, Ustawienia F5, Wyjście Esc) under an edit on a shown form, a bar that
// records what it is asked to refresh, and text measuring.
#include <filesystem>
#include <string>
#include <vector>

#include "lib/bars/status_button_bar.h"
#include "platform/gui/application.h"
#include "platform/gui/forms.h"
#include "platform/gui/std_controls.h"
#include "platform/gui/test_support.h"
#include "platform/rtl/conversions.h"

constexpr TColor kBarFace = RGB(212, 208, 200);
// "Wyjście" in the system's code page.
inline const AnsiString kWyjscie = "Wyj\x9c" "cie";

class TRecordingStatusBar : public TMStatusButtonBar {
 public:
  explicit TRecordingStatusBar(TComponent* owner) : TMStatusButtonBar(owner) {}
  void UpdateButton(int id) override {
    if (id == -1) ++fullUpdates;
    else refreshed.push_back(id);
    TMStatusButtonBar::UpdateButton(id);
  }
  void Reset() {
    fullUpdates = 0;
    refreshed.clear();
  }
  int fullUpdates = 0;
  std::vector<int> refreshed;
};

struct PreviewBar {
  explicit PreviewBar(TFormBorderStyle border = bsSingle, int width = 420, bool fourButtons = true) {
    form = new TForm(nullptr);
    form->SetBorderStyle(border);
    form->SetBounds(20, 20, width, 160);
    form->Font()->SetName("Arial");
    form->Font()->SetHeight(-11);
    form->Font()->SetColor(clBlack);
    edit = new TEdit(form);
    edit->SetParent(form);
    edit->SetBounds(10, 10, 120, 22);
    edit->SetTabOrder(0);
    bar = new TRecordingStatusBar(form);
    bar->SetParent(form);
    bar->SetColor(kBarFace);
    if (fourButtons) {
      bar->Buttons()->BeginUpdate();
      Add("Eksport", 114);
      Add("Wydruk", 115);
      Add("Ustawienia", 116);
      Add(kWyjscie, 27);
      bar->Buttons()->EndUpdate();
    }
    form->Show();
    edit->SetFocus();
    bar->Reset();
  }
  ~PreviewBar() {
    delete form;
    Application->ProcessMessages();
  }
  PreviewBar(const PreviewBar&) = delete;
  PreviewBar& operator=(const PreviewBar&) = delete;

  TMStatusButton* Add(const AnsiString& text, WORD shortCut = 0) {
    TMStatusButton* b = bar->Buttons()->Add();
    b->SetText(text);
    b->SetShortCut(shortCut);
    return b;
  }
  TMStatusButton* Btn(int i) { return bar->Buttons()->GetButtons(i); }
  // The client rectangle of an item (a button index or a scroll button).
  TRect ItemRect(int id) {
    int l = 0, r = 0;
    bar->ComputeButtonPosition(id, l, r);
    return TRect(l, TStatusWindow::kBorderTop, r, bar->ClientHeight());
  }
  TPoint Centre(int id) {
    TRect r = ItemRect(id);
    return TPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  }
  // Width of a text in the bar's font (bold on request).
  int TextWidth(const AnsiString& s, bool bold = false) {
    HDC dc = CreateCompatibleDC(nullptr);
    int w = 0;
    {
      TCanvas* c = dc;
      c->SetFont(bar->Font());
      TFontStyles st;
      if (bold) st << fsBold;
      c->Font()->SetStyle(st);
      w = c->TextWidth(s);
    }
    DeleteDC(dc);
    return w;
  }
  void Png(const std::string& name) {
    const std::filesystem::path dir = std::filesystem::path(QX_BINARY_DIR) / "lib" / "bars" / "pictures";
    std::filesystem::create_directories(dir);
    qx::gui::testing::SaveControlToPng(bar, AnsiString((dir / name).string()));
  }

  TForm* form;
  TEdit* edit;
  TRecordingStatusBar* bar;
};
