#pragma once
// A printer page as a canvas that hands every drawing operation on to the
// printer's painter as it comes: texts stay texts in their fonts, fills,
// lines and shapes stay shapes, pictures go at their placed size. The
// canvas keeps the dots of the page (one logical unit per printer dot,
// origin at the corner of the printable area) and clips to the printable
// area, so drawing code sees the same surface as on a page bitmap.
//
// A raster operation that needs the dots beneath (XOR, inverting, masking)
// cannot be said in drawing commands: the element drawn with it goes onto
// a bitmap of its own size that holds what lies beneath it, is combined
// there and placed as one picture. Nothing else of the page is rasterised.
#include <memory>

#include "platform/gui/canvas.h"

class QPainter;

class TPrintPageCanvas : public TCanvas {
  QX_CLASS(TPrintPageCanvas, TCanvas)
 public:
  // target: an active painter on the printer's sheet in printer dots;
  // stays the caller's. size: the printable area in dots; origin: its
  // corner on the sheet.
  TPrintPageCanvas(QPainter* target, TSize size, int dpi, TPoint origin = TPoint(0, 0));
  ~TPrintPageCanvas() override;
  TPrintPageCanvas(const TPrintPageCanvas&) = delete;
  TPrintPageCanvas& operator=(const TPrintPageCanvas&) = delete;

  TSize DeviceSize() override;
  int DeviceDpi() override;
  QPainter* BeginPaint() override;
  void EndPaint(QPainter* p) override;

  // Ends the page: drawing still pending reaches the printer's painter.
  void Finish();
  // Elements that went through a bitmap of their own so far.
  int RasterElements() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> d_;
};
