// Drawing of the static text: the caption once, as stored, turned about its
// position.
#include "server/driver/element_font.h"
#include "server/driver/elements.h"
#include "server/driver/render_units.h"

namespace driver {

// Sizes are in points: 12 pt at 300 dpi and scale 1 is 50 dots. The height is passed negative to
// ask for the character height without internal leading, and a width of 0 lets the font keep its
// own proportions. Angles go in tenths of a degree, 90 as 900.
HFONT CreateElementFont(std::uint32_t height_pt, std::uint32_t width_pt, double scale, unsigned angle, int weight,
                        bool italic, bool underline, bool strikeout, const char* face) {
  const double height = round_(height_pt * static_cast<double>(dpi) * scale / 72.0);
  const double width = round_(width_pt * static_cast<double>(dpi) * scale / 72.0);
  const int tenths = static_cast<int>(angle) * 10;
  return CreateFontA(-static_cast<int>(height), static_cast<int>(width), tenths, tenths, weight, italic, underline,
                     strikeout, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY, 0, face);
}

void Text::Paint(HDC dc, std::uint8_t pass) {
  if (pass != layer) return;
  const AnsiString caption = Caption();
  if (caption.empty()) return;
  // The face field may fill its 30 bytes without a terminator.
  const AnsiString face = FaceName();
  {
    // The block ends the life of the selected font before the background mode is reset below.
    TSelectedFont font(dc, CreateElementFont(font_height, font_width, 1.0, angle, WeightOf(weight_code), italic,
                                             underline, strikeout, face.c_str()));
    SetTextColor(dc, ColorOf(foreColor));
    if (opaque) {
      SetBkColor(dc, ColorOf(backColor));
      SetBkMode(dc, OPAQUE);
    } else {
      SetBkMode(dc, TRANSPARENT);
    }
    SetTextCharacterExtra(dc, char_extra);
    first_paint = 0;
    // Makes (x1, y1) the top left corner of the text, whatever alignment earlier drawing left.
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    WriteText(dc, MmToDots(x1), MmToDots(y1), caption);
  }
  // Puts back the default mode of a device context; the early returns above leave the context
  // untouched.
  SetBkMode(dc, OPAQUE);
}

}  // namespace driver
