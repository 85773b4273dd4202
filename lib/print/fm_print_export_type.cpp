#include "lib/print/fm_print_export_type.h"

#include "lib/print/fm_print_form_kit.h"
#include "platform/gui/list_controls.h"
#include "platform/gui/std_controls.h"

using fm_print::Lang;

TFmMPrintExportType::TFmMPrintExportType(TComponent* owner) : TForm(owner) {
  fm_print::SetUpDialog(this, "FmMPrintExportType", 243, 171, "MS Sans Serif", -15);
  LbFormat = new TListBox(this);
  LbFormat->SetName("LbFormat");
  LbFormat->SetParent(this);
  LbFormat->SetBounds(8, 24, 225, 97);
  LbFormat->SetItemHeight(16);
  LblFormat = fm_print::MakeLabel(this, this, "LblFormat", 8, 4, AnsiString());
  LblFormat->SetFocusControl(LbFormat);
  BtnOK = fm_print::MakeButton(this, this, "BtnOK", 24, 128, 83, 33, "&OK");
  BtnOK->SetDefault(true);
  BtnOK->SetModalResult(mrOk);
  BtnCancel = fm_print::MakeButton(this, this, "BtnCancel", 136, 128, 81, 33, AnsiString());
  BtnCancel->SetCancel(true);
  BtnCancel->SetModalResult(mrCancel);

  SetCaption(Lang("Choose export type", "Wybierz typ eksportu"));
  LblFormat->SetCaption(Lang("Export file format", "&Format pliku eksportu:"));
  BtnCancel->SetCaption(Lang("&Cancel", "&Anuluj"));
  SetActiveControl(LbFormat);
  DoCreate();
}

TFmMPrintExportType::~TFmMPrintExportType() { DestroyComponents(); }
