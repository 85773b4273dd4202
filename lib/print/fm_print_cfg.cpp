#include "lib/print/fm_print_cfg.h"

#include <algorithm>
#include <memory>

#include "lib/foundation/tx_tools.h"
#include "lib/print/fm_print_form_kit.h"
#include "lib/print/fm_print_page_range.h"
#include "lib/print/m_printer.h"
#include "platform/gui/list_controls.h"
#include "platform/gui/range_controls.h"
#include "platform/gui/std_controls.h"
#include "platform/print/printer.h"
#include "platform/print/printer_setup_dialog.h"
#include "platform/rtl/conversions.h"

using fm_print::Lang;

namespace {

// The number an edit shows: digits only, 0 when there are none.
int MarginOf(TEdit* edit) {
  const AnsiString digits = TxTools(WideToAnsi(Trim(edit->Text()))).DelAnyOtherChar("0123456789");
  return digits.empty() ? 0 : StrToIntDef(digits, 99);
}

// Writes the number unless the edit shows it already, so that an edit
// written from its own change event is not changed again.
void ShowMargin(TEdit* edit, int v) {
  const UnicodeString text = IntToStrW(v);
  if (edit->Text() != text) edit->SetText(text);
}

// The application printer object, when there is a printer to choose.
TPrinter* AppPrinter() {
  TPrinter* p = Printer();
  return p && !p->Printers().empty() ? p : nullptr;
}

}  // namespace

TFmMPrintCfg::TFmMPrintCfg(TComponent* owner) : TForm(owner) {
  fm_print::SetUpDialog(this, "FmMPrintCfg", 387, 169, "MS Sans Serif", -13);
  PanDriver = new TPanel(this);
  PanDriver->SetName("PanDriver");
  PanDriver->SetParent(this);
  PanDriver->SetBounds(0, 0, 387, 121);
  PanDriver->SetAlign(alTop);
  PanDriver->SetBevelOuter(bvNone);
  PanDriver->SetCaption(AnsiString());
  TPanel* pan = PanDriver;

  LblMarg = fm_print::MakeLabel(this, pan, "LblMarg", 8, 36, AnsiString());
  LblMarg->Font()->SetStyle(TFontStyles() << fsUnderline);
  auto margin = [&](const char* label, const char* edit, int lx, int ex, TLabel*& l, TEdit*& e) {
    e = fm_print::MakeEdit(this, pan, edit, ex, 56, 41, 24);
    e->SetMaxLength(2);
    l = fm_print::MakeLabel(this, pan, label, lx, 60, AnsiString());
    l->SetFocusControl(e);
  };
  margin("LblMargL", "EdMargL", 8, 48, LblMargL, EdMargL);
  margin("LblMargT", "EdMargT", 100, 144, LblMargT, EdMargT);
  margin("LblMargR", "EdMargR", 196, 240, LblMargR, EdMargR);
  margin("LblMargB", "EdMargB", 292, 336, LblMargB, EdMargB);
  LblDriver = fm_print::MakeLabel(this, pan, "LblDriver", 8, 12, AnsiString());
  CbDriver = new TComboBox(this);
  CbDriver->SetName("CbDriver");
  CbDriver->SetParent(pan);
  CbDriver->SetStyle(csDropDownList);
  CbDriver->SetItemHeight(16);
  CbDriver->SetBounds(72, 8, 209, CbDriver->Height());
  LblDriver->SetFocusControl(CbDriver);
  BtnOK = fm_print::MakeButton(this, this, "BtnOK", 48, 128, 97, 33, "&OK");
  BtnOK->SetDefault(true);
  BtnOK->SetModalResult(mrOk);
  BtnCancel = fm_print::MakeButton(this, this, "BtnCancel", 240, 128, 97, 33, AnsiString());
  BtnCancel->SetCancel(true);
  BtnCancel->SetModalResult(mrCancel);
  TbDiv = new TTrackBar(this);
  TbDiv->SetName("TbDiv");
  TbDiv->SetParent(pan);
  TbDiv->SetBounds(232, 88, 105, 33);
  TbDiv->SetMin(0);
  TbDiv->SetMax(4);
  TbDiv->SetPageSize(1);
  TbDiv->SetFrequency(1);
  TbDiv->SetTickMarks(tmBottomRight);
  LblPrev = fm_print::MakeLabel(this, pan, "LblPrev", 8, 92, AnsiString());
  LblPrev->SetFocusControl(TbDiv);
  LblFast = fm_print::MakeLabel(this, pan, "LblFast", 184, 92, AnsiString());
  LblSlow = fm_print::MakeLabel(this, pan, "LblSlow", 336, 92, AnsiString());
  SbMore = new TSpeedButton(this);
  SbMore->SetName("SbMore");
  SbMore->SetParent(pan);
  SbMore->SetBounds(288, 8, 89, 25);
  SbMore->OnClick = Bind(this, &TFmMPrintCfg::BtnMoreClick);

  SetCaption(Lang("Print settings", "Ustawienia wydruku"));
  LblDriver->SetCaption(Lang("&Driver:", "&Sterownik:"));
  SbMore->SetCaption(Lang("&More...", "&Więcej..."));
  LblMarg->SetCaption(Lang("Dead margins (% width/height of whole page):",
                           "Martwe marginesy [w % szerokości / wysokości całej strony]:"));
  LblMargL->SetCaption(Lang("&Left:", "&Lewy:"));
  LblMargT->SetCaption(Lang("&Top:", "&Górny:"));
  LblMargR->SetCaption(Lang("&Right:", "&Prawy:"));
  LblMargB->SetCaption(Lang("&Bottom:", "&Dolny:"));
  LblPrev->SetCaption(Lang("Preview &scrolling:", "Pr&zewijanie okna podglądu:"));
  LblFast->SetCaption(Lang("fast", "szybkie"));
  LblSlow->SetCaption(Lang("smooth", "płynne"));
  BtnCancel->SetCaption(Lang("&Cancel", "&Anuluj"));

  CbDriver->SetTabOrder(0);
  EdMargL->SetTabOrder(1);
  EdMargT->SetTabOrder(2);
  EdMargR->SetTabOrder(3);
  EdMargB->SetTabOrder(4);
  TbDiv->SetTabOrder(5);
  PanDriver->SetTabOrder(0);
  BtnOK->SetTabOrder(1);
  BtnCancel->SetTabOrder(2);
  for (TEdit* e : {EdMargL, EdMargT, EdMargR, EdMargB}) e->OnChange = Bind(this, &TFmMPrintCfg::EdMargChange);
  DoCreate();
}

TFmMPrintCfg::~TFmMPrintCfg() { DestroyComponents(); }

bool TFmMPrintCfg::DisplayConfig(TMPrinter* printer) {
  bool result = false;
  {
    auto dlg = std::make_unique<TFmMPrintCfg>(nullptr);
    dlg->CbDriver->Items()->Clear();
    TPrinter* app = AppPrinter();
    if (app) {
      for (const AnsiString& name : app->Printers()) dlg->CbDriver->Items()->Add(name);
      const int index = app->PrinterIndex();
      dlg->CbDriver->SetItemIndex(index >= 0 && index < dlg->CbDriver->Items()->Count() ? index : -1);
      dlg->CbDriver->SetEnabled(true);
      dlg->SbMore->SetEnabled(true);
      dlg->SetActiveControl(dlg->CbDriver);
    } else {
      dlg->CbDriver->SetItemIndex(-1);
      dlg->CbDriver->SetEnabled(false);
      dlg->SbMore->SetEnabled(false);
      dlg->SetActiveControl(dlg->EdMargL);
    }
    TEdit* edits[4] = {dlg->EdMargL, dlg->EdMargT, dlg->EdMargR, dlg->EdMargB};
    for (int i = 0; i < 4; ++i) edits[i]->SetText(IntToStrW(printer->GetDeadMargins(i)));
    dlg->TbDiv->SetPosition(std::clamp(printer->ScrollDiv(), dlg->TbDiv->Min(), dlg->TbDiv->Max()));

    if (dlg->ShowModal() != mrOk) return dlg->FChanged;

    const int chosen = dlg->CbDriver->ItemIndex();
    app = AppPrinter();
    if (app && chosen >= 0 && chosen < static_cast<int>(app->Printers().size()) && chosen != app->PrinterIndex())
      app->SetPrinterIndex(chosen);
    for (int i = 0; i < 4; ++i) printer->SetDeadMargins(i, StrToIntDef(Trim(edits[i]->Text()), 0));
    printer->SetScrollDiv(dlg->TbDiv->Position());
    result = true;
  }
  // The dialog is gone before the configuration is written: a failure
  // reaches the caller without it.
  printer->WriteConfig();
  return result;
}

void TFmMPrintCfg::BtnMoreClick(TObject*) {
  TPrinter* app = AppPrinter();
  if (!app) return;
  const int chosen = CbDriver->ItemIndex();
  if (chosen >= 0 && app->PrinterIndex() != chosen && app->SetPrinterIndex(chosen)) FChanged = true;
  {
    TPrinterSetupDialog setup(nullptr);
    if (setup.Execute()) FChanged = true;
  }
  const int now = app->PrinterIndex();
  if (now != CbDriver->ItemIndex() && now >= 0 && now < CbDriver->Items()->Count()) {
    CbDriver->SetItemIndex(now);
    FChanged = true;
  }
}

void TFmMPrintCfg::EdMargChange(TObject* sender) {
  auto* edit = dynamic_cast<TEdit*>(sender);
  if (!edit) return;
  const int v = std::clamp(MarginOf(edit), 0, 99);
  ShowMargin(edit, v);
  TEdit* opposite = edit == EdMargL   ? EdMargR
                    : edit == EdMargR ? EdMargL
                    : edit == EdMargT ? EdMargB
                    : edit == EdMargB ? EdMargT
                                      : nullptr;
  if (!opposite) return;
  ShowMargin(opposite, std::clamp(MarginOf(opposite), 0, 99 - v));
}

void InstallStockPrintDialogs() {
  TMPrinter::StockConfig = [](TMPrinter* printer) { return TFmMPrintCfg::DisplayConfig(printer); };
  TMPrinter::StockPageRange = [](TMPrinter*, int& from, int& to, int count, bool isExport, int& copies) {
    return TFmMPrintPageRange::QueryUser(from, to, count, isExport, copies);
  };
}
