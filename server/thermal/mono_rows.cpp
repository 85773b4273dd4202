#include "server/thermal/mono_rows.h"

#include <cstdlib>

#include "platform/gui/canvas.h"
#include "platform/gui/gdi.h"
#include "server/thermal/pcx.h"

namespace thermal {

std::optional<TMonoRows> MonochromeRows(const Image& image, std::uint8_t dots_per_mm) {
  const TDots d = PictureDots(image, dots_per_mm);
  if (d.width <= 0 || d.height <= 0) return std::nullopt;
  const labelfile::Dib& dib = *image.dib;

  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return std::nullopt;
  HBITMAP mono = CreateCompatibleBitmap(dc, d.width, d.height);
  if (!mono) {
    DeleteDC(dc);
    return std::nullopt;
  }
  HGDIOBJ old = SelectObject(dc, mono);
  const auto* info = reinterpret_cast<const BITMAPINFO*>(dib.block().data());
  const int drawn = StretchDIBits(dc, 0, 0, d.width, d.height, 0, 0, dib.Width(), std::abs(dib.Height()), dib.Bits(),
                                  info, DIB_RGB_COLORS, SRCCOPY, dib.BitsOffset(), dib.BitsSize());
  SelectObject(dc, old);

  struct {
    BITMAPINFOHEADER h;
    RGBQUAD colors[2];
  } out_info{};
  out_info.h.biSize = sizeof(BITMAPINFOHEADER);
  out_info.h.biWidth = d.width;
  out_info.h.biHeight = -d.height;
  out_info.h.biPlanes = 1;
  out_info.h.biBitCount = 1;
  out_info.h.biCompression = BI_RGB;
  TMonoRows rows;
  rows.width = d.width;
  rows.height = d.height;
  rows.stride = (static_cast<std::size_t>(d.width) + 31) / 32 * 4;
  rows.bits.assign(rows.stride * static_cast<std::size_t>(d.height), 0);
  const int read = drawn ? GetDIBits(dc, mono, 0, static_cast<UINT>(d.height), rows.bits.data(),
                                     reinterpret_cast<BITMAPINFO*>(&out_info), DIB_RGB_COLORS, sizeof out_info,
                                     rows.bits.size())
                         : 0;
  DeleteObject(mono);
  DeleteDC(dc);
  if (read != d.height) return std::nullopt;
  return rows;
}

}  // namespace thermal
