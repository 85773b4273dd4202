// qxs_zpl: the print server for Zebra printers (ZPL) on a serial or
// parallel port.
#include "server/thermal/thermal_program.h"
#include "server/thermal/zpl/zpl_job.h"

int main(int argc, char** argv) {
  TThermalProgram program;
  program.build = &THERMAL_ZPL;
  program.MakeWorker = [](TQXSerwer& form) { return std::make_unique<zpl::TZplMain>(&form, THERMAL_ZPL); };
  return WinMain(argc, argv, program);
}
