/*
 * Answers questions about the start options, builds instance names from them, picks a free TCP
 * port and appends to the program's log. The option queries fetch a fresh copy of the parameters
 * through Params, which prefers a list set by SetParams over the process command line. The
 * replaceable sources sit behind one mutex that is held only while they are copied or changed. The
 * three public static values lie outside that mutex, so they must be settled before other threads
 * read them.
 */
#include "server/core/start_param.h"

#include "platform/rtl/command_line.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>

std::int32_t TStartParam::portTCP = 0;
AnsiString TStartParam::NazwaPolaczenia;
AnsiString TStartParam::KodAplikacji;

namespace {

// What callers have set in place of the defaults, guarded by m. An unset optional means the
// process command line is asked, so a list that was set but is empty still counts as set.
struct Sources {
  std::mutex m;
  std::optional<std::vector<UnicodeString>> params;
  std::optional<UnicodeString> programPath;
  std::function<AnsiString()> title;
  std::function<bool(int)> probe;
};

Sources& Src() {
  // Built on first use, so a call made while another file's statics are being initialised finds it
  // ready.
  static Sources s;
  return s;
}

bool IsDbPrefix(const UnicodeString& p) {
  return p.size() >= 4 && WideLowerCase(std::u16string_view(p).substr(0, 4)) == u"-db=";
}

// The first "-db=" parameter, when there is one.
const UnicodeString* FirstDbParam(const std::vector<UnicodeString>& params) {
  // The result points into params, so the caller's vector must outlive it; getDbParam keeps its
  // copy in a local for that reason.
  for (const UnicodeString& p : params)
    if (IsDbPrefix(p)) return &p;
  return nullptr;
}

// The program path with every ".exe" removed, cut to its file name.
UnicodeString ProgramBaseName() {
  UnicodeString path = TStartParam::ProgramPath();
  // The search starts over after each removal and matches lower case only: "/opt/qx.exe" ends as
  // "qx", while ".EXE" stays in the name.
  for (std::size_t at; (at = path.find(u".exe")) != UnicodeString::npos;) path.erase(at, 4);
  std::size_t slash = path.find_last_of(u"/\\");
  return slash == UnicodeString::npos ? path : path.substr(slash + 1);
}

}  // namespace

void TStartParam::SetParams(std::vector<UnicodeString> params) {
  std::lock_guard<std::mutex> g(Src().m);
  Src().params = std::move(params);
}

std::vector<UnicodeString> TStartParam::Params() {
  {
    std::lock_guard<std::mutex> g(Src().m);
    if (Src().params) return *Src().params;
  }
  std::vector<UnicodeString> args;
  for (int i = 1, n = ParamCount(); i <= n; ++i) args.push_back(AnsiToWide(ParamStr(i)));
  return args;
}

void TStartParam::UseProcessCommandLine() {
  std::lock_guard<std::mutex> g(Src().m);
  Src().params.reset();
  Src().programPath.reset();
}

void TStartParam::SetProgramPath(UnicodeString path) {
  std::lock_guard<std::mutex> g(Src().m);
  Src().programPath = std::move(path);
}

UnicodeString TStartParam::ProgramPath() {
  {
    std::lock_guard<std::mutex> g(Src().m);
    if (Src().programPath) return *Src().programPath;
  }
  return Utf8ToWide(ProgramFileNameUtf8());
}

void TStartParam::SetApplicationTitleSource(std::function<AnsiString()> source) {
  std::lock_guard<std::mutex> g(Src().m);
  Src().title = std::move(source);
}

AnsiString TStartParam::ApplicationTitle() {
  std::function<AnsiString()> source;
  {
    std::lock_guard<std::mutex> g(Src().m);
    // Copied out so that the call runs without the lock. The fallback getExeName takes the same
    // mutex through ProgramPath, and one thread must not lock a std::mutex twice.
    source = Src().title;
  }
  return source ? source() : getExeName();
}

void TStartParam::SetPortProbe(std::function<bool(int)> probe) {
  std::lock_guard<std::mutex> g(Src().m);
  Src().probe = std::move(probe);
}

bool TStartParam::IsTCPServer() {
  for (const UnicodeString& p : Params())
    if (WideLowerCase(p) == u"-tcp") return true;
  return false;
}

bool TStartParam::IsDbParam() { return FirstDbParam(Params()) != nullptr; }

AnsiString TStartParam::getDbParam() {
  std::vector<UnicodeString> params = Params();
  const UnicodeString* p = FirstDbParam(params);
  return p ? WideToAnsi(std::u16string_view(*p).substr(4)) : AnsiString();
}

AnsiString TStartParam::getNameMutex(const AnsiString& title) {
  AnsiString db = getDbParam();
  // With the title "qx", "-db=shop" gives "QX_SHOP"; a bare "-db=" counts as no name and gives
  // "QX".
  return AnsiUpperCase(db.empty() ? title : title + "_" + db);
}

AnsiString TStartParam::addAppCodeToTitle(const AnsiString& code) {
  // The code is joined after the upper-casing and keeps its letter case, as in "QX_SHOP_mok".
  return getNameMutex(ApplicationTitle()) + "_" + code;
}

UnicodeString TStartParam::addPortToTitle(int port) {
  return AnsiToWide(getNameMutex(ApplicationTitle()) + "_" + std::to_string(port));
}

AnsiString TStartParam::getTitleWithoutDB(const AnsiString& title) {
  // The first underscore among all characters but the last.
  if (title.size() < 2) return title;
  std::size_t at = title.find('_');
  // "QX_SHOP" is cut to "QX", while "_QX" and "QX_" come back whole because one side of the
  // underscore would be empty.
  if (at == AnsiString::npos || at + 1 >= title.size() || at == 0) return title;
  return title.substr(0, at);
}

AnsiString TStartParam::addPort(const AnsiString& title) {
  // Cleared first because SetPortA leaves the value alone when no port opens; the title then ends
  // in "_0" and not in a port from an earlier call.
  portTCP = 0;
  if (!IsTCPServer()) return title;
  SetPortA();
  return title + "_" + std::to_string(portTCP);
}

void TStartParam::SetPortA() {
  std::function<bool(int)> probe;
  {
    std::lock_guard<std::mutex> g(Src().m);
    probe = Src().probe;
  }
  // The probe was copied under the lock and is called without it, so it may itself use the
  // functions of this class that lock.
  if (!probe) return;
  for (int port = 55000; port < 55999; ++port) {
    try {
      if (probe(port)) {
        portTCP = port;
        return;
      }
    } catch (...) {
      // A port that fails to open is busy; try the next.
    }
  }
}

AnsiString TStartParam::getExeName() { return WideToAnsi(ProgramBaseName()); }

void TStartParam::ZapLog(const UnicodeString& message, bool lineEnd) {
  try {
    namespace fs = std::filesystem;
    fs::path folder;
    // A variable that is set but empty counts as missing and the next one is tried; with none of
    // the three, nothing is logged.
    if (const char* appData = std::getenv("APPDATA"); appData && *appData) folder = appData;
    else if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) folder = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home) folder = fs::path(home) / ".config";
    else return;
    folder /= "Norvel";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return;

    char stamp[32] = {};
    {
      static std::mutex timeMutex;  // localtime shares one buffer
      std::lock_guard<std::mutex> g(timeMutex);
      std::time_t now = std::time(nullptr);
      const std::tm* t = std::localtime(&now);
      if (!t || std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", t) == 0) return;
    }
    std::string line = std::string(stamp) + " " + WideToUtf8(message);
    if (lineEnd) line += "\r\n";

    // Binary mode keeps the CR LF exactly as built, and append mode adds to what earlier calls
    // wrote. The file is closed again on return.
    std::ofstream f(folder / (WideToUtf8(ProgramBaseName()) + ".log"), std::ios::binary | std::ios::app);
    if (!f) return;
    f.write(line.data(), static_cast<std::streamsize>(line.size()));
  } catch (...) {
    // Logging never disturbs the caller.
  }
}

bool TStartParam::FindSwitch(std::string_view name, UnicodeString& value) {
  value.clear();
  std::vector<UnicodeString> params = Params();
  const UnicodeString wanted = WideLowerCase(Utf8ToWide(name));
  for (std::size_t i = 0; i < params.size(); ++i) {
    const UnicodeString& p = params[i];
    if (p.empty() || (p[0] != u'-' && p[0] != u'/')) continue;
    if (WideLowerCase(std::u16string_view(p).substr(1)) != wanted) continue;
    if (i + 1 < params.size()) {
      const UnicodeString& next = params[i + 1];
      if (!next.empty() && next[0] != u'-' && next[0] != u'/') value = next;
    }
    // The first match ends the search even without a value, so "-port -app X -port 9100" finds
    // "port" with an empty value.
    return true;
  }
  return false;
}

bool TStartParam::FindSwitch(std::string_view name) {
  UnicodeString ignored;
  return FindSwitch(name, ignored);
}
