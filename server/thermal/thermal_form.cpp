/*
 * Makes the tray tip from the program's name and, on closing, hands over a job before ending the
 * program.
 */
#include "server/thermal/thermal_form.h"

#include "server/core/job_state.h"
#include "server/core/start_param.h"

TThermalSerwer::TThermalSerwer(TComponent* owner) : TQXSerwer(owner) {}

UnicodeString TThermalSerwer::TrayTip() const {
  AnsiString tip = TStartParam::getExeName();
  if (TStartParam::IsTCPServer()) tip = TStartParam::getNameMutex(tip);
  // Cut to 127 bytes before widening.
  return AnsiToWide(tip.substr(0, 127));
}

void TThermalSerwer::FormClose(TObject*, TCloseAction&) {
  HandOverJob(JOB_DRUKUJ);
  EndProgram();
}
