/*
 * Fills the hooks of the shared server shell from a build's values and optional callbacks, then
 * returns what RunPrintServer returns. The callbacks are captured by copy, so the hooks do not
 * refer back to the caller's struct. Where no worker or fronts are given, thermal defaults take
 * their place.
 */
#include "server/thermal/thermal_program.h"

#include "platform/gui/application.h"
#include "server/core/request_fronts.h"
#include "server/core/server_program.h"
#include "server/thermal/thermal_form.h"
#include "server/thermal/thermal_forms.h"

int WinMain(int argc, char** argv, const TThermalProgram& program) {
  // Only the identity of the caller's build counts: the lookup supplies the build, and a null
  // build or an unmatched identity becomes THERMAL_DPL.
  const TThermalBuild* build = program.build ? FindThermalBuild(program.build->identity) : nullptr;
  if (!build) build = &THERMAL_DPL;
  // Set before the shell runs, since the splash reads the family from ThermalBuild().
  SetThermalBuild(*build);

  TServerProgram shell;
  shell.Identity = [build](const AnsiString&) { return AnsiString(build->identity); };
  shell.AcceptIdentity = nullptr;
  shell.MutexName = build->mutexName;
  shell.Title = "QXSerwer";
  shell.CreateForms = [after = program.AfterForms] {
    TThermalSerwer* mainForm = nullptr;
    Application->CreateForm(mainForm);
    TThermalAbout* about = nullptr;
    Application->CreateForm(about);
    TThermalConfig* config = nullptr;
    Application->CreateForm(config);
    if (after) after();
  };
  shell.ShowSplash = [] { ShowThermalSplash(1800); };
  shell.MakeWorker = [build, make = program.MakeWorker](TQXSerwer& form) -> std::unique_ptr<TThread> {
    if (make) return make(form);
    return std::make_unique<thermal::TMain>(&form, *build);
  };
  shell.MakeFronts = program.MakeFronts ? program.MakeFronts : RequestFrontsFactory(TFrontsPolicy::Thermal());
  // Jobs answered OK and not yet written whole to their port are in a file
  // of this server's own in the working folder, for its next start there.
  TSpoolBounds bounds;
  bounds.maxPrinters = KEPT_FILE_MAX_PRINTERS;
  bounds.maxJobs = KEPT_FILE_MAX_JOBS;
  shell.JobFile = bounds;
  return RunPrintServer(argc, argv, shell);
}
