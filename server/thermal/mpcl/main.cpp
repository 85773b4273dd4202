// qxs_mpcl: the print server for "Pitney Bowes" printers that take MPCL
// packets on a serial or parallel port.
#include "server/thermal/mpcl/mpcl_job.h"
#include "server/thermal/thermal_program.h"

int main(int argc, char** argv) {
  TThermalProgram program;
  program.build = &THERMAL_MPCL;
  program.MakeWorker = [](TQXSerwer& form) { return std::make_unique<mpcl::TMpclMain>(&form, THERMAL_MPCL); };
  return WinMain(argc, argv, program);
}
