// The tool panel's background cache, glow and painting.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "lib/bars/tool_panel.h"
#include "lib/controls/mok_painters.h"
#include "lib/foundation/class_tools.h"
#include "platform/gui/canvas.h"
#include "platform/gui/gdi.h"
#include "platform/rtl/conversions.h"
#include "platform/rtl/string_list.h"

namespace {

// The comparisons are inclusive, so rectangles that merely share an edge count as touching: with
// r.Right and u.Left both 10 the result is true although they have no pixel in common. For Paint
// this costs a layout at worst, because Glow then finds an empty range and returns.
bool Touches(const TRect& r, const TRect& u) {
  return r.Right >= u.Left && u.Right >= r.Left && r.Bottom >= u.Top && u.Bottom >= r.Top;
}

}  // namespace

// The panel owns the returned bitmap, and callers use it without freeing it. Without a window
// handle, or while hidden, the size falls back to 1 by 1, so a caller gets a bitmap in that state
// too.
TBitmap* TMToolPanel::GetOrPrepareBackgroundBmp() {
  int w = 1, h = 1;
  if (HandleAllocated() && Visible()) {
    w = std::max(1, ClientWidth());
    h = std::max(1, ClientHeight());
  }
  // Size is the one thing compared here. A changed colour is caught in Invalidate, and a changed
  // picture or logo goes unnoticed until the cache is destroyed.
  if (backgroundBmp_ && backgroundBmp_->Width() == w && backgroundBmp_->Height() == h) return backgroundBmp_.get();
  backgroundBmp_.reset();
  auto bmp = std::make_unique<TBitmap>(w, h);
  // Paint and Glow address the rows as three bytes per pixel, which relies on this format.
  bmp->SetPixelFormat(pf24bit);
  TCanvas* c = bmp->Canvas();
  c->Brush()->SetColor(Color());
  c->Brush()->SetStyle(bsSolid);
  c->FillRect(TRect(0, 0, w, h));
  if (backgroundPicture_->Graphic() && !backgroundPicture_->Graphic()->Empty())
    c->StretchDraw(TRect(0, 0, w, h), backgroundPicture_->Graphic());
  // Paint takes the first pixel as the colour of the entire background while this flag is set, so
  // anything drawn over the plain fill must clear it.
  plainBackground_ = true;
  if (backgroundPicture_->Graphic() && !backgroundPicture_->Graphic()->Empty()) plainBackground_ = false;
  if (OnDrawLogo) {
    plainBackground_ = false;
    OnDrawLogo(this, c, TRect(0, 0, w, h));
  }
  // The brush remembers the colour the cache was made with (Invalidate
  // compares it), whatever the picture or the logo left in it; otherwise a
  // logo drawn with another brush would rebuild the cache on every repaint.
  c->Brush()->SetColor(Color());
  c->Brush()->SetStyle(bsSolid);
  backgroundBmp_ = std::move(bmp);
  return backgroundBmp_.get();
}

// Both colours are resolved with ColorToRGB first, so a system colour and the equal RGB value do
// not cause a rebuild. The new cache is made later, when GetOrPrepareBackgroundBmp is next called.
void TMToolPanel::Invalidate() {
  // A new panel colour rebuilds the cache.
  if (HandleAllocated() && backgroundBmp_ &&
      ColorToRGB(backgroundBmp_->Canvas()->Brush()->Color()) != ColorToRGB(Color()))
    DestroyBackgroundBmp();
  TMAutoScrollingControl::Invalidate();
}

// ---------------------------------------------------------------------------
// Glow and colour arithmetic.

int TMToolPanel::DistanceToNearestPointOutsideRect(int x, int y, const TRect& r) {
  // Right and Bottom are exclusive, hence the + 1 on the left and top sides alone. In a rectangle
  // from 0 to 10, x = 0 and x = 9 both give 1, while x = 10 gives 0, as does any other point
  // outside.
  const int d = std::min({x - r.Left + 1, r.Right - x, y - r.Top + 1, r.Bottom - y});
  return std::max(0, d);
}

// Gives 0 for a point inside. For the rectangle (10, 10, 20, 20) the point (7, 6) has dx = 3 and
// dy = 4, so the result is 5.
int TMToolPanel::DistanceToNearestPointInsideRect(int x, int y, const TRect& r) {
  int dx = r.Left - x;
  // The last column inside is Right - 1, so a point at x = Right is one pixel away. Inside the
  // rectangle this value is zero or negative and the clamp below turns it into 0.
  if (dx <= 0) dx = x - r.Right + 1;
  dx = std::max(0, dx);
  int dy = r.Top - y;
  if (dy <= 0) dy = y - r.Bottom + 1;
  dy = std::max(0, dy);
  if (dx == 0) return dy;
  if (dy == 0) return dx;
  // The casts come before the multiplication so that large distances cannot overflow an int;
  // adding 0.5 rounds to the nearest pixel.
  return static_cast<int>(std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy) + 0.5);
}

// The strength is the share of the distance to the item's edge in the sum of that distance and the
// distance to the nearest part. Three pixels from the edge and one from the text gives 3 * 100 / 4
// = 75; on a part it is 100, outside the item 0. The glow is therefore solid under the parts and
// fades towards the border.
int TMToolPanel::ComputeBgIntensity(int x, int y, const TRect& item, const TRect& symbol, const TRect& icon,
                                    const TRect& text) {
  const int c = DistanceToNearestPointOutsideRect(x, y, item);
  if (c <= 0) return 0;
  // This stands in for the distance when there are no parts. An item of ordinary size then gets no
  // glow: c = 10 gives 1000 / 10010, which is 0.
  int d = 10000;
  if (!IsRectNull(symbol)) d = std::min(10000, DistanceToNearestPointInsideRect(x, y, symbol));
  if (!IsRectNull(icon) && d > 0) d = std::min(d, DistanceToNearestPointInsideRect(x, y, icon));
  if (!IsRectNull(text) && d > 0) d = std::min(d, DistanceToNearestPointInsideRect(x, y, text));
  return d > 0 ? c * 100 / (c + d) : 100;
}

// Strength grows from the border inwards. A rectangle 40 wide and 20 high has half = 10, so an
// edge pixel gets 5 and the middle 50. Odd sizes can go higher: 5 by 5 has half = 2 and a centre
// distance of 3, which gives 75. A side shorter than two pixels gives 0, which also avoids the
// division by zero.
int TMToolPanel::ComputeDropTargetBgIntensity(int x, int y, const TRect& r) {
  const int half = std::min(r.Height() / 2, r.Width() / 2);
  if (half <= 0) return 0;
  const int e = DistanceToNearestPointOutsideRect(x, y, r);
  return e > 0 ? e * 50 / half : 0;
}

// Expects a colour already resolved by ColorToRGB, since a system colour index has no channels to
// extract. Red is the low byte here, whereas the bitmap rows begin with blue.
void TMToolPanel::ComputeRGBChannels(int& red, int& green, int& blue, TColor color) {
  red = color & 0xFF;
  green = (color >> 8) & 0xFF;
  blue = (color >> 16) & 0xFF;
}

// Moves oldValue towards target by percent: from 200 to 100 at 25 gives (15000 + 2500) / 100 =
// 175. At 0 the old value stays, at 100 the target replaces it.
int TMToolPanel::CombineColorChannel(int oldValue, int target, int percent) {
  const int p = std::clamp(percent, 0, 100);
  return std::clamp((oldValue * (100 - p) + target * p) / 100, 0, 255);
}

void TMToolPanel::SetClipRect(TCanvas* canvas, const TRect& r) {
  HRGN rgn = CreateRectRgn(r.Left, r.Top, r.Right, r.Bottom);
  // The device context keeps its own copy of the region, so the handle can be deleted at once. The
  // clipping stays until the caller selects a null region.
  SelectClipRgn(canvas->Handle(), rgn);
  DeleteObject(rgn);
}

// ---------------------------------------------------------------------------
// Painting.

const TMToolPanel::TGlowMap* TMToolPanel::GlowMapFor(const TRect& r, const TRect& symbol, const TRect& icon,
                                                     const TRect& text) {
  // Returns the glow levels for an item's shape, one byte per pixel. The glow blocks store this
  // pointer and compare it, so existing maps must keep their addresses when another is appended.
  const int w = r.Width(), h = r.Height();
  // Larger than any button or header a panel shows at once: not kept.
  constexpr long long kMaxPixels = 1 << 20;
  // Null makes Glow compute the levels pixel by pixel. The product is formed in long long so that
  // huge sizes cannot overflow: 2000 by 600 is 1200000, above the limit of 1048576.
  if (w <= 0 || h <= 0 || static_cast<long long>(w) * h > kMaxPixels) return nullptr;
  // The key holds the size and four offsets for each of the three parts, 2 + 3 * 4 = 14 numbers.
  // The offsets are relative to r, so equal items at different places share one map.
  std::array<int, 14> key{};
  key[0] = w;
  key[1] = h;
  int k = 2;
  for (const TRect* part : {&symbol, &icon, &text}) {
    const bool none = IsRectNull(*part);
    key[k++] = none ? -1 : part->Left - r.Left;
    key[k++] = none ? -1 : part->Top - r.Top;
    key[k++] = none ? -1 : part->Right - r.Left;
    key[k++] = none ? -1 : part->Bottom - r.Top;
  }
  for (const TGlowMap& m : glowMaps_)
    if (m.key == key) return &m;
  // Shapes come from the metrics and the titles' widths: a few at a time.
  constexpr size_t kMaxMaps = 64;
  // Clearing the blocks too is essential: a new map could land at an old address and match a block
  // made for another shape.
  if (glowMaps_.size() >= kMaxMaps) {
    glowMaps_.clear();
    glowBlocks_.clear();  // they point at the maps
  }
  TGlowMap map;
  map.key = key;
  map.levels.resize(static_cast<size_t>(w) * h);
  const TRect at(0, 0, w, h);
  // The copies are shifted to the origin like the key, so the map does not depend on where the
  // item stood when it was first seen.
  TRect s = symbol, i = icon, t = text;
  MoveRectByDist(s, -r.Left, -r.Top);
  MoveRectByDist(i, -r.Left, -r.Top);
  MoveRectByDist(t, -r.Left, -r.Top);
  // Levels run from 0 to 100 and fit in a byte. They lie row after row, w to a row, without the
  // padding that bitmap rows may have.
  std::uint8_t* level = map.levels.data();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) *level++ = static_cast<std::uint8_t>(ComputeBgIntensity(x, y, at, s, i, t));
  glowMaps_.push_back(std::move(map));
  return &glowMaps_.back();
}

// Blends the item's colour into the rows of work, with r and the parts in that bitmap's
// coordinates. A plainBackground of 0 or more promises that the pixels under the item are still
// that one colour, packed with blue in the low byte; -1 means the existing pixels must be read and
// blended.
void TMToolPanel::Glow(TBitmap* work, const TRect& r, const TRect& symbol, const TRect& icon, const TRect& text,
                       TColor color, std::int32_t plainBackground) {
  int red, green, blue;
  ComputeRGBChannels(red, green, blue, ColorToRGB(color));
  // The item may stick out of the repainted area, and rows outside the bitmap must not be touched.
  // The offsets into the map are still counted from the unclipped r.
  const int x0 = std::max(0, r.Left), x1 = std::min(work->Width(), r.Right);
  const int y0 = std::max(0, r.Top), y1 = std::min(work->Height(), r.Bottom);
  if (x0 >= x1 || y0 >= y1) return;
  const TGlowMap* map = GlowMapFor(r, symbol, icon, text);
  if (!map) {
    for (int y = y0; y < y1; ++y) {
      std::uint8_t* row = work->ScanLine(y);
      for (int x = x0; x < x1; ++x) {
        const int i = ComputeBgIntensity(x, y, r, symbol, icon, text);
        if (i <= 0) continue;
        std::uint8_t* p = row + 3 * x;
        p[0] = static_cast<std::uint8_t>(CombineColorChannel(p[0], blue, i));
        p[1] = static_cast<std::uint8_t>(CombineColorChannel(p[1], green, i));
        p[2] = static_cast<std::uint8_t>(CombineColorChannel(p[2], red, i));
      }
    }
    return;
  }
  const int w = r.Width();
  if (plainBackground >= 0) {
    // Over the plain panel colour the glowed item is the same picture
    // wherever it stands: its rows are copied.
    const std::uint8_t* block = GlowBlockFor(map, RGB(red, green, blue), plainBackground);
    const size_t bytes = 3 * static_cast<size_t>(x1 - x0);
    // The source starts at the first visible pixel of the block: an item with Left = -5 has x0 =
    // 0, so copying begins five pixels into the block's row.
    for (int y = y0; y < y1; ++y)
      std::memcpy(work->ScanLine(y) + 3 * x0, block + 3 * (static_cast<size_t>(y - r.Top) * w + (x0 - r.Left)), bytes);
    return;
  }
  // Every byte of the item's pixels becomes the blend of its old value
  // towards the colour's byte by the pixel's level, read from tables made
  // once for the colour.
  const std::uint8_t* blend = GlowBlendFor(RGB(red, green, blue));
  // The three tables follow each other in the byte order of a row: blue, green, red.
  const std::uint8_t* toBlue = blend;
  const std::uint8_t* toGreen = blend + kGlowBlendChannel;
  const std::uint8_t* toRed = blend + 2 * kGlowBlendChannel;
  for (int y = y0; y < y1; ++y) {
    std::uint8_t* p = work->ScanLine(y) + 3 * x0;
    const std::uint8_t* level = map->levels.data() + static_cast<size_t>(y - r.Top) * w + (x0 - r.Left);
    for (int x = x0; x < x1; ++x, p += 3) {
      // Each level has 256 entries, one for each old byte value. Level 50 and old value 200 read
      // entry 50 * 256 + 200 = 13000.
      const int at = *level++ << 8;
      p[0] = toBlue[at + p[0]];
      p[1] = toGreen[at + p[1]];
      p[2] = toRed[at + p[2]];
    }
  }
}

// Returns the finished pixels of a glowed item over one flat colour. Use the pointer at once: a
// later call may clear the blocks and free the memory behind it.
const std::uint8_t* TMToolPanel::GlowBlockFor(const TGlowMap* map, TColor rgb, std::int32_t background) {
  for (const TGlowBlock& b : glowBlocks_)
    if (b.map == map && b.color == rgb && b.background == background) return b.pixels.data();
  // A few shapes in the item colours of a panel.
  constexpr size_t kMaxBlocks = 32;
  if (glowBlocks_.size() >= kMaxBlocks) glowBlocks_.clear();
  const std::uint8_t* blend = GlowBlendFor(rgb);
  // background is packed from row bytes, so its low byte is blue, unlike in rgb. That matches the
  // order of the blend tables.
  const int under[3] = {background & 0xFF, (background >> 8) & 0xFF, (background >> 16) & 0xFF};
  TGlowBlock b;
  b.map = map;
  b.color = rgb;
  b.background = background;
  b.pixels.resize(3 * map->levels.size());
  std::uint8_t* p = b.pixels.data();
  for (const std::uint8_t level : map->levels)
    for (int c = 0; c < 3; ++c) *p++ = blend[c * kGlowBlendChannel + (level << 8) + under[c]];
  glowBlocks_.push_back(std::move(b));
  return glowBlocks_.back().pixels.data();
}

// Tabulates CombineColorChannel for one colour over levels 0 to 100 and all 256 old values. A
// channel needs 101 * 256 = 25856 entries, so kGlowBlendChannel must not be smaller. The pointer
// is good until a later call clears the tables.
const std::uint8_t* TMToolPanel::GlowBlendFor(TColor rgb) {
  for (const TGlowBlend& b : glowBlends_)
    if (b.color == rgb) return b.table.data();
  // The item colours of a panel: standard, selected, hot, pressed and the
  // two ghost colours.
  constexpr size_t kMaxBlends = 8;
  if (glowBlends_.size() >= kMaxBlends) glowBlends_.clear();
  TGlowBlend b;
  b.color = rgb;
  b.table.resize(3 * kGlowBlendChannel);
  const int target[3] = {GetBValue(rgb), GetGValue(rgb), GetRValue(rgb)};
  for (int c = 0; c < 3; ++c)
    for (int level = 0; level <= 100; ++level)
      for (int v = 0; v < 256; ++v)
        b.table[static_cast<size_t>(c * kGlowBlendChannel + (level << 8) + v)] =
            static_cast<std::uint8_t>(CombineColorChannel(v, target[c], level));
  glowBlends_.push_back(std::move(b));
  return glowBlends_.back().table.data();
}

// Carries an item's measurements from the glow pass to the drawing pass, so both work with the
// same rectangles. Coordinates are those of the work bitmap, and item is a borrowed pointer.
struct TMToolPanel::TItemLayout {
  TMToolPanelButton* item = nullptr;
  TRect r;
  TColor color = clNone;
  bool drawSymbol = true;
  TStringList lines;
  TVexListOfIntegers xs{16}, ys{16};
  TRect symbol, icon, text, underline;
  TPoint pos;
};

void TMToolPanel::LayOutItem(TItemLayout& layout, TMToolPanelButton* item, const TRect& r, TColor color,
                             bool drawSymbol) {
  layout.item = item;
  layout.r = r;
  layout.color = color;
  layout.drawSymbol = drawSymbol;
  // Measured on the window's canvas: measuring on the work bitmap would
  // turn its rows into a picture while the glow still works on them.
  PrepareForButtonPainting(Canvas(), layout.symbol, layout.icon, layout.pos, layout.text, &layout.lines, &layout.xs,
                           &layout.ys, layout.underline, r, item->IsSection(), item->Title(), item->GetEnabled());
  // Cleared after measuring, so the other parts stay where the measurement put them. With a null
  // rectangle the glow does not gather around the symbol and DrawItem skips it.
  if (!drawSymbol) SetRectNull(layout.symbol);
}

// Must run after Glow for the same item, since it draws the symbol, icon and text on top of the
// blended pixels.
void TMToolPanel::DrawItem(TBitmap* work, const TItemLayout& layout) {
  TMToolPanelButton* item = layout.item;
  const TRect& icon = layout.icon;
  const TRect& text = layout.text;
  const TPoint& pos = layout.pos;
  const TColor color = layout.color;
  TCanvas* c = work->Canvas();
  // The fonts the parts were measured with.
  c->Font()->Assign(item->IsSection() ? sectionFont_.get() : Font());
  // The grey has to follow Assign, which would overwrite the colour.
  if (!item->IsSection() && !item->GetEnabled()) c->Font()->SetColor(clGrayText);
  // TextOut fills the text's background with this brush. Inside the text rectangle the glow has
  // reached 100 percent of the same colour, so the filled cells do not show.
  c->Brush()->SetColor(color);
  c->Brush()->SetStyle(bsSolid);

  if (item->IsSection() && layout.drawSymbol && !IsRectNull(layout.symbol))
    TMokComboBox::PaintFunctionBtn(c, layout.symbol,
                                   item->GetIsCollapsedSection() ? fbsTreeCollapsed : fbsTreeExpanded, clNone, clNone,
                                   clNone, c->Font()->Color(), 0, false, false, false, false);

  if (!item->IsSection() && !IsRectNull(icon) && pictureList_) {
    AnsiString name = Trim(item->PictureName());
    if (name.empty()) name = Trim(item->Name());
    TMNamedPicture* picture = pictureList_->FindPicture(name);
    if (picture && picture->Picture()->Graphic() && !picture->Picture()->Graphic()->Empty()) {
      // s is the visible part of the picture and d its place in the bitmap. With pos.x = 2, icon
      // from 5 to 40 and a picture 32 wide, s runs from 3 to 32 and d from 5 to 34, so the picture
      // is cropped and not scaled.
      const TRect s(std::max(0, icon.Left - pos.x), std::max(0, icon.Top - pos.y),
                    std::min(iconWidth_, icon.Right - pos.x), std::min(iconHeight_, icon.Bottom - pos.y));
      const TRect d(std::max(pos.x, icon.Left), std::max(pos.y, icon.Top),
                    std::max(pos.x, icon.Left) + s.Width(), std::max(pos.y, icon.Top) + s.Height());
      if (!IsRectNull(s) && !IsRectNull(d)) {
        TBitmap* bmp = picture->GetBmpRes(item->GetEnabled() ? 0 : 1, color, iconWidth_, iconHeight_);
        if (bmp) c->CopyRect(d, bmp->Canvas(), s);
      }
    }
  }

  const TStringList& lines = layout.lines;
  if (!IsRectNull(text) && lines.Count() > 0) {
    // The clipping must be lifted again on both the normal and the failing path: the work bitmap
    // is kept between repaints, and a leftover region would cut off whatever is drawn next.
    SetClipRect(c, text);
    try {
      // The lines and their positions are parallel lists; the shortest one sets the limit.
      const int n = std::min({lines.Count(), layout.xs.GetCount(), layout.ys.GetCount()});
      for (int i = 0; i < n; ++i) c->TextOut(layout.xs.GetValues(i), layout.ys.GetValues(i), lines[i]);
      if (!IsRectNull(layout.underline)) {
        const TColor oldColor = c->Brush()->Color();
        const TBrushStyle oldStyle = c->Brush()->Style();
        try {
          c->Brush()->SetColor(c->Font()->Color());
          c->Brush()->SetStyle(bsSolid);
          c->FillRect(layout.underline);
        } catch (...) {
          c->Brush()->SetColor(oldColor);
          c->Brush()->SetStyle(oldStyle);
          throw;
        }
        c->Brush()->SetColor(oldColor);
        c->Brush()->SetStyle(oldStyle);
      }
    } catch (...) {
      SelectClipRgn(c->Handle(), nullptr);
      throw;
    }
    SelectClipRgn(c->Handle(), nullptr);
  }
}

// Tints pixels that are already finished, so it has to come after the items and the ghost. t is in
// work bitmap coordinates and may reach beyond it.
void TMToolPanel::BlendDropTarget(TBitmap* work, TRect t) {
  int red, green, blue;
  ComputeRGBChannels(red, green, blue, ColorToRGB(bgDropTargetColor_));
  const int x0 = std::max(0, t.Left), x1 = std::min(work->Width(), t.Right);
  const int y0 = std::max(0, t.Top), y1 = std::min(work->Height(), t.Bottom);
  for (int y = y0; y < y1; ++y) {
    std::uint8_t* row = work->ScanLine(y);
    for (int x = x0; x < x1; ++x) {
      const int i = ComputeDropTargetBgIntensity(x, y, t);
      if (i <= 0) continue;
      std::uint8_t* p = row + 3 * x;
      p[0] = static_cast<std::uint8_t>(CombineColorChannel(p[0], blue, i));
      p[1] = static_cast<std::uint8_t>(CombineColorChannel(p[1], green, i));
      p[2] = static_cast<std::uint8_t>(CombineColorChannel(p[2], red, i));
    }
  }
}

void TMToolPanel::Paint() {
  TMAutoScrollingControl::Paint();
  const TRect u = Canvas()->ClipRect();
  if (IsRectNull(u)) return;
  TBitmap* background = GetOrPrepareBackgroundBmp();
  // The work bitmap of the last repaint serves again when the size fits:
  // every pixel of it is copied from the background first.
  if (!workBmp_ || workBmp_->Width() != u.Width() || workBmp_->Height() != u.Height()) {
    // The old bitmap is released before the new one is allocated. If that fails, workBmp_ stays
    // empty and the next repaint starts afresh.
    workBmp_.reset();
    auto bmp = std::make_unique<TBitmap>();
    // The format first, while the bitmap is still empty: nothing to convert.
    bmp->SetPixelFormat(pf24bit);
    bmp->SetSize(u.Width(), u.Height());
    workBmp_ = std::move(bmp);
  }
  TBitmap& work = *workBmp_;
  work.Canvas()->SetCopyMode(SRCCOPY);
  // Row by row: both are 24-bit, and the glow works on rows next.
  const TRect from(std::max(0, u.Left), std::max(0, u.Top), std::min(background->Width(), u.Right),
                   std::min(background->Height(), u.Bottom));
  if (u.Left == 0 && u.Top == 0 && u.Width() == background->Width() && u.Height() == background->Height() &&
      background->PixelFormat() == pf24bit) {
    // The whole window: the background's rows as they are, without turning
    // the work bitmap's last picture back into rows first.
    work.Assign(*background);
  } else if (from.Width() == u.Width() && from.Height() == u.Height() && background->PixelFormat() == pf24bit) {
    // Reached when clipping to the background did not shrink u, so the rows and columns read here
    // exist.
    for (int y = 0; y < u.Height(); ++y)
      std::memcpy(work.ScanLine(y), background->ScanLine(u.Top + y) + 3 * u.Left, 3 * static_cast<size_t>(u.Width()));
  } else {
    // The fallback for an area reaching past the background or for another pixel format; it does
    // not need direct access to rows.
    work.Canvas()->CopyRect(TRect(0, 0, u.Width(), u.Height()), background->Canvas(), u);
  }

  const int sel = GetSelBtn();
  const int hot = GetHotBtnIdx();
  std::int32_t plain = -1;
  if (plainBackground_ && background->PixelFormat() == pf24bit) {
    // With a plain background any pixel will do. Reading the stored bytes gives exactly what lies
    // under the items: blue 200, green 100 and red 50 pack to 3302600, and the result cannot be
    // negative, which keeps it apart from -1.
    const std::uint8_t* first = background->ScanLine(0);
    plain = first[0] | first[1] << 8 | first[2] << 16;
  }
  // Items never overlap, so every glow (on the bitmap's rows) comes first
  // and every canvas drawing after: the bitmap changes between its row and
  // its canvas form twice per repaint, not twice per item.
  std::vector<std::unique_ptr<TItemLayout>> layouts;
  for (int i = 0; i < buttons_->Count(); ++i) {
    TMToolPanelButton* item = buttons_->GetButtons(i);
    TRect r;
    if (!item->GetTotalRect(r)) continue;
    TotalRect2ClientRect(r);
    // The test needs client coordinates, as u has them, so it stands between the conversion and
    // the shift into the bitmap.
    if (!Touches(r, u)) continue;
    MoveRectByDist(r, -u.Left, -u.Top);
    // Selection wins over hot when both fall on the same item, and the press flash raises 75 to
    // 100.
    const int level = i == sel ? (pressFlash_ ? 100 : 75) : i == hot ? 25 : 0;
    auto layout = std::make_unique<TItemLayout>();
    LayOutItem(*layout, item, r, VexShiftColor(bgStdColor_, bgSelColor_, level, 0), true);
    Glow(&work, layout->r, layout->symbol, layout->icon, layout->text, layout->color, plain);
    layouts.push_back(std::move(layout));
  }
  for (const auto& layout : layouts) DrawItem(&work, *layout);

  if (InDragMode()) {
    // The ghost repeats the selected item at ghostRect_, so it needs a valid selection. Its colour
    // tells whether there is currently a place to drop.
    if (sel >= 0 && !IsRectNull(ghostRect_) && Touches(ghostRect_, u)) {
      TRect g = ghostRect_;
      MoveRectByDist(g, -u.Left, -u.Top);
      TItemLayout ghost;
      LayOutItem(ghost, buttons_->GetButtons(sel), g, IsRectNull(dropRect_) ? bgNoDropColor_ : bgDropColor_, false);
      // The ghost lies over items already drawn.
      Glow(&work, ghost.r, ghost.symbol, ghost.icon, ghost.text, ghost.color, -1);
      DrawItem(&work, ghost);
    }
    // This comes after the ghost, so the tint also covers the ghost where the two overlap. Setting
    // the colour to clNone turns the marking off.
    if (!IsRectNull(dropRect_) && Touches(dropRect_, u) && bgDropTargetColor_ != clNone) {
      TRect t = dropRect_;
      MoveRectByDist(t, -u.Left, -u.Top);
      BlendDropTarget(&work, t);
    }
  }
  Canvas()->SetCopyMode(SRCCOPY);
  Canvas()->Draw(u.Left, u.Top, &work);
}
