#pragma once
// The scrolling control that shows one print document: every page as a
// white sheet with a drop shadow, one page per row, the subpages of a page
// to its right in the same row. Graphic pages paint themselves; text pages
// go through character maps. The control borrows its document.
#include <cstdint>

#include "lib/controls/auto_scrolling_control.h"
#include "lib/print/print_types.h"

class TMPrintDocument;
class TMPrintPreview;

// preview, up.
using TMPrintSetNextZoomEvent = TClosure<TMPrintPreview*, bool>;

class TMPrintPreview : public TMAutoScrollingControl {
  QX_PERSISTENT(TMPrintPreview, TMAutoScrollingControl)
 public:
  explicit TMPrintPreview(TComponent* owner);
  ~TMPrintPreview() override;

  TMPrintDocument* PrintDoc() const { return doc_; }
  void SetPrintDoc(TMPrintDocument* document);
  int Zoom() const { return zoom_; }
  void SetZoom(int value);  // 10..1000
  int Distance() const { return distance_; }
  void SetDistance(int value);  // 0..100
  int Factor() const { return factor_; }
  void SetFactor(int value);  // 0..99

  void Recalculate();
  int CalculateZoomForPage(int size, bool vertical);
  static bool GetDrawRect(TRect& out, const TRect& a, const TRect& b);
  void MoveToPage(int n);
  void MoveByNPages(int n);
  void VerticalPositionToPageRange(int& first, int& last, int position);
  void BeginPrinting() { ++printing_; }
  void EndPrinting();
  bool Printing() const { return printing_ > 0; }

  int GetTotalWidth() override;
  int GetTotalHeight() override;

  // Layout, for those who place things over the pages.
  int PageWidthPixels() const { return pageWidth_; }
  int PageHeightPixels() const { return pageHeight_; }
  int GapUnit() const { return gap_; }
  int PageCount() const { return pageCount_; }
  int HorizontalPitch() const { return pageWidth_ + 5 * gap_; }
  int VerticalPitch() const { return pageHeight_ + 5 * gap_; }

  TMPrintSetNextZoomEvent OnSetNextZoom;
  TNotifyEvent OnZoomChange;

  QX_BEGIN_MESSAGE_MAP
  QX_MESSAGE_HANDLER(CM_FONTCHANGED, TMessage, MPrintCMFontChanged)
  QX_MESSAGE_HANDLER(WM_GETDLGCODE, TWMGetDlgCode, MPrintWMGetDlgCode)
  QX_END_MESSAGE_MAP(TMAutoScrollingControl)

 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void KeyDown(WORD& key, TShiftState shift) override;
  void Resize() override;

 private:
  void MPrintCMFontChanged(TMessage& message);
  void MPrintWMGetDlgCode(TWMGetDlgCode& message);
  // The text cell of the control's font at zoom 100.
  void MeasureCell(TCanvas* canvas, int& cellWidth, int& cellHeight);
  void Scroll(TMControlScrollBar* bar, int code);

  TMPrintDocument* doc_ = nullptr;
  int printing_ = 0;
  int zoom_ = 100;
  int distance_ = 10;
  int factor_ = 20;
  int resX_ = 100;
  int resY_ = 100;
  int pageWidth_ = 0;
  int pageHeight_ = 0;
  int gap_ = 10;
  int pageCount_ = 1;
  int widestSubpages_ = 0;
  int normalCharWidth_ = 10;
  int normalCharHeight_ = 10;
  int condensedCharWidth_ = 10;
  int condensedCharHeight_ = 10;
};
