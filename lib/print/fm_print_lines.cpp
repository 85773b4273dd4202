#include "lib/print/fm_print_lines.h"

#include <memory>

#include "lib/print/fm_print_form_kit.h"
#include "lib/print/print_field.h"
#include "platform/gui/std_controls.h"

TFmPrintLines::TFmPrintLines(TComponent* owner) : TForm(owner) {
  fm_print::SetUpDialog(this, "FmPrintLines", 492, 240, "MS Sans Serif", -11);
  Constraints()->SetMinWidth(400);
  Constraints()->SetMinHeight(200);

  BtnOK = fm_print::MakeButton(this, this, "BtnOK", 72, 200, 81, 33, "&OK");
  BtnOK->SetAnchors(TAnchors{akLeft, akBottom});
  BtnOK->SetDefault(true);
  BtnOK->SetModalResult(mrOk);
  BtnCancel = fm_print::MakeButton(this, this, "BtnCancel", 339, 200, 81, 33, A("&Anuluj"));
  BtnCancel->SetAnchors(TAnchors{akRight, akBottom});
  BtnCancel->SetCancel(true);
  BtnCancel->SetModalResult(mrCancel);
  for (TButton* b : {BtnOK, BtnCancel}) {
    b->SetParentFont(false);
    b->Font()->SetName("Arial");
    b->Font()->SetHeight(-12);
  }
  Memo = new TMemo(this);
  Memo->SetName("Memo");
  Memo->SetParent(this);
  Memo->SetBounds(8, 24, 476, 169);
  Memo->SetAnchors(TAnchors{akLeft, akTop, akRight, akBottom});
  Memo->SetParentFont(false);
  Memo->Font()->SetName("Courier New");
  Memo->Font()->SetHeight(-13);
  Memo->SetScrollBars(ssBoth);
  Memo->SetWordWrap(false);
  Memo->Lines()->Clear();
  Memo->OnKeyDown = Bind(this, &TFmPrintLines::MemoKeyDown);
  LblMemo = fm_print::MakeLabel(this, this, "LblMemo", 8, 4, A("&Edycja linii tekstu:"));
  LblMemo->SetParentFont(false);
  LblMemo->Font()->SetName("MS Sans Serif");
  LblMemo->Font()->SetHeight(-13);
  LblMemo->SetFocusControl(Memo);
  SetCaption(A("Edytor linii pola wydruku"));
  if (EMException::IsEnglish()) {
    SetCaption("Print Field text editor");
    LblMemo->SetCaption("&Lin&es of text:");
    BtnCancel->SetCaption("&Cancel");
  }
  BtnOK->SetTabOrder(1);
  BtnCancel->SetTabOrder(2);
  Memo->SetTabOrder(0);
  SetActiveControl(Memo);
  DoCreate();
}

TFmPrintLines::~TFmPrintLines() { DestroyComponents(); }

bool TFmPrintLines::EditLines(TMPrintField* field) {
  if (!field) return false;
  auto dlg = std::make_unique<TFmPrintLines>(nullptr);
  dlg->Memo->Lines()->Assign(*field->Lines());
  const bool ok = dlg->ShowModal() == mrOk;
  if (ok) field->SetLines(dlg->Memo->Lines());
  return ok;
}

void TFmPrintLines::MemoKeyDown(TObject*, WORD& key, TShiftState shift) {
  if (key == VK_ESCAPE && !shift.Contains(ssShift) && !shift.Contains(ssCtrl) && !shift.Contains(ssAlt)) {
    key = 0;
    SetModalResult(mrCancel);
  }
}
