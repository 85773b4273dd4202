#pragma once
// The wallpaper: a picture painted as the background of other controls,
// tiled or once, anchored at the control or at its form (so that
// neighbouring controls show one continuous picture), and blended with each
// control's background colour. Controls that use it register with a detach
// handler, which the wallpaper calls when it goes away. Blended bitmaps are
// kept in a small cache, one per background colour.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/classes/component.h"
#include "platform/gui/bitmap.h"
#include "platform/gui/controls.h"

enum TMWallpaperMethod : std::int32_t { wpNone = 0, wpFill = 1, wpCopy = 2, wpMix = 3 };

class TMWallpaper;
using TMWallpaperDetachEvent = TClosure<TMWallpaper*>;

// A prepared bitmap for one background colour.
class TMWPBmp : public TObject {
  QX_CLASS(TMWPBmp, TObject)
 public:
  int Color = 0;  // RGB
  std::unique_ptr<TBitmap> Bitmap = std::make_unique<TBitmap>();
};

// A registered control and how it is told that the wallpaper goes away.
class TMWPCtrl : public TObject {
  QX_CLASS(TMWPCtrl, TObject)
 public:
  TControl* Control = nullptr;
  TMWallpaperDetachEvent OnDetach;
};

class TMWallpaper : public TComponent {
  QX_PERSISTENT(TMWallpaper, TComponent)
 public:
  explicit TMWallpaper(TComponent* owner);
  ~TMWallpaper() override;
  static void Published(TPublisher<TMWallpaper>& p);

  void RegisterControl(TControl* control, const TMWallpaperDetachEvent& onDetach);
  void UnregisterControl(TControl* control);
  // Paints the background of rect (canvas coordinates) of a control; origin
  // is where the rectangle's top-left corner lies in the control's content.
  void PaintControlBackground(TControl* control, TCanvas* canvas, const TRect& rect, TPoint origin,
                              TColor color);

  TPicture* Picture() const { return picture_.get(); }
  void SetPicture(TPicture* value);
  bool FormPosition() const { return form_position_; }
  void SetFormPosition(bool value);
  bool Tile() const { return tile_; }
  void SetTile(bool value);
  TMWallpaperMethod Method() const { return method_; }
  void SetMethod(TMWallpaperMethod value);
  int Intensity() const { return intensity_; }
  void SetIntensity(int value);
  int Treshold() const { return treshold_; }
  void SetTreshold(int value);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool value);
  int GetBmpBufferSize() const { return std::max(1, bmp_buffer_size_); }
  void SetBmpBufferSize(int value);

  void Changed();
  void InvalidateControls();
  void DetachControls();
  void DeleteBmps();
  TBitmap* FindBmp(int color);
  TBitmap* CreateBmp(int color);
  int ModifyColor(int background, int pixel) const;
  int ModifyOneColor(int background, int pixel) const;

  // What the cache and the registry hold now, front first.
  int CachedBmpCount() const { return static_cast<int>(bmps_.size()); }
  int CachedBmpColor(int index) const { return bmps_.at(static_cast<size_t>(index))->Color; }
  int RegisteredCount() const { return static_cast<int>(controls_.size()); }

 private:
  void PictureChanged(TObject* sender);

  std::vector<std::unique_ptr<TMWPCtrl>> controls_;
  std::vector<std::unique_ptr<TMWPBmp>> bmps_;
  int bmp_buffer_size_ = 10;
  int intensity_ = 100;
  int treshold_ = 0;
  TMWallpaperMethod method_ = wpCopy;
  bool transparent_ = false;
  bool form_position_ = false;
  bool tile_ = false;
  std::unique_ptr<TPicture> picture_;
  bool changing_ = false;
};
