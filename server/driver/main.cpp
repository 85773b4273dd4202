// qxs_gdi: the print server that prints labels through the system's printer
// drivers. Its identity comes from the name it is started under.
#include "server/core/request_fronts.h"
#include "server/core/server_form.h"
#include "server/core/server_identity.h"
#include "server/core/server_program.h"
#include "server/driver/print_worker.h"

int main(int argc, char** argv) {
  TServerProgram program;
  TFrontsPolicy policy = TFrontsPolicy::Driver();
  policy.printRefusal = driver::PrintRequestRefusal;
  program.MakeFronts = RequestFrontsFactory(policy);
  program.MakeWorker = [](TQXSerwer& form) -> std::unique_ptr<TThread> {
    driver::TTrayHost tray;
    tray.window = form.Handle();
    tray.icons = form.ImgIkony.get();
    tray.service_name = SERVICE_NAME;
    return std::make_unique<driver::TMain>(form.TrayPopup, tray);
  };
  // Jobs answered OK and labels no printer took are in a file of this
  // server's own in the working folder, for its next start there.
  program.JobFile = driver::KeptFileBounds();
  return RunPrintServer(argc, argv, program);
}
