// Picture fields: a data field whose variable names a picture draws that
// picture in its box, or at the picture's own size.
#include "platform/gui/canvas.h"
#include "platform/print/picture_file.h"
#include "server/core/job_state.h"
#include "server/driver/elements.h"
#include "server/driver/print_worker.h"
#include "server/driver/render_units.h"

namespace driver {

AnsiString FieldPicturePath(std::uint32_t field_id, const AnsiString& value) {
  switch (field_id) {
    case 154: return value == "1" ? AnsiString("p_polski.bmp") : AnsiString();
    case 155:
    case 156: return value;
    case 160: return "f_ue.bmp";
    case 339:
      if (value == "1") return "o_drs_050.bmp";
      if (value == "2") return "o_drs_100.bmp";
      return AnsiString();
    default: return AnsiString();
  }
}

void Mok::PaintGraphics(HDC dc, std::uint8_t) {
  if (field_id < 1 || field_id > MOKVANE_COUNT || !dc || dpi == 0) return;
  const AnsiString path = FieldPicturePath(field_id, label_values.Mokvane[field_id - 1]);
  if (path.empty()) return;
  TBitmap picture;
  AnsiString why;
  if (!LoadPictureFile(path, picture, &why) || picture.Width() == 0) {
    // The label prints without it; the shop learns why through the warning.
    if (paint_status)
      paint_status->Set(&TJobValues::ostrzezenie,
                        WorkerText("TMokPaintGraphicsostrzezenie", "Nie mogę wczytać obrazka: ") + path + " (" + why + ")");
    return;
  }
  // The picture's own size counts its pixels as hundredths of an inch; a
  // box is given in millimetres. The scale from page units of a hundredth
  // of an inch is dpi / 100 as a real number, so every resolution places
  // the picture alike.
  const double s = dpi / 100.0;
  const int x = MmToDots(x1);
  const int y = MmToDots(y1);
  int w, h;
  if (right_aligned) {
    w = round_(picture.Width() * s);
    h = round_(picture.Height() * s);
  } else {
    w = MmToDots(font_width);
    h = MmToDots(font_height);
  }
  if (w <= 0 || h <= 0) return;
  static_cast<TCanvas*>(dc)->StretchDraw(TRect(x, y, x + w, y + h), &picture);
}

}  // namespace driver
