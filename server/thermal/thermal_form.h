#pragma once
// The main form of the thermal builds: the server shell's main form with the
// thermal texts, without the tray item "Wydruk oczekujących" (nothing is
// buffered), with the program's name as the tray tip.
#include "server/core/server_form.h"

class TThermalSerwer : public TQXSerwer {
  QX_PERSISTENT(TThermalSerwer, TQXSerwer)
 public:
  explicit TThermalSerwer(TComponent* owner);

  AnsiString LangModule() const override { return "qxs_tspl_serwer"; }
  bool HasPrintOut() const override { return false; }
  // The program file's name; in "-tcp" mode the instance name made of it.
  UnicodeString TrayTip() const override;
  // Hands the worker "drukuj" (which has nothing to do in these builds) and
  // ends the program; the end waits for the worker as it always does.
  void FormClose(TObject* sender, TCloseAction& action) override;
};
