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
    auto worker = std::make_unique<driver::TMain>(form.TrayPopup, tray);
    // Labels no printer took are left in the working folder at the end, in
    // a file of this server's own, for its next start there.
    worker->kept_file =
        driver::KeptLabelsFileName(SERVER_INSTANCE_NAME.empty() ? SERVICE_NAME : SERVER_INSTANCE_NAME);
    return worker;
  };
  return RunPrintServer(argc, argv, program);
}
