#pragma once
// The print preview window of the printer component: the current print
// document page by page in a preview control, a tool strip (pages, zoom,
// export, print, settings, exit) and a status button bar. The window
// remembers its placement per user in the registry.
#include "lib/print/print_preview.h"
#include "platform/gui/forms.h"

class TComboBox;
class TLabel;
class TMPrinter;
class TMStatusButton;
class TMStatusButtonBar;
class TPanel;
class TSpeedButton;

class TFmMPrinterPreviewDlg : public TForm {
  QX_PERSISTENT(TFmMPrinterPreviewDlg, TForm)
 public:
  TFmMPrinterPreviewDlg(TComponent* owner, TMPrinter* printer);
  ~TFmMPrinterPreviewDlg() override;

  static void Execute(TMPrinter* printer);

  void ReadSettings();
  void WriteSettings();
  void Rebuild(bool OnlyIfNeeded);
  void DostosujStatBarButton();

  void PreviewUpdatePosition(TMAutoScrollingControl* sender, int horz, int vert);
  void PreviewTrackPosition(TMAutoScrollingControl* sender, int horz, int vert);
  void PreviewSetNextZoom(TMPrintPreview* sender, bool up);
  void PreviewZoomChange(TObject* sender);
  void PreviewKeyDown(TObject* sender, WORD& key, TShiftState shift);

  void SbFirstPageClick(TObject* sender);
  void SbPreviousPageClick(TObject* sender);
  void SbNextPageClick(TObject* sender);
  void SbLastPageClick(TObject* sender);
  void SbPageSizeClick(TObject* sender);
  void SbPageWidthClick(TObject* sender);
  void SbExportClick(TObject* sender);
  void SbPrintClick(TObject* sender);
  void SbConfigClick(TObject* sender);
  void SbExitClick(TObject* sender);
  void SbHelpClick(TObject* sender);
  void CbZoomChange(TObject* sender);
  void CbZoomExit(TObject* sender);
  void CbZoomKeyPress(TObject* sender, char16_t& key);
  void StatBarButtonClick(TMStatusButtonBar* bar, TMStatusButton* button, bool& handled);
  void FormMouseWheel(TObject* sender, TShiftState shift, int wheelDelta, TPoint mousePos, bool& handled);

  TMPrintPreview* Preview() const { return FPreview; }
  TMPrinter* Printer() const { return FPrinter; }

  TPanel* PanTools = nullptr;
  TSpeedButton* SbHelp = nullptr;
  TSpeedButton* SbFirstPage = nullptr;
  TSpeedButton* SbPreviousPage = nullptr;
  TSpeedButton* SbNextPage = nullptr;
  TSpeedButton* SbLastPage = nullptr;
  TSpeedButton* SbPageSize = nullptr;
  TSpeedButton* SbPageWidth = nullptr;
  TSpeedButton* SbPrint = nullptr;
  TSpeedButton* SbConfig = nullptr;
  TSpeedButton* SbExit = nullptr;
  TSpeedButton* SbExport = nullptr;
  TPanel* PanPage = nullptr;
  TPanel* PanZoom = nullptr;
  TLabel* LblZoom = nullptr;
  TComboBox* CbZoom = nullptr;
  TMStatusButtonBar* StatBar = nullptr;

 private:
  // The digits of the zoom box as a number, -1 when there are none.
  int TypedZoom() const;
  void ShowZoom();

  TMPrintPreview* FPreview = nullptr;
  TMPrinter* FPrinter = nullptr;
};

// Makes every printer component open this window, and the stock settings
// and page range dialogs, where the host has assigned no handler of its own.
void InstallStockPreviewDialog();
