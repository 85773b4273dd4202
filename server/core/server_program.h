#pragma once
// The print server's process: who it is, that it runs once per identity,
// its forms, the splash, the message loop and the orderly end. Each build's
// main hands its own parts over:
//
//   int main(int argc, char** argv) {
//     TServerProgram program;                 // the driver build's defaults
//     program.MakeWorker = [](TQXSerwer& f) { return std::make_unique<TMain>(f); };
//     return RunPrintServer(argc, argv, program);
//   }
#include <functional>
#include <optional>

#include "platform/rtl/text.h"
#include "server/core/kept_labels.h"
#include "server/core/server_seams.h"

struct TServerProgram {
  // The identity from the program's path (the name it was started under).
  std::function<AnsiString(const AnsiString& programPath)> Identity;
  // Refuses identities outside the product family; null refuses none.
  std::function<bool(const AnsiString& identity)> AcceptIdentity;
  // Name of the single-instance lock without "-tcp"; empty: the identity.
  AnsiString MutexName;
  // Application title without "-tcp" (the caption of the platform's boxes).
  AnsiString Title = "QXS_";
  // Creates the forms through Application->CreateForm, main form first;
  // null: TQXSerwer, TServerAbout, TConfig.
  std::function<void()> CreateForms;
  // Shows the splash for its time; null: Tflash for 1800 ms.
  std::function<void()> ShowSplash;
  // The print worker; null: the stand-in worker.
  TWorkerFactory MakeWorker;
  // The request fronts; null: the stand-in fronts.
  TFrontsFactory MakeFronts;
  // What the file of jobs in the working folder may hold; none: the server
  // keeps no such file (the stand-ins of the tests).
  std::optional<TSpoolBounds> JobFile;

  TServerProgram();
};

// The parts of the running program (the defaults before RunPrintServer).
const TServerProgram& ServerProgram();
void SetServerProgram(TServerProgram program);

// Asks for a new copy of the program, with the same start parameters, to be
// started once this one has ended and released its single-instance lock.
void RequestServerRestart();
bool ServerRestartRequested();
// Asks for a non-zero exit code: the server could not start as it should.
void SetServerStartFailed();
bool ServerStartFailed();
// Asks for a non-zero exit code: the stop lost work (the print worker
// ended with a non-zero result, having said why on the error output).
void SetServerStopFailed();
bool ServerStopFailed();
// Clears the requests (tests that run the shell more than once).
void ResetServerRunState();

// The whole run: 0 after a normal end, a refused name or another instance
// already running; 1 when the server could not start (worker not created,
// request front not opened).
int RunPrintServer(int argc, char** argv, const TServerProgram& program);
