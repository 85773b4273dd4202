#pragma once
// The splash shown for a moment at start-up: the product name and the
// server's identity over the splash picture. Closing only hides it.
#include "platform/gui/forms.h"
#include "platform/gui/std_controls.h"

class Tflash : public TForm {
  QX_PERSISTENT(Tflash, TForm)
 public:
  explicit Tflash(TComponent* owner);

  TImage* Image1 = nullptr;
  TStaticText* StaticText1 = nullptr;
  TStaticText* st_printer = nullptr;

  void FormPaint(TObject* sender);
  void FormClose(TObject* sender, TCloseAction& action);
};

extern Tflash* flash;

// Creates the splash when there is none, shows it, paints it at once, holds
// the main thread for `ms` milliseconds and hides it again.
void ShowSplash(int ms);

// Shows `splash`, puts it on the screen painted at once, holds the main
// thread until `ms` milliseconds have passed since the show and hides it.
// While it waits to be painted, nothing but its painting is served.
void HoldSplash(Tflash* splash, int ms);
