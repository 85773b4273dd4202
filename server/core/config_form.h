#pragma once
// The settings form: edits the server's settings value (DDE front, TCP
// front and port, footer on printed sheets) and offers a restart, since the
// fronts take their settings only at start-up. Built once, shown from the
// tray, hidden by "Zamknij"; it keeps what the user left in it.
#include "platform/gui/forms.h"
#include "platform/gui/std_controls.h"

class TConfig : public TForm {
  QX_PERSISTENT(TConfig, TForm)
 public:
  explicit TConfig(TComponent* owner);

  TGroupBox* GroupBox1 = nullptr;
  TCheckBox* cbDDE = nullptr;
  TCheckBox* cbTCP = nullptr;
  TGroupBox* GroupBox2 = nullptr;
  TLabel* TCPPort = nullptr;
  TEdit* edPort = nullptr;
  TGroupBox* GroupBox3 = nullptr;
  TCheckBox* cbPrintInfo = nullptr;
  TButton* Button1 = nullptr;
  TButton* Button2 = nullptr;

  // "Zapisz": checks the port, writes the value, asks about the restart.
  virtual void Button1Click(TObject* sender);
  // "Zamknij": hides the form; nothing is saved.
  virtual void Button2Click(TObject* sender);
  virtual AnsiString LangModule() const { return "qxs_gdi_konfig"; }
  // The settings value that "Zapisz" writes for the checked port.
  virtual AnsiString SettingsValue(int port) const;

 protected:
  // Sets the controls from "-tcp" mode or the stored value.
  void Load();
};

extern TConfig* Config;
