#pragma once
// The printer set-up dialog: our own modal form with the current printer
// and its options (paper, orientation, resolution). OK makes the chosen
// printer current (Printer()->SetPrinterIndex) and keeps its options for
// the rest of the process (PrinterSetup). It offers what every printer
// here has; a driver's own property sheet does not exist on this platform.
// Tests drive the form like any other (qx::gui::testing::DriveNextModal).
#include <vector>

#include "platform/gui/dialogs.h"
#include "platform/gui/forms.h"
#include "platform/rtl/text.h"

class TButton;
class TComboBox;
class TLabel;
class TRadioGroup;

// A printer's options as the set-up dialog shows them.
struct TPrinterSetup {
  AnsiString paper = "A4";  // one of PrinterSetupPapers()
  int width_mm = 210;       // portrait size of the paper
  int height_mm = 297;
  bool landscape = false;
  int dpi = 300;
};

struct TPrinterSetupPaper {
  const char* name;
  int width_mm, height_mm;
};
const std::vector<TPrinterSetupPaper>& PrinterSetupPapers();
const std::vector<int>& PrinterSetupResolutions();

// The options of a printer by name (the defaults until the dialog set them).
TPrinterSetup PrinterSetup(const AnsiString& printer);
void SetPrinterSetup(const AnsiString& printer, const TPrinterSetup& setup);

// The dialog's form; Execute creates, shows and frees it.
class TFmPrinterSetup : public TForm {
  QX_PERSISTENT(TFmPrinterSetup, TForm)
 public:
  explicit TFmPrinterSetup(TComponent* owner);
  ~TFmPrinterSetup() override;
  // Shows the options of the printer chosen in CbPrinter.
  void CbPrinterChange(TObject* sender);
  // The options the controls show.
  TPrinterSetup Shown() const;

  TLabel* LblPrinter = nullptr;
  TComboBox* CbPrinter = nullptr;
  TLabel* LblPaper = nullptr;
  TComboBox* CbPaper = nullptr;
  TRadioGroup* RgOrientation = nullptr;
  TLabel* LblResolution = nullptr;
  TComboBox* CbResolution = nullptr;
  TButton* BtnOK = nullptr;
  TButton* BtnCancel = nullptr;
};

class TPrinterSetupDialog : public TCommonDialog {
  QX_PERSISTENT(TPrinterSetupDialog, TCommonDialog)
 public:
  explicit TPrinterSetupDialog(TComponent* owner) : TCommonDialog(owner) {}
  // True when the user confirmed; the printer and its options are then set.
  bool Execute() override;
};
