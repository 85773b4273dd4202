// The canvas and device-context state: the canvas object and its tools,
// selected objects and attributes, mapping modes, clipping and saved states.
#include "platform/gui/canvas.h"

#include <QImage>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/gui/canvas_paint.h"

using namespace qx::gdi;

// ---- mapping

namespace {

// Rounds to the nearest integer with halves going away from zero, so a mapping is symmetric about
// its origin: 7/2 gives 4 and -7/2 gives -4, where plain division would truncate to 3 and -3. The
// sign is moved to num first because adding den / 2 only rounds properly for a positive den. den
// must not be 0; the callers below put 1 in its place.
long long RoundDiv(long long num, long long den) {
  if (den < 0) { num = -num; den = -den; }
  return num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den);
}

TRect Normalized(TPoint a, TPoint b) {
  return TRect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
}

}  // namespace

// Takes off the window origin, scales by viewport extent over window extent, then adds the
// viewport origin. With window extent 100 and viewport extent -96, a logical y of 50 lands at
// device -48. The product is formed in 64 bits because distance times extent can exceed an int.
TPoint TCanvas::DcState::ToDevice(int x, int y) const {
  if (map_mode == MM_TEXT) return {x - win_org.x + vp_org.x, y - win_org.y + vp_org.y};
  long long dx = RoundDiv(static_cast<long long>(x - win_org.x) * vp_ext.cx, win_ext.cx ? win_ext.cx : 1);
  long long dy = RoundDiv(static_cast<long long>(y - win_org.y) * vp_ext.cy, win_ext.cy ? win_ext.cy : 1);
  return {static_cast<int>(dx + vp_org.x), static_cast<int>(dy + vp_org.y)};
}

// Inverse of ToDevice only up to rounding, since both directions round to whole units. With
// extents 100 to 96, logical 12 becomes device 12, which comes back as logical 13, so don't
// convert a stored coordinate back and forth.
TPoint TCanvas::DcState::ToLogical(int x, int y) const {
  if (map_mode == MM_TEXT) return {x - vp_org.x + win_org.x, y - vp_org.y + win_org.y};
  long long lx = RoundDiv(static_cast<long long>(x - vp_org.x) * win_ext.cx, vp_ext.cx ? vp_ext.cx : 1);
  long long ly = RoundDiv(static_cast<long long>(y - vp_org.y) * win_ext.cy, vp_ext.cy ? vp_ext.cy : 1);
  return {static_cast<int>(lx + win_org.x), static_cast<int>(ly + win_org.y)};
}

// Magnitude of the horizontal scale for lengths. The sign is dropped because a flipped axis
// changes direction, not size.
double TCanvas::DcState::ScaleX() const {
  if (map_mode == MM_TEXT || !win_ext.cx) return 1.0;
  return std::fabs(static_cast<double>(vp_ext.cx) / win_ext.cx);
}
double TCanvas::DcState::ScaleY() const {
  if (map_mode == MM_TEXT || !win_ext.cy) return 1.0;
  return std::fabs(static_cast<double>(vp_ext.cy) / win_ext.cy);
}

// ---- painting scope

namespace qx::gdi {

// The painter may outlive this scope (nested scopes share one, and a painter canvas lends its
// caller's), so its state is saved here and restored in the destructor. When BeginPaint gives null
// the scope stays inert, and EndPaint is not called either.
PaintScope::PaintScope(TCanvas* canvas) : canvas_(canvas), painter_(canvas->BeginPaint()) {
  if (!painter_) return;
  painter_->save();
  // Set only when on: each setting makes the painter recompute its state.
  if (painter_->renderHints() & (QPainter::Antialiasing | QPainter::SmoothPixmapTransform)) {
    painter_->setRenderHint(QPainter::Antialiasing, false);
    painter_->setRenderHint(QPainter::SmoothPixmapTransform, false);
  }
  const TCanvas::DcState& dc = canvas->Dc();
  if (dc.has_clip && dc.clip.size() == 1) {
    // The usual case (a cell, a control's part): a rectangle is far cheaper
    // for the painter than a region.
    const TRect& t = dc.clip.front();
    // A rectangle with right before left counts as empty, not as a negative size.
    painter_->setClipRect(QRect(t.Left, t.Top, std::max(0, t.Width()), std::max(0, t.Height())), Qt::IntersectClip);
  } else if (dc.has_clip) {
    QRegion r;
    for (const TRect& t : dc.clip) r += QRect(t.Left, t.Top, t.Width(), t.Height());
    painter_->setClipRegion(r, Qt::IntersectClip);
    // A clip without rectangles means that nothing may be drawn, unlike has_clip being false,
    // which means no limit. The zero-sized rectangle states this to the painter explicitly.
    if (r.isEmpty()) painter_->setClipRect(QRect(0, 0, 0, 0));
  }
}

PaintScope::~PaintScope() {
  if (!painter_) return;
  // Restore has to come before EndPaint, which may delete the painter when this is the outermost
  // scope.
  painter_->restore();
  canvas_->EndPaint(painter_);
}

// Narrows the current clip further, in the painter's own coordinates with no mapping applied. It
// lasts until the scope ends, when restore undoes it.
void PaintScope::ClipTo(const TRect& r) {
  if (painter_) painter_->setClipRect(QRect(r.Left, r.Top, r.Width(), r.Height()), Qt::IntersectClip);
}

}  // namespace qx::gdi

// ---- TCanvas

TCanvas::TCanvas()
    : pen_(std::make_unique<TPen>()),
      brush_(std::make_unique<TBrush>()),
      font_(std::make_unique<TFont>()),
      dc_(std::make_unique<DcState>()) {
  // A change to a tool only lowers its flag; the selection itself waits for the next Dc() call, so
  // setting several properties in a row costs one selection. Replacing one of these handlers would
  // leave the context drawing with the old tool.
  pen_->OnChange = [this](TObject*) { pen_valid_ = false; };
  brush_->OnChange = [this](TObject*) { brush_valid_ = false; };
  font_->OnChange = [this](TObject*) { font_valid_ = false; };
  // Stock objects fill the context at first. Since the three flags start out false, the first Dc()
  // call replaces them with the canvas's own tools.
  dc_->pen = LookupAs<PenObject>(GetStockObject(BLACK_PEN), qx::gdi::Object::kPen);
  dc_->pen_handle = GetStockObject(BLACK_PEN);
  dc_->brush = LookupAs<BrushObject>(GetStockObject(WHITE_BRUSH), qx::gdi::Object::kBrush);
  dc_->brush_handle = GetStockObject(WHITE_BRUSH);
  dc_->font = LookupAs<FontObject>(GetStockObject(DEFAULT_GUI_FONT), qx::gdi::Object::kFont);
  dc_->font_handle = GetStockObject(DEFAULT_GUI_FONT);
}

// Defined here and not in the header, because deleting dc_ needs the complete DcState, which the
// header only declares.
TCanvas::~TCanvas() = default;

// Entry point of the GDI calls to the state. Only tools whose flag is down are selected again, so
// an object put in by SelectObject survives changes to the other kinds. While RequireAll runs,
// selecting_ makes this return the state as it is instead of recursing.
TCanvas::DcState& TCanvas::Dc() {
  if (!selecting_ && !(pen_valid_ && brush_valid_ && font_valid_)) RequireAll();
  return *dc_;
}

void TCanvas::RequireAll() {
  if (selecting_) return;
  // Lowers selecting_ on every way out, including an exception; a flag left up would stop Dc()
  // from bringing in later tool changes.
  struct Guard {
    bool& flag;
    explicit Guard(bool& f) : flag(f) { flag = true; }
    ~Guard() { flag = false; }
  } guard(selecting_);
  RequirePen();
  RequireBrush();
  RequireFont();
}

// The canvas's own tools hand over their objects directly: selecting them
// needs no look-up in the handle table.
void TCanvas::RequirePen() {
  if (pen_valid_) return;
  dc_->pen_handle = pen_->Handle();
  dc_->pen = std::static_pointer_cast<PenObject>(pen_->HandleObject());
  // The raster operation travels with the pen, so a value set through SetROP2 lasts only until the
  // canvas's pen is next selected.
  dc_->rop2 = PenModeToRop2(pen_->Mode());
  pen_valid_ = true;
}

void TCanvas::RequireBrush() {
  if (brush_valid_) return;
  dc_->brush_handle = brush_->Handle();
  dc_->brush = std::static_pointer_cast<BrushObject>(brush_->HandleObject());
  // The brush also decides the background used for text and for gaps in patterns: a solid brush
  // gives an opaque background of its colour, another style a transparent one of the inverse
  // colour, e.g. 0x0000FF gives 0xFFFF00. Values from SetBkColor and SetBkMode are overwritten
  // whenever the brush is selected again.
  COLORREF c = ToColorRef(brush_->Color());
  if (brush_->Style() == bsSolid) {
    dc_->bk_color = c;
    dc_->bk_mode = OPAQUE;
  } else {
    dc_->bk_color = ~c & 0xFFFFFF;
    dc_->bk_mode = TRANSPARENT;
  }
  brush_valid_ = true;
}

void TCanvas::RequireFont() {
  if (font_valid_) return;
  dc_->font_handle = font_->Handle();
  dc_->font = std::static_pointer_cast<FontObject>(font_->HandleObject());
  dc_->text_color = ToColorRef(font_->Color());
  font_valid_ = true;
}

void TCanvas::Changing() {
  if (OnChanging) OnChanging(this);
}
void TCanvas::Changed() {
  if (OnChange) OnChange(this);
}

TRect TCanvas::ClipRect() {
  TRect r;
  GetClipBox(this, &r);
  return r;
}

// Makes the next Dc() call select all three tools again, which also replaces objects selected by
// hand and the colours and modes that come with the tools.
void TCanvas::Refresh() {
  pen_valid_ = brush_valid_ = font_valid_ = false;
}

// ---- image canvas

TImageCanvas::~TImageCanvas() { delete painter_; }

// Ignored while painting is open, because painter_ is then still active on the old image.
void TImageCanvas::SetImage(QImage* image) {
  if (depth_ == 0) image_ = image;
}

TSize TImageCanvas::DeviceSize() { return image_ ? TSize(image_->width(), image_->height()) : TSize(); }

// Nested calls share the painter made by the outermost one. A null return is not counted in
// depth_, so it must not be followed by EndPaint.
QPainter* TImageCanvas::BeginPaint() {
  if (!image_ || image_->isNull()) return nullptr;
  if (depth_++ == 0) painter_ = new QPainter(image_);
  return painter_;
}

void TImageCanvas::EndPaint(QPainter*) {
  if (--depth_ > 0) return;
  painter_->end();
  delete painter_;
  painter_ = nullptr;
}

// ---- GDI calls: objects and attributes

HGDIOBJ SelectObject(HDC dc, HGDIOBJ obj) {
  if (!dc) return nullptr;
  auto o = Lookup(obj);
  if (!o) return nullptr;
  // Dc() first brings in pending tool changes. That makes the returned old handle the one really
  // in use, and keeps a pending change from replacing obj at the next call.
  TCanvas::DcState& s = dc->Dc();
  HGDIOBJ old = nullptr;
  switch (o->kind) {
    case Object::kPen:
      old = s.pen_handle;
      s.pen = std::static_pointer_cast<PenObject>(o);
      s.pen_handle = obj;
      break;
    case Object::kBrush:
      old = s.brush_handle;
      s.brush = std::static_pointer_cast<BrushObject>(o);
      s.brush_handle = obj;
      break;
    case Object::kFont:
      old = s.font_handle;
      s.font = std::static_pointer_cast<FontObject>(o);
      s.font_handle = obj;
      break;
    case Object::kBitmap:
      return dc->SelectBitmap(obj);
    case Object::kRegion: {
      // A region is copied into the clip, not held, and the result is its complexity code instead
      // of a previous handle, so it can't be passed back to SelectObject to undo the selection.
      auto r = std::static_pointer_cast<RegionObject>(o);
      SelectClipRgn(dc, static_cast<HRGN>(obj));
      return reinterpret_cast<HGDIOBJ>(static_cast<std::uintptr_t>(r->rects.size() > 1 ? COMPLEXREGION : r->rects.empty() ? NULLREGION : SIMPLEREGION));
    }
  }
  return old;
}

HGDIOBJ GetCurrentObject(HDC dc, int kind) {
  if (!dc) return nullptr;
  switch (kind) {
    case OBJ_PEN: return dc->Dc().pen_handle;
    case OBJ_BRUSH: return dc->Dc().brush_handle;
    case OBJ_FONT: return dc->Dc().font_handle;
    default: return nullptr;
  }
}

#define QX_DC_SETTER(Name, Type, field)                 \
  Type Set##Name(HDC dc, Type v) {                      \
    if (!dc) return Type{};                             \
    Type old = dc->Dc().field;                          \
    dc->Dc().field = v;                                 \
    return old;                                         \
  }                                                     \
  Type Get##Name(HDC dc) { return dc ? dc->Dc().field : Type{}; }

COLORREF SetTextColor(HDC dc, COLORREF c) {
  if (!dc) return CLR_INVALID;
  COLORREF old = dc->Dc().text_color;
  dc->Dc().text_color = c & 0xFFFFFF;
  return old;
}
COLORREF GetTextColor(HDC dc) { return dc ? dc->Dc().text_color : CLR_INVALID; }
COLORREF SetBkColor(HDC dc, COLORREF c) {
  if (!dc) return CLR_INVALID;
  COLORREF old = dc->Dc().bk_color;
  dc->Dc().bk_color = c & 0xFFFFFF;
  return old;
}
COLORREF GetBkColor(HDC dc) { return dc ? dc->Dc().bk_color : CLR_INVALID; }
int SetBkMode(HDC dc, int mode) {
  if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  int old = dc->Dc().bk_mode;
  dc->Dc().bk_mode = mode;
  return old;
}
int GetBkMode(HDC dc) { return dc ? dc->Dc().bk_mode : 0; }
int SetROP2(HDC dc, int rop) {
  if (!dc || rop < R2_BLACK || rop > R2_WHITE) return 0;
  int old = dc->Dc().rop2;
  dc->Dc().rop2 = rop;
  return old;
}
int GetROP2(HDC dc) { return dc ? dc->Dc().rop2 : 0; }
QX_DC_SETTER(TextAlign, UINT, text_align)
QX_DC_SETTER(TextCharacterExtra, int, char_extra)
QX_DC_SETTER(StretchBltMode, int, stretch_mode)
#undef QX_DC_SETTER

BOOL SetBrushOrgEx(HDC dc, int x, int y, TPoint* old) {
  if (!dc) return 0;
  if (old) *old = dc->Dc().brush_org;
  dc->Dc().brush_org = {x, y};
  return 1;
}

// ---- mapping modes

int SetMapMode(HDC dc, int mode) {
  if (!dc || mode < MM_TEXT || mode > MM_ANISOTROPIC) return 0;
  TCanvas::DcState& s = dc->Dc();
  int old = s.map_mode;
  s.map_mode = mode;
  int dpi = dc->DeviceDpi();
  // The fixed modes store one inch in logical units against one inch in pixels, with y pointing
  // up: in MM_LOMETRIC at 96 dpi, a y of 254 maps to device -96. The origins are left as they
  // were.
  switch (mode) {
    case MM_TEXT: s.win_ext = {1, 1}; s.vp_ext = {1, 1}; break;
    case MM_LOMETRIC: s.win_ext = {254, 254}; s.vp_ext = {dpi, -dpi}; break;
    case MM_HIMETRIC: s.win_ext = {2540, 2540}; s.vp_ext = {dpi, -dpi}; break;
    case MM_LOENGLISH: s.win_ext = {100, 100}; s.vp_ext = {dpi, -dpi}; break;
    case MM_HIENGLISH: s.win_ext = {1000, 1000}; s.vp_ext = {dpi, -dpi}; break;
    case MM_TWIPS: s.win_ext = {1440, 1440}; s.vp_ext = {dpi, -dpi}; break;
    default: break;  // isotropic and anisotropic keep the extents
  }
  return old;
}
int GetMapMode(HDC dc) { return dc ? dc->Dc().map_mode : 0; }

namespace {
bool ExtentsSettable(TCanvas::DcState& s) { return s.map_mode == MM_ISOTROPIC || s.map_mode == MM_ANISOTROPIC; }
// Keeps the sign of the shrunk extent, so a flipped axis stays flipped. Window 100 x 100 with
// viewport 200 x 50 has scales 2 and 0.5, so the viewport becomes 50 x 50. Order matters, as the
// shrunk value replaces the one asked for: starting from 1 x 1 extents, window 200 x 100 and then
// viewport 200 x 100 keeps 200 x 100, while the reverse order ends with 100 x 50.
void Isotropic(TCanvas::DcState& s) {
  if (s.map_mode != MM_ISOTROPIC || !s.win_ext.cx || !s.win_ext.cy) return;
  // Equal units on both axes: the viewport extent shrinks on the larger side.
  double sx = std::fabs(static_cast<double>(s.vp_ext.cx) / s.win_ext.cx);
  double sy = std::fabs(static_cast<double>(s.vp_ext.cy) / s.win_ext.cy);
  if (sx > sy) {
    int v = static_cast<int>(std::lround(sy * std::abs(s.win_ext.cx)));
    s.vp_ext.cx = s.vp_ext.cx < 0 ? -v : v;
  } else if (sy > sx) {
    int v = static_cast<int>(std::lround(sx * std::abs(s.win_ext.cy)));
    s.vp_ext.cy = s.vp_ext.cy < 0 ? -v : v;
  }
}
}  // namespace

BOOL SetWindowExtEx(HDC dc, int x, int y, TSize* old) {
  if (!dc) return 0;
  TCanvas::DcState& s = dc->Dc();
  if (old) *old = s.win_ext;
  // The other modes fix their own extents, so the call succeeds without changing anything.
  if (!ExtentsSettable(s)) return 1;
  // Extents serve as divisors in the mapping, so zero is refused and the old pair stays.
  if (x == 0 || y == 0) return 0;
  s.win_ext = {x, y};
  Isotropic(s);
  return 1;
}
BOOL SetViewportExtEx(HDC dc, int x, int y, TSize* old) {
  if (!dc) return 0;
  TCanvas::DcState& s = dc->Dc();
  if (old) *old = s.vp_ext;
  if (!ExtentsSettable(s)) return 1;
  if (x == 0 || y == 0) return 0;
  s.vp_ext = {x, y};
  Isotropic(s);
  return 1;
}
BOOL SetWindowOrgEx(HDC dc, int x, int y, TPoint* old) {
  if (!dc) return 0;
  if (old) *old = dc->Dc().win_org;
  dc->Dc().win_org = {x, y};
  return 1;
}
BOOL SetViewportOrgEx(HDC dc, int x, int y, TPoint* old) {
  if (!dc) return 0;
  if (old) *old = dc->Dc().vp_org;
  dc->Dc().vp_org = {x, y};
  return 1;
}
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, TPoint* old) {
  if (!dc) return 0;
  TPoint o = dc->Dc().vp_org;
  return SetViewportOrgEx(dc, o.x + dx, o.y + dy, old);
}
BOOL OffsetWindowOrgEx(HDC dc, int dx, int dy, TPoint* old) {
  if (!dc) return 0;
  TPoint o = dc->Dc().win_org;
  return SetWindowOrgEx(dc, o.x + dx, o.y + dy, old);
}
BOOL GetWindowExtEx(HDC dc, TSize* out) { if (!dc || !out) return 0; *out = dc->Dc().win_ext; return 1; }
BOOL GetViewportExtEx(HDC dc, TSize* out) { if (!dc || !out) return 0; *out = dc->Dc().vp_ext; return 1; }
BOOL GetWindowOrgEx(HDC dc, TPoint* out) { if (!dc || !out) return 0; *out = dc->Dc().win_org; return 1; }
BOOL GetViewportOrgEx(HDC dc, TPoint* out) { if (!dc || !out) return 0; *out = dc->Dc().vp_org; return 1; }
BOOL LPtoDP(HDC dc, TPoint* pts, int n) {
  if (!dc || !pts) return 0;
  for (int i = 0; i < n; ++i) pts[i] = dc->Dc().ToDevice(pts[i].x, pts[i].y);
  return 1;
}
BOOL DPtoLP(HDC dc, TPoint* pts, int n) {
  if (!dc || !pts) return 0;
  for (int i = 0; i < n; ++i) pts[i] = dc->Dc().ToLogical(pts[i].x, pts[i].y);
  return 1;
}

// ---- clipping and saved states

namespace {
// Starting region for combining when no clip is set. The bounds of 2^28 leave room in an int, as
// even the full width is only 2^29.
std::vector<TRect> WholeSurface(HDC dc) {
  TSize s = dc->DeviceSize();
  // A surface without a known size clips nothing.
  if (s.cx <= 0 || s.cy <= 0) return {TRect(-(1 << 28), -(1 << 28), 1 << 28, 1 << 28)};
  return {TRect(0, 0, s.cx, s.cy)};
}
int Kind(const std::vector<TRect>& r) { return r.empty() ? NULLREGION : r.size() == 1 ? SIMPLEREGION : COMPLEXREGION; }
}  // namespace

int SelectClipRgn(HDC dc, HRGN rgn) { return ExtSelectClipRgn(dc, rgn, RGN_COPY); }

int ExtSelectClipRgn(HDC dc, HRGN rgn, int mode) {
  if (!dc) return RGN_ERROR;
  TCanvas::DcState& s = dc->Dc();
  if (!rgn) {
    // A null region means "remove the clip", which only makes sense for a copy; the combining
    // modes need a real region.
    if (mode != RGN_COPY) return RGN_ERROR;
    s.has_clip = false;
    s.clip.clear();
    return SIMPLEREGION;
  }
  auto r = LookupAs<RegionObject>(rgn, Object::kRegion);
  if (!r) return RGN_ERROR;
  if (mode == RGN_COPY) {
    s.clip = r->rects;
  } else {
    // Without a clip the whole surface is the left operand, so RGN_DIFF gives the surface minus
    // the region.
    std::vector<TRect> cur = s.has_clip ? s.clip : WholeSurface(dc);
    s.clip = RegionCombine(cur, r->rects, mode);
  }
  s.has_clip = true;
  return Kind(s.clip);
}

int GetClipBox(HDC dc, TRect* out) {
  if (!dc || !out) return RGN_ERROR;
  TCanvas::DcState& s = dc->Dc();
  std::vector<TRect> cur = s.has_clip ? s.clip : WholeSurface(dc);
  TRect box = RegionBox(cur);
  // The box is in device units and is mapped back by its corners. A flipped axis swaps top and
  // bottom, hence the normalizing; the returned kind describes the clip itself, not its box.
  TPoint a = s.ToLogical(box.Left, box.Top), b = s.ToLogical(box.Right, box.Bottom);
  *out = Normalized(a, b);
  return Kind(cur);
}

int GetClipRgn(HDC dc, HRGN out) {
  if (!dc) return -1;
  auto r = LookupAs<RegionObject>(out, Object::kRegion);
  if (!r) return -1;
  if (!dc->Dc().has_clip) return 0;
  // Overwrites the rectangles of the caller's region object, whose handle stays the same. Without
  // a clip the call returns 0 and leaves the region untouched.
  r->rects = dc->Dc().clip;
  return 1;
}

int IntersectClipRect(HDC dc, int l, int t, int r, int b) {
  if (!dc) return RGN_ERROR;
  TCanvas::DcState& s = dc->Dc();
  // Both corners are mapped and then put in order: with y up and 100 units to 96 pixels, (0, 0,
  // 100, 100) becomes the device rectangle (0, -96, 96, 0).
  TRect d = Normalized(s.ToDevice(l, t), s.ToDevice(r, b));
  std::vector<TRect> cur = s.has_clip ? s.clip : WholeSurface(dc);
  s.clip = RegionCombine(cur, {d}, RGN_AND);
  s.has_clip = true;
  return Kind(s.clip);
}

int ExcludeClipRect(HDC dc, int l, int t, int r, int b) {
  if (!dc) return RGN_ERROR;
  TCanvas::DcState& s = dc->Dc();
  TRect d = Normalized(s.ToDevice(l, t), s.ToDevice(r, b));
  std::vector<TRect> cur = s.has_clip ? s.clip : WholeSurface(dc);
  // Cutting a hole out of the middle of a rectangle leaves several rectangles, so the result is
  // then COMPLEXREGION.
  s.clip = RegionCombine(cur, {d}, RGN_DIFF);
  s.has_clip = true;
  return Kind(s.clip);
}

int SaveDC(HDC dc) {
  if (!dc) return 0;
  TCanvas::DcState& s = dc->Dc();
  // The stack lives inside the state being copied. It is moved out first so that the copy doesn't
  // carry all earlier saves along, which would double the stored states with each call.
  std::vector<TCanvas::DcState> stack = std::move(s.saved);
  TCanvas::DcState copy = s;
  stack.push_back(std::move(copy));
  s.saved = std::move(stack);
  // The depth after saving is the level number that RestoreDC accepts, counted from 1.
  return static_cast<int>(s.saved.size());
}

BOOL RestoreDC(HDC dc, int saved) {
  if (!dc) return 0;
  TCanvas::DcState& s = dc->Dc();
  int n = static_cast<int>(s.saved.size());
  // With three states saved, -1 gives index 2 and level 2 gives index 1. Restoring index 1 also
  // drops the state above it and leaves one on the stack.
  int index = saved < 0 ? n + saved : saved - 1;  // -1 is the last saved
  if (index < 0 || index >= n) return 0;
  // Moved out before s is overwritten, since the assignment replaces s.saved with the empty stack
  // of the restored copy.
  std::vector<TCanvas::DcState> stack = std::move(s.saved);
  TCanvas::DcState restored = std::move(stack[index]);
  stack.resize(index);
  s = std::move(restored);
  s.saved = std::move(stack);
  // The canvas's own tools must be selected again before they are used.
  dc->Refresh();
  return 1;
}

// ---- device facts

int GetDeviceCaps(HDC dc, int index) { return dc ? dc->DeviceCaps(index) : 0; }

int TCanvas::DeviceCaps(int index) {
  TSize s = DeviceSize();
  int dpi = DeviceDpi();
  switch (index) {
    case LOGPIXELSX: case LOGPIXELSY: return dpi;
    case HORZRES: case PHYSICALWIDTH: return s.cx;
    case VERTRES: case PHYSICALHEIGHT: return s.cy;
    // Pixels to millimetres at 25.4 mm to the inch: 1920 pixels at 96 dpi give 508.
    case HORZSIZE: return static_cast<int>(std::lround(s.cx * 25.4 / dpi));
    case VERTSIZE: return static_cast<int>(std::lround(s.cy * 25.4 / dpi));
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    // GDI's answer for devices with more than 8 bits per pixel, which have no colour table to
    // count.
    case NUMCOLORS: return -1;
    default: return 0;
  }
}
