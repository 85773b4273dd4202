#pragma once
// The printer settings dialog of the printer component: the printer
// (driver) the print engine uses, the dead margins of the page in percent,
// and how smoothly the preview window scrolls. OK stores the values in the
// printer component, which writes its configuration. A printer chosen
// through "More..." is made current at once and stays current after
// Cancel.
#include "platform/gui/forms.h"

class TButton;
class TComboBox;
class TEdit;
class TLabel;
class TMPrinter;
class TPanel;
class TSpeedButton;
class TTrackBar;

class TFmMPrintCfg : public TForm {
  QX_PERSISTENT(TFmMPrintCfg, TForm)
 public:
  explicit TFmMPrintCfg(TComponent* owner);
  ~TFmMPrintCfg() override;

  // True when something changed: OK, or a printer change through "More...".
  static bool DisplayConfig(TMPrinter* printer);

  // The printer's own set-up dialog, for the printer chosen in the list.
  void BtnMoreClick(TObject* sender);
  // Keeps only digits, 0..99, and the opposite margin within 99 - this one.
  void EdMargChange(TObject* sender);

  bool Changed() const { return FChanged; }

  TPanel* PanDriver = nullptr;
  TLabel* LblMarg = nullptr;
  TLabel* LblMargL = nullptr;
  TEdit* EdMargL = nullptr;
  TLabel* LblMargT = nullptr;
  TEdit* EdMargT = nullptr;
  TLabel* LblMargR = nullptr;
  TEdit* EdMargR = nullptr;
  TLabel* LblMargB = nullptr;
  TEdit* EdMargB = nullptr;
  TLabel* LblDriver = nullptr;
  TComboBox* CbDriver = nullptr;
  TButton* BtnOK = nullptr;
  TButton* BtnCancel = nullptr;
  TTrackBar* TbDiv = nullptr;
  TLabel* LblPrev = nullptr;
  TLabel* LblFast = nullptr;
  TLabel* LblSlow = nullptr;
  TSpeedButton* SbMore = nullptr;

 private:
  bool FChanged = false;
};

// Makes every printer component open the stock page range and settings
// dialogs where the host has not assigned OnPageRange or OnConfig. Called
// once by the program (or the unit that shows the preview) at start-up; a
// static library would drop a unit that installed itself unseen.
void InstallStockPrintDialogs();
