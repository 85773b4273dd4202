// Drawing objects behind handles, regions and screen facts.
#include <QRect>
#include <QRegion>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/gui/gdi_private.h"

namespace qx::gdi {
namespace {

// Registry that maps handle numbers to objects. The mutex guards the map and the counter; holders
// of a shared_ptr use the object itself outside the lock.
struct Table {
  std::mutex mutex;
  std::unordered_map<std::uintptr_t, std::shared_ptr<Object>> objects;
  // Starting at 0x10000 keeps real handles apart from null and from the small numbers 1 to 31 that
  // LookupBrush reads as system colours. The counter only goes up, so a deleted handle's number is
  // not given to a later object.
  std::uintptr_t next = 0x10000;
  std::uintptr_t first_stock = 0;
};

Table& table() {
  static Table* t = new Table;  // lives to the end; handles may be freed late
  return *t;
}

std::uintptr_t Key(HGDIOBJ h) { return reinterpret_cast<std::uintptr_t>(h); }

// Builds the stock objects on the first call and returns the one at the given index. Slots without
// an object, such as 9 to 12, stay null, as does the result for an index outside 0 to 17.
HGDIOBJ StockObject(int which) {
  static HGDIOBJ stock[18] = {};
  static std::once_flag once;
  std::call_once(once, [] {
    auto brush = [](int style, COLORREF c) {
      auto b = std::make_shared<BrushObject>();
      b->style = style;
      b->color = c;
      return Register(b);
    };
    auto pen = [](int style, COLORREF c) {
      auto p = std::make_shared<PenObject>();
      p->style = style;
      p->width = 0;
      p->color = c;
      return Register(p);
    };
    // This must be the first registration and the others must follow directly, because IsStock
    // recognises stock handles as a run of 11 keys starting here: six brushes, three pens and two
    // fonts. Adding a stock object means changing that count.
    stock[WHITE_BRUSH] = brush(BS_SOLID, 0xFFFFFF);
    stock[LTGRAY_BRUSH] = brush(BS_SOLID, 0xC0C0C0);
    stock[GRAY_BRUSH] = brush(BS_SOLID, 0x808080);
    stock[DKGRAY_BRUSH] = brush(BS_SOLID, 0x404040);
    stock[BLACK_BRUSH] = brush(BS_SOLID, 0);
    stock[NULL_BRUSH] = brush(BS_NULL, 0);
    stock[WHITE_PEN] = pen(PS_SOLID, 0xFFFFFF);
    stock[BLACK_PEN] = pen(PS_SOLID, 0);
    stock[NULL_PEN] = pen(PS_NULL, 0);
    LOGFONTW lf;
    lf.lfHeight = -11;
    lf.lfWeight = FW_NORMAL;
    const char16_t face[] = u"Tahoma";
    // sizeof counts the terminating zero: 7 units of 2 bytes, 14 of the 64 available.
    std::memcpy(lf.lfFaceName, face, sizeof(face));
    auto f = std::make_shared<FontObject>();
    f->lf = lf;
    stock[DEFAULT_GUI_FONT] = Register(f);
    // A second object is needed. Changing the first one through f would also change the font
    // already registered for DEFAULT_GUI_FONT.
    f = std::make_shared<FontObject>();
    f->lf = lf;
    f->lf.lfHeight = 16;
    f->lf.lfWeight = FW_BOLD;
    stock[SYSTEM_FONT] = Register(f);
    // Taken only after the registrations, since Register locks the same non-recursive mutex and
    // would deadlock if it were already held.
    std::lock_guard lock(table().mutex);
    table().first_stock = Key(stock[WHITE_BRUSH]);
  });
  if (which < 0 || which >= 18) return nullptr;
  return stock[which];
}

bool IsStock(HGDIOBJ h) {
  // Forces the stock objects to exist before first_stock is read; until then it is 0 and the range
  // test would mean nothing.
  StockObject(0);
  std::uintptr_t k = Key(h);
  std::uintptr_t first = table().first_stock;
  return k >= first && k < first + 11;
}

// Rebuilds a Qt region from stored rectangles. QRegion::setRects expects them sorted in bands and
// not overlapping, which holds for lists from FromQRegion and for a single rectangle. Code that
// appends rectangles by hand would break this.
QRegion ToQRegion(const std::vector<TRect>& rects) {
  QRegion r;
  if (rects.empty()) return r;
  std::vector<QRect> q;
  q.reserve(rects.size());
  for (const TRect& t : rects)
    if (!t.IsEmpty()) q.emplace_back(t.Left, t.Top, t.Width(), t.Height());
  r.setRects(q.data(), static_cast<int>(q.size()));
  return r;
}

std::vector<TRect> FromQRegion(const QRegion& r) {
  std::vector<TRect> out;
  // Right and Bottom lie one past the last pixel, so they are computed as x + width.
  // QRect::right() would give 9 instead of 10 for a rectangle at 0 with width 10.
  for (const QRect& q : r) out.emplace_back(q.x(), q.y(), q.x() + q.width(), q.y() + q.height());
  return out;
}

// Judges by the number of rectangles, so the list must hold no empty ones, or an empty region
// would count as simple.
int Complexity(const std::vector<TRect>& rects) {
  if (rects.empty()) return NULLREGION;
  return rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

}  // namespace

// Hands the registry one reference and returns the new key as a handle. It locks the table, so
// callers must not hold that lock.
HGDIOBJ Register(std::shared_ptr<Object> obj) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  std::uintptr_t k = t.next++;
  t.objects.emplace(k, std::move(obj));
  return reinterpret_cast<HGDIOBJ>(k);
}

// Returns a shared reference, so an object found here stays alive for the caller even if another
// thread deletes its handle meanwhile.
std::shared_ptr<Object> Lookup(HGDIOBJ h) {
  if (!h) return nullptr;
  Table& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.objects.find(Key(h));
  return it == t.objects.end() ? nullptr : it->second;
}

std::shared_ptr<BrushObject> LookupBrush(HBRUSH h) {
  std::uintptr_t k = Key(h);
  // Win32 lets a system colour index plus one stand for a brush: handle 16 means colour 15. Such a
  // brush is made afresh on each lookup, so it follows the current system colour and never enters
  // the table.
  if (k >= 1 && k <= 31) {
    auto b = std::make_shared<BrushObject>();
    b->color = static_cast<COLORREF>(GetSysColor(static_cast<int>(k - 1)));
    return b;
  }
  return LookupAs<BrushObject>(h, Object::kBrush);
}

COLORREF ToColorRef(TColor c) { return static_cast<COLORREF>(ColorToRGB(c)) & 0xFFFFFF; }

// Works on copies and returns a new list, which is what lets CombineRgn write its result over one
// of its own sources.
std::vector<TRect> RegionCombine(const std::vector<TRect>& a, const std::vector<TRect>& b, int mode) {
  QRegion qa = ToQRegion(a), qb = ToQRegion(b);
  switch (mode) {
    case RGN_AND: return FromQRegion(qa.intersected(qb));
    case RGN_OR: return FromQRegion(qa.united(qb));
    case RGN_XOR: return FromQRegion(qa.xored(qb));
    case RGN_DIFF: return FromQRegion(qa.subtracted(qb));
    default: return FromQRegion(qa);
  }
}

TRect RegionBox(const std::vector<TRect>& rects) {
  QRect b = ToQRegion(rects).boundingRect();
  // An empty region gives the all-zero rectangle, without any position.
  if (b.isEmpty()) return TRect();
  return TRect(b.x(), b.y(), b.x() + b.width(), b.y() + b.height());
}

}  // namespace qx::gdi

using namespace qx::gdi;

// An unknown style falls back to solid instead of failing, and a negative width becomes 0. The
// mask drops the top byte of the colour: 0x020000FF is stored as 0x0000FF, red.
HPEN CreatePen(int style, int width, COLORREF color) {
  if (style < PS_SOLID || style > PS_INSIDEFRAME) style = PS_SOLID;
  auto p = std::make_shared<PenObject>();
  p->style = style;
  p->width = width < 0 ? 0 : width;
  p->color = color & 0xFFFFFF;
  return static_cast<HPEN>(Register(p));
}

HBRUSH CreateSolidBrush(COLORREF color) {
  auto b = std::make_shared<BrushObject>();
  b->color = color & 0xFFFFFF;
  return static_cast<HBRUSH>(Register(b));
}

// Unlike an unknown pen style, an unknown hatch is refused with a null handle.
HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
  if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return nullptr;
  auto b = std::make_shared<BrushObject>();
  b->style = BS_HATCHED;
  b->hatch = hatch;
  b->color = color & 0xFFFFFF;
  return static_cast<HBRUSH>(Register(b));
}

HFONT CreateFontIndirectW(const LOGFONTW* lf) {
  if (!lf) return nullptr;
  auto f = std::make_shared<FontObject>();
  f->lf = *lf;
  // The caller's name may fill all 32 units without a terminator; this cuts it to 31 so that later
  // readers find an end.
  f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
  return static_cast<HFONT>(Register(f));
}

HFONT CreateFontIndirectA(const LOGFONTA* lf) {
  if (!lf) return nullptr;
  LOGFONTW w;
  w.lfHeight = lf->lfHeight;
  w.lfWidth = lf->lfWidth;
  w.lfEscapement = lf->lfEscapement;
  w.lfOrientation = lf->lfOrientation;
  w.lfWeight = lf->lfWeight;
  w.lfItalic = lf->lfItalic;
  w.lfUnderline = lf->lfUnderline;
  w.lfStrikeOut = lf->lfStrikeOut;
  w.lfCharSet = lf->lfCharSet;
  w.lfOutPrecision = lf->lfOutPrecision;
  w.lfClipPrecision = lf->lfClipPrecision;
  w.lfQuality = lf->lfQuality;
  w.lfPitchAndFamily = lf->lfPitchAndFamily;
  // Stops at the terminator or after 31 characters. The rest of w.lfFaceName is already zero, so
  // the name ends properly in both cases.
  for (int i = 0; i < LF_FACESIZE - 1 && lf->lfFaceName[i]; ++i)
    w.lfFaceName[i] = AnsiCharToWide(lf->lfFaceName[i]);
  return CreateFontIndirectW(&w);
}

// Packs the separate arguments into a record. The DWORD arguments are cut to their low byte, since
// the record keeps them as BYTE.
HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeout, DWORD charset, DWORD out_precision,
                  DWORD clip_precision, DWORD quality, DWORD pitch_and_family, const char16_t* face) {
  LOGFONTW lf;
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = static_cast<BYTE>(italic);
  lf.lfUnderline = static_cast<BYTE>(underline);
  lf.lfStrikeOut = static_cast<BYTE>(strikeout);
  lf.lfCharSet = static_cast<BYTE>(charset);
  lf.lfOutPrecision = static_cast<BYTE>(out_precision);
  lf.lfClipPrecision = static_cast<BYTE>(clip_precision);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitch_and_family);
  // A null face skips the loop and leaves the name empty.
  for (int i = 0; face && i < LF_FACESIZE - 1 && face[i]; ++i) lf.lfFaceName[i] = face[i];
  return CreateFontIndirectW(&lf);
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeout, DWORD charset, DWORD out_precision,
                  DWORD clip_precision, DWORD quality, DWORD pitch_and_family, const char* face) {
  // Kept in a local because the pointer from c_str() must stay valid during the call; CreateFontW
  // copies the characters, so w may go afterwards.
  UnicodeString w = face ? AnsiToWide(face) : UnicodeString();
  return CreateFontW(height, width, escapement, orientation, weight, italic, underline, strikeout, charset,
                     out_precision, clip_precision, quality, pitch_and_family, w.c_str());
}

HGDIOBJ GetStockObject(int which) { return StockObject(which); }

BOOL DeleteObject(HGDIOBJ obj) {
  if (!obj) return 0;
  // Must run before the lock below: the first use of IsStock creates the stock objects, and
  // Register takes the same mutex.
  if (IsStock(obj)) return 1;
  Table& t = table();
  std::lock_guard lock(t.mutex);
  // Drops only the table's reference. A second delete finds no key and returns 0, as does deleting
  // a system colour brush with a handle from 1 to 31.
  return t.objects.erase(Key(obj)) ? 1 : 0;
}

bool GetFontRecord(HFONT font, LOGFONTW* out) {
  auto f = LookupAs<FontObject>(font, Object::kFont);
  if (!f || !out) return false;
  *out = f->lf;
  return true;
}

HRGN CreateRectRgn(int l, int t, int r, int b) {
  auto g = std::make_shared<RegionObject>();
  // Corners may come in any order: (10, 20, 4, 8) becomes (4, 8, 10, 20). An empty rectangle is
  // not stored, but the caller still gets a valid handle to an empty region.
  TRect rc(std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b));
  if (!rc.IsEmpty()) g->rects.push_back(rc);
  return static_cast<HRGN>(Register(g));
}

HRGN CreateRectRgnIndirect(const TRect* r) {
  return r ? CreateRectRgn(r->Left, r->Top, r->Right, r->Bottom) : nullptr;
}

HRGN CreateEllipticRgn(int l, int t, int r, int b) {
  auto g = std::make_shared<RegionObject>();
  // The bounding box is ordered as for rectangles. The ellipse is then kept as the bands of
  // rectangles Qt makes of it, so later operations need no special case for it.
  QRect q(std::min(l, r), std::min(t, b), std::abs(r - l), std::abs(b - t));
  g->rects = FromQRegion(QRegion(q, QRegion::Ellipse));
  return static_cast<HRGN>(Register(g));
}

int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode) {
  auto d = LookupAs<RegionObject>(dest, Object::kRegion);
  auto ra = LookupAs<RegionObject>(a, Object::kRegion);
  if (!d || !ra || mode < RGN_AND || mode > RGN_COPY) return RGN_ERROR;
  if (mode == RGN_COPY) {
    d->rects = ra->rects;
  } else {
    // Looked up only here because RGN_COPY ignores b, so a null b is acceptable for a copy. On
    // this failure dest keeps its old content.
    auto rb = LookupAs<RegionObject>(b, Object::kRegion);
    if (!rb) return RGN_ERROR;
    d->rects = RegionCombine(ra->rects, rb->rects, mode);
  }
  return Complexity(d->rects);
}

int OffsetRgn(HRGN rgn, int dx, int dy) {
  auto g = LookupAs<RegionObject>(rgn, Object::kRegion);
  if (!g) return RGN_ERROR;
  // Shifting every rectangle by the same amount keeps their order and gaps, so the list remains
  // valid for ToQRegion.
  for (TRect& r : g->rects) OffsetRect(&r, dx, dy);
  return Complexity(g->rects);
}

int GetRgnBox(HRGN rgn, TRect* out) {
  auto g = LookupAs<RegionObject>(rgn, Object::kRegion);
  if (!g) return RGN_ERROR;
  // Passing a null out is allowed and asks only for the complexity code.
  if (out) *out = RegionBox(g->rects);
  return Complexity(g->rects);
}

BOOL PtInRegion(HRGN rgn, int x, int y) {
  auto g = LookupAs<RegionObject>(rgn, Object::kRegion);
  if (!g) return 0;
  for (const TRect& r : g->rects)
    if (r.Contains({x, y})) return 1;
  return 0;
}

// True as soon as one rectangle of the region overlaps rc; rc need not lie wholly inside.
BOOL RectInRegion(HRGN rgn, const TRect* rc) {
  auto g = LookupAs<RegionObject>(rgn, Object::kRegion);
  if (!g || !rc) return 0;
  for (const TRect& r : g->rects) {
    TRect out;
    if (IntersectRect(&out, &r, rc)) return 1;
  }
  return 0;
}

BOOL EqualRgn(HRGN a, HRGN b) {
  auto ra = LookupAs<RegionObject>(a, Object::kRegion);
  auto rb = LookupAs<RegionObject>(b, Object::kRegion);
  // A handle that is not a region gives 0, the same answer as two different regions. Two empty
  // regions count as equal.
  if (!ra || !rb) return 0;
  return ToQRegion(ra->rects) == ToQRegion(rb->rects) ? 1 : 0;
}

BOOL SetRectRgn(HRGN rgn, int l, int t, int r, int b) {
  auto g = LookupAs<RegionObject>(rgn, Object::kRegion);
  if (!g) return 0;
  // The old shape goes before the new one is checked, so an empty rectangle leaves an empty region
  // and still reports success.
  g->rects.clear();
  TRect rc(std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b));
  if (!rc.IsEmpty()) g->rects.push_back(rc);
  return 1;
}

namespace {
// Atomic, so the resolution can be read and set from different threads without a lock.
std::atomic<int> g_screen_ppi{96};
}

int ScreenPixelsPerInch() { return g_screen_ppi.load(); }
// Zero and negative values reset the resolution to 96, so code dividing by it does not meet a
// zero.
void SetScreenPixelsPerInch(int ppi) { g_screen_ppi.store(ppi > 0 ? ppi : 96); }
TSize ScreenSize() { return {1920, 1080}; }

// Apart from the screen sizes these are fixed pixel counts; SetScreenPixelsPerInch does not scale
// them.
int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN: return ScreenSize().cx;
    case SM_CYSCREEN: return ScreenSize().cy;
    case SM_CXVSCROLL: case SM_CYHSCROLL: case SM_CYVSCROLL: case SM_CXHSCROLL: return 17;
    case SM_CYVTHUMB: case SM_CXHTHUMB: return 17;
    case SM_CYCAPTION: return 23;
    case SM_CXBORDER: case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME: case SM_CYDLGFRAME: return 3;
    case SM_CXICON: case SM_CYICON: return 32;
    case SM_CXCURSOR: case SM_CYCURSOR: return 32;
    case SM_CYMENU: return 20;
    case SM_CXFULLSCREEN: return ScreenSize().cx;
    // Height left for a full-screen window's client area: 1080 - 63 = 1017.
    case SM_CYFULLSCREEN: return ScreenSize().cy - 63;
    case SM_CXMIN: return 136;
    case SM_CYMIN: return 39;
    case SM_CXSIZE: return 36;
    case SM_CYSIZE: return 22;
    case SM_CXFRAME: case SM_CYFRAME: return 4;
    case SM_CXEDGE: case SM_CYEDGE: return 2;
    case SM_CXSMICON: case SM_CYSMICON: return 16;
    case SM_CXMENUCHECK: case SM_CYMENUCHECK: return 15;
    case SM_CXFOCUSBORDER: case SM_CYFOCUSBORDER: return 1;
    default: return 0;
  }
}
