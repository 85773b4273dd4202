#pragma once
// The about form: the server's identity and the program's version. Shown
// not modally from the tray; F2 and Esc hide it.
#include "platform/gui/forms.h"
#include "platform/gui/std_controls.h"

class TAbout : public TForm {
  QX_PERSISTENT(TAbout, TForm)
 public:
  explicit TAbout(TComponent* owner);

  TLabel* l_title = nullptr;
  TLabel* st_printer = nullptr;
  TLabel* l_build = nullptr;
  TLabel* l_maker = nullptr;
  TButton* b_ok = nullptr;

  void FormShow(TObject* sender);
  void FormKeyDown(TObject* sender, WORD& key, TShiftState shift);
  virtual AnsiString LangModule() const { return "qxs_gdi_o_prog"; }
};

extern TAbout* About;
