// Drawing of the line, shape and picture elements: the same on every label
// of a job, since none of them reads a label variable.
#include <cmath>
#include <cstdlib>
#include <limits>

#include "labeldoc/record_geometry.h"
#include "platform/gui/canvas.h"
#include "server/driver/elements.h"
#include "server/driver/render_units.h"

namespace driver {

namespace {

int Trunc(double v) {
  const double t = std::trunc(v);
  if (!(t >= std::numeric_limits<int>::min() && t <= std::numeric_limits<int>::max())) return 0;
  return static_cast<int>(t);
}

// The pen of lines and outlines: dashed and dotted pens are one dot wide;
// a solid one is pen_width tenths of a millimetre, cut to whole dots (0 is
// the thinnest line the device draws).
HPEN ElementPen(std::uint8_t style, std::uint8_t width, const TRgb& color) {
  const int ps = style == 1 ? PS_DASH : style == 2 ? PS_DOT : PS_SOLID;
  const int dots = style == 0 ? static_cast<std::uint8_t>(Trunc(width * dpm / 10.0)) : 1;
  return CreatePen(ps, dots, ColorOf(color));
}

}  // namespace

// ---- Line ------------------------------------------------------------------

Line::Line() {
  kind = labelfile::kLine;
  layer = 1;
}

bool Line::Load(std::FILE* file) {
  labelfile::LineRecord r;
  if (!r.Read(file)) return false;
  labelfile::TakeLine(*this, r);
  foreColor = r.ink;
  return true;
}

void Line::Paint(HDC dc, std::uint8_t pass) {
  if (pass != layer) return;
  HPEN pen = ElementPen(pen_style, pen_width, foreColor);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, MmToDots(x1), MmToDots(y1), nullptr);
  LineTo(dc, MmToDots(x2), MmToDots(y2));
  if (old) SelectObject(dc, old);
  DeleteObject(pen);
}

// ---- Shape -----------------------------------------------------------------

Shape::Shape() {
  kind = labelfile::kShape;
  layer = 1;
}

bool Shape::Load(std::FILE* file) {
  labelfile::ShapeRecord r;
  if (!r.Read(file)) return false;
  labelfile::TakeShape(*this, r);
  foreColor = r.ink;
  backColor = r.paper;
  return true;
}

void Shape::Paint(HDC dc, std::uint8_t pass) {
  if (pass != layer) return;
  HPEN pen = ElementPen(pen_style, pen_width, foreColor);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HBRUSH brush = filled ? CreateSolidBrush(ColorOf(backColor)) : nullptr;
  HGDIOBJ oldBrush = SelectObject(dc, brush ? static_cast<HGDIOBJ>(brush) : GetStockObject(HOLLOW_BRUSH));
  const int L = MmToDots(x1), T = MmToDots(y1), R = MmToDots(x2), B = MmToDots(y2);
  switch (shape_type) {
    case 0: Rectangle(dc, L, T, R, B); break;
    case 1: RoundRect(dc, L, T, R, B, MmToDots(corner_x), MmToDots(corner_y)); break;
    case 2: Ellipse(dc, L, T, R, B); break;
    default: break;
  }
  if (oldPen) SelectObject(dc, oldPen);
  if (oldBrush) SelectObject(dc, oldBrush);
  DeleteObject(pen);
  if (brush) DeleteObject(brush);
}

// ---- Image -----------------------------------------------------------------

Image::Image() {
  kind = labelfile::kImage;
  layer = 1;
}

bool Image::Load(std::FILE* file) {
  labelfile::ImageRecord r;
  dib.reset();
  // The record reader checks the picture against its own block: headers,
  // colour table and rows all lie inside what was read.
  if (!r.Read(file)) return false;
  labelfile::TakeImageBox(*this, r);
  if (!no_picture) {
    dib = r.picture;
    file_header = dib->file_header();
    bits_offset = dib->BitsOffset();
  }
  return true;
}

void Image::Paint(HDC dc, std::uint8_t pass) {
  if (pass != layer) return;
  if (no_picture || !dib) {
    // The box of a picture element that holds no picture.
    HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, 0);
    if (!hatch) return;
    HGDIOBJ old = SelectObject(dc, hatch);
    Rectangle(dc, MmToDots(x1), MmToDots(y1), MmToDots(x2), MmToDots(y2));
    if (old) SelectObject(dc, old);
    DeleteObject(hatch);
    return;
  }
  // A compressed picture past what any label may hold would be unpacked
  // whole for one drawing; the label reader refuses such a picture, and so
  // does the drawing, whoever hands it over: it draws nothing.
  if (dib->Compressed() && dib->Pixels() > labelfile::Dib::kMaxUnpackedPixels) return;
  const int pw = dib->Width();
  const int ph = std::abs(dib->Height());
  int w, h;
  if (natural_size) {
    // The size it had on the editor's screen; a file without the screen's
    // resolution gives the picture one dot per pixel.
    if (screen_dpi != 0) {
      w = round_(static_cast<float>(static_cast<float>(dpi) * static_cast<float>(pw) / static_cast<float>(screen_dpi)));
      h = round_(static_cast<float>(static_cast<float>(dpi) * static_cast<float>(ph) / static_cast<float>(screen_dpi)));
    } else {
      w = pw;
      h = ph;
    }
  } else {
    w = round_(static_cast<float>(dpm * static_cast<float>(x2 - x1)));
    h = round_(static_cast<float>(dpm * static_cast<float>(y2 - y1)));
  }
  // A compressed picture is unpacked once per read of the label, not at
  // every label drawn.
  const labelfile::DibPtr shown = dib->Unpacked();
  const auto& block = shown->block();
  StretchDIBits(dc, Trunc(dpm * x1), Trunc(dpm * y1), w, h, 0, 0, pw, ph, shown->Bits(),
                reinterpret_cast<const BITMAPINFO*>(block.data()), DIB_RGB_COLORS, SRCCOPY, block.size(),
                shown->BitsSize());
}

}  // namespace driver
