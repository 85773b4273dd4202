#include "platform/print/printer_setup_dialog.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/gui/list_controls.h"
#include "platform/gui/std_controls.h"
#include "platform/print/printer.h"
#include "platform/rtl/conversions.h"

namespace {

std::mutex g_mutex;
std::map<std::string, TPrinterSetup>& Setups() {
  static std::map<std::string, TPrinterSetup> setups;
  return setups;
}

std::string Key(const AnsiString& name) { return UpperCase(Trim(name)); }

TComboBox* MakeList(TForm* form, const char* name, int left, int top, int width) {
  auto* c = new TComboBox(form);
  c->SetName(name);
  c->SetParent(form);
  c->SetStyle(csDropDownList);
  c->SetBounds(left, top, width, c->Height());
  return c;
}

TLabel* MakeLabel(TForm* form, const char* name, int left, int top, const char* utf8, TWinControl* focus) {
  auto* l = new TLabel(form);
  l->SetName(name);
  l->SetParent(form);
  l->SetLeft(left);
  l->SetTop(top);
  l->SetCaption(A(utf8));
  l->SetFocusControl(focus);
  return l;
}

}  // namespace

const std::vector<TPrinterSetupPaper>& PrinterSetupPapers() {
  static const std::vector<TPrinterSetupPaper> papers = {
      {"A3", 297, 420}, {"A4", 210, 297}, {"A5", 148, 210}, {"B5", 176, 250}, {"Letter", 216, 279}, {"Legal", 216, 356}};
  return papers;
}

const std::vector<int>& PrinterSetupResolutions() {
  static const std::vector<int> dpis = {150, 200, 203, 300, 600};
  return dpis;
}

TPrinterSetup PrinterSetup(const AnsiString& printer) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = Setups().find(Key(printer));
  return it == Setups().end() ? TPrinterSetup() : it->second;
}

void SetPrinterSetup(const AnsiString& printer, const TPrinterSetup& setup) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Setups()[Key(printer)] = setup;
}

TFmPrinterSetup::TFmPrinterSetup(TComponent* owner) : TForm(owner) {
  SetName("FmPrinterSetup");
  SetBorderStyle(bsDialog);
  SetBorderIcons(TBorderIcons{biSystemMenu});
  SetPosition(poScreenCenter);
  SetScaled(false);
  Font()->SetName("MS Sans Serif");
  Font()->SetHeight(-13);
  SetCaption(A("Ustawienia drukarki"));
  SetClientSize(377, 177);

  CbPrinter = MakeList(this, "CbPrinter", 112, 8, 257);
  LblPrinter = MakeLabel(this, "LblPrinter", 8, 12, "&Drukarka:", CbPrinter);
  CbPaper = MakeList(this, "CbPaper", 112, 40, 113);
  LblPaper = MakeLabel(this, "LblPaper", 8, 44, "&Papier:", CbPaper);
  CbResolution = MakeList(this, "CbResolution", 112, 72, 113);
  LblResolution = MakeLabel(this, "LblResolution", 8, 76, "&Rozdzielczość:", CbResolution);
  RgOrientation = new TRadioGroup(this);
  RgOrientation->SetName("RgOrientation");
  RgOrientation->SetParent(this);
  RgOrientation->SetBounds(240, 36, 129, 65);
  RgOrientation->SetCaption(A(" Orientacja "));
  RgOrientation->Items()->Add(A("Pio&nowa"));
  RgOrientation->Items()->Add(A("Po&zioma"));
  RgOrientation->SetItemIndex(0);
  BtnOK = new TButton(this);
  BtnOK->SetName("BtnOK");
  BtnOK->SetParent(this);
  BtnOK->SetBounds(96, 136, 89, 33);
  BtnOK->SetCaption("OK");
  BtnOK->SetDefault(true);
  BtnOK->SetModalResult(mrOk);
  BtnCancel = new TButton(this);
  BtnCancel->SetName("BtnCancel");
  BtnCancel->SetParent(this);
  BtnCancel->SetBounds(200, 136, 89, 33);
  BtnCancel->SetCaption(A("Anuluj"));
  BtnCancel->SetCancel(true);
  BtnCancel->SetModalResult(mrCancel);

  for (const TPrinterSetupPaper& p : PrinterSetupPapers()) CbPaper->Items()->Add(p.name);
  for (int dpi : PrinterSetupResolutions()) CbResolution->Items()->Add(IntToStr(dpi) + " dpi");
  TPrinter* printer = Printer();
  if (printer)
    for (const AnsiString& name : printer->Printers()) CbPrinter->Items()->Add(name);
  CbPrinter->SetItemIndex(printer ? printer->PrinterIndex() : -1);
  CbPrinter->OnChange = Bind(this, &TFmPrinterSetup::CbPrinterChange);
  CbPrinterChange(this);
  SetActiveControl(CbPrinter);
  DoCreate();
}

TFmPrinterSetup::~TFmPrinterSetup() { DestroyComponents(); }

void TFmPrinterSetup::CbPrinterChange(TObject*) {
  const int i = CbPrinter->ItemIndex();
  const TPrinterSetup s = i >= 0 ? PrinterSetup(WideToAnsi(CbPrinter->Items()->Strings(i))) : TPrinterSetup();
  CbPaper->SetItemIndex(CbPaper->Items()->IndexOf(AnsiToWide(s.paper)));
  RgOrientation->SetItemIndex(s.landscape ? 1 : 0);
  CbResolution->SetItemIndex(CbResolution->Items()->IndexOf(AnsiToWide(IntToStr(s.dpi) + " dpi")));
}

TPrinterSetup TFmPrinterSetup::Shown() const {
  TPrinterSetup s;
  const int paper = CbPaper->ItemIndex();
  if (paper >= 0 && paper < static_cast<int>(PrinterSetupPapers().size())) {
    const TPrinterSetupPaper& p = PrinterSetupPapers()[static_cast<std::size_t>(paper)];
    s.paper = p.name;
    s.width_mm = p.width_mm;
    s.height_mm = p.height_mm;
  }
  s.landscape = RgOrientation->ItemIndex() == 1;
  const int dpi = CbResolution->ItemIndex();
  if (dpi >= 0 && dpi < static_cast<int>(PrinterSetupResolutions().size()))
    s.dpi = PrinterSetupResolutions()[static_cast<std::size_t>(dpi)];
  return s;
}

bool TPrinterSetupDialog::Execute() {
  if (OnShow) OnShow(this);
  auto form = std::make_unique<TFmPrinterSetup>(nullptr);
  const bool ok = form->ShowModal() == mrOk;
  if (ok) {
    TPrinter* printer = Printer();
    const int i = form->CbPrinter->ItemIndex();
    if (printer && i >= 0) {
      printer->SetPrinterIndex(i);
      SetPrinterSetup(WideToAnsi(form->CbPrinter->Items()->Strings(i)), form->Shown());
    }
  }
  form.reset();
  if (OnClose) OnClose(this);
  return ok;
}
