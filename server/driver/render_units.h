#pragma once
// Device units of the driver build's drawing: millimetres, points and
// degrees turned into printer dots, and the moves along a turned baseline.
#include <cstdint>

namespace driver {

// Printer dots per millimetre and per inch of the page being drawn; set when
// the printer is prepared, 0 before. Only the print worker draws, so only
// its thread reads and writes them.
extern float dpm;
extern std::uint16_t dpi;
// The version byte and the editor's screen pixels per inch of the label file
// read last; set by the label reader.
extern std::uint8_t file_ver;
extern std::uint16_t screen_dpi;

// A float as a device value: adds 0.5, truncates toward zero to a 32-bit
// integer and keeps its low 16 bits as a signed number; a value beyond the
// 32-bit range gives 0. 2.5 gives 3, -0.7 gives 0, -1.5 gives -1.
int round_(double v);

// A length in millimetres as device dots: round_(dpm x mm), the product
// formed in single precision.
inline int MmToDots(double mm) { return round_(static_cast<float>(dpm * static_cast<float>(mm))); }

// A width turned by an angle: (w cos a, w sin a) for the angle reduced below
// 90 degrees, each truncated toward zero to 16 bits.
struct TOffset {
  std::int16_t dx = 0;
  std::int16_t dy = 0;
};
TOffset TurnedOffset(int width, unsigned angle);

// Moves (x, y) along the baseline turned counter-clockwise by `angle`
// degrees by an offset (Advance) or back by it (Retreat); an angle of 360 or
// more moves nothing.
void Advance(int& x, int& y, TOffset o, unsigned angle);
void Retreat(int& x, int& y, TOffset o, unsigned angle);

}  // namespace driver
