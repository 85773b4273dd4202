#pragma once
// The named picture list: pictures kept under names, and for each picture a
// small cache of ready-made bitmaps in the states buttons draw it in
// (unchanged, grey, blue tint), composed onto a background colour at a size.
#include <cstdint>
#include <memory>
#include <vector>

#include "lib/controls/named_items.h"
#include "platform/classes/component.h"
#include "platform/gui/bitmap.h"

class TMPicList;
class TMNamedPictures;

// 0 the picture's own colours, 1 grey, 2 blue tint.
using TMNamedPictureEffect = std::int32_t;

// One prepared bitmap and its key; the cache engine works on lists of them.
struct TMNamedPictureBmpRes {
  std::unique_ptr<TBitmap> Bitmap;  // 24 bits per pixel; its size is part of the key
  TMNamedPictureEffect Effect = 0;
  TColor Color = 0;                 // RGB, system colours resolved
  AnsiString OverlayName;           // trimmed; empty without overlay

  // Most recently used first.
  using List = std::vector<std::unique_ptr<TMNamedPictureBmpRes>>;
  static constexpr int MaxEntries = 16;

  // The cached bitmap for the key, or a new one built and put first. None
  // for a missing or empty graphic or a size below 1.
  static TBitmap* FindOrPrepareBmp(List& cache, TGraphic* graphic, TMNamedPictureEffect effect, TColor color,
                                   int width, int height, const AnsiString& overlayName, TGraphic* overlay);
  static void ClearBmps(List& cache);
  // One output pixel from the picture drawn on black and on white.
  static void ComputePixelColor(int& red, int& green, int& blue, int blackRed, int blackGreen, int blackBlue,
                                int whiteRed, int whiteGreen, int whiteBlue, TMNamedPictureEffect effect,
                                int backRed, int backGreen, int backBlue);
  static void ComputeRGBChannels(int& red, int& green, int& blue, int color);
};

class TMNamedPicture : public TMNamedItem {
  QX_PERSISTENT(TMNamedPicture, TMNamedItem)
 public:
  static const TMNameCodes Codes;

  explicit TMNamedPicture(TCollection* collection);
  ~TMNamedPicture() override;
  static void Published(TPublisher<TMNamedPicture>& p);

  TPicture* Picture() const { return picture_.get(); }
  // Copies the picture; the cache is emptied and the collection told.
  void SetPicture(TPicture* value);
  TMNamedPictures* GetNamedPictures() const;
  static AnsiString ValidateName(const AnsiString& name) { return TMNamedItem::ValidateName(name, Codes); }
  void Assign(TPersistent* source) override;

  // The picture in an effect on a background at a size (-1: the picture's
  // own), with an optional overlay drawn over it. The bitmap belongs to the
  // cache: draw it at once, never keep or free it. None without a picture.
  TBitmap* GetBmpRes(TMNamedPictureEffect effect, TColor color, int width, int height,
                     TMNamedPicture* overlay = nullptr);
  // Entries in the cache now (0 before the first request).
  int CachedBmpCount() const { return cache_ ? static_cast<int>(cache_->size()) : 0; }

 protected:
  const TMNameCodes& NameCodes() const override { return Codes; }

 private:
  void PictureChanged(TObject* sender);
  std::unique_ptr<TMNamedPictureBmpRes::List> cache_;
  std::unique_ptr<TPicture> picture_;
};

class TMNamedPictures : public TMNamedItems {
  QX_PERSISTENT(TMNamedPictures, TMNamedItems)
 public:
  explicit TMNamedPictures(TMPicList* owner);

  TMNamedPicture* GetNamedPictures(int index) const { return static_cast<TMNamedPicture*>(NamedItem(index)); }
  void SetNamedPictures(int index, TMNamedPicture* item) { SetNamedItem(index, item); }
  TMNamedPicture* Find(const AnsiString& name) const {
    return static_cast<TMNamedPicture*>(TMNamedItems::Find(name));
  }
  TMNamedPicture* ByName(const AnsiString& name) const {
    return static_cast<TMNamedPicture*>(TMNamedItems::ByName(name));
  }
  TMNamedPicture* Add() { return static_cast<TMNamedPicture*>(AddNamed()); }
  TPersistent* GetOwner() const override;
  // Buttons look their pictures up when they paint; nothing to tell here.
  void Update(TCollectionItem*) override {}

 private:
  TMPicList* owner_;
};

class TMPicList : public TComponent {
  QX_PERSISTENT(TMPicList, TComponent)
 public:
  explicit TMPicList(TComponent* owner);
  ~TMPicList() override;
  static void Published(TPublisher<TMPicList>& p);

  TMNamedPictures* Pictures() const { return pictures_.get(); }
  void SetPictures(TMNamedPictures* value);
  TMNamedPicture* FindPicture(const AnsiString& name) const { return pictures_->Find(name); }
  // Raises EMCtrlsError 556 when the list holds no such picture.
  TMNamedPicture* PictureByName(const AnsiString& name) const { return pictures_->ByName(name); }

 private:
  std::unique_ptr<TMNamedPictures> pictures_;
};

// Makes the library's components (the non-visual ones and the controls
// of its own) known to form streams.
void RegisterControlsClasses();
