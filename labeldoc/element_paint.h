#pragma once
// Small helpers the element drawing shares: the draw-mode colours, label
// colours as canvas colours, grips and frames.
#include <cstdint>

#include "labeldoc/elements.h"
#include "platform/gui/canvas.h"
#include "platform/rtl/colors.h"

namespace labeldraw {

constexpr TColor kWhite = RGB(255, 255, 255);
constexpr TColor kSilver = RGB(192, 192, 192);
constexpr TColor kGrey = RGB(128, 128, 128);
constexpr TColor kBlack = RGB(0, 0, 0);
constexpr TColor kBlue = RGB(0, 0, 255);

// Draw modes: 1 erase on the label, 2 erase on the canvas around it, 3 own
// colours.
constexpr unsigned char kModeWhite = 1;
constexpr unsigned char kModeSilver = 2;
constexpr unsigned char kModeOwn = 3;

// A label colour handed to the canvas: red + 256 x green + 65536 x blue.
inline TColor ColorOf(const TRgb& c) { return RGB(c[0], c[1], c[2]); }

// The colour of modes 1 and 2; `own` in mode 3.
inline TColor ModeColor(unsigned char mode, TColor own) {
  return mode == kModeWhite ? kWhite : mode == kModeSilver ? kSilver : own;
}

// A grip is the square of +-4 pixels around a frame corner, bounds included.
inline bool OnGrip(int cx, int cy, int x, int y) {
  return cx - 4 <= x && x <= cx + 4 && cy - 4 <= y && y <= cy + 4;
}

inline bool InFrame(const TRect& f, int x, int y) {
  return f.Left <= x && x <= f.Right && f.Top <= y && y <= f.Bottom;
}

// Coordinates handed to 16-bit drawing calls.
inline int Narrow16(long long v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v)); }

// Brings the canvas's pen and brush into its device context, so that the
// background mode and colours set next through the context stay as set.
inline HDC Realize(TCanvas* canvas) {
  canvas->RequirePen();
  canvas->RequireBrush();
  return canvas->Handle();
}

}  // namespace labeldraw
