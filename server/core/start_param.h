#pragma once
// The print server's start options, read from the command line, and the
// values that the TCP-only start-up settles for the rest of the process.
//
// Switches (parameter 0, the program path, is never looked at):
//   -tcp          TCP-only mode; the whole parameter, letter case ignored.
//   -db=NAME      connection name; the first parameter beginning with "-db="
//                 (letter case ignored) ends the search, even without a value.
//   -port N, -app CODE (or /port, /app)
//                 found with FindSwitch; the value is the next parameter.
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/rtl/text.h"

class TStartParam {
 public:
  TStartParam() = default;

  // True when a parameter equals "-tcp", letter case ignored.
  static bool IsTCPServer();
  // True when a parameter begins with "-db=" (letter case ignored, as
  // everywhere else the switch is read), a bare "-db=" included.
  static bool IsDbParam();
  // The rest of the first parameter that begins with "-db=", or "".
  static AnsiString getDbParam();
  // The instance name: title, plus "_" and the connection name when one is
  // given, all upper-cased (Polish letters included).
  static AnsiString getNameMutex(const AnsiString& title);
  // Instance name of the application title, "_", the code.
  static AnsiString addAppCodeToTitle(const AnsiString& code);
  // Instance name of the application title, "_", the port in decimal.
  static UnicodeString addPortToTitle(int port);
  // The title cut before its first underscore when that stands at the second
  // character or later (and not last); otherwise the whole title.
  static AnsiString getTitleWithoutDB(const AnsiString& title);
  // In TCP-only mode probes a free port (SetPortA) and appends "_" and
  // portTCP to the title; otherwise the title unchanged. portTCP := 0 first.
  static AnsiString addPort(const AnsiString& title);
  // Stores in portTCP the first port from 55000 to 55998 that a listener can
  // open; leaves portTCP unchanged when none opens.
  static void SetPortA();
  // The program file name without its folder and without ".exe".
  static AnsiString getExeName();
  // Appends "yyyy-mm-dd hh:mm:ss message" (plus CR LF when lineEnd) in UTF-8
  // to <program name>.log in the folder Norvel under $APPDATA (else under
  // $XDG_CONFIG_HOME, else ~/.config). Never reports a failure.
  static void ZapLog(const UnicodeString& message, bool lineEnd);

  // The run-time library's switch search, letter case ignored: a parameter
  // made of "-" or "/" and the name. The value is the next parameter unless
  // the switch is the last one or the next begins with "-" or "/"; then it is
  // empty. A parameter that only begins with the switch is not the switch.
  static bool FindSwitch(std::string_view name, UnicodeString& value);
  static bool FindSwitch(std::string_view name);

  // Set once by the TCP-only start-up before the listener serves requests.
  static std::int32_t portTCP;
  static AnsiString NazwaPolaczenia;
  static AnsiString KodAplikacji;

  // Where the values come from. By default the parameters and the program
  // path are the run-time library's command line (InitCommandLine in main);
  // tests may set their own.
  // Parameters 1..n (without the program path).
  static void SetParams(std::vector<UnicodeString> params);
  static std::vector<UnicodeString> Params();
  static void SetProgramPath(UnicodeString path);
  static UnicodeString ProgramPath();
  // Back to the run-time library's parameters and program path.
  static void UseProcessCommandLine();
  // The application title (by default getExeName()).
  static void SetApplicationTitleSource(std::function<AnsiString()> source);
  static AnsiString ApplicationTitle();
  // Tells whether a TCP listener can open the given port (and closes it
  // again). Until one is set no port opens.
  static void SetPortProbe(std::function<bool(int port)> probe);
};
