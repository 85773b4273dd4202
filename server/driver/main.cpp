// qxs_gdi: the print server that prints labels through the system's printer
// drivers. Its identity comes from the name it is started under.
#include "server/core/request_fronts.h"
#include "server/core/server_program.h"

int main(int argc, char** argv) {
  TServerProgram program;
  program.MakeFronts = RequestFrontsFactory(TFrontsPolicy::Driver());
  return RunPrintServer(argc, argv, program);
}
