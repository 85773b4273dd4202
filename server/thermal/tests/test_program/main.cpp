// A thermal server for the end-to-end tests. Its job text is fixed:
// "TEST <first label variable> Q<quantity, four digits>" and CR LF.
//   QX_THERMAL_TEST_BUILD  the build's identity (default QXS_DPL)
//   QX_THERMAL_TEST_JOB    when set, one "maluj" with this value as the first
//                          variable and quantity 2 is handed over as soon as
//                          the server runs, as a request front would.
//   QX_THERMAL_TEST_RESTART a marker file: when it does not exist, it is made
//                          and the settings form saves with the answer Yes
//                          (the server restarts); when it exists, the
//                          program's id is written to the marker + ".pid".
//                          Either way the start parameters go to standard
//                          error as "started with: ...".
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/gui/application.h"
#include "platform/gui/test_support.h"
#include "server/core/config_form.h"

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
  if (const char* marker = std::getenv("QX_THERMAL_TEST_RESTART")) {
    std::string line = "started with:";
    for (int i = 1; i < argc; ++i) line += std::string(" ") + argv[i];
    std::fprintf(stderr, "%s\n", line.c_str());
    std::filesystem::path m(marker);
    if (!std::filesystem::exists(m)) {
      std::ofstream(m) << "restart";
      program.AfterForms = [] {
        qx::gui::testing::AnswerNextMessageBox(IDYES);
        if (Config) Config->Button1Click(nullptr);
      };
    } else {
      std::ofstream(m.string() + ".pid") << getpid();
    }
  }
  return WinMain(argc, argv, program);
}
