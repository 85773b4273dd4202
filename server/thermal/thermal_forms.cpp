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

TThermalAbout::TThermalAbout(TComponent* owner) : TAbout(owner) {
  SetBorderStyle(bsSingle);
  SetBorderIcons(TBorderIcons() << biSystemMenu);
  SetClientHeight(260);
  auto label = [this](const char* name, int left, int top, int width, bool bold) {
    auto* l = new TLabel(this);
    l->SetName(name);
    l->SetParent(this);
    l->SetAutoSize(false);
    l->SetBounds(left, top, width, 16);
    if (bold) l->Font()->SetStyle(TFontStyles() << fsBold);
    return l;
  };
  l_title->SetName("Label2");
  Label1 = label("Label1", 8, 78, 120, true);
  Label1->SetAlignment(taRightJustify);
  Label1->SetCaption("wersja");
  l_build->SetBounds(132, 78, 160, 16);
  l_build->SetAlignment(taLeftJustify);
  l_build->Font()->SetStyle(TFontStyles() << fsBold);
  l_build->SetCaption("build");
  st_printer->SetCaption("..........");
  l_maker->SetVisible(false);
  Label4 = label("Label4", 8, 104, 284, true);
  Label4->SetCaption("Norvel");
  Label5 = label("Label5", 8, 122, 284, true);
  Label5->SetCaption("ul. Prosta 1");
  Label6 = label("Label6", 8, 140, 284, true);
  Label6->SetCaption("00-001 Warszawa");
  Label7 = label("Label7", 8, 158, 284, true);
  Label7->SetCaption("tel. +48 22 000 00 00");
  l_www = label("l_www", 8, 182, 284, false);
  l_www->Font()->SetColor(clGreen);
  l_www->SetCursor(crHandPoint);
  l_www->SetCaption(MakerWebAddress());
  l_www->OnClick = Bind(this, &TThermalAbout::l_wwwClick);
  b_ok->SetTop(224);
  for (TLabel* l : {Label4, Label5, Label6, Label7, l_www}) l->SetAlignment(taCenter);

  const AnsiString m = LangModule();
  SetCaption(TMLgTools::GetString(m, "Caption", 0, u"Informacja o programie"));
  l_title->SetCaption(TMLgTools::GetString(m, "Label2Caption", 0, l_title->Caption()));
  Label1->SetCaption(TMLgTools::GetString(m, "Label1Caption", 0, Label1->Caption()));
  Label4->SetCaption(TMLgTools::GetString(m, "Label4Caption", 0, Label4->Caption()));
  Label5->SetCaption(TMLgTools::GetString(m, "Label5Caption", 0, Label5->Caption()));
  Label6->SetCaption(TMLgTools::GetString(m, "Label6Caption", 0, Label6->Caption()));
  Label7->SetCaption(TMLgTools::GetString(m, "Label7Caption", 0, Label7->Caption()));
  l_www->SetCaption(TMLgTools::GetString(m, "l_wwwCaption", 0, l_www->Caption()));
  b_ok->SetCaption(TMLgTools::GetString(m, "b_okCaption", 0, u"OK"));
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
  flash->Show();
  flash->Repaint();
  Sleep(static_cast<std::uint32_t>(ms));
  flash->Close();
}
