#pragma once
// Inside the GUI layer only: shared helpers of the canvas sources. Qt types
// are only named here (declared), never included.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gui/gdi_private.h"
#include "platform/gui/rle.h"

class QPainter;
class QColor;

namespace qx::gdi {

// One drawing operation on a canvas: begins the surface's painter, applies
// the context's clip and no anti-aliasing, and ends it again.
class PaintScope {
 public:
  explicit PaintScope(TCanvas* canvas);
  ~PaintScope();
  PaintScope(const PaintScope&) = delete;
  PaintScope& operator=(const PaintScope&) = delete;
  QPainter* painter() const { return painter_; }
  explicit operator bool() const { return painter_ != nullptr; }
  // Narrows the clip further to a device rectangle.
  void ClipTo(const TRect& device_rect);

 private:
  TCanvas* canvas_;
  QPainter* painter_;
};

int Rop2ToComposition(int rop2);
// Fills a device rectangle with a solid brush straight through the painter
// when nothing about the painter's state is in the way; false when the
// general way must do it.
bool FillSolidFast(TCanvas* canvas, TCanvas::DcState& dc, const BrushObject& brush, const TRect& r);
// FillRect with a brush object in hand: a logical rectangle, its right and
// bottom edges left out.
void FillWith(TCanvas* dc, const TRect& r, const BrushObject& brush);
// Fills a device rectangle with the context's current brush and raster
// operation (hatched brushes use the background mode and colour).
void FillWithBrush(QPainter* p, TCanvas::DcState& dc, const BrushObject& brush, const TRect& r, int rop2);

}  // namespace qx::gdi

class QImage;
class QRect;
class QFont;

namespace qx::gdi {

// Decodes a packed device-independent bitmap: the information header (12,
// 40, 52, 56, 108 or 124 bytes), the colour table and the pixel rows at
// `bits`. Sizes are what may be read at each pointer; nothing beyond them is
// touched. Returns false (out untouched) for anything unusable. Without
// `pixels` only the header, the colour table and the size of uncompressed
// rows are checked and out is not touched: nothing is unpacked.
bool DecodeDib(const std::uint8_t* header, size_t header_size, const std::uint8_t* bits, size_t bits_size,
               QImage& out, std::string* error = nullptr, bool pixels = true);

// Draws an image (device pixels, top-down) from its rectangle src into the
// logical rectangle (x, y, w, h) of a canvas with a block-transfer raster
// operation; negative w or h mirror. Pixels of `transparent` (0xRRGGBB) are
// left out when it is not negative.
void BlitImage(TCanvas* dest, int x, int y, int w, int h, const QImage& img, const QRect& src, DWORD rop,
               long long transparent = -1);

}  // namespace qx::gdi

namespace qx::gdi {
// The Qt font the canvas draws a logical font with, at screen resolution.
QFont WidgetFont(const LOGFONTW& lf);
}  // namespace qx::gdi
