#pragma once
// The settings, about and splash forms of the thermal builds: the server
// shell's forms with the thermal texts (one language file serves all five
// builds), a settings value of three words, the maker's contact lines and
// web address, and the printer family on the splash.
#include "lib/about/about_box.h"
#include "server/core/config_form.h"
#include "server/core/splash_form.h"
#include "platform/gui/std_controls.h"

class TThermalConfig : public TConfig {
  QX_PERSISTENT(TThermalConfig, TConfig)
 public:
  explicit TThermalConfig(TComponent* owner);
  AnsiString LangModule() const override { return "qxs_tspl_konfig"; }
  // "TRUE:TRUE:9100": DDE, TCP, port.
  AnsiString SettingsValue(int port) const override;
};

class TThermalAbout : public TAbout {
  QX_PERSISTENT(TThermalAbout, TAbout)
 public:
  explicit TThermalAbout(TComponent* owner);

  // Opens the web address with the desktop's opener.
  void l_wwwClick(TObject* sender);
};

// The web address the about form opens: the value "WWW" under
// HKEY_LOCAL_MACHINE\Software\Norvel\MokWin when it is an http or https
// address, else the maker's page.
AnsiString MakerWebAddress();

class TThermalFlash : public Tflash {
  QX_PERSISTENT(TThermalFlash, Tflash)
 public:
  explicit TThermalFlash(TComponent* owner);
  // Puts the printer family of the build under the program name.
  void FormPaint(TObject* sender);
};

// Creates the thermal splash when there is none, shows it with the family
// name, holds the main thread for `ms` milliseconds and hides it again.
void ShowThermalSplash(int ms);
