#include "lib/print/fm_print_form_kit.h"

#include "platform/gui/bitmap.h"
#include "platform/gui/std_controls.h"

namespace fm_print {

void SetUpDialog(TForm* form, const char* name, int clientWidth, int clientHeight, const char* fontName,
                 int fontHeight) {
  form->SetName(name);
  form->SetBorderStyle(bsSingle);
  form->SetBorderIcons(TBorderIcons{biSystemMenu});
  form->SetPosition(poScreenCenter);
  form->SetScaled(false);
  form->SetColor(clBtnFace);
  form->Font()->SetName(fontName);
  form->Font()->SetHeight(fontHeight);
  form->Font()->SetCharset(238);
  form->Font()->SetColor(clWindowText);
  form->SetClientSize(clientWidth, clientHeight);
}

TLabel* MakeLabel(TForm* form, TWinControl* parent, const char* name, int left, int top, const AnsiString& caption) {
  auto* l = new TLabel(form);
  l->SetName(name);
  l->SetParent(parent);
  l->SetLeft(left);
  l->SetTop(top);
  l->SetCaption(caption);
  return l;
}

TEdit* MakeEdit(TForm* form, TWinControl* parent, const char* name, int left, int top, int width, int height) {
  auto* e = new TEdit(form);
  e->SetName(name);
  e->SetParent(parent);
  e->SetBounds(left, top, width, height);
  e->SetText(UnicodeString());
  return e;
}

TButton* MakeButton(TForm* form, TWinControl* parent, const char* name, int left, int top, int width, int height,
                    const AnsiString& caption) {
  auto* b = new TButton(form);
  b->SetName(name);
  b->SetParent(parent);
  b->SetBounds(left, top, width, height);
  b->SetCaption(caption);
  return b;
}

// The picture of a speed button: enabled and greyed side by side, 16 x 16
// each; the lower-left pixel's colour is the transparent one.
void DrawGlyph(TBitmap* bitmap, Glyph kind) {
  constexpr TColor kClear = static_cast<TColor>(0x00FF00FF);
  bitmap->SetPixelFormat(pf24bit);
  bitmap->SetSize(32, 16);
  TCanvas* c = bitmap->Canvas();
  c->Brush()->SetColor(kClear);
  c->FillRect(TRect(0, 0, 32, 16));
  for (int cell = 0; cell < 2; ++cell) {
    const int x = cell * 16;
    const bool on = cell == 0;
    const TColor ink = on ? clNavy : clGray;
    const TColor paper = on ? clWhite : clSilver;
    c->Pen()->SetColor(ink);
    c->Brush()->SetColor(ink);
    auto tri = [&](int tip, int base) {  // an arrow head pointing from base to tip
      c->Polygon({TPoint(x + base, 3), TPoint(x + tip, 8), TPoint(x + base, 13)});
    };
    auto sheet = [&](int l, int t, int r, int b) {
      c->Pen()->SetColor(on ? clBlack : clGray);
      c->Brush()->SetColor(paper);
      c->Rectangle(x + l, t, x + r, b);
      c->Pen()->SetColor(ink);
      c->Brush()->SetColor(ink);
    };
    switch (kind) {
      case Glyph::Help:
        c->Font()->SetColor(ink);
        c->Brush()->SetStyle(bsClear);
        c->TextOut(x + 4, 1, "?");
        c->Brush()->SetStyle(bsSolid);
        break;
      case Glyph::First:
        c->FillRect(TRect(x + 3, 3, x + 5, 14));
        tri(6, 12);
        break;
      case Glyph::Previous:
        tri(4, 10);
        break;
      case Glyph::Next:
        tri(11, 5);
        break;
      case Glyph::Last:
        tri(9, 3);
        c->FillRect(TRect(x + 11, 3, x + 13, 14));
        break;
      case Glyph::PageSize:
        sheet(3, 1, 13, 15);
        c->FillRect(TRect(x + 5, 4, x + 11, 5));
        c->FillRect(TRect(x + 5, 7, x + 11, 8));
        c->FillRect(TRect(x + 5, 10, x + 9, 11));
        break;
      case Glyph::PageWidth:
        sheet(1, 3, 15, 13);
        c->FillRect(TRect(x + 3, 7, x + 13, 9));
        c->Polygon({TPoint(x + 3, 5), TPoint(x + 3, 10), TPoint(x + 1, 8)});
        c->Polygon({TPoint(x + 12, 5), TPoint(x + 12, 10), TPoint(x + 14, 8)});
        break;
      case Glyph::Print:
        sheet(4, 1, 12, 7);
        c->Pen()->SetColor(on ? clBlack : clGray);
        c->Brush()->SetColor(on ? clSilver : clBtnFace);
        c->Rectangle(x + 1, 6, x + 15, 12);
        sheet(4, 10, 12, 15);
        break;
      case Glyph::Config:
        c->Brush()->SetColor(on ? clOlive : clGray);
        c->Ellipse(x + 3, 3, x + 13, 13);
        c->FillRect(TRect(x + 7, 1, x + 9, 15));
        c->FillRect(TRect(x + 1, 7, x + 15, 9));
        c->Brush()->SetColor(on ? clWhite : clSilver);
        c->Ellipse(x + 6, 6, x + 10, 10);
        break;
      case Glyph::Exit:
        c->Pen()->SetColor(on ? clMaroon : clGray);
        c->Brush()->SetColor(on ? clMaroon : clGray);
        c->Rectangle(x + 3, 1, x + 11, 15);
        c->Brush()->SetColor(on ? clYellow : clSilver);
        c->Polygon({TPoint(x + 8, 5), TPoint(x + 14, 8), TPoint(x + 8, 11)});
        break;
      case Glyph::Export:
        sheet(1, 4, 10, 15);
        c->Brush()->SetColor(on ? clGreen : clGray);
        c->Pen()->SetColor(on ? clGreen : clGray);
        c->FillRect(TRect(x + 7, 3, x + 12, 5));
        c->Polygon({TPoint(x + 11, 0), TPoint(x + 15, 4), TPoint(x + 11, 8)});
        break;
    }
  }
}

}  // namespace fm_print
