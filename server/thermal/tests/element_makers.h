/*
 * Each maker returns a new element owned by the caller, setting just the members its arguments
 * name; the rest keep their initial values.
 */
#pragma once
// Label elements the language tests place by hand.
#include <cstdio>
#include <memory>

#include "server/thermal/thermal_elements.h"

namespace element_makers {

inline std::unique_ptr<thermal::Text> MakeText(int x, int y, const char* s, int angle = 0) {
  auto t = std::make_unique<thermal::Text>();
  t->x1 = x;
  t->y1 = y;
  t->angle = angle;
  // Zeroes the bytes past the text too; snprintf then cuts a longer string to the array's size
  // less one.
  t->text.fill(0);
  std::snprintf(t->text.data(), t->text.size(), "%s", s);
  return t;
}

inline std::unique_ptr<thermal::Mok> MakeField(int id, int x, int y, int angle = 0, bool right = false) {
  auto m = std::make_unique<thermal::Mok>();
  m->field_id = id;
  m->x1 = x;
  m->y1 = y;
  m->angle = angle;
  m->right_aligned = right;
  return m;
}

inline std::unique_ptr<thermal::Barcode> MakeBarcode(int id, int x, int y, int rotation = 0) {
  auto b = std::make_unique<thermal::Barcode>();
  b->field_id = id;
  b->x1 = x;
  b->y1 = y;
  // A barcode's turn goes into rotation, not angle as above.
  b->rotation = rotation;
  return b;
}

}  // namespace element_makers
