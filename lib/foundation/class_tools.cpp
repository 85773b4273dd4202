/*
 * Compares names while climbing the ClassParent links, and shifts colours with integer arithmetic
 * on one 8-bit channel at a time. VexShiftColor resolves and clamps its inputs before it calls
 * VexShiftOneColor three times and packs the results.
 */
#include "lib/foundation/class_tools.h"

#include <algorithm>

bool IsNameOfObjectParentClass(const TObject* object, const AnsiString& name,
                               bool includeOwnClass) {
  if (!object) return false;
  // Class names are plain identifiers, so their 8-bit form is their bytes.
  const TClass* cls = object->ClassType();
  if (name == cls->Name()) return includeOwnClass;
  for (cls = cls->ClassParent(); cls; cls = cls->ClassParent())
    if (name == cls->Name()) return true;
  return false;
}

int VexShiftOneColor(int source, int target, int percent, int minimumContrast) {
  // Wide intermediates: percent and contrast come unclamped from callers.
  const long long a = source & 0xFF;
  const long long b = target & 0xFF;
  long long r = (a * 100 + (b - a) * percent) / 100;
  r = std::clamp(r, 0LL, 255LL);
  if (a < 128) {
    // With a = 100, b = 0, percent = 50 and contrast = 80, r is 50, below the limit of 80, so it
    // is mirrored around a to 150.
    if (r < a * minimumContrast / 100) r = 2 * a - r;
  } else {
    if (255 - r < (255 - a) * minimumContrast / 100) r = 2 * a - r;
  }
  return static_cast<int>(std::clamp(r, 0LL, 255LL));
}

TColor VexShiftColor(TColor color, TColor target, int percent, int minimumContrast) {
  const TColor c = ColorToRGB(color);
  const TColor t = ColorToRGB(target);
  percent = std::clamp(percent, 0, 100);
  minimumContrast = std::clamp(minimumContrast, 0, 100);
  // The callee masks its arguments to eight bits, so shifting is enough to select a channel.
  const int r = VexShiftOneColor(c, t, percent, minimumContrast);
  const int g = VexShiftOneColor(c >> 8, t >> 8, percent, minimumContrast);
  const int b = VexShiftOneColor(c >> 16, t >> 16, percent, minimumContrast);
  return static_cast<TColor>(r | (g << 8) | (b << 16));
}
