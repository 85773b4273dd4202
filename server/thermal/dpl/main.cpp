// qxs_dpl: the print server for Datamax printers (DPL) on a serial or
// parallel port.
#include "server/thermal/dpl/dpl_job.h"
#include "server/thermal/thermal_program.h"

int main(int argc, char** argv) {
  TThermalProgram program;
  program.build = &THERMAL_DPL;
  program.MakeWorker = [](TQXSerwer& form) { return std::make_unique<dpl::TDplMain>(&form, THERMAL_DPL); };
  return WinMain(argc, argv, program);
}
