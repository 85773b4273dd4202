#pragma once
// The driver server's about box: the editor's about box with the server's
// texts and title and the server identity beside the title. Shown not
// modally from the tray; F2 and Esc hide it.
#include "lib/about/about_box.h"

class TServerAbout : public TAbout {
  QX_PERSISTENT(TServerAbout, TAbout)
 public:
  explicit TServerAbout(TComponent* owner);
};
