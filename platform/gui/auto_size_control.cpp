/*
 * Keeps a control's size in step with its content: SetAutoSize and Loaded lead to AdjustSize,
 * which offers CanAutoSize the current size and applies what comes back.
 */
#include "platform/gui/auto_size_control.h"

void TAutoSizeControl::SetAutoSize(bool value) {
  if (value == auto_size_) return;
  // Stored first, as AdjustSize returns at once while auto_size_ is false.
  auto_size_ = value;
  if (value) AdjustSize();
}

bool TAutoSizeControl::CanAutoSize(int& /*new_width*/, int& /*new_height*/) { return true; }

void TAutoSizeControl::AdjustSize() {
  if (!auto_size_ || ComponentState().Contains(csLoading) || ComponentState().Contains(csDestroying)) return;
  int w = Width(), h = Height();
  if (CanAutoSize(w, h) && (w != Width() || h != Height())) SetBounds(Left(), Top(), w, h);
}

void TAutoSizeControl::Loaded() {
  TCustomControl::Loaded();
  AdjustSize();
}
