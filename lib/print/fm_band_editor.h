#pragma once
// The window in which a host's user designs a band: the kind buttons, the
// two live pictures of the band and the selection of one row, column,
// style or field.
#include <cstdint>
#include <memory>

#include "lib/data/data_types.h"

#include "lib/print/band_preview.h"
#include "lib/print/m_prn_band.h"
#include "platform/gui/application.h"
#include "platform/gui/forms.h"
#include "platform/gui/layout_controls.h"
#include "platform/gui/std_controls.h"

class TMokComboBox;
class TMHeader;
class TMTextGrid;
enum TMGridNavigation : std::uint8_t;
class TStrings;

class TMPrintProject;
class TMPrinter;
class TFmMPrintBandEditor;

// Hears the band's change notices for the editor.
class TMPrintBandEditorHook : public TMPrintBandEditorLink {
  QX_CLASS(TMPrintBandEditorHook, TMPrintBandEditorLink)
 public:
  explicit TMPrintBandEditorHook(TFmMPrintBandEditor* editor) : editor_(editor) {}
  void InvalidateSelection(TPersistent* item) override;

 private:
  TFmMPrintBandEditor* editor_;
};

class TFmMPrintBandEditor : public TForm, public TMPrintBandPreviewHost {
  QX_PERSISTENT(TFmMPrintBandEditor, TForm)
 public:
  TFmMPrintBandEditor(TComponent* owner, TMPrintBand* band, TObject* sender, TNotifyEvent onChange,
                      TMPrintProject* project, bool linesOnly);
  ~TFmMPrintBandEditor() override;

  TPageControl* PgCtrl = nullptr;
  TTabSheet* TsText = nullptr;
  TTabSheet* TsGraph = nullptr;
  TStatusBar* StatusBar = nullptr;
  TScrollBox* SBText = nullptr;
  TScrollBox* SBGraph = nullptr;
  TPanel* PanCtrls = nullptr;
  TSplitter* Splitter = nullptr;
  TSpeedButton* SbDown = nullptr;
  TSpeedButton* SbDel = nullptr;
  TSpeedButton* SbUp = nullptr;
  TSpeedButton* SbNew = nullptr;
  TSpeedButton* SbPrint = nullptr;
  TCheckBox* CbCondensed = nullptr;
  TSpeedButton* SbRows = nullptr;
  TSpeedButton* SbColumns = nullptr;
  TSpeedButton* SbStyles = nullptr;
  TSpeedButton* SbFields = nullptr;
  TSpeedButton* SbExit = nullptr;
  TTimer* Timer = nullptr;
  TLabel* LblZoom = nullptr;
  TMokComboBox* CbZoom = nullptr;
  TPanel* PanItems = nullptr;
  TMHeader* HdItems = nullptr;
  TMTextGrid* GrItems = nullptr;
  TPanel* PamProperties = nullptr;
  TMHeader* HdProperties = nullptr;
  TMTextGrid* GrProperties = nullptr;

  bool GetTextMode() const { return PgCtrl->ActivePage() == TsText; }
  void SetCurrSelection(TPersistent* item) override;
  void ReselectSomething();
  void BeginUpdate();
  void EndUpdate();
  bool GetUpdating() const { return FUpdateCount > 0; }
  void InvalidateSelection(TPersistent* item);
  void DescribePosition() override;
  void DescribeSelection();
  void HidePropList(bool remember);
  void RecreateItemList();
  void RecreatePropList();
  void GrItemsGetText(TObject* grid, int col, int row, AnsiString& text);
  void GrItemsSelectCell(TObject* grid);
  void GrEnter(TObject* sender);
  void ReturnToPrevControl();
  void PgCtrlChanging(TObject* sender, bool& allow);
  void GrPropertiesGetText(TObject* grid, int col, int row, AnsiString& text);
  void GrPropertiesGetEditText(TObject* grid, int col, int row, AnsiString& text);
  void GrPropertiesGetEditStyle(TObject* grid, int col, int row, TMEditStyle& style, bool& textAccepted);
  void GrPropertiesGetDropList(TObject* grid, int col, int row, TStrings* list, int& visibleRows);
  void GrPropertiesAcceptText(TObject* grid, int col, int row, const AnsiString& text, int itemIndex);
  void GrPropertiesButtonClick(TObject* grid, int col, int row, bool& flag);
  void GrPropertiesNavigation(TObject* grid, TMGridNavigation move, int& col, int& row, int& left, int& top,
                              bool& editor, bool& handled);

  TPersistent* CurrSelection() const { return FCurrSelection; }
  int ItemKind() const { return FItemKind; }
  TMPrintBandTextPreview* TextPreview() const { return FTextPreview.get(); }
  TMPrintBandGraphPreview* GraphPreview() const { return FGraphPreview.get(); }

  void SbItemKindClick(TObject* sender);
  void SbNewClick(TObject* sender);
  void SbUpClick(TObject* sender);
  void SbDownClick(TObject* sender);
  void SbExitClick(TObject* sender);
  void CbCondensedClick(TObject* sender);
  void SbDelClick(TObject* sender);
  void SbPrintClick(TObject* sender);
  void TimerTimer(TObject* sender);
  void FormKeyDown(TObject* sender, WORD& key, TShiftState shift);
  void BuildTestDoc(TMPrinter* printer, TMPrintDocument* document);
  void ReadSettings();
  void PrepareZoomCombo();
  void PgCtrlChange(TObject* sender);
  void CbZoomCloseUp(TObject* sender);
  void CbZoomExit(TObject* sender);
  void WriteSettings();

  TMPrintBand* PreviewBand() const override { return FBand; }
  TPersistent* PreviewSelection() const override { return FCurrSelection; }
  int PreviewItemKind() const override { return FItemKind; }

 private:
  TCollection* KindItems(int kind) const;
  TCollectionItem*& LastOf(int kind);
  void SetCondensedBox();
  void MoveSelection(int delta);

  int FPropRow[4] = {0, 0, 0, 0};
  TObject* FLastGrid = nullptr;
  int FUpdateCount = 0;
  TPersistent* FCurrSelection = nullptr;
  TMPrintBand* FBand;
  TObject* FSender;
  TNotifyEvent FOnChange;
  TMPrintProject* FProject;
  int FItemKind = 3;
  TCollectionItem* FLastRow = nullptr;
  TCollectionItem* FLastColumn = nullptr;
  TCollectionItem* FLastField = nullptr;
  TCollectionItem* FLastStyle = nullptr;
  TCollectionItem* FNoLast = nullptr;
  std::unique_ptr<TMPrintBandTextPreview> FTextPreview;
  std::unique_ptr<TMPrintBandGraphPreview> FGraphPreview;
  bool FLinesOnly;
};

// Makes TMPrintProject::ShowBandEditor open this window.
void InstallBandEditor();
