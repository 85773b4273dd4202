#include "lib/print/fm_print_form_kit.h"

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

}  // namespace fm_print
