/*
 * Paints a picture behind other controls from bitmaps prepared per background colour. A paint
 * request enters PaintControlBackground, which gets its bitmap from FindBmp or, on a miss, from
 * CreateBmp, and copies the parts that meet the requested rectangle. Changes to the picture and to
 * the settings that affect the result meet in Changed, which empties the cache before it
 * invalidates the registered controls, so the next paint prepares bitmaps with the current values.
 * The flag changing_ keeps Changed from re-entering and holds painting off while it is set.
 */
#include "lib/controls/wallpaper.h"

#include <algorithm>

#include "lib/foundation/class_tools.h"

namespace {
// Division rounding toward minus infinity: a wallpaper coordinate left of
// or above the anchor lies in tile -1, not in tile 0.
int FloorDiv(int a, int b) {
  int q = a / b;
  // C++ division truncates toward zero, so an inexact quotient of operands with opposite signs is
  // one too high: -30 / 100 gives 0 and becomes -1, while -100 / 100 is exact and stays -1.
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}
}  // namespace

TMWallpaper::TMWallpaper(TComponent* owner) : TComponent(owner), picture_(std::make_unique<TPicture>()) {
  picture_->OnChange = [this](TObject* sender) { PictureChanged(sender); };
}

TMWallpaper::~TMWallpaper() {
  // The handler captures this, so it is unhooked before the members start to go.
  picture_->OnChange = nullptr;
  changing_ = true;  // nothing is repainted or prepared any more
  DetachControls();
  controls_.clear();
  DeleteBmps();
}

// The defaults repeat the field initialisers in the class, so the two have to change together.
void TMWallpaper::Published(TPublisher<TMWallpaper>& p) {
  p.Integer("BmpBufferSize", &TMWallpaper::GetBmpBufferSize, &TMWallpaper::SetBmpBufferSize).Default(10);
  p.Integer("Intensity", &TMWallpaper::Intensity, &TMWallpaper::SetIntensity).Default(100);
  p.Integer("Treshold", &TMWallpaper::Treshold, &TMWallpaper::SetTreshold).Default(0);
  // The names stand in the order of the enum values 0 to 3.
  p.Enum("Method", {"wpNone", "wpFill", "wpCopy", "wpMix"}, &TMWallpaper::Method, &TMWallpaper::SetMethod)
      .Default(wpCopy);
  p.Boolean("Transparent", &TMWallpaper::Transparent, &TMWallpaper::SetTransparent).Default(false);
  p.Boolean("FormPosition", &TMWallpaper::FormPosition, &TMWallpaper::SetFormPosition).Default(false);
  p.Boolean("Tile", &TMWallpaper::Tile, &TMWallpaper::SetTile).Default(false);
  p.Object("Picture", &TMWallpaper::Picture);
}

// ---------------------------------------------------------------------------
// Properties

void TMWallpaper::SetPicture(TPicture* value) { picture_->Assign(value); }

void TMWallpaper::SetFormPosition(bool value) {
  if (value == form_position_) return;
  form_position_ = value;
  Changed();
}

void TMWallpaper::SetTile(bool value) {
  if (value == tile_) return;
  tile_ = value;
  Changed();
}

void TMWallpaper::SetMethod(TMWallpaperMethod value) {
  if (value == method_) return;
  method_ = value;
  Changed();
}

void TMWallpaper::SetIntensity(int value) {
  // A negative intensity is allowed: it pushes the picture's colours away from the background
  // instead of toward the picture.
  value = std::clamp(value, -100, 100);
  if (value == intensity_) return;
  intensity_ = value;
  Changed();
}

void TMWallpaper::SetTreshold(int value) {
  value = std::clamp(value, 0, 100);
  if (value == treshold_) return;
  treshold_ = value;
  Changed();
}

void TMWallpaper::SetTransparent(bool value) {
  if (value == transparent_) return;
  transparent_ = value;
  Changed();
}

void TMWallpaper::SetBmpBufferSize(int value) {
  // The limit is at least 1, because CreateBmp trims from the front after adding its bitmap at the
  // back and then returns that bitmap. Cached bitmaps do not depend on the limit, so Changed is
  // not needed here.
  bmp_buffer_size_ = std::max(1, value);
  while (static_cast<int>(bmps_.size()) > bmp_buffer_size_) bmps_.erase(bmps_.begin());
}

void TMWallpaper::PictureChanged(TObject*) { Changed(); }

void TMWallpaper::Changed() {
  if (changing_) return;
  // Altering the graphic can fire the picture's OnChange, which leads back here through
  // PictureChanged; the flag ends that loop. It is reset on an exception too, since a flag left
  // set would block later updates and painting.
  changing_ = true;
  try {
    TGraphic* g = picture_->Graphic();
    if (g && !IsNameOfObjectParentClass(g, "TMetafile", true) && !IsNameOfObjectParentClass(g, "TIcon", true))
      g->SetTransparent(transparent_);
  } catch (...) {
    changing_ = false;
    throw;
  }
  changing_ = false;
  DeleteBmps();
  InvalidateControls();
}

// ---------------------------------------------------------------------------
// Registered controls

void TMWallpaper::InvalidateControls() {
  for (auto& c : controls_) c->Control->Invalidate();
}

// A control without a handler is refused, and a second registration keeps the first handler. The
// control is not owned, so it has to unregister before it is freed: InvalidateControls calls
// through the stored pointer.
void TMWallpaper::RegisterControl(TControl* control, const TMWallpaperDetachEvent& onDetach) {
  if (!control || !onDetach) return;
  for (auto& c : controls_)
    if (c->Control == control) return;
  auto entry = std::make_unique<TMWPCtrl>();
  entry->Control = control;
  entry->OnDetach = onDetach;
  controls_.push_back(std::move(entry));
  control->Invalidate();
}

void TMWallpaper::UnregisterControl(TControl* control) {
  if (!control) return;
  std::erase_if(controls_, [control](const std::unique_ptr<TMWPCtrl>& c) { return c->Control == control; });
  control->Invalidate();
}

// Each control is told once and its entry goes, whether or not its handler
// unregisters it: a handler that forgets cannot keep the wallpaper alive.
void TMWallpaper::DetachControls() {
  while (!controls_.empty()) {
    // The entry leaves the list before its handler runs, so a handler that calls UnregisterControl
    // neither disturbs this loop nor destroys the closure being executed.
    std::unique_ptr<TMWPCtrl> entry = std::move(controls_.front());
    controls_.erase(controls_.begin());
    entry->OnDetach(this);
  }
}

// ---------------------------------------------------------------------------
// The bitmap cache

void TMWallpaper::DeleteBmps() { bmps_.clear(); }

TBitmap* TMWallpaper::FindBmp(int color) {
  for (size_t i = 0; i < bmps_.size(); ++i) {
    if (bmps_[i]->Color != color) continue;
    TBitmap* b = bmps_[i]->Bitmap.get();
    // A hit moves one place toward the back, away from the end where entries are dropped: finding
    // A in A, B, C leaves B, A, C. The swap exchanges owners only, so b stays valid.
    if (i + 1 < bmps_.size()) std::swap(bmps_[i], bmps_[i + 1]);
    return b;
  }
  return nullptr;
}

TBitmap* TMWallpaper::CreateBmp(int color) {
  try {
    TGraphic* g = picture_->Graphic();
    if (!g) return nullptr;
    auto entry = std::make_unique<TMWPBmp>();
    entry->Color = color;
    TBitmap* b = entry->Bitmap.get();
    b->SetPixelFormat(pf24bit);
    b->SetSize(g->Width(), g->Height());
    // The background goes in first, so that it shows wherever the picture leaves pixels undrawn.
    b->Canvas()->Brush()->SetStyle(bsSolid);
    b->Canvas()->Brush()->SetColor(static_cast<TColor>(color));
    b->Canvas()->FillRect(Rect(0, 0, b->Width(), b->Height()));
    b->Canvas()->Draw(0, 0, g);
    if (method_ == wpMix) {
      // Runs of one colour cost one computation: the previous result is
      // reused while the picture's colour stays the same.
      std::vector<std::uint8_t*> rows(static_cast<size_t>(b->Height()));
      // The loop below runs down the columns; collecting the row addresses first saves a ScanLine
      // call per pixel.
      for (int y = 0; y < b->Height(); ++y) rows[static_cast<size_t>(y)] = b->ScanLine(y);
      bool first = true;
      int last_in = 0, last_out = 0;
      for (int x = 0; x < b->Width(); ++x)
        for (int y = 0; y < b->Height(); ++y) {
          std::uint8_t* px = rows[static_cast<size_t>(y)] + 3 * x;
          // A 24-bit pixel is stored as blue, green, red, while RGB keeps red in the low byte.
          const int in = RGB(px[2], px[1], px[0]);
          if (first || in != last_in) {
            last_out = ModifyColor(color, in);
            last_in = in;
            first = false;
          }
          px[0] = static_cast<std::uint8_t>(GetBValue(last_out));
          px[1] = static_cast<std::uint8_t>(GetGValue(last_out));
          px[2] = static_cast<std::uint8_t>(GetRValue(last_out));
        }
    }
    bmps_.push_back(std::move(entry));
    while (static_cast<int>(bmps_.size()) > GetBmpBufferSize()) bmps_.erase(bmps_.begin());
    return b;
  } catch (...) {
    // This paint request stays unpainted; the next one tries again.
    return nullptr;
  }
}

int TMWallpaper::ModifyColor(int background, int pixel) const {
  const int r = ModifyOneColor(background & 0xFF, pixel & 0xFF);
  const int g = ModifyOneColor((background >> 8) & 0xFF, (pixel >> 8) & 0xFF);
  const int b = ModifyOneColor((background >> 16) & 0xFF, (pixel >> 16) & 0xFF);
  return r | (g << 8) | (b << 16);
}

int TMWallpaper::ModifyOneColor(int background, int pixel) const {
  const int b = background & 0xFF, s = pixel & 0xFF;
  // Moves from the background toward the pixel by intensity_ percent: background 200, pixel 100
  // and intensity 50 give 150, and intensity -50 gives 250.
  int r = std::clamp((b * 100 + (s - b) * intensity_) / 100, 0, 255);
  // A result too near black on a dark background, or too near white on a light one, is mirrored
  // about the background. With background 100, result 20 and treshold_ 50, 20 is below 50 and
  // becomes 180. A pixel equal to the background is never changed.
  if ((b < 128 && r < b * treshold_ / 100) || (b >= 128 && 255 - r < (255 - b) * treshold_ / 100)) r = 2 * b - r;
  return std::clamp(r, 0, 255);
}

// ---------------------------------------------------------------------------
// Painting

void TMWallpaper::PaintControlBackground(TControl* control, TCanvas* canvas, const TRect& rect, TPoint origin,
                                         TColor color) {
  if (!control || !canvas || changing_ || ComponentState().Contains(csDestroying) ||
      control->ComponentState().Contains(csDestroying) || method_ == wpNone || rect.Width() < 1 ||
      rect.Height() < 1)
    return;
  TGraphic* g = picture_->Graphic();
  if (method_ == wpFill || !g || g->Width() <= 0 || g->Height() <= 0) {
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(color);
    canvas->FillRect(rect);
    return;
  }
  // Resolving system colours first lets a system colour and its plain RGB value share one cached
  // bitmap.
  const int c = ColorToRGB(color);
  TBitmap* bmp = FindBmp(c);
  if (!bmp) bmp = CreateBmp(c);
  if (!bmp) return;

  // Wallpaper coordinates: the control's content, or the form's client area.
  TPoint anchor = control->ClientToScreen(TPoint(0, 0));
  if (form_position_) {
    try {
      TControl* top = control;
      while (top->Parent()) top = top->Parent();
      anchor = top->ClientToScreen(TPoint(0, 0));
    } catch (...) {
      // The control's own anchor stays in use.
    }
  }
  const TPoint o = control->ClientToScreen(origin);
  // d is rect moved into wallpaper coordinates at the same size, so a distance measured in d also
  // holds on the canvas.
  TRect d(o.x - anchor.x, o.y - anchor.y, 0, 0);
  d.Right = d.Left + rect.Width();
  d.Bottom = d.Top + rect.Height();

  const int w = bmp->Width(), h = bmp->Height();
  // Right and Bottom are exclusive, so the last index can name a tile that is only touched: with w
  // 100 and d from 50 to 200, i1 is 2, and copy_tile drops that tile for its empty source.
  const int i0 = FloorDiv(d.Left, w), i1 = FloorDiv(d.Right, w);
  const int j0 = FloorDiv(d.Top, h), j1 = FloorDiv(d.Bottom, h);
  // Clips one tile against d and trims source and target equally, so nothing is stretched. With w
  // 100 and d from -30 to 120, tile -1 supplies its columns 70 to 100 to the first 30 columns of
  // rect.
  auto copy_tile = [&](int i, int j) {
    const TRect t(i * w, j * h, i * w + w, j * h + h);
    TRect src(std::max(0, d.Left - t.Left), std::max(0, d.Top - t.Top), t.Right > d.Right ? w - (t.Right - d.Right) : w,
              t.Bottom > d.Bottom ? h - (t.Bottom - d.Bottom) : h);
    TRect dst = rect;
    if (t.Left > d.Left) dst.Left += t.Left - d.Left;
    if (t.Top > d.Top) dst.Top += t.Top - d.Top;
    if (d.Right > t.Right) dst.Right -= d.Right - t.Right;
    if (d.Bottom > t.Bottom) dst.Bottom -= d.Bottom - t.Bottom;
    if (src.Left > src.Right || src.Top > src.Bottom || dst.Left > dst.Right || dst.Top > dst.Bottom) return;
    if (src.Width() < 1 || src.Height() < 1) return;
    canvas->CopyRect(dst, bmp->Canvas(), src);
  };
  if (tile_) {
    for (int i = i0; i <= i1; ++i)
      for (int j = j0; j <= j1; ++j) copy_tile(i, j);
    return;
  }
  // A single picture may cover only part of rect or miss it, so the whole rectangle gets the
  // background colour first.
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(static_cast<TColor>(c));
  canvas->FillRect(rect);
  // The single picture lies at tile 0, 0: copied where the rectangle meets it.
  if (i0 <= 0 && 0 <= i1 && j0 <= 0 && 0 <= j1) copy_tile(0, 0);
}
