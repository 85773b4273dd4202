// qxs_epl: the print server for Eltron printers (EPL2) on a serial or
// parallel port.
#include "server/thermal/epl/epl_job.h"
#include "server/thermal/thermal_program.h"

int main(int argc, char** argv) {
  TThermalProgram program;
  program.build = &THERMAL_EPL;
  program.MakeWorker = [](TQXSerwer& form) { return std::make_unique<epl::TEplMain>(&form, THERMAL_EPL); };
  return WinMain(argc, argv, program);
}
