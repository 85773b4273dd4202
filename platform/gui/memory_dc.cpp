// Memory device contexts, GDI bitmaps and reading their rows back.
#include <QImage>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/gui/bitmap.h"
#include "platform/gui/canvas_paint.h"

using namespace qx::gdi;

namespace {

std::shared_ptr<BitmapObject> MakeBitmap(int w, int h, TPixelFormat f) {
  auto o = std::make_shared<BitmapObject>();
  o->bitmap = std::make_shared<TBitmap>();
  o->bitmap->SetPixelFormat(f);
  o->bitmap->SetSize(std::max(0, w), std::max(0, h));
  return o;
}

// A memory context draws on the bitmap selected into it.
class MemoryDc : public TCanvas {
 public:
  MemoryDc() {
    stock_ = MakeBitmap(1, 1, pf1bit);
    selected_ = stock_;
    stock_handle_ = selected_handle_ = Register(stock_);
    // A memory context starts with the stock objects, not a canvas's: take
    // the canvas's as selected, then put the stock ones back.
    RequireAll();
    SelectObject(this, GetStockObject(BLACK_PEN));
    SelectObject(this, GetStockObject(WHITE_BRUSH));
    SelectObject(this, GetStockObject(DEFAULT_GUI_FONT));
  }
  ~MemoryDc() override { DeleteObject(stock_handle_); }

  TBitmap* Target() const { return selected_->bitmap.get(); }
  bool HasStockBitmap() const { return selected_ == stock_; }

  TSize DeviceSize() override { return {Target()->Width(), Target()->Height()}; }
  QPainter* BeginPaint() override { return Target()->Canvas()->BeginPaint(); }
  void EndPaint(QPainter* p) override { Target()->Canvas()->EndPaint(p); }
  QImage* RasterImage(bool for_write) override { return Target()->Canvas()->RasterImage(for_write); }
  HGDIOBJ SelectBitmap(HGDIOBJ h) override {
    auto b = LookupAs<BitmapObject>(h, Object::kBitmap);
    if (!b) return nullptr;
    HGDIOBJ old = selected_handle_;
    selected_ = b;
    selected_handle_ = h;
    return old;
  }

 private:
  HGDIOBJ stock_handle_ = nullptr;
  std::shared_ptr<BitmapObject> stock_;
  std::shared_ptr<BitmapObject> selected_;
  HGDIOBJ selected_handle_ = nullptr;
};

std::mutex g_mutex;
std::set<TCanvas*>& MemoryDcs() {
  static auto* s = new std::set<TCanvas*>;
  return *s;
}

MemoryDc* AsMemoryDc(HDC dc) {
  std::lock_guard lock(g_mutex);
  return MemoryDcs().count(dc) ? static_cast<MemoryDc*>(dc) : nullptr;
}

}  // namespace

HDC CreateCompatibleDC(HDC) {
  auto* dc = new MemoryDc;
  std::lock_guard lock(g_mutex);
  MemoryDcs().insert(dc);
  return dc;
}

BOOL DeleteDC(HDC dc) {
  {
    std::lock_guard lock(g_mutex);
    if (!MemoryDcs().erase(dc)) return 0;
  }
  delete dc;
  return 1;
}

HBITMAP CreateCompatibleBitmap(HDC dc, int w, int h) {
  if (w < 0 || h < 0 || static_cast<long long>(w) * h > (1LL << 28)) return nullptr;
  MemoryDc* m = dc ? AsMemoryDc(dc) : nullptr;
  TPixelFormat f = pfDevice;
  if (m) {
    TPixelFormat sel = m->Target()->PixelFormat();
    f = sel == pf1bit ? pf1bit : pfDevice;
  }
  return static_cast<HBITMAP>(Register(MakeBitmap(w, h, f)));
}

HBITMAP CreateBitmap(int w, int h, UINT planes, UINT bpp, const void* bits) {
  if (w < 0 || h < 0 || planes != 1 || static_cast<long long>(w) * h > (1LL << 28)) return nullptr;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return nullptr;
  TPixelFormat f = bpp == 1 ? pf1bit : bpp == 4 ? pf4bit : bpp == 8 ? pf8bit : bpp == 24 ? pf24bit : pf32bit;
  auto o = MakeBitmap(w, h, f);
  if (bits && w > 0 && h > 0) {
    // Rows top-down, padded to 16 bits. A depth the bitmap has no form for
    // (16) lands in a 32-bit one: never more than its row is copied.
    long long row_bits = static_cast<long long>(w) * bpp;
    size_t src_row = static_cast<size_t>(((row_bits + 15) / 16) * 2);
    size_t copy = std::min<size_t>(static_cast<size_t>((row_bits + 7) / 8), static_cast<size_t>(o->bitmap->RowBytes()));
    for (int y = 0; y < h; ++y)
      std::memcpy(o->bitmap->ScanLine(y), static_cast<const std::uint8_t*>(bits) + static_cast<size_t>(y) * src_row,
                  copy);
  }
  return static_cast<HBITMAP>(Register(o));
}

TBitmap* BitmapOfHandle(HBITMAP bmp) {
  auto b = LookupAs<BitmapObject>(bmp, Object::kBitmap);
  return b ? b->bitmap.get() : nullptr;
}

int GetDIBits(HDC dc, HBITMAP bmp, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage) {
  // Without sizes the caller's buffer is taken to be as large as the rows
  // need; the colour table is not written.
  return GetDIBits(dc, bmp, start, lines, bits, info, usage, sizeof(BITMAPINFOHEADER), size_t{1} << 40);
}

int GetDIBits(HDC, HBITMAP bmp, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT, size_t info_size,
              size_t bits_size) {
  auto b = LookupAs<BitmapObject>(bmp, Object::kBitmap);
  if (!b || !info || info_size < sizeof(BITMAPINFOHEADER) || info->bmiHeader.biSize < 40) return 0;
  TBitmap& src = *b->bitmap;
  BITMAPINFOHEADER& h = info->bmiHeader;
  int w = src.Width(), height = src.Height();
  if (h.biBitCount == 0) {
    // Asked for the bitmap's own layout.
    TPixelFormat f = src.PixelFormat();
    h.biBitCount = static_cast<WORD>(f == pf1bit ? 1 : f == pf4bit ? 4 : f == pf8bit ? 8 : f == pf24bit ? 24 : 32);
  }
  int bpp = h.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return 0;
  bool top_down = h.biHeight < 0;
  h.biWidth = w;
  h.biHeight = top_down ? -height : height;
  h.biPlanes = 1;
  h.biCompression = BI_RGB;
  long long row = ((static_cast<long long>(w) * bpp + 31) / 32) * 4;
  h.biSizeImage = static_cast<DWORD>(row * height);
  // The palette of indexed forms: the bitmap's own when it has that depth,
  // else black and white or the default colours.
  TBitmap conv;
  conv.Assign(src);
  TPixelFormat want = bpp == 1 ? pf1bit : bpp == 4 ? pf4bit : bpp == 8 ? pf8bit : bpp == 24 ? pf24bit : pf32bit;
  conv.SetPixelFormat(want);
  if (bpp <= 8) {
    std::vector<TColor> pal = conv.Palette();
    size_t room = (info_size - sizeof(BITMAPINFOHEADER)) / sizeof(RGBQUAD);
    for (size_t i = 0; i < pal.size() && i < room; ++i) {
      RGBQUAD* q = &info->bmiColors[0] + i;
      q->rgbRed = static_cast<BYTE>(GetRValue(pal[i]));
      q->rgbGreen = static_cast<BYTE>(GetGValue(pal[i]));
      q->rgbBlue = static_cast<BYTE>(GetBValue(pal[i]));
      q->rgbReserved = 0;
    }
  }
  if (!bits) return height;
  if (start >= static_cast<UINT>(height)) return 0;
  UINT n = std::min<UINT>(lines, static_cast<UINT>(height) - start);
  if (static_cast<long long>(n) * row > static_cast<long long>(std::min<size_t>(bits_size, size_t{1} << 40))) return 0;
  auto* out = static_cast<std::uint8_t*>(bits);
  for (UINT i = 0; i < n; ++i) {
    // Scan line `start + i` counts from the bottom in a bottom-up form and
    // from the top in a top-down one.
    int y = top_down ? static_cast<int>(start + i) : height - 1 - static_cast<int>(start + i);
    std::memcpy(out + static_cast<size_t>(i) * row, conv.ScanLine(y), static_cast<size_t>(row));
  }
  return static_cast<int>(n);
}

int GetObjectW(HGDIOBJ obj, int size, void* out) {
  auto o = Lookup(obj);
  if (!o) return 0;
  if (o->kind == Object::kFont) {
    if (!out) return sizeof(LOGFONTW);
    if (size < static_cast<int>(sizeof(LOGFONTW))) return 0;
    *static_cast<LOGFONTW*>(out) = std::static_pointer_cast<FontObject>(o)->lf;
    return sizeof(LOGFONTW);
  }
  if (o->kind == Object::kBitmap) {
    if (!out) return sizeof(BITMAP);
    if (size < static_cast<int>(sizeof(BITMAP))) return 0;
    TBitmap& b = *std::static_pointer_cast<BitmapObject>(o)->bitmap;
    BITMAP r;
    r.bmWidth = b.Width();
    r.bmHeight = b.Height();
    TPixelFormat f = b.PixelFormat();
    r.bmBitsPixel = static_cast<WORD>(f == pf1bit ? 1 : f == pf4bit ? 4 : f == pf8bit ? 8 : f == pf24bit ? 24 : 32);
    r.bmWidthBytes = ((r.bmWidth * r.bmBitsPixel + 15) / 16) * 2;
    *static_cast<BITMAP*>(out) = r;
    return sizeof(BITMAP);
  }
  return 0;
}

bool SaveCanvasToPng(TCanvas* canvas, const UnicodeString& name) {
  if (!canvas) return false;
  QImage* img = canvas->RasterImage(false);
  if (!img) return false;
  TBitmap b;
  b.SetPixelFormat(pf32bit);
  b.FromImage(*img);
  b.SaveToPngFile(name);
  return true;
}
