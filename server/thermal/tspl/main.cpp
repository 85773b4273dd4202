// qxs_tspl: the print server for TSPL printers ("Clever") on a serial or
// parallel port.
#include "server/thermal/thermal_program.h"
#include "server/thermal/tspl/tspl_job.h"

int main(int argc, char** argv) {
  TThermalProgram program;
  program.build = &THERMAL_TSPL;
  program.MakeWorker = [](TQXSerwer& form) { return std::make_unique<tspl::TTsplMain>(&form, THERMAL_TSPL); };
  return WinMain(argc, argv, program);
}
