#include "lib/print/fm_print_page_range.h"

#include <memory>

#include "lib/print/fm_print_form_kit.h"
#include "platform/gui/std_controls.h"
#include "platform/rtl/conversions.h"

using fm_print::Lang;

namespace {

constexpr int kCopiesRow = 24;  // the height of EdCopies
constexpr int kMaxCopies = 100;

// The trimmed text of an edit as a number, or `def` when it is none.
int NumberOf(TEdit* edit, int def) { return StrToIntDef(Trim(edit->Text()), def); }

}  // namespace

TFmMPrintPageRange::TFmMPrintPageRange(TComponent* owner, bool exportMode) : TForm(owner) {
  fm_print::SetUpDialog(this, "FmMPrintPageRange", 289, 81, "MS Sans Serif", -15);
  SetKeyPreview(true);
  OnKeyPress = Bind(this, &TFmMPrintPageRange::FormKeyPress);

  EdFromPage = fm_print::MakeEdit(this, this, "EdFromPage", 128, 8, 41, 24);
  EdToPage = fm_print::MakeEdit(this, this, "EdToPage", 240, 8, 41, 24);
  LblFromPage = fm_print::MakeLabel(this, this, "LblFromPage", 8, 12, AnsiString());
  LblToPage = fm_print::MakeLabel(this, this, "LblToPage", 176, 12, AnsiString());
  BtnOK = fm_print::MakeButton(this, this, "BtnOK", 32, 40, 83, 33, "&OK");
  BtnCancel = fm_print::MakeButton(this, this, "BtnCancel", 176, 40, 81, 33, AnsiString());
  LblCopies = fm_print::MakeLabel(this, this, "LblCopies", 8, 36, A("Ile &kopii:"));
  EdCopies = fm_print::MakeEdit(this, this, "EdCopies", 128, 32, 41, 24);
  LblFromPage->SetFocusControl(EdFromPage);
  LblToPage->SetFocusControl(EdToPage);
  LblCopies->SetFocusControl(EdCopies);
  // Tab walks the entries as they stand, then the buttons.
  EdFromPage->SetTabOrder(0);
  EdToPage->SetTabOrder(1);
  EdCopies->SetTabOrder(2);
  BtnOK->SetTabOrder(3);
  BtnCancel->SetTabOrder(4);
  EdFromPage->OnExit = Bind(this, &TFmMPrintPageRange::EdFromPageExit);
  EdToPage->OnExit = Bind(this, &TFmMPrintPageRange::EdToPageExit);
  EdCopies->OnExit = Bind(this, &TFmMPrintPageRange::EdCopiesExit);
  BtnOK->OnClick = Bind(this, &TFmMPrintPageRange::BtnOKClick);
  BtnCancel->SetCancel(true);
  BtnCancel->SetModalResult(mrCancel);

  SetCaption(Lang("Enter page range", "Podaj zakres stron"));
  LblFromPage->SetCaption(exportMode ? Lang("Export &from page", "Eksport od &strony")
                                     : Lang("Print &from page", "Wydruk od &strony"));
  LblToPage->SetCaption(Lang("&to page", "&do strony"));
  LblCopies->SetCaption(Lang("Cop&ies", "&Ile kopii"));
  BtnOK->SetCaption("&OK");
  BtnCancel->SetCaption(Lang("&Cancel", "&Anuluj"));

  if (exportMode) {
    LblCopies->SetVisible(false);
    EdCopies->SetVisible(false);
  } else {
    // The copies row goes above the buttons.
    SetClientHeight(ClientHeight() + kCopiesRow);
    BtnOK->SetTop(BtnOK->Top() + kCopiesRow);
    BtnCancel->SetTop(BtnCancel->Top() + kCopiesRow);
  }
  SetActiveControl(EdFromPage);
  DoCreate();
}

TFmMPrintPageRange::~TFmMPrintPageRange() { DestroyComponents(); }

bool TFmMPrintPageRange::QueryUser(int& fromPage, int& toPage, int pageCount, bool exportMode, int& copies) {
  auto dlg = std::make_unique<TFmMPrintPageRange>(nullptr, exportMode);
  dlg->FPageCount = pageCount;
  dlg->SetFromPage(fromPage);
  dlg->SetToPage(toPage);
  dlg->SetCopies(copies);
  dlg->ShowPages();
  dlg->EdCopies->SetText(IntToStrW(dlg->FCopies));
  const bool ok = dlg->ShowModal() == mrOk;
  if (ok) {
    fromPage = dlg->FFromPage;
    toPage = dlg->FToPage;
    copies = dlg->FCopies;
  }
  return ok;
}

void TFmMPrintPageRange::SetFromPage(int v) {
  if (v < 0) v = 0;
  if (v > FPageCount - 1) v = FPageCount - 1;
  FFromPage = v;
  if (FToPage < v) FToPage = v;
}

void TFmMPrintPageRange::SetToPage(int v) {
  if (v < 0) v = 0;
  if (v > FPageCount - 1) v = FPageCount - 1;
  FToPage = v;
  if (v < FFromPage) FFromPage = v;
}

void TFmMPrintPageRange::SetCopies(int v) {
  if (v < 1) v = 1;
  if (v > kMaxCopies) v = kMaxCopies;
  FCopies = v;
}

void TFmMPrintPageRange::ShowPages() {
  EdFromPage->SetText(IntToStrW(FFromPage + 1));
  EdToPage->SetText(IntToStrW(FToPage + 1));
}

void TFmMPrintPageRange::EdFromPageExit(TObject*) {
  SetFromPage(NumberOf(EdFromPage, FFromPage + 1) - 1);
  ShowPages();
}

void TFmMPrintPageRange::EdToPageExit(TObject*) {
  SetToPage(NumberOf(EdToPage, FToPage + 1) - 1);
  ShowPages();
}

void TFmMPrintPageRange::EdCopiesExit(TObject*) {
  SetCopies(NumberOf(EdCopies, FCopies));
  EdCopies->SetText(IntToStrW(FCopies));
}

void TFmMPrintPageRange::BtnOKClick(TObject*) {
  // An entry the user has not left yet counts as well.
  EdFromPageExit(this);
  EdToPageExit(this);
  EdCopiesExit(this);
  SetModalResult(mrOk);
}

void TFmMPrintPageRange::FormKeyPress(TObject*, char16_t& key) {
  if (key != u'\r') return;
  key = 0;
  TWinControl* at = ActiveControl();
  const bool copies = EdCopies->Visible();
  TWinControl* next = nullptr;
  if (at == EdFromPage) next = EdToPage;
  else if (at == EdToPage) next = copies ? static_cast<TWinControl*>(EdCopies) : BtnOK;
  else if (at == EdCopies && copies) next = BtnOK;
  if (next) next->SetFocus();
}
