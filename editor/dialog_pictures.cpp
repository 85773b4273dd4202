#include "editor/dialog_pictures.h"

#include "platform/gui/bitmap.h"
#include "platform/gui/canvas.h"
#include "platform/gui/program_resources.h"

namespace {

constexpr int kSize = 24;

enum class Mark { ok, cancel };

// A tick or a cross on the transparent colour (the lower-left pixel), in
// colours of the 16-colour palette so that nothing is lost in 4 bits.
std::unique_ptr<TBitmap> Draw(Mark mark, TColor back) {
  auto bmp = std::make_unique<TBitmap>(kSize, kSize);
  bmp->SetPixelFormat(pf24bit);
  TCanvas* c = bmp->Canvas();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(back);
  c->FillRect(TRect(0, 0, kSize, kSize));
  c->Pen()->SetWidth(3);
  if (mark == Mark::ok) {
    c->Pen()->SetColor(clGreen);
    c->MoveTo(4, 12);
    c->LineTo(10, 18);
    c->LineTo(20, 5);
  } else {
    c->Pen()->SetColor(clRed);
    c->MoveTo(5, 5);
    c->LineTo(19, 19);
    c->MoveTo(19, 5);
    c->LineTo(5, 19);
  }
  return bmp;
}

std::unique_ptr<TBitmap> Glyph(Mark mark) {
  std::unique_ptr<TBitmap> bmp = Draw(mark, clOlive);
  bmp->SetPixelFormat(pf4bit);
  return bmp;
}

std::unique_ptr<TGraphic> Picture(Mark mark) {
  std::unique_ptr<TBitmap> bmp = Draw(mark, clFuchsia);
  bmp->SetTransparent(true);
  return bmp;
}

}  // namespace

void RegisterDialogPictures() {
  RegisterBitmapResource("B_OK", [] { return Glyph(Mark::ok); });
  RegisterBitmapResource("B_CANCEL", [] { return Glyph(Mark::cancel); });
  RegisterPictureResource("ok", [] { return Picture(Mark::ok); });
  RegisterPictureResource("cancel", [] { return Picture(Mark::cancel); });
}
