#pragma once
// Fonts of the element drawing, made for the printer's resolution, and their
// selection into a device context for one text.
#include <cstdint>

#include "platform/gui/canvas.h"

namespace driver {

// A font of `height_pt` x `width_pt` points at `dpi`, scaled by `scale`
// (0.65 for the small fraction of a price): height -round_(pt x dpi x scale
// / 72), width round_(...) (0 lets the font mapper choose), escapement and
// orientation angle x 10, TrueType output, proof quality.
HFONT CreateElementFont(std::uint32_t height_pt, std::uint32_t width_pt, double scale, unsigned angle, int weight,
                        bool italic, bool underline, bool strikeout, const char* face);

// Selects a font into a device context for as long as it lives, then
// selects the previous font back and deletes the font.
class TSelectedFont {
 public:
  TSelectedFont(HDC dc, HFONT font) : dc_(dc), font_(font), old_(SelectObject(dc, font)) {}
  ~TSelectedFont() {
    if (old_) SelectObject(dc_, old_);
    DeleteObject(font_);
  }
  TSelectedFont(const TSelectedFont&) = delete;
  TSelectedFont& operator=(const TSelectedFont&) = delete;

 private:
  HDC dc_;
  HFONT font_;
  HGDIOBJ old_;
};

// Text measured and written with the font selected into dc.
inline TSize TextSize(HDC dc, const AnsiString& s) {
  TSize size{0, 0};
  GetTextExtentPoint32A(dc, s.data(), static_cast<int>(s.size()), &size);
  return size;
}
inline void WriteText(HDC dc, int x, int y, const AnsiString& s) {
  TextOutA(dc, x, y, s.data(), static_cast<int>(s.size()));
}

}  // namespace driver
