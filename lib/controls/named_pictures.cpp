/*
 * Renders named pictures into bitmaps for a given effect, background, size and overlay, and keeps
 * the latest of them with each picture. GetBmpRes fills in the defaults and calls
 * FindOrPrepareBmp, which on a miss draws the picture on black and on white and lets
 * ComputePixelColor work out colour and transparency from the two renderings. A change of the
 * picture empties its cache, so a bitmap handed out lasts only until the next change or until
 * newer entries push it out. The collection and list classes hold the pictures and publish them to
 * form streams.
 */
#include "lib/controls/named_pictures.h"

#include "lib/controls/mok_check_buttons.h"
#include "lib/controls/mok_edits.h"
#include "lib/controls/mok_panel.h"
#include "lib/controls/mok_speed_button.h"

#include <algorithm>

#include "lib/controls/auto_scrolling_control.h"
#include "lib/controls/mul_btn.h"
#include "lib/controls/progress_view.h"
#include "lib/controls/wallpaper.h"
#include "lib/foundation/class_tools.h"
#include "platform/rtl/conversions.h"

const TMNameCodes TMNamedPicture::Codes = {551, 552, 553, 554, 555, 556};

// ---------------------------------------------------------------------------
// The cache engine.

void TMNamedPictureBmpRes::ComputeRGBChannels(int& red, int& green, int& blue, int color) {
  // Red sits in the lowest byte: 0x0000FF is pure red, 0xFF0000 pure blue. System colours must be
  // resolved before they come here.
  red = color & 0xFF;
  green = (color >> 8) & 0xFF;
  blue = (color >> 16) & 0xFF;
}

// A part-transparent pixel is darker on black and lighter on white; the difference is the share m
// of background showing through. With 100 on black and 227 on white in each channel, m is 127, the
// opacity o is 128 and the picture's own value is 100 * 255 / 128 = 199.
void TMNamedPictureBmpRes::ComputePixelColor(int& red, int& green, int& blue, int blackRed, int blackGreen,
                                             int blackBlue, int whiteRed, int whiteGreen, int whiteBlue,
                                             TMNamedPictureEffect effect, int backRed, int backGreen,
                                             int backBlue) {
  auto c = [](int v) { return std::clamp(v, 0, 255); };
  blackRed = c(blackRed), blackGreen = c(blackGreen), blackBlue = c(blackBlue);
  whiteRed = c(whiteRed), whiteGreen = c(whiteGreen), whiteBlue = c(whiteBlue);
  backRed = c(backRed), backGreen = c(backGreen), backBlue = c(backBlue);
  // Keeps the differences from going negative where the rendering on white came out darker than
  // the one on black.
  whiteRed = std::max(whiteRed, blackRed);
  whiteGreen = std::max(whiteGreen, blackGreen);
  whiteBlue = std::max(whiteBlue, blackBlue);

  // How much of the background shows through: 0 opaque, 255 clear.
  const int m = c(((whiteRed - blackRed) + (whiteGreen - blackGreen) + (whiteBlue - blackBlue)) / 3);
  // A clear pixel takes the background without any effect, and leaving here keeps o above zero for
  // the divisions below.
  if (m == 255) {
    red = backRed, green = backGreen, blue = backBlue;
    return;
  }
  const int o = 255 - m;
  if (m > 0) {
    // The renderings may disagree per channel, so undoing the opacity can
    // overshoot; a channel is kept within 0..255 rather than wrapped.
    red = c(blackRed * 255 / o);
    green = c(blackGreen * 255 / o);
    blue = c(blackBlue * 255 / o);
  } else {
    red = blackRed, green = blackGreen, blue = blackBlue;
  }
  if (effect == 1 || effect == 2) {
    // The weights add up to 256, so white keeps the brightness 255.
    const int t = c((77 * red + 150 * green + 29 * blue) / 256);
    if (effect == 2) {
      // Brightness 0 becomes (0, 90, 160) and 255 becomes (223, 223, 223); the grey effect runs
      // from 64 to 223.
      red = t * 223 / 255;
      green = t * 133 / 255 + 90;
      blue = t * 63 / 255 + 160;
    } else {
      red = green = blue = t * 159 / 255 + 64;
    }
  }
  // The effect was applied to the picture's own colour, so the background is mixed in untinted.
  // The 199 from above on a background of 255 gives (199 * 128 + 255 * 127) / 255 = 226.
  if (m > 0) {
    red = (red * o + backRed * m) / 255;
    green = (green * o + backGreen * m) / 255;
    blue = (blue * o + backBlue * m) / 255;
  }
}

void TMNamedPictureBmpRes::ClearBmps(List& cache) {
  while (!cache.empty()) cache.pop_back();
}

namespace {

bool DrawsItsOwnTransparency(const TGraphic* g) {
  return IsNameOfObjectParentClass(g, "TMetafile", true) || IsNameOfObjectParentClass(g, "TIcon", true);
}

// The graphic (and the overlay) stretched over a bitmap filled with `paper`.
std::unique_ptr<TBitmap> RenderOn(TColor paper, int w, int h, TGraphic* graphic, TGraphic* overlay) {
  auto bmp = std::make_unique<TBitmap>(w, h);
  TCanvas* c = bmp->Canvas();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(paper);
  c->FillRect(Rect(0, 0, w, h));
  c->SetCopyMode(SRCCOPY);
  c->StretchDraw(Rect(0, 0, w, h), graphic);
  if (overlay) c->StretchDraw(Rect(0, 0, w, h), overlay);
  // The callers step through the scan lines three bytes at a time, which needs this format.
  bmp->SetPixelFormat(pf24bit);
  return bmp;
}

}  // namespace

TBitmap* TMNamedPictureBmpRes::FindOrPrepareBmp(List& cache, TGraphic* graphic, TMNamedPictureEffect effect,
                                                TColor color, int width, int height,
                                                const AnsiString& overlayName, TGraphic* overlay) {
  AnsiString keyName = Trim(overlayName);
  // An overlay counts only with both a name and a graphic of some size. Otherwise it is dropped
  // from the key and the drawing alike, and the request shares the entry of the plain picture.
  if (keyName.empty() || !overlay || overlay->Width() <= 0 || overlay->Height() <= 0) {
    keyName.clear();
    overlay = nullptr;
  }
  if (!graphic || graphic->Width() <= 0 || graphic->Height() <= 0 || width <= 0 || height <= 0) return nullptr;
  // Resolving first lets a system colour and its equal RGB value share an entry; after a change of
  // the system colours the key differs and a new bitmap is made.
  const TColor keyColor = ColorToRGB(color);

  for (size_t i = 0; i < cache.size(); ++i) {
    TMNamedPictureBmpRes& e = *cache[i];
    if (e.Effect == effect && e.Color == keyColor && e.Bitmap->Width() == width &&
        e.Bitmap->Height() == height && e.OverlayName == keyName) {
      // Moves the hit to the front and the entries before it back by one: a hit on C turns A B C
      // into C A B. The bitmaps themselves stay where they are in memory.
      if (i > 0) std::rotate(cache.begin(), cache.begin() + static_cast<std::ptrdiff_t>(i),
                             cache.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      return cache.front()->Bitmap.get();
    }
  }
  // The last entry is the one unused for longest; its bitmap is freed here.
  if (cache.size() >= static_cast<size_t>(MaxEntries)) cache.pop_back();

  // Pictures are composed with their transparent parts left out. This
  // changes the source graphic itself, which announces the change (and may
  // empty this cache); nothing below holds a place in the cache.
  if (!DrawsItsOwnTransparency(graphic) && !graphic->Transparent()) graphic->SetTransparent(true);
  if (overlay && !DrawsItsOwnTransparency(overlay) && !overlay->Transparent()) overlay->SetTransparent(true);

  auto result = std::make_unique<TBitmap>(width, height);
  result->SetPixelFormat(pf24bit);
  std::unique_ptr<TBitmap> onBlack = RenderOn(clBlack, width, height, graphic, overlay);
  std::unique_ptr<TBitmap> onWhite = RenderOn(clWhite, width, height, graphic, overlay);

  int backRed, backGreen, backBlue;
  ComputeRGBChannels(backRed, backGreen, backBlue, keyColor);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* b = onBlack->ScanLine(y);
    const std::uint8_t* w = onWhite->ScanLine(y);
    std::uint8_t* out = result->ScanLine(y);
    for (int x = 0; x < width; ++x, b += 3, w += 3, out += 3) {
      int red, green, blue;
      // The bytes of a 24-bit pixel lie in the order blue, green, red, hence index 2 for red here
      // and for the output below.
      ComputePixelColor(red, green, blue, b[2], b[1], b[0], w[2], w[1], w[0], effect, backRed, backGreen,
                        backBlue);
      out[0] = static_cast<std::uint8_t>(blue);
      out[1] = static_cast<std::uint8_t>(green);
      out[2] = static_cast<std::uint8_t>(red);
    }
  }

  auto entry = std::make_unique<TMNamedPictureBmpRes>();
  entry->Bitmap = std::move(result);
  entry->Effect = effect;
  entry->Color = keyColor;
  entry->OverlayName = keyName;
  // Moving the entry into the list leaves the bitmap at its address, so this pointer stays good.
  TBitmap* out = entry->Bitmap.get();
  cache.insert(cache.begin(), std::move(entry));
  return out;
}

// ---------------------------------------------------------------------------
// The named picture.

TMNamedPicture::TMNamedPicture(TCollection* collection)
    : TMNamedItem(collection), picture_(std::make_unique<TPicture>()) {
  picture_->OnChange = [this](TObject* sender) { PictureChanged(sender); };
  GiveDefaultName("NamedPicture");
}

TMNamedPicture::~TMNamedPicture() {
  // Unhooked first, so that releasing the picture can't call PictureChanged on a half-destroyed
  // object.
  picture_->OnChange = nullptr;
  picture_.reset();
  if (cache_) TMNamedPictureBmpRes::ClearBmps(*cache_);
}

void TMNamedPicture::Published(TPublisher<TMNamedPicture>& p) { p.Object("Picture", &TMNamedPicture::Picture); }

TMNamedPictures* TMNamedPicture::GetNamedPictures() const { return dynamic_cast<TMNamedPictures*>(Collection()); }

void TMNamedPicture::SetPicture(TPicture* value) {
  if (cache_) TMNamedPictureBmpRes::ClearBmps(*cache_);
  picture_->Assign(value);
  Changed(true);
}

void TMNamedPicture::PictureChanged(TObject*) {
  // Empties the list but keeps the list object: FindOrPrepareBmp may be running on a reference to
  // it when it makes the graphic transparent.
  if (cache_) TMNamedPictureBmpRes::ClearBmps(*cache_);
  Changed(true);
}

void TMNamedPicture::Assign(TPersistent* source) {
  // The cast holds because AssignNamed runs this function only after checking the source's class.
  AssignNamed(source, "TMNamedPicture", [&] { SetPicture(static_cast<TMNamedPicture*>(source)->Picture()); });
}

TBitmap* TMNamedPicture::GetBmpRes(TMNamedPictureEffect effect, TColor color, int width, int height,
                                   TMNamedPicture* overlay) {
  TGraphic* graphic = picture_->Graphic();
  if (!graphic) return nullptr;
  // Only negative sizes mean the picture's own; 0 stays 0 and yields no bitmap.
  if (width < 0) width = graphic->Width();
  if (height < 0) height = graphic->Height();
  if (!cache_) cache_ = std::make_unique<TMNamedPictureBmpRes::List>();
  AnsiString overlayName;
  TGraphic* overlayGraphic = nullptr;
  if (overlay) {
    overlayName = overlay->Name();
    overlayGraphic = overlay->Picture()->Graphic();
  }
  return TMNamedPictureBmpRes::FindOrPrepareBmp(*cache_, graphic, effect, color, width, height, overlayName,
                                                overlayGraphic);
}

// ---------------------------------------------------------------------------
// The collection and the list.

TMNamedPictures::TMNamedPictures(TMPicList* owner)
    : TMNamedItems(TMNamedPicture::StaticInfo(), TMNamedPicture::Codes), owner_(owner) {}

TPersistent* TMNamedPictures::GetOwner() const { return owner_; }

TMPicList::TMPicList(TComponent* owner) : TComponent(owner), pictures_(std::make_unique<TMNamedPictures>(this)) {
  pictures_->Clear();
}

TMPicList::~TMPicList() = default;

void TMPicList::Published(TPublisher<TMPicList>& p) { p.Collection("Pictures", &TMPicList::Pictures); }

void TMPicList::SetPictures(TMNamedPictures* value) { pictures_->Assign(value); }

// Form streams create components by class name, so this has to run before a form using these
// classes is read.
void RegisterControlsClasses() {
  RegisterClasses<TMPicList, TMNamedPicture, TMWallpaper, TMulBtn, TLProgressView, TMAutoScrollingControl,
                  TMokSpeedButton, TMokPanel, TMokCheckBox, TMokRadioButton, TMokComboBox, TMokEdit, TMokMemo,
                  TMokDateTimePicker>();
}
