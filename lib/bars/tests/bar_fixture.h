#pragma once
// Test helpers: a bar that records what it is asked to repaint, on a form,
// and plain bitmap pictures.
#include <memory>
#include <vector>

#include "lib/bars/tool_bar.h"
#include "platform/gui/forms.h"
#include "platform/rtl/conversions.h"

// Records relayouts and single-button repaints.
class TRecordingBar : public TMToolBar {
 public:
  explicit TRecordingBar(TComponent* owner) : TMToolBar(owner) {}
  void RebuildButtons(bool forResize) override {
    ++rebuilds;
    TMToolBar::RebuildButtons(forResize);
  }
  void InvalidateButton(int index) override {
    invalidated.push_back(index);
    TMToolBar::InvalidateButton(index);
  }
  void Reset() {
    rebuilds = 0;
    invalidated.clear();
  }
  int rebuilds = 0;
  std::vector<int> invalidated;
};

// A w x h bitmap picture: a white field with a coloured square inside.
inline std::unique_ptr<TPicture> SquarePicture(int w, int h, TColor color, int inset = 2) {
  auto bmp = std::make_unique<TBitmap>(w, h);
  bmp->SetPixelFormat(pf24bit);
  TCanvas* c = bmp->Canvas();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(clWhite);
  c->FillRect(Rect(0, 0, w, h));
  c->Brush()->SetColor(color);
  c->FillRect(Rect(inset, inset, w - inset, h - inset));
  auto pic = std::make_unique<TPicture>();
  pic->SetGraphic(bmp.get());
  return pic;
}

// A form with one bar across its top.
struct BarOnForm {
  explicit BarOnForm(int width = 300) {
    form = new TForm(nullptr);
    form->SetBounds(0, 0, width + 40, 200);
    bar = new TRecordingBar(form);
    bar->SetParent(form);
    bar->SetAlign(alNone);
    bar->SetAutoSize(false);
    bar->SetBounds(0, 0, width, 50);
  }
  ~BarOnForm() { delete form; }
  BarOnForm(const BarOnForm&) = delete;
  BarOnForm& operator=(const BarOnForm&) = delete;

  // Adds a named icon with a picture and a button showing it.
  TMToolIcon* AddIconButton(const AnsiString& name, int pictureSize = 24, TColor color = clRed) {
    TMToolIcon* icon = bar->Icons()->Add();
    icon->SetName(name);
    auto pic = SquarePicture(pictureSize, pictureSize, color);
    icon->SetPicture(pic.get());
    bar->Buttons()->Add()->SetIcon(icon);
    return icon;
  }

  TForm* form;
  TRecordingBar* bar;
};
