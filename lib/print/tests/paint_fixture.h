#pragma once
// Bitmaps to paint fields and pages on, and their pixels to compare.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "lib/print/tests/band_fixture.h"
#include "platform/gui/bitmap.h"

// A white 32-bit bitmap.
inline std::unique_ptr<TBitmap> WhiteBitmap(int width, int height) {
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(pf32bit);
  b->SetSize(width, height);
  b->Canvas()->Brush()->SetStyle(bsSolid);
  b->Canvas()->Brush()->SetColor(0xFFFFFF);
  b->Canvas()->FillRect(TRect(0, 0, width, height));
  return b;
}

inline TColor PixelAt(TBitmap& b, int x, int y) { return b.Canvas()->GetPixel(x, y); }

// Every pixel as RGB, row by row from the top.
inline std::vector<std::uint32_t> PixelsOf(TBitmap& b) {
  std::vector<std::uint32_t> out;
  out.reserve(static_cast<size_t>(b.Width()) * static_cast<size_t>(b.Height()));
  for (int y = 0; y < b.Height(); ++y) {
    const std::uint8_t* row = b.ScanLine(y);
    for (int x = 0; x < b.Width(); ++x)
      out.push_back(std::uint32_t{row[4 * x]} | std::uint32_t{row[4 * x + 1]} << 8 |
                    std::uint32_t{row[4 * x + 2]} << 16);
  }
  return out;
}

// The smallest rectangle holding every pixel that is not `ground`; empty
// (all 0) when there is none.
inline TRect InkBox(TBitmap& b, TColor ground = 0xFFFFFF) {
  TRect box(0, 0, 0, 0);
  bool any = false;
  for (int y = 0; y < b.Height(); ++y) {
    const std::uint8_t* row = b.ScanLine(y);
    for (int x = 0; x < b.Width(); ++x) {
      const TColor c = TColor(row[4 * x + 2]) | TColor(row[4 * x + 1]) << 8 | TColor(row[4 * x]) << 16;
      if (c == ground) continue;
      if (!any) box = TRect(x, y, x + 1, y + 1);
      any = true;
      box.Left = std::min(box.Left, x);
      box.Top = std::min(box.Top, y);
      box.Right = std::max(box.Right, x + 1);
      box.Bottom = std::max(box.Bottom, y + 1);
    }
  }
  return box;
}

// A band of one column `width` and one row `height` wide (tenths of a
// millimetre) with one field over the cell and one style.
struct OneCellBand {
  OneCellBand(int width, int height) {
    AddGrid(band, 1, 1);
    band.Columns()->GetColumns(0)->SetWidth(width);
    band.Rows()->GetRows(0)->SetHeight(height);
    field = AddSpanField(band, 0, 0, 0, 0);
    style = band.Styles()->Add();
    style->Font()->SetName("Liberation Sans");
    style->Font()->SetSize(10);
    style->Font()->SetColor(0);
  }
  TMPrintBand band{nullptr};
  TMPrintField* field;
  TMPrintStyle* style;
};
