#pragma once
// A self-drawn windowed control whose size can follow its content
// (AutoSize): the control proposes its size in CanAutoSize, and AdjustSize
// applies it. Command bars use this to take the height their buttons need.
#include "platform/gui/controls.h"

class TAutoSizeControl : public TCustomControl {
  QX_PERSISTENT(TAutoSizeControl, TCustomControl)
 public:
  explicit TAutoSizeControl(TComponent* owner) : TCustomControl(owner) {}

  bool AutoSize() const { return auto_size_; }
  // Switching it on adjusts the size at once.
  virtual void SetAutoSize(bool value);
  // Changes the proposed size to what the content needs; false refuses any
  // change. The default keeps the proposal and accepts it.
  virtual bool CanAutoSize(int& new_width, int& new_height);
  // With AutoSize on (and not while loading or being destroyed): the
  // bounds take the size CanAutoSize gives for the current one.
  virtual void AdjustSize();

 protected:
  void Loaded() override;

 private:
  bool auto_size_ = false;
};
