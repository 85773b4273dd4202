#pragma once
// Test helper: a control of class T owned by and placed on `parent`.
#include "platform/gui/controls.h"

template <class T>
T* Make(TWinControl* parent, int l, int t, int w, int h) {
  auto* c = new T(parent);
  c->SetParent(parent);
  c->SetBounds(l, t, w, h);
  return c;
}
