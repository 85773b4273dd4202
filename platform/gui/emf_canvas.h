#pragma once
// A canvas on an enhanced metafile (EMF) file: whatever is drawn on it with
// the canvas and the GDI calls (fills, lines, shapes, text with its font,
// escapement and colour, pictures, clip regions) is written as EMF records
// instead of pixels, so any EMF reader can replay the page as vectors.
//
// The screen is the reference device: the canvas has the screen's pixels per
// inch, and its surface is the frame (given in 0.01 mm) in screen pixels.
// The description is stored in the two-part form the format asks for: the
// application part "Vx5Print", then the given text as the picture's title.
//
// The file is created beside its final name and takes that name at Close;
// a canvas freed without Close leaves no file (an existing one stays).
#include <memory>

#include "platform/gui/canvas.h"
#include "platform/rtl/text.h"

class TMetafileCanvas : public TCanvas {
  QX_CLASS(TMetafileCanvas, TCanvas)
 public:
  // frame: the picture's extent in 0.01 mm. Ok() tells whether the file
  // could be created.
  TMetafileCanvas(const AnsiString& fileName, const TRect& frame, const AnsiString& description);
  ~TMetafileCanvas() override;
  TMetafileCanvas(const TMetafileCanvas&) = delete;
  TMetafileCanvas& operator=(const TMetafileCanvas&) = delete;

  bool Ok() const;
  // Ends the picture and writes the file; false when it cannot be written.
  // Drawing after Close does nothing.
  bool Close();

  TSize DeviceSize() override;
  int DeviceDpi() override;
  QPainter* BeginPaint() override;
  void EndPaint(QPainter* p) override;

  struct Impl;

 private:
  std::unique_ptr<Impl> d_;
};
