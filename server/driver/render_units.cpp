/*
 * Turns lengths and angles into 16-bit device values and steps a point along a turned baseline.
 * TurnedOffset resolves a width within one quarter turn, and Advance and Retreat then apply it in
 * the quarter of the full angle, so both steps need the same angle.
 */
#include "server/driver/render_units.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace driver {

float dpm = 0;
std::uint16_t dpi = 0;
std::uint8_t file_ver = 0;
std::uint16_t screen_dpi = 0;

int round_(double v) {
  double r = std::trunc(v + 0.5);
  // Written as a negated range test so that NaN, which fails every comparison, also gives 0.
  if (!(r >= std::numeric_limits<std::int32_t>::min() && r <= std::numeric_limits<std::int32_t>::max())) return 0;
  auto i32 = static_cast<std::int32_t>(r);
  // Larger results wrap instead of saturating: 40000 becomes -25536.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(i32) & 0xFFFFu));
}

namespace {
std::int16_t Trunc16(double v) {
  double t = std::trunc(v);
  if (!(t >= std::numeric_limits<std::int32_t>::min() && t <= std::numeric_limits<std::int32_t>::max())) return 0;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(static_cast<std::int32_t>(t))));
}
}  // namespace

TOffset TurnedOffset(int width, unsigned angle) {
  unsigned a = angle;
  for (int i = 0; i < 4 && a >= 90; ++i) a -= 90;
  double rad = a * std::numbers::pi / 180.0;
  return {Trunc16(width * std::cos(rad)), Trunc16(width * std::sin(rad))};
}

namespace {
// Device y grows downward, so at 0 degrees a positive dy lowers y. At 90 degrees a width of 100
// arrives as (100, 0) and moves the point 100 dots up.
void Move(int& x, int& y, int dx, int dy, unsigned angle) {
  if (angle < 90) {
    x += dx;
    y -= dy;
  } else if (angle < 180) {
    x -= dy;
    y -= dx;
  } else if (angle < 270) {
    x -= dx;
    y += dy;
  } else if (angle < 360) {
    x += dy;
    y += dx;
  }
}
}  // namespace

void Advance(int& x, int& y, TOffset o, unsigned angle) { Move(x, y, o.dx, o.dy, angle); }
void Retreat(int& x, int& y, TOffset o, unsigned angle) { Move(x, y, -o.dx, -o.dy, angle); }

}  // namespace driver
