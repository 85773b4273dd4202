/*
 * Declares two controls without much state: one leaves its drawing to an event handler, the other
 * owns a picture and draws it at its own size, scaled or centred. For the image, a changed picture
 * or flag ends in a repaint, and Paint asks DestRect where the picture goes.
 */
#pragma once
// Pictures on a dialog: paint boxes (drawn by their OnPaint) and images.
#include <memory>

#include "platform/gui/bitmap.h"
#include "platform/gui/controls.h"

using TPaintBoxPaint = TNotifyEvent;

class TPaintBox : public TGraphicControl {
  QX_PERSISTENT(TPaintBox, TGraphicControl)
 public:
  explicit TPaintBox(TComponent* owner);
  static void Published(TPublisher<TPaintBox>& p);
  TNotifyEvent OnPaint;

 protected:
  void Paint() override;
};

class TImage : public TGraphicControl {
  QX_PERSISTENT(TImage, TGraphicControl)
 public:
  explicit TImage(TComponent* owner);
  ~TImage() override;
  static void Published(TPublisher<TImage>& p);
  // The image keeps ownership, so the pointer is good only as long as the control lives.
  TPicture* Picture() const { return picture_.get(); }
  // Assigns into the existing picture object, which keeps the change hook set by the constructor.
  void SetPicture(TPicture* p) { picture_->Assign(p); }
  bool Stretch() const { return stretch_; }
  void SetStretch(bool v);
  bool Center() const { return center_; }
  void SetCenter(bool v);
  bool Proportional() const { return proportional_; }
  void SetProportional(bool v);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool v);
  bool AutoSize() const { return auto_size_; }
  void SetAutoSize(bool v);
  // Where the picture is drawn inside the control.
  TRect DestRect();

 protected:
  void Paint() override;

 private:
  void PictureChanged();
  std::unique_ptr<TPicture> picture_;
  bool stretch_ = false;
  bool center_ = false;
  bool proportional_ = false;
  bool transparent_ = false;
  bool auto_size_ = false;
};
