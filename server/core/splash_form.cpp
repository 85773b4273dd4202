/*
 * Builds a borderless splash window in code, draws its picture from plain shapes and keeps it on
 * screen for a set time. ShowSplash creates the form once, reaches it through the shared flash
 * pointer and passes it to HoldSplash, which paints, waits and closes. Closing does not free the
 * form, so a later call can reuse it.
 */
#include "server/core/splash_form.h"

#include "platform/gui/application.h"
#include "platform/gui/canvas.h"
#include "platform/gui/graphics.h"
#include "platform/rtl/threads.h"
#include "server/core/server_identity.h"

Tflash* flash = nullptr;

namespace {

// The splash picture: a sheet of labels on a blue ground.
void DrawSplashPicture(TBitmap* b) {
  TCanvas* c = b->Canvas();
  const int w = b->Width(), h = b->Height();
  for (int y = 0; y < h; y += 4) {
    // The shade runs from 96 in the top band to 215 in the last band of a 425-pixel picture. It
    // fills the green byte and a third of it the red one, with blue fixed at 0x80, so the top band
    // is 0x00806020. Staying below 256 keeps green out of the blue byte.
    int shade = 96 + 120 * y / h;
    c->Brush()->SetColor(TColor(0x00800000 | (shade << 8) | (shade / 3)));
    c->FillRect(TRect(0, y, w, y + 4));
  }
  c->Pen()->SetColor(clBlack);
  c->Pen()->SetWidth(2);
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 2; ++col) {
      int l = 36 + col * 118, t = 190 + row * 70;
      c->Brush()->SetColor(clWhite);
      c->RoundRect(l, t, l + 104, t + 58, 12, 12);
      c->Brush()->SetColor(clBlack);
      // Draws fourteen bars 6 pixels apart: the first and every third after it are 4 wide, the
      // others 2, so the last ends at l + 92.
      for (int x = l + 12, i = 0; x < l + 92; x += 6, ++i) c->FillRect(TRect(x, t + 12, x + (i % 3 ? 2 : 4), t + 44));
    }
}

}  // namespace

Tflash::Tflash(TComponent* owner) : TForm(owner) {
  // The first form made becomes the shared one; a further instance leaves the pointer alone.
  if (!flash) flash = this;
  SetName("flash");
  SetBorderStyle(bsNone);
  SetBorderIcons(TBorderIcons());
  SetPosition(poScreenCenter);
  SetClientWidth(293);
  SetClientHeight(425);

  Image1 = new TImage(this);
  Image1->SetName("Image1");
  Image1->SetParent(this);
  Image1->SetBounds(0, 0, 293, 425);
  Image1->SetStretch(true);
  Image1->SetProportional(true);
  Image1->SetTransparent(true);
  {
    TBitmap picture(293, 425);
    DrawSplashPicture(&picture);
    Image1->Picture()->Assign(&picture);
  }

  auto text = [this](const char* name, int top) {
    auto* t = new TStaticText(this);
    t->SetName(name);
    t->SetParent(this);
    t->SetAutoSize(false);
    t->SetAlignment(taCenter);
    t->SetBounds(0, top, 293, 40);
    t->Font()->SetName("Arial Narrow");
    t->Font()->SetHeight(-31);
    t->Font()->SetStyle(TFontStyles() << fsBold);
    t->Font()->SetColor(clBlack);
    return t;
  };
  StaticText1 = text("StaticText1", 40);
  StaticText1->SetCaption("QXSerwer3");
  StaticText1->SetParentColor(true);
  st_printer = text("st_printer", 100);
  st_printer->SetColor(clWhite);
  st_printer->SetCaption("...............");

  OnPaint = Bind(this, &Tflash::FormPaint);
  OnClose = Bind(this, &Tflash::FormClose);
  SetVisible(true);
}

void Tflash::FormPaint(TObject*) {
  UnicodeString identity = AnsiToWide(SERVICE_NAME);
  // The comparison keeps a repaint from setting the caption again when the identity has not
  // changed.
  if (st_printer->Caption() != identity) st_printer->SetCaption(identity);
}

void Tflash::FormClose(TObject*, TCloseAction&) {}

void ShowSplash(int ms) {
  if (!flash) flash = new Tflash(Application);
  // The identity is there from the first paint on.
  flash->st_printer->SetCaption(AnsiToWide(SERVICE_NAME));
  HoldSplash(flash, ms);
}

void HoldSplash(Tflash* splash, int ms) {
  const std::uint32_t start = GetTickCount();
  splash->Show();
  splash->Repaint();
  // A window system maps a new window through its event loop: without this
  // the splash stays an unpainted hole for its whole time.
  splash->PaintOnScreen(ms);
  // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is 32
  // ms. Painting counts toward the time, so with ms 2000 and 300 spent, 1700 are slept.
  const std::uint32_t spent = GetTickCount() - start;
  if (spent < static_cast<std::uint32_t>(ms)) Sleep(static_cast<std::uint32_t>(ms) - spent);
  splash->Close();
}
