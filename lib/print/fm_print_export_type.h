#pragma once
// The export type dialog: a list of the export types' names. The caller
// fills LbFormat, shows the dialog modally and reads LbFormat's selected
// index after OK.
#include "platform/gui/forms.h"

class TListBox;
class TLabel;
class TButton;

class TFmMPrintExportType : public TForm {
  QX_PERSISTENT(TFmMPrintExportType, TForm)
 public:
  explicit TFmMPrintExportType(TComponent* owner);
  ~TFmMPrintExportType() override;

  TListBox* LbFormat = nullptr;
  TLabel* LblFormat = nullptr;
  TButton* BtnOK = nullptr;
  TButton* BtnCancel = nullptr;
};
