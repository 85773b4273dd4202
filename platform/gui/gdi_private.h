#pragma once
// Inside the GUI layer only: the drawing objects behind the handles, and the
// state of a device context.
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/canvas.h"

class TBitmap;

namespace qx::gdi {

struct Object {
  enum Kind { kPen, kBrush, kFont, kRegion, kBitmap };
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  Kind kind;
};
struct PenObject : Object {
  PenObject() : Object(kPen) {}
  int style = PS_SOLID;
  int width = 1;
  COLORREF color = 0;
};
struct BrushObject : Object {
  BrushObject() : Object(kBrush) {}
  int style = BS_SOLID;
  int hatch = 0;
  COLORREF color = 0;
};
struct FontObject : Object {
  FontObject() : Object(kFont) {}
  LOGFONTW lf;
};
// A region as disjoint device rectangles.
struct RegionObject : Object {
  RegionObject() : Object(kRegion) {}
  std::vector<TRect> rects;
};

// A bitmap made by the GDI calls; it owns its pixels.
struct BitmapObject : Object {
  BitmapObject() : Object(kBitmap) {}
  std::shared_ptr<TBitmap> bitmap;
};

HGDIOBJ Register(std::shared_ptr<Object> obj);
std::shared_ptr<Object> Lookup(HGDIOBJ h);
template <class T>
std::shared_ptr<T> LookupAs(HGDIOBJ h, Object::Kind k) {
  auto o = Lookup(h);
  if (!o || o->kind != k) return nullptr;
  return std::static_pointer_cast<T>(o);
}
// Brushes may also be given as a system colour index + 1 (COLOR_... + 1).
std::shared_ptr<BrushObject> LookupBrush(HBRUSH h);

COLORREF ToColorRef(TColor c);

// A face name without the maker's tag that the font database puts after a
// family installed by more than one foundry ("C059 [urw]" is "C059"): the
// family is what another machine knows the face by.
std::u16string PlainFamilyName(const std::u16string& face);

// Region arithmetic on device rectangles.
std::vector<TRect> RegionCombine(const std::vector<TRect>& a, const std::vector<TRect>& b, int mode);
TRect RegionBox(const std::vector<TRect>& rects);

}  // namespace qx::gdi

struct TCanvas::DcState {
  std::shared_ptr<qx::gdi::PenObject> pen;
  std::shared_ptr<qx::gdi::BrushObject> brush;
  std::shared_ptr<qx::gdi::FontObject> font;
  HGDIOBJ pen_handle = nullptr;
  HGDIOBJ brush_handle = nullptr;
  HGDIOBJ font_handle = nullptr;
  COLORREF text_color = 0;
  COLORREF bk_color = 0xFFFFFF;
  int bk_mode = OPAQUE;
  int rop2 = R2_COPYPEN;
  UINT text_align = 0;
  int char_extra = 0;
  int stretch_mode = BLACKONWHITE;
  TPoint pos;
  TPoint brush_org;
  int map_mode = MM_TEXT;
  TSize win_ext{1, 1};
  TSize vp_ext{1, 1};
  TPoint win_org;
  TPoint vp_org;
  bool has_clip = false;
  std::vector<TRect> clip;  // device coordinates
  int style_pos = 0;        // position in the pen's dash pattern
  std::vector<DcState> saved;
  // Text calls' memo of the device font last made for `font`: the font
  // object it was made for (held, so no other font can take its address),
  // the scale and the font cache's epoch it belongs to.
  struct DeviceFontMemo {
    std::shared_ptr<qx::gdi::FontObject> font;
    double sx = 0, sy = 0;
    unsigned long long epoch = 0;
    void* device = nullptr;
  } device_font;

  TPoint ToDevice(int x, int y) const;
  TPoint ToLogical(int x, int y) const;
  double ScaleX() const;
  double ScaleY() const;
};
