#pragma once
// The two live pictures of a band in the band editor: character cells
// (text mode) and graphics at a zoom. Both size themselves to the band,
// paint it with the editor's selection highlighted and outlined, select the
// row, column or field under a left click and report the mouse position.
#include <cstdint>

#include "lib/print/print_types.h"
#include "platform/gui/controls.h"

// What a preview needs of the window that shows it.
class TMPrintBandPreviewHost {
 public:
  virtual ~TMPrintBandPreviewHost() = default;
  virtual TMPrintBand* PreviewBand() const = 0;
  virtual TPersistent* PreviewSelection() const = 0;
  // 0 rows, 1 columns, 2 styles, 3 fields.
  virtual int PreviewItemKind() const = 0;
  virtual void SetCurrSelection(TPersistent* item) = 0;
  virtual void DescribePosition() = 0;
};

// Highlight colours of a selection.
constexpr TColor kPreviewColumnColor = 0xFFFF00;  // clAqua
constexpr TColor kPreviewRowColor = 0x00FF00;     // clLime
constexpr TColor kPreviewFieldColor = 0x00FFFF;   // clYellow
constexpr TColor kPreviewNoneColor = 0xFFFFFF;    // clWhite
constexpr TColor kPreviewOutlineColor = 0xFF0000; // clBlue

class TMPrintBandTextPreview : public TCustomControl {
  QX_PERSISTENT(TMPrintBandTextPreview, TCustomControl)
 public:
  // Places itself on `parent` (the editor's text scroll box).
  TMPrintBandTextPreview(TComponent* owner, TMPrintBandPreviewHost* editor, TWinControl* parent);
  ~TMPrintBandTextPreview() override;

  void SelectionAboutToChange(TPersistent* item);
  bool SelectionToRect(TRect& rect, TPersistent* item, TColor& color) const;
  void DescribePosition(int& x, int& y) const;
  void AdjustToBand(bool repaint);
  int CharWidth() const { return FCharWidth; }
  int CharHeight() const { return FCharHeight; }

  void Dispatch(TMessage& message) override;
  TRect ClientRect() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;

 protected:
  void Paint() override;

 private:
  TMPrintBandPreviewHost* FEditor;
  int FCharWidth = 10;
  int FCharHeight = 10;
};

class TMPrintBandGraphPreview : public TCustomControl {
  QX_PERSISTENT(TMPrintBandGraphPreview, TCustomControl)
 public:
  TMPrintBandGraphPreview(TComponent* owner, TMPrintBandPreviewHost* editor, TWinControl* parent);
  ~TMPrintBandGraphPreview() override;

  void SelectionAboutToChange(TPersistent* item);
  bool SelectionToRect(TRect& rect, TPersistent* item, TColor& color) const;
  void DescribePosition(int& x, int& y) const;
  void AdjustToBand(bool repaint);
  void UpdateDeviceResolution();
  int UnitsToScreen(int value, bool vertical) const;
  int ScreenToUnits(int pixels, bool vertical) const;

  int Zoom() const { return FZoom; }
  void SetZoom(int value) { FZoom = value; }
  bool LinesOnly() const { return FLinesOnly; }
  void SetLinesOnly(bool value) { FLinesOnly = value; }
  int PixelsPerInchX() const { return FPixelsPerInchX; }
  int PixelsPerInchY() const { return FPixelsPerInchY; }

  void Dispatch(TMessage& message) override;
  TRect ClientRect() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;

 protected:
  void Paint() override;

 private:
  bool FLinesOnly = false;
  TMPrintBandPreviewHost* FEditor;
  int FZoom = 100;
  int FPixelsPerInchX = 96;
  int FPixelsPerInchY = 96;
};

// The item a click on band cell or unit (cx, cy) selects for the item kind
// (rows 0, columns 1, styles 2, fields 3), with the measures of text mode or
// graphic mode; null when nothing is hit. Repeated calls with the result as
// `current` step through fields covering the same place.
TPersistent* BandItemAt(TMPrintBand* band, int kind, TPersistent* current, int cx, int cy, bool textMode);
