#include "server/core/server_program.h"

#include <atomic>
#include <mutex>

#include "lib/lang/lang_services.h"
#include "platform/gui/application.h"
#include "platform/gui/gui_app.h"
#include "platform/gui/session_end.h"
#include "platform/rtl/command_line.h"
#include "platform/system/last_error.h"
#include "platform/system/named_mutex.h"
#include "platform/system/process.h"
#include "server/core/about_form.h"
#include "server/core/config_form.h"
#include "server/core/server_form.h"
#include "server/core/server_identity.h"
#include "server/core/splash_form.h"
#include "server/core/stand_in.h"
#include "server/core/start_param.h"

namespace {

std::mutex g_program_mutex;
TServerProgram& Program() {
  static TServerProgram program;
  return program;
}
std::atomic<bool> g_restart{false};
std::atomic<bool> g_start_failed{false};
std::atomic<bool> g_stop_failed{false};

void ReportException(Exception* e) {
  ServerLog(e->Message());
  Application->ShowException(e);
}

}  // namespace

TServerProgram::TServerProgram()
    : Identity(ServerIdentityFromPath),
      AcceptIdentity(IsAcceptedServerIdentity),
      MakeWorker([](TQXSerwer& form) -> std::unique_ptr<TThread> { return std::make_unique<TStandInWorker>(form); }),
      MakeFronts([](TQXSerwer&) -> std::unique_ptr<TRequestFronts> { return std::make_unique<TStandInFronts>(); }) {}

const TServerProgram& ServerProgram() {
  std::lock_guard<std::mutex> g(g_program_mutex);
  return Program();
}

void SetServerProgram(TServerProgram program) {
  std::lock_guard<std::mutex> g(g_program_mutex);
  Program() = std::move(program);
}

void RequestServerRestart() { g_restart = true; }
bool ServerRestartRequested() { return g_restart; }
void SetServerStartFailed() { g_start_failed = true; }
bool ServerStartFailed() { return g_start_failed; }
void SetServerStopFailed() { g_stop_failed = true; }
bool ServerStopFailed() { return g_stop_failed; }
void ResetServerRunState() {
  g_restart = false;
  g_start_failed = false;
  g_stop_failed = false;
}

int RunPrintServer(int argc, char** argv, const TServerProgram& program) {
  InitCommandLine(argc, argv);
  // The identity comes from the name the program was started under, so a
  // link named qxs_gdi_2 is a server of its own.
  if (argc > 0 && argv[0]) TStartParam::SetProgramPath(Utf8ToWide(argv[0]));
  SetServerProgram(program);
  EnsureGuiApplication();
  TLangServices::LangInit();

  const AnsiString programPath = WideToAnsi(TStartParam::ProgramPath());
  SERVICE_NAME = program.Identity ? program.Identity(programPath) : ServerIdentityFromPath(programPath);
  if (program.AcceptIdentity && !program.AcceptIdentity(SERVICE_NAME)) {
    ServerMessageBox(u"Nieprawidłowa nazwa aplikacji", u"QXSerwer", MB_OK | MB_ICONWARNING);
    TLangServices::LangFree();
    return 0;
  }

  AnsiString mutexName;
  if (TStartParam::IsTCPServer()) {
    // The program's name without its folder and its extensions, as typed.
    AnsiString title = programPath.substr(programPath.find_last_of("/\\") + 1);
    title = title.substr(0, title.find('.'));
    mutexName = TStartParam::getNameMutex(title);
    SERVER_INSTANCE_NAME = mutexName;
  } else {
    mutexName = program.MutexName.empty() ? SERVICE_NAME : program.MutexName;
    Application->SetTitle(program.Title);
  }
  HANDLE exist = CreateMutex(mutexName);
  if (!exist) {
    ServerLog("the single-instance lock " + mutexName + " cannot be made (error " +
              std::to_string(GetLastError()) + ")");
    TLangServices::LangFree();
    return 1;
  }
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    // No message box, as shops start servers from scripts; one line for the
    // person who typed the command, so the silent end is explained.
    ServerLog("a server named " + (SERVER_INSTANCE_NAME.empty() ? SERVICE_NAME : SERVER_INSTANCE_NAME) +
              " has already been started; this one ends");
    CloseHandle(exist);
    TLangServices::LangFree();
    return 0;
  }
  ServerLog("starting as " + mutexName);
  // Fonts are loaded before any connection is taken: connections and
  // printing share the file descriptors, and the font database starts only
  // once.
  LoadFonts();

  // A service manager's stop, Ctrl+C and a closed terminal end the server
  // as a client's "zamknij" does: the labels waiting for a full sheet are
  // printed, the fronts closed and the worker stopped before the exit. One
  // that comes while the program is still starting takes effect when the
  // message loop runs.
  CatchEndOfSession([](const std::string& signalName) {
    ServerLog(AnsiString(signalName + " received; the server closes"));
    if (QXSerwer) QXSerwer->CloseOnRequest();
    else Application->Terminate();
  });

  Application->OnException.Code = [](TObject*, Exception* e) { ReportException(e); };
  try {
    Application->Initialize();
    if (program.CreateForms) {
      program.CreateForms();
    } else {
      Application->CreateForm(QXSerwer);
      TServerAbout* about = nullptr;
      Application->CreateForm(about);
      About = about;
      Application->CreateForm(Config);
    }
    if (!TStartParam::IsDbParam()) {
      if (program.ShowSplash) program.ShowSplash();
      else ShowSplash(1800);
    }
    if (!Application->Terminated()) ServerLog(AnsiString("running"));
    Application->Run();
  } catch (...) {
    SetServerStartFailed();
    try {
      throw;
    } catch (Exception& e) {
      ReportException(&e);
    } catch (const std::exception& e) {
      Exception wrapped(Utf8ToWide(e.what()));
      ReportException(&wrapped);
    }
  }

  // The end, in the reverse order of the start: fronts, the worker's jobs
  // and the worker, the forms, the texts, then the single-instance lock.
  if (QXSerwer) QXSerwer->Shutdown();
  delete Config;
  Config = nullptr;
  delete About;
  About = nullptr;
  delete flash;
  flash = nullptr;
  delete QXSerwer;
  QXSerwer = nullptr;
  TLangServices::LangFree();
  CloseHandle(exist);
  CatchEndOfSession(nullptr);
  ServerLog(AnsiString("ended"));

  if (ServerRestartRequested()) {
    std::vector<AnsiString> args;
    for (int i = 1; i <= ParamCount(); ++i) args.push_back(ParamStr(i));
    if (!StartProgram(programPath, args))
      ServerLog("the new copy could not be started (error " + std::to_string(GetLastError()) + ")");
  }
  return ServerStartFailed() || ServerStopFailed() ? 1 : 0;
}
