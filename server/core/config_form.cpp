/*
 * Builds the settings dialog in code, fills it, and turns its state back into the stored settings
 * value. The constructor creates the controls with defaults, sets their captions through the
 * language module, and calls Load last, so that the start parameters or the stored value can
 * override the defaults. Button1Click goes the other way: it parses the port, has SettingsValue
 * format the controls into one string, stores that string and only then asks about a restart.
 */
#include "server/core/config_form.h"

#include <string>

#include "lib/lang/lg_tools.h"
#include "platform/gui/application.h"
#include "server/core/job_state.h"
#include "server/core/server_form.h"
#include "server/core/server_identity.h"
#include "server/core/server_program.h"
#include "server/core/server_settings.h"
#include "server/core/start_param.h"

// Points to the first TConfig constructed; the constructor leaves it alone when it is already set.
TConfig* Config = nullptr;

namespace {

// Owner and parent are separate: the form owns each control made here, while the parent decides
// where it is shown. Bounds count from the parent, so cbDDE at 12,20 lies inside GroupBox1, which
// itself sits at 8,8 on the form.
template <class T>
T* Make(TWinControl* parent, TComponent* owner, const char* name, int l, int t, int w, int h) {
  auto* c = new T(owner);
  c->SetName(name);
  c->SetParent(parent);
  c->SetBounds(l, t, w, h);
  return c;
}

}  // namespace

TConfig::TConfig(TComponent* owner) : TForm(owner) {
  if (!Config) Config = this;
  SetName("Config");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientWidth(393);
  SetClientHeight(167);
  Font()->SetName("Arial");
  Font()->SetHeight(-12);

  GroupBox1 = Make<TGroupBox>(this, this, "GroupBox1", 8, 8, 185, 73);
  cbDDE = Make<TCheckBox>(GroupBox1, this, "cbDDE", 12, 20, 165, 17);
  // This and the port text below are the defaults that stay in place when Load finds no stored
  // value.
  cbDDE->SetChecked(true);
  cbTCP = Make<TCheckBox>(GroupBox1, this, "cbTCP", 12, 44, 165, 17);
  GroupBox2 = Make<TGroupBox>(this, this, "GroupBox2", 200, 8, 185, 73);
  TCPPort = Make<TLabel>(GroupBox2, this, "TCPPort", 12, 36, 40, 13);
  edPort = Make<TEdit>(GroupBox2, this, "edPort", 60, 32, 113, 21);
  edPort->SetText(u"9999");
  GroupBox3 = Make<TGroupBox>(this, this, "GroupBox3", 8, 88, 377, 41);
  GroupBox3->SetCaption(AnsiString(A("Opcje wydruku")));
  cbPrintInfo = Make<TCheckBox>(GroupBox3, this, "cbPrintInfo", 12, 16, 357, 17);
  cbPrintInfo->SetCaption(AnsiString(A("Wydruk informacji o wydruku")));
  Button1 = Make<TButton>(this, this, "Button1", 224, 136, 75, 25);
  Button1->OnClick = Bind(this, &TConfig::Button1Click);
  Button2 = Make<TButton>(this, this, "Button2", 310, 136, 75, 25);
  // Makes Esc act as this button, so leaving by keyboard saves nothing either.
  Button2->SetCancel(true);
  Button2->OnClick = Bind(this, &TConfig::Button2Click);

  const AnsiString m = LangModule();
  SetCaption(TMLgTools::GetString(m, "Caption", 0, u"Ustawienia"));
  GroupBox1->SetCaption(TMLgTools::GetString(m, "GroupBoxCaption", 0, u"Tryby pracy serwera"));
  cbDDE->SetCaption(TMLgTools::GetString(m, "cbDDECaption", 0, u"serwer DDE (Mokvane)"));
  cbTCP->SetCaption(TMLgTools::GetString(m, "cbTCPCaption", 0, u"serwer TCP/IP"));
  GroupBox2->SetCaption(TMLgTools::GetString(m, "GroupBoxCaption_00001", 0, u"TCP/IP"));
  TCPPort->SetCaption(TMLgTools::GetString(m, "TCPPortCaption", 0, u"Port:"));
  Button1->SetCaption(TMLgTools::GetString(m, "Button1Caption", 0, u"Zapisz"));
  Button2->SetCaption(TMLgTools::GetString(m, "Button2Caption", 0, u"Zamknij"));
  // Must stay after the control creation above, because Load writes to the controls through their
  // pointers.
  Load();
}

void TConfig::Load() {
  // In this mode the command line decides the front and the port. The controls only show that
  // choice, the save button is disabled so it cannot be stored from here, and the return skips the
  // stored value.
  if (TStartParam::IsTCPServer()) {
    cbDDE->SetChecked(false);
    cbDDE->SetEnabled(false);
    cbTCP->SetChecked(true);
    cbTCP->SetEnabled(false);
    edPort->SetText(AnsiToWide(std::to_string(TStartParam::portTCP)));
    edPort->SetEnabled(false);
    Button1->SetEnabled(false);
    return;
  }
  if (std::optional<AnsiString> value = ReadServerSettingsValue(SERVICE_NAME)) {
    TServerSettings s = ParseServerSettings(*value);
    cbDDE->SetChecked(s.dde);
    cbTCP->SetChecked(s.tcp);
    // The port is put back as text; its check waits until Button1Click.
    edPort->SetText(AnsiToWide(s.portWord));
    cbPrintInfo->SetChecked(s.printInfo);
  }
}

// Each step returns on failure before the next one starts: an unusable port is never written, and
// a failed write never leads to the restart question. In both cases the form stays open with the
// user's input.
void TConfig::Button1Click(TObject*) {
  const AnsiString m = LangModule();
  std::optional<int> port = ParseTcpPort(edPort->GetText());
  if (!port) {
    // A port the listener could not take is not stored.
    ServerMessageBox(TMLgTools::GetString(m, "PortRangeMessage", 0,
                                          u"Numer portu TCP musi być liczbą od 1 do 65535.\n"
                                          u"Ustawienia nie zostały zapisane."),
                     TMLgTools::GetString(m, "_1CanswerApplicatMessageB_00001", 0, u"QXSerwer"),
                     MB_OK | MB_ICONWARNING);
    return;
  }
  AnsiString value = SettingsValue(*port);
  try {
    WriteServerSettingsValue(SERVICE_NAME, value);
  } catch (Exception& e) {
    ServerLog(e.Message());
    Application->ShowException(&e);
    return;
  }
  // The second button, No, is the default, so pressing Enter does not restart the server.
  int answer = MessageBox(
      Handle(),
      TMLgTools::GetString(m, "_1CanswerApplicatMessageB", 0,
                           u"Ustawienia zapisane. Czy przeładować aplikację w celu wprowadzenia zmian?\n"
                           u"(jeśli w buforze są jakieś niewydrukowane etykiety - zostaną utracone)"),
      TMLgTools::GetString(m, "_1CanswerApplicatMessageB_00001", 0, u"QXSerwer"),
      MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
  // The new value is already stored here; without a restart the running fronts keep their old
  // settings.
  if (answer != IDYES) {
    Close();
    return;
  }
  // The waiting labels are printed before the end; the new copy starts once
  // this one has let go of its single-instance lock.
  if (JobState().Get(&TJobValues::labels_cnt) != 0) JobState().HandOver(JOB_DRUKUJ);
  RequestServerRestart();
  Close();
  if (QXSerwer) QXSerwer->EndProgram();
  else Application->Terminate();
}

// Takes the port as a parsed number instead of reading edPort, so unchecked text cannot reach the
// stored value.
AnsiString TConfig::SettingsValue(int port) const {
  return FormatServerSettings(cbDDE->Checked(), cbTCP->Checked(), port, cbPrintInfo->Checked());
}

void TConfig::Button2Click(TObject*) { Close(); }
