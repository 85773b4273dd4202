#pragma once
// The canvas: a device context with Windows' drawing rules, the pen, brush
// and font that the drawing code sets on it, and the GDI calls that draw on
// a device context (HDC is the canvas itself).
//
// Rules kept exactly: a line covers its start pixel and stops one pixel
// before its end; rectangles, ellipses and fills exclude their right and
// bottom edges; a pen of width 0 or 1 draws one pixel wide; cosmetic pens
// are dashed 18-6, dotted 3-3, dash-dot 9-6-3-6; pens and brushes draw
// through the binary raster operation of the pen mode; text is placed by
// its alignment about the reference point and turned by the font's
// escapement. Nothing is anti-aliased but text.
#include <cstddef>
#include <memory>
#include <vector>

#include "platform/gui/gdi.h"
#include "platform/gui/graphics.h"

class QPainter;
class QImage;
class TGraphic;
class TBitmap;

enum TFillStyle { fsSurface, fsBorder };
using TCopyMode = DWORD;

class TCanvas : public TObject {
  QX_CLASS(TCanvas, TObject)
 public:
  TCanvas();
  ~TCanvas() override;
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  // The device context, with the canvas's current pen, brush and font
  // selected into it first (as VCL's Canvas.Handle). Any GDI call given the
  // canvas does the same on its way in, so a call made with a handle taken
  // earlier also sees the canvas's objects of the moment; objects selected
  // by hand stay until the canvas's own one of that kind changes.
  HDC Handle() {
    RequireAll();
    return this;
  }
  TPen* Pen() { return pen_.get(); }
  TBrush* Brush() { return brush_.get(); }
  TFont* Font() { return font_.get(); }
  void SetPen(const TPen* p) { pen_->Assign(*p); }
  void SetBrush(const TBrush* b) { brush_->Assign(*b); }
  void SetFont(const TFont* f) { font_->Assign(*f); }
  TCopyMode CopyMode() const { return copy_mode_; }
  void SetCopyMode(TCopyMode m) { copy_mode_ = m; }
  TPoint PenPos();
  void SetPenPos(TPoint p) { MoveTo(p.x, p.y); }

  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  void Polyline(const TPoint* points, int count);
  void Polyline(const std::vector<TPoint>& points) { Polyline(points.data(), static_cast<int>(points.size())); }
  void Polygon(const TPoint* points, int count);
  void Polygon(const std::vector<TPoint>& points) { Polygon(points.data(), static_cast<int>(points.size())); }
  void Rectangle(int l, int t, int r, int b);
  void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
  void RoundRect(int l, int t, int r, int b, int corner_w, int corner_h);
  void Ellipse(int l, int t, int r, int b);
  void Ellipse(const TRect& r) { Ellipse(r.Left, r.Top, r.Right, r.Bottom); }
  void FillRect(const TRect& r);
  void FrameRect(const TRect& r);
  void DrawFocusRect(const TRect& r);
  void FloodFill(int x, int y, TColor color, TFillStyle style);
  TColor GetPixel(int x, int y);
  void SetPixel(int x, int y, TColor c);
  // Pixels[x][y], read and written as VCL code does.
  class PixelsProperty {
   public:
    class Ref {
     public:
      Ref(TCanvas* c, int x, int y) : c_(c), x_(x), y_(y) {}
      operator TColor() const { return c_->GetPixel(x_, y_); }
      Ref& operator=(TColor v) { c_->SetPixel(x_, y_, v); return *this; }
     private:
      TCanvas* c_;
      int x_, y_;
    };
    class Column {
     public:
      Column(TCanvas* c, int x) : c_(c), x_(x) {}
      Ref operator[](int y) const { return Ref(c_, x_, y); }
     private:
      TCanvas* c_;
      int x_;
    };
    explicit PixelsProperty(TCanvas* c) : c_(c) {}
    Column operator[](int x) const { return Column(c_, x); }
   private:
    TCanvas* c_;
  };
  PixelsProperty Pixels{this};

  void TextOut(int x, int y, const UnicodeString& text);
  void TextOut(int x, int y, const AnsiString& text) { TextOut(x, y, AnsiToWide(text)); }
  void TextOut(int x, int y, const char* text) { TextOut(x, y, AnsiToWide(text)); }
  void TextRect(const TRect& r, int x, int y, const UnicodeString& text);
  void TextRect(const TRect& r, int x, int y, const AnsiString& text) { TextRect(r, x, y, AnsiToWide(text)); }
  void TextRect(const TRect& r, int x, int y, const char* text) { TextRect(r, x, y, AnsiToWide(text)); }
  TSize TextExtent(const UnicodeString& text);
  TSize TextExtent(const AnsiString& text) { return TextExtent(AnsiToWide(text)); }
  TSize TextExtent(const char* text) { return TextExtent(AnsiToWide(text)); }
  int TextWidth(const UnicodeString& text) { return TextExtent(text).cx; }
  int TextWidth(const AnsiString& text) { return TextExtent(text).cx; }
  int TextWidth(const char* text) { return TextExtent(text).cx; }
  // Every text is as high as the font's cell: no need to convert or measure it.
  int TextHeight(const UnicodeString&) { return FontCellHeight(); }
  int TextHeight(const AnsiString&) { return FontCellHeight(); }
  int TextHeight(const char*) { return FontCellHeight(); }
  int FontCellHeight();

  // Pictures: at their own size, stretched, and block copies with CopyMode.
  void Draw(int x, int y, TGraphic* graphic);
  void StretchDraw(const TRect& r, TGraphic* graphic);
  void CopyRect(const TRect& dest, TCanvas* source, const TRect& src);

  // The clip box in logical coordinates (the whole surface without a clip).
  TRect ClipRect();
  void Lock() {}
  void Unlock() {}
  void Refresh();

  TGraphicsNotify OnChange;
  TGraphicsNotify OnChanging;

  // Device-context state, reached through the GDI calls below.
  struct DcState;
  // The context's state, for the GDI calls; brings in the canvas's pen,
  // brush and font first when they changed since last selected.
  DcState& Dc();
  // Brings the canvas's pen, brush and font into the device context when
  // they changed since they were last selected.
  void RequirePen();
  void RequireBrush();
  void RequireFont();
  void RequireAll();
  // Size of the drawing surface in device pixels.
  virtual TSize DeviceSize() { return {0, 0}; }
  // Logical resolution of the surface (GetDeviceCaps LOGPIXELSX/Y).
  virtual int DeviceDpi() { return ScreenPixelsPerInch(); }
  // GetDeviceCaps: sizes and resolution from the two above; printer
  // surfaces override it for their offsets and physical sizes.
  virtual int DeviceCaps(int index);

  // Surface hooks for subclasses (bitmaps, windows, printer pages).
  // BeginPaint gives the painter to draw with (null: nothing to draw on);
  // every BeginPaint is matched by EndPaint. RasterImage gives the pixels
  // for pixel reads and fills (null when the surface has none); for_write
  // tells that the caller changes them.
  virtual QPainter* BeginPaint() { return nullptr; }
  virtual void EndPaint(QPainter*) {}
  virtual QImage* RasterImage(bool /*for_write*/) { return nullptr; }
  // Memory contexts draw on the bitmap selected into them: takes the bitmap
  // handle and returns the previous one (null where bitmaps cannot be
  // selected).
  virtual HGDIOBJ SelectBitmap(HGDIOBJ /*bitmap*/) { return nullptr; }

 protected:
  void Changing();
  void Changed();

 private:
  std::unique_ptr<TPen> pen_;
  std::unique_ptr<TBrush> brush_;
  std::unique_ptr<TFont> font_;
  std::unique_ptr<DcState> dc_;
  TCopyMode copy_mode_ = SRCCOPY;
  bool pen_valid_ = false;
  bool brush_valid_ = false;
  bool font_valid_ = false;
  bool selecting_ = false;  // inside RequireAll
};

// A canvas over a 32-bit image owned elsewhere (e.g. a window's backing
// image); the image must outlive the canvas or be replaced first.
class TImageCanvas : public TCanvas {
  QX_CLASS(TImageCanvas, TCanvas)
 public:
  explicit TImageCanvas(QImage* image = nullptr) : image_(image) {}
  ~TImageCanvas() override;
  void SetImage(QImage* image);
  TSize DeviceSize() override;
  QPainter* BeginPaint() override;
  void EndPaint(QPainter* p) override;
  QImage* RasterImage(bool) override { return image_; }

 private:
  QImage* image_;
  QPainter* painter_ = nullptr;
  int depth_ = 0;
};

// A canvas over a painter that is already active on its device (a printer
// page, a window being painted): size and resolution of the device are
// given; the painter stays the caller's.
class TPainterCanvas : public TCanvas {
  QX_CLASS(TPainterCanvas, TCanvas)
 public:
  TPainterCanvas(QPainter* painter, TSize size, int dpi) : painter_(painter), size_(size), dpi_(dpi) {}
  void SetPainter(QPainter* painter, TSize size, int dpi) {
    painter_ = painter;
    size_ = size;
    dpi_ = dpi;
  }
  TSize DeviceSize() override { return size_; }
  int DeviceDpi() override { return dpi_; }
  QPainter* BeginPaint() override { return painter_; }
  void EndPaint(QPainter*) override {}

 private:
  QPainter* painter_;
  TSize size_;
  int dpi_;
};

// A canvas for measuring text, as the screen's memory context; drawing on
// it is discarded. One per thread.
TCanvas* ScreenCanvas();

// Memory device contexts and bitmaps made through GDI calls. A new memory
// context holds a 1 x 1 one-bit bitmap, so a bitmap made compatible with it
// has one bit per pixel, as in GDI; one made compatible with any other
// context (or null, the screen) has 32.
struct BITMAP {
  LONG bmType = 0;
  LONG bmWidth = 0;
  LONG bmHeight = 0;
  LONG bmWidthBytes = 0;
  WORD bmPlanes = 1;
  WORD bmBitsPixel = 0;
  void* bmBits = nullptr;
};
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
HBITMAP CreateCompatibleBitmap(HDC dc, int w, int h);
// bits: rows top-down, each padded to 16 bits, as CreateBitmap takes them.
HBITMAP CreateBitmap(int w, int h, UINT planes, UINT bits_per_pixel, const void* bits);
// The bitmap behind a handle made by these calls (null for another handle).
TBitmap* BitmapOfHandle(HBITMAP bmp);
// Copies rows of a bitmap into a device-independent form (1, 4, 8, 24 or
// 32 bits as info asks; a negative height gives the top row first). With
// bits null only the header is completed. Returns the rows copied. The
// colour table is written only by the form that is told the room there is.
int GetDIBits(HDC dc, HBITMAP bmp, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage);
int GetDIBits(HDC dc, HBITMAP bmp, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage,
              size_t info_size, size_t bits_size);
// The record of a drawing object: LOGFONTW for fonts, BITMAP for bitmaps.
int GetObjectW(HGDIOBJ obj, int size, void* out);

// Saves what a canvas shows to a PNG file (false when the canvas has no
// pixels, e.g. the screen canvas).
bool SaveCanvasToPng(TCanvas* canvas, const UnicodeString& name);

// GDI calls on a device context. Coordinates are logical (mapped by the
// context's mapping mode) unless a call says otherwise.
BOOL MoveToEx(HDC dc, int x, int y, TPoint* old);
BOOL GetCurrentPositionEx(HDC dc, TPoint* out);
BOOL LineTo(HDC dc, int x, int y);
BOOL Polyline(HDC dc, const TPoint* points, int count);
BOOL Polygon(HDC dc, const TPoint* points, int count);
BOOL Rectangle(HDC dc, int l, int t, int r, int b);
BOOL RoundRect(HDC dc, int l, int t, int r, int b, int corner_w, int corner_h);
BOOL Ellipse(HDC dc, int l, int t, int r, int b);
int FillRect(HDC dc, const TRect* r, HBRUSH brush);
int FrameRect(HDC dc, const TRect* r, HBRUSH brush);
BOOL InvertRect(HDC dc, const TRect* r);
BOOL DrawFocusRect(HDC dc, const TRect* r);
BOOL FillRgn(HDC dc, HRGN rgn, HBRUSH brush);
BOOL ExtFloodFill(HDC dc, int x, int y, COLORREF color, UINT type);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
COLORREF GetPixel(HDC dc, int x, int y);

HGDIOBJ SelectObject(HDC dc, HGDIOBJ obj);
HGDIOBJ GetCurrentObject(HDC dc, int kind);
constexpr int OBJ_PEN = 1;
constexpr int OBJ_BRUSH = 2;
constexpr int OBJ_FONT = 6;
COLORREF SetTextColor(HDC dc, COLORREF c);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF c);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
int SetROP2(HDC dc, int rop);
int GetROP2(HDC dc);
UINT SetTextAlign(HDC dc, UINT align);
UINT GetTextAlign(HDC dc);
int SetTextCharacterExtra(HDC dc, int extra);
int GetTextCharacterExtra(HDC dc);
int SetStretchBltMode(HDC dc, int mode);
int GetStretchBltMode(HDC dc);
BOOL SetBrushOrgEx(HDC dc, int x, int y, TPoint* old);

BOOL TextOutW(HDC dc, int x, int y, const char16_t* text, int count);
BOOL TextOutA(HDC dc, int x, int y, const char* text, int count);
BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const TRect* r, const char16_t* text, int count,
                 const int* dx);
BOOL GetTextExtentPoint32W(HDC dc, const char16_t* text, int count, TSize* out);
BOOL GetTextExtentPoint32A(HDC dc, const char* text, int count, TSize* out);
BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* out);
// Text into a rectangle (word break, alignment, prefix, tabs, calculation);
// returns the height of the text, 0 on failure. count -1: up to the zero.
int DrawTextW(HDC dc, const char16_t* text, int count, TRect* r, UINT format);
int DrawTextA(HDC dc, const char* text, int count, TRect* r, UINT format);

int SetMapMode(HDC dc, int mode);
int GetMapMode(HDC dc);
BOOL SetWindowExtEx(HDC dc, int x, int y, TSize* old);
BOOL SetViewportExtEx(HDC dc, int x, int y, TSize* old);
BOOL SetWindowOrgEx(HDC dc, int x, int y, TPoint* old);
BOOL SetViewportOrgEx(HDC dc, int x, int y, TPoint* old);
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, TPoint* old);
BOOL OffsetWindowOrgEx(HDC dc, int dx, int dy, TPoint* old);
BOOL GetWindowExtEx(HDC dc, TSize* out);
BOOL GetViewportExtEx(HDC dc, TSize* out);
BOOL GetWindowOrgEx(HDC dc, TPoint* out);
BOOL GetViewportOrgEx(HDC dc, TPoint* out);
BOOL LPtoDP(HDC dc, TPoint* points, int count);
BOOL DPtoLP(HDC dc, TPoint* points, int count);

// Clipping. Region coordinates are device coordinates; the rectangle calls
// take logical ones.
int SelectClipRgn(HDC dc, HRGN rgn);
int ExtSelectClipRgn(HDC dc, HRGN rgn, int mode);
int GetClipBox(HDC dc, TRect* out);
int GetClipRgn(HDC dc, HRGN out);
int IntersectClipRect(HDC dc, int l, int t, int r, int b);
int ExcludeClipRect(HDC dc, int l, int t, int r, int b);
int SaveDC(HDC dc);
BOOL RestoreDC(HDC dc, int saved);

BOOL BitBlt(HDC dest, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop);
BOOL StretchBlt(HDC dest, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, DWORD rop);
BOOL PatBlt(HDC dc, int x, int y, int w, int h, DWORD rop);
// Draws a packed device-independent bitmap (information header, colour
// table, pixel rows; 1, 4, 8, 16, 24 or 32 bits) stretched onto the context.
// Returns the number of rows drawn, 0 when the header is not usable.
int StretchDIBits(HDC dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh, const void* bits,
                  const BITMAPINFO* info, UINT usage, DWORD rop);
// The same, reading no more than info_size bytes at info and bits_size
// bytes at bits; a picture whose header asks for more draws nothing (0).
// Readers of outside data use this form.
int StretchDIBits(HDC dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh, const void* bits,
                  const BITMAPINFO* info, UINT usage, DWORD rop, size_t info_size, size_t bits_size);

int GetDeviceCaps(HDC dc, int index);
BOOL DrawEdge(HDC dc, TRect* r, UINT edge, UINT flags);
BOOL DrawFrameControl(HDC dc, TRect* r, UINT type, UINT state);
