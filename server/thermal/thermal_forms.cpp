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
  // The shared box laid out in one narrow column, with an OK button and
  // without the pictures.
  SetClientWidth(300);
  SetClientHeight(260);
  Font()->SetHeight(-12);
  Image1->SetVisible(false);
  Image3->SetVisible(false);
  auto place = [](TControl* c, int left, int top, int width, int height, TAlignment alignment, bool bold) {
    if (auto* l = dynamic_cast<TLabel*>(c)) {
      l->SetAutoSize(false);
      l->SetAlignment(alignment);
      l->Font()->SetHeight(-12);
      l->Font()->SetStyle(bold ? TFontStyles() << fsBold : TFontStyles());
    }
    c->SetBounds(left, top, width, height);
  };
  place(Label2, 8, 12, 284, 34, taCenter, true);
  Label2->Font()->SetName("Arial Narrow");
  Label2->Font()->SetHeight(-31);
  st_printer->SetBounds(8, 52, 284, 20);
  st_printer->SetAlignment(taCenter);
  st_printer->Font()->SetHeight(-16);
  place(Label1, 8, 78, 120, 16, taRightJustify, true);
  place(l_build, 132, 78, 160, 16, taLeftJustify, true);
  place(Label4, 8, 104, 284, 16, taCenter, true);
  place(Label5, 8, 122, 284, 16, taCenter, true);
  place(Label6, 8, 140, 284, 16, taCenter, true);
  place(Label7, 8, 158, 284, 16, taCenter, true);
  place(l_www, 8, 182, 284, 16, taCenter, false);
  l_www->OnClick = Bind(this, &TThermalAbout::l_wwwClick);
  b_ok = new TButton(this);
  b_ok->SetName("b_ok");
  b_ok->SetParent(this);
  b_ok->SetBounds(112, 224, 75, 25);
  b_ok->SetCancel(true);
  b_ok->OnClick.Code = [this](TObject*) { Close(); };

  b_ok->SetCaption(TMLgTools::GetString(Program().module, "b_okCaption", 0, u"OK"));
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
