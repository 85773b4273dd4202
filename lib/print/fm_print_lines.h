#pragma once
// The editor of a print field's text lines. It works on a copy: the field
// takes the lines only when the user confirms.
#include "platform/gui/forms.h"

class TButton;
class TLabel;
class TMemo;
class TMPrintField;

class TFmPrintLines : public TForm {
  QX_PERSISTENT(TFmPrintLines, TForm)
 public:
  explicit TFmPrintLines(TComponent* owner);
  ~TFmPrintLines() override;

  // True when the user confirmed and the lines were stored; false without
  // a field (nothing is shown then).
  static bool EditLines(TMPrintField* field);

  // Esc without Shift, Ctrl and Alt cancels the editor.
  void MemoKeyDown(TObject* sender, WORD& key, TShiftState shift);

  TButton* BtnOK = nullptr;
  TButton* BtnCancel = nullptr;
  TMemo* Memo = nullptr;
  TLabel* LblMemo = nullptr;
};
