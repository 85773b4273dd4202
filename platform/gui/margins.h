#pragma once
// The space a control keeps around itself when its parent aligns it and
// its AlignWithMargins is on (3 pixels on each side unless set).
#include "platform/classes/persistent.h"

class TControl;

class TMargins : public TPersistent {
  QX_PERSISTENT(TMargins, TPersistent)
 public:
  explicit TMargins(TControl* control) : control_(control) {}
  static void Published(TPublisher<TMargins>& p);

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Right() const { return right_; }
  int Bottom() const { return bottom_; }
  void SetLeft(int v) { Set(left_, v); }
  void SetTop(int v) { Set(top_, v); }
  void SetRight(int v) { Set(right_, v); }
  void SetBottom(int v) { Set(bottom_, v); }
  void SetBounds(int left, int top, int right, int bottom);
  void Assign(TPersistent* source) override;

 private:
  void Set(int& field, int v);
  // The parent aligns its controls again when the margins count.
  void Changed();
  TControl* control_;
  int left_ = 3, top_ = 3, right_ = 3, bottom_ = 3;
};
