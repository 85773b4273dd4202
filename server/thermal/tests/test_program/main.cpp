// A thermal server for the end-to-end tests. Its job text is fixed:
// "TEST <first label variable> Q<quantity, four digits>" and CR LF.
//   QX_THERMAL_TEST_BUILD  the build's identity (default QXS_DPL)
//   QX_THERMAL_TEST_JOB    when set, one "maluj" with this value as the first
//                          variable and quantity 2 is handed over as soon as
//                          the server runs, as a request front would.
#include <cstdio>
#include <cstdlib>

#include "server/core/job_state.h"
#include "server/thermal/thermal_program.h"

namespace {

class TTestMain : public thermal::TMain {
 public:
  using TMain::TMain;
  AnsiString BuildJobText() override {
    char q[16];
    std::snprintf(q, sizeof q, "%04u", static_cast<unsigned>(Job().ilosc));
    return "TEST " + Job().Mokvane[0] + " Q" + q + "\r\n";
  }
};

}  // namespace

int main(int argc, char** argv) {
  TThermalProgram program;
  if (const char* b = std::getenv("QX_THERMAL_TEST_BUILD"))
    if (const TThermalBuild* build = FindThermalBuild(b)) program.build = build;
  const TThermalBuild* build = program.build;
  program.MakeWorker = [build](TQXSerwer& form) { return std::make_unique<TTestMain>(&form, *build); };
  if (const char* job = std::getenv("QX_THERMAL_TEST_JOB")) {
    AnsiString value = job;
    program.AfterForms = [value] {
      auto l = JobState().Lock();
      l->Mokvane[0] = value;
      l->ilosc = 2;
      l.HandOver(JOB_MALUJ, true);
    };
  }
  return WinMain(argc, argv, program);
}
