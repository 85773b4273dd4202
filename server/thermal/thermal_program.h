#pragma once
// The start-up of the thermal builds. Every build's main calls WinMain with
// its build values and its print worker:
//
//   int main(int argc, char** argv) {
//     TThermalProgram program;
//     program.build = &THERMAL_DPL;
//     program.MakeWorker = [](TQXSerwer& f) { return std::make_unique<TDplMain>(&f); };
//     return WinMain(argc, argv, program);
//   }
//
// It runs the server shell under the build's fixed identity (no name check),
// with the application title "QXSerwer" and the build's single-instance lock
// (in "-tcp" mode the instance name made of the program's name and the
// "-db=" value), the thermal forms and splash, and the build's worker.
#include <functional>
#include <memory>

#include "server/core/server_seams.h"
#include "server/thermal/print_worker.h"
#include "server/thermal/thermal_build.h"

class TQXSerwer;

struct TThermalProgram {
  const TThermalBuild* build = &THERMAL_DPL;
  // The build's print worker; null: the frame alone (sends no job text).
  std::function<std::unique_ptr<thermal::TMain>(TQXSerwer& form)> MakeWorker;
  // The request fronts; null: the real DDE and TCP fronts of the thermal
  // builds.
  TFrontsFactory MakeFronts;
  // Runs once the forms exist and the worker runs (test programs).
  std::function<void()> AfterForms;
};

// 0 after a normal end or when another instance runs; 1 when the server
// could not start.
int WinMain(int argc, char** argv, const TThermalProgram& program);
