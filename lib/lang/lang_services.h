#pragma once
// The language of a program's run, fixed at its start.
//
// main() calls TLangServices::LangInit() first (before the single-instance
// mutex and before any form) and TLangServices::LangFree() last, after every
// thread that looks texts up has ended (in the print servers: the print
// worker). LangInit creates the language database TMLgTools::LgDB, picks
// "EN" or "PL" from the command line ("-lang:XX", else "/lang:XX"), else
// from the registry value "Language" under
// HKEY_LOCAL_MACHINE\SOFTWARE\NORVEL\MokWin\Instalacja, else "PL"; sets
// EMException::Language; and installs the language file of that language:
//   1. QX<code>.mlg in the program's folder,
//   2. MokWin<code>.mlg in the drivers folder (registry "Sterowniki", else
//      the program's folder),
//   3. MokWin<code>.mlg in the installation folder (registry "Binaria",
//      else the current folder).
// A file that is refused (damaged, or of another product or language) is
// reported as one line in QX<code>.log / MokWin<code>.log beside it, and
// the built-in Polish texts serve.
//
//   int main(int argc, char** argv) {
//     InitCommandLine(argc, argv);
//     TLangServices::LangInit();
//     ...
//     TLangServices::LangFree();
//   }
#include "platform/rtl/text.h"

class TLangServices {
 public:
  TLangServices() = delete;

  static void LangInit();
  static void LangUse(const AnsiString& code);
  // "EN" or "PL" for those two letters (any case) at `pos`, else "".
  static AnsiString LangValidate(const AnsiString& text, int pos);
  // Ending with a path delimiter, or empty.
  static AnsiString OkreslSciezkeDoSterownikow();
  static AnsiString WczytajSciezkeDoBinariow();
  static void LangFree();

  // The code selected ("EN" or "PL"), empty before LangInit and after
  // LangFree.
  static AnsiString LangUsed();

  // Module identifier of the service's own texts. Empty (the default) picks
  // it from the program file's name: "QXEDYTOR_LangServices" for QXEdytor,
  // "qxs_gdi_LangServices" for qxs_gdi and "qxs_tspl_LangServices" for the
  // thermal servers; any other program uses the editor's.
  static void SetModuleId(const AnsiString& moduleId);
  static AnsiString ModuleId();
  static AnsiString ModuleIdForProgram(const AnsiString& programFileName);
};
