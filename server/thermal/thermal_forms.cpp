#include "server/thermal/thermal_forms.h"

#include <cstdio>

#include "lib/lang/lg_tools.h"
#include "platform/gui/application.h"
#include "platform/registry/registry.h"
#include "platform/system/process.h"
#include "server/core/server_identity.h"
#include "server/thermal/thermal_build.h"

// ---------------------------------------------------------------------------
// Settings

TThermalConfig::TThermalConfig(TComponent* owner) : TConfig(owner) {
  // No print options in these builds: the form ends under the fronts.
  GroupBox3->SetVisible(false);
  Button1->SetTop(88);
  Button2->SetTop(88);
  SetClientHeight(121);
  const AnsiString m = LangModule();
  SetCaption(TMLgTools::GetString(m, "Caption", 0, u"Ustawienia"));
  GroupBox1->SetCaption(TMLgTools::GetString(m, "GroupBoxCaption", 0, u"Tryby pracy serwera"));
  cbDDE->SetCaption(TMLgTools::GetString(m, "cbDDECaption", 0, u"serwer DDE (Mokvane)"));
  cbTCP->SetCaption(TMLgTools::GetString(m, "cbTCPCaption", 0, u"serwer TCP/IP (Tillvo / Kestrano)"));
  GroupBox2->SetCaption(TMLgTools::GetString(m, "GroupBoxCaption_00001", 0, u"TCP/IP"));
  TCPPort->SetCaption(TMLgTools::GetString(m, "TCPPortCaption", 0, u"Port:"));
  Button1->SetCaption(TMLgTools::GetString(m, "Button1Caption", 0, u"Zapisz"));
  Button2->SetCaption(TMLgTools::GetString(m, "Button2Caption", 0, u"Zamknij"));
}

AnsiString TThermalConfig::SettingsValue(int port) const {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s:%s:%d", cbDDE->Checked() ? "TRUE" : "FALSE", cbTCP->Checked() ? "TRUE" : "FALSE",
                port);
  return buf;
}

// ---------------------------------------------------------------------------
// About

AnsiString MakerWebAddress() {
  const AnsiString fallback = "https://www.norvel.pl";
  try {
    TRegistry reg(KEY_READ);
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKeyReadOnly("\\Software\\Norvel\\MokWin") || !reg.ValueExists("WWW")) return fallback;
    AnsiString v = reg.ReadString("WWW");
    // Only a web page: the opener must not be handed a file or a program.
    if (v.rfind("https://", 0) == 0 || v.rfind("http://", 0) == 0) {
      for (char c : v)
        if (static_cast<unsigned char>(c) <= ' ') return fallback;
      return v;
    }
  } catch (const Exception&) {
  }
  return fallback;
}

namespace {

TAboutProgram ThermalAboutProgram() {
  TAboutProgram p;
  p.module = "qxs_tspl_o_prog";
  p.title = "QXSerwer3";
  p.identity = [] { return SERVICE_NAME; };
  p.phone = "tel. +48 22 000 00 00";
  p.web = MakerWebAddress();
  return p;
}

}  // namespace

TThermalAbout::TThermalAbout(TComponent* owner) : TAbout(owner, ThermalAboutProgram()) {
  // The shared box as it stands: the icon, the faint picture behind the
  // title, the identity right of the title and the contact block; no
  // button, since F2, Esc and the title bar's close button end it.
  l_www->OnClick = Bind(this, &TThermalAbout::l_wwwClick);
}

void TThermalAbout::l_wwwClick(TObject*) {
  // The desktop's opener shows the page in the user's browser; without one
  // nothing happens, as nothing did without a browser before.
  StartProgram("xdg-open", {MakerWebAddress()});
}

// ---------------------------------------------------------------------------
// Splash

TThermalFlash::TThermalFlash(TComponent* owner) : Tflash(owner) {
  st_printer->SetCaption("..................");
  OnPaint = Bind(this, &TThermalFlash::FormPaint);
}

void TThermalFlash::FormPaint(TObject*) {
  const UnicodeString family = W(ThermalBuild().family);
  if (st_printer->Caption() != family) st_printer->SetCaption(family);
}

void ShowThermalSplash(int ms) {
  if (!flash) flash = new TThermalFlash(Application);
  // The family is there from the first paint on.
  flash->st_printer->SetCaption(W(ThermalBuild().family));
  HoldSplash(flash, ms);
}
