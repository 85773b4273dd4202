// libFuzzer target: one BMP (see fuzz_input.h) read as the label readers
// and the editor's bitmap loader read a picture, then through every
// conversion: the thermal monochrome rows, the PCX download, ZPL's
// hexadecimal graphic and the driver's drawing of a picture element, and,
// when the label's allowance takes it, the editor's drawing. Each must give
// a result or refuse, never crash, and the conversions must agree on the
// size. A compressed picture past what any label may hold reaches the
// conversions too: they must refuse it themselves, unread.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "labeldoc/dib.h"
#include "labeldoc/editor_view.h"
#include "labeldoc/elements.h"
#include "labeldoc/label_records.h"
#include "platform/gui/bitmap.h"
#include "platform/gui/canvas.h"
#include "platform/gui/gui_app.h"
#include "server/driver/elements.h"
#include "server/driver/render_units.h"
#include "server/thermal/label_reader.h"
#include "server/thermal/mono_rows.h"
#include "server/thermal/pcx.h"
#include "server/thermal/zpl/zpl_graphic.h"

namespace {

// The label the picture lies on: 100 x 100 mm.
constexpr std::uint16_t kLabelMm = 100;
constexpr std::uint8_t kDpm = 8;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  EnsureGuiApplication();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const int width_mm = data[0], height_mm = data[1];
  const bool natural = data[2] & 1;
  std::FILE* f = fmemopen(const_cast<std::uint8_t*>(data + 3), size - 3, "rb");
  if (!f) return 0;
  const labelfile::DibPtr dib = labelfile::Dib::Read(f);
  std::fclose(f);
  if (!dib) return 0;
  const bool admitted = labelfile::PictureAllowance(kLabelMm, kLabelMm).Admit(dib.get());
  const bool past_any_label = dib->Compressed() && dib->Pixels() > labelfile::Dib::kMaxUnpackedPixels;

  // The thermal builds, within what a job converts of a label this size.
  thermal::screen_dpi = 96;
  thermal::Image im;
  im.x2 = static_cast<std::int16_t>(width_mm);
  im.y2 = static_cast<std::int16_t>(height_mm);
  im.natural_size = natural;
  im.no_picture = 0;
  im.dib = dib;
  const thermal::TDots dots = thermal::PictureDots(im, kDpm);
  const std::uint64_t count = static_cast<std::uint64_t>(dots.width) * static_cast<std::uint64_t>(dots.height);
  if (count <= std::uint64_t{kLabelMm} * kDpm * kLabelMm * kDpm) {
    const auto rows = thermal::MonochromeRows(im, kDpm);
    if (rows && past_any_label) std::abort();
    if (rows && (rows->width != dots.width || rows->height != dots.height ||
                 rows->bits.size() != rows->stride * static_cast<std::size_t>(rows->height)))
      std::abort();
    const auto pcx = thermal::PcxDownload(im, kDpm, true);
    if (pcx.has_value() != rows.has_value() && dots.width <= 0xFFFF && dots.height <= 0xFFFF) std::abort();
    const auto hex = zpl::HexGraphic(im, kDpm);
    if (hex.has_value() != rows.has_value()) std::abort();
  }

  TBitmap page(400, 400);
  // The driver's drawing.
  driver::dpm = kDpm;
  driver::dpi = 203;
  driver::screen_dpi = 96;
  driver::Image de;
  de.x2 = static_cast<std::int16_t>(width_mm);
  de.y2 = static_cast<std::int16_t>(height_mm);
  de.natural_size = natural;
  de.no_picture = 0;
  de.dib = dib;
  de.layer = 1;
  de.Paint(page.Canvas(), 1);

  // The editor's, of what a label may hold.
  if (!admitted) return 0;
  EditorView view(96);
  SetCurrentView(&view);
  Image ee;
  ee.x2 = static_cast<std::int16_t>(width_mm);
  ee.y2 = static_cast<std::int16_t>(height_mm);
  ee.natural = natural;
  ee.SetPicture(dib);
  ee.GetFrame(nullptr);
  ee.Paint(page.Canvas(), 0, 0, 3, ee.layer);
  SetCurrentView(nullptr);
  return 0;
}
