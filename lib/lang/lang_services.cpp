/*
 * Chooses the language of the run and loads its language file into the shared database
 * TMLgTools::LgDB. LangInit supplies an empty database and hands over to LangUse, which settles
 * the code, looks for the file in three folders and loads it into a separate database. That one
 * replaces the shared one only after the load, the language and the product have been checked;
 * otherwise a log line is written and the shared one stays. LangUse needs LgDB to exist, so before
 * LangInit or after LangFree it does nothing.
 */
#include "lib/lang/lang_services.h"

#include <exception>
#include <memory>
#include <string>

#include "lib/errors/em_exception.h"
#include "lib/foundation/dt_tools.h"
#include "lib/foundation/m_file.h"
#include "lib/foundation/tx_tools.h"
#include "lib/lang/lg_file_common.h"
#include "lib/lang/lg_tools.h"
#include "platform/gui/gui_lang.h"
#include "platform/registry/registry.h"
#include "platform/rtl/command_line.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/file_paths.h"
#include "platform/system/file_system.h"

using lg_file::TrimBlanksAndControls;

namespace {

// Module-level state of the service; changed only on the main thread at
// start-up and at exit.
AnsiString gLangUsed;
AnsiString gModuleId;

constexpr const char* kInstallKey = "\\SOFTWARE\\NORVEL\\MokWin\\Instalacja";

// A value of the installation key that has the plain string type, trimmed;
// empty on any failure.
AnsiString ReadInstallValue(const char* name) {
  // The inner handler drops a half-read value and still lets CloseKey run; the outer one covers
  // failures of the other registry calls. Callers see an empty string in each case and go on to
  // their next source.
  try {
    // The 32-bit registry view is asked for, so 32-bit and 64-bit builds look at the same key.
    TRegistry reg(KEY_READ | KEY_WOW64_32KEY);
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    AnsiString value;
    try {
      if (reg.OpenKeyReadOnly(kInstallKey) && reg.GetDataType(name) == rdString)
        value = TrimBlanksAndControls(reg.ReadString(name));
    } catch (...) {
      value.clear();
    }
    reg.CloseKey();
    return value;
  } catch (...) {
    return AnsiString();
  }
}

AnsiString WithTrailingDelimiter(const AnsiString& folder) {
  // Empty stays empty: a file name appended to it is then relative to the current folder, whereas
  // a lone delimiter would point to the root.
  if (folder.empty()) return folder;
  const char last = folder.back();
  return last == '/' || last == '\\' ? folder : folder + PathDelim;
}

// The service's own text in its module.
AnsiString T(const char* textId, const char* defaultUtf8) {
  return WideToAnsi(TMLgTools::GetString(TLangServices::ModuleId(), textId, 0, W(defaultUtf8)));
}

// Appends "<time stamp>: <message>" CR LF to the log. A log that cannot be
// written is no reason to stop the program.
void AppendLogLine(const AnsiString& logPath, const AnsiString& message) {
  try {
    const AnsiString line = TdtTools(Now()).ToString(fmt4YDateTime) + ": " + message + "\r\n";
    TMFile f(nullptr);
    f.SetPath(logPath);
    f.SetRandomAccess(false);
    f.SetReadOnly(false);
    f.Open();
    f.SetPointer(f.GetSize());
    f.Write(line.data(), static_cast<std::int32_t>(line.size()));
    f.Flush();
    f.Close();
  } catch (...) {
  }
}

}  // namespace

AnsiString TLangServices::LangUsed() { return gLangUsed; }

void TLangServices::SetModuleId(const AnsiString& moduleId) { gModuleId = moduleId; }

AnsiString TLangServices::ModuleIdForProgram(const AnsiString& programFileName) {
  AnsiString name = ExtractFileName(programFileName);
  const AnsiString ext = ExtractFileExt(name);
  // The extension is the tail of the name, so cutting off its length is enough: "qxs_gdi.EXE"
  // becomes "qxs_gdi". Another extension stays in the name, which then matches none of the names
  // below.
  if (AnsiSameText(ext, ".exe")) name.resize(name.size() - ext.size());
  if (AnsiSameText(name, "qxs_gdi")) return "qxs_gdi_LangServices";
  if (AnsiSameText(name, "qxs_dpl") || AnsiSameText(name, "qxs_tspl") || AnsiSameText(name, "qxs_zpl") ||
      AnsiSameText(name, "qxs_epl") || AnsiSameText(name, "qxs_mpcl"))
    return "qxs_tspl_LangServices";
  return "QXEDYTOR_LangServices";
}

AnsiString TLangServices::ModuleId() {
  return gModuleId.empty() ? ModuleIdForProgram(ProgramFileName()) : gModuleId;
}

AnsiString TLangServices::LangValidate(const AnsiString& text, int pos) {
  // Two characters must remain from pos on: "EN" at 0 passes, since 0 + 2 equals the size.
  // Negative positions are turned away before the unsigned cast. What follows the two letters is
  // not looked at, so "English" gives "EN".
  if (pos < 0 || static_cast<std::size_t>(pos) + 2 > text.size()) return AnsiString();
  const TxTools tx(text);
  if (tx.NCompareFrom(pos, "EN", 2, true) == 0) return "EN";
  if (tx.NCompareFrom(pos, "PL", 2, true) == 0) return "PL";
  return AnsiString();
}

AnsiString TLangServices::WczytajSciezkeDoBinariow() { return WithTrailingDelimiter(ReadInstallValue("Binaria")); }

AnsiString TLangServices::OkreslSciezkeDoSterownikow() {
  AnsiString folder = ReadInstallValue("Sterowniki");
  if (folder.empty()) folder = ExtractFilePath(TrimBlanksAndControls(ProgramFileName()));
  if (folder.empty()) folder = WczytajSciezkeDoBinariow();
  return WithTrailingDelimiter(folder);
}

void TLangServices::LangInit() {
  if (!TMLgTools::LgDB) {
    TMLgTools::LgDB = new TMLgTools(nullptr);
    gLangUsed.clear();
  }
  TMLgTools::LgDB->SetFilePath(AnsiString());
  TMLgTools::LgDB->ClearStrings();
  LangUse(AnsiString());
}

void TLangServices::LangUse(const AnsiString& code) {
  if (!TMLgTools::LgDB) return;
  gLangUsed = LangValidate(code, 0);

  if (gLangUsed.empty()) {
    const AnsiString cmd = CmdLine();
    const TxTools tx(cmd);
    int pos = tx.FindStr("-lang:", true);
    if (pos < 0) pos = tx.FindStr("/lang:", true);
    if (pos >= 0) {
      // Both switches are 6 characters long. In "qxs_gdi -lang: en" the switch is at 8, p starts
      // at 14, the loop moves it to 15 and "en" gives "EN".
      std::size_t p = static_cast<std::size_t>(pos) + 6;
      while (p < cmd.size() && (cmd[p] == ' ' || cmd[p] == '\t')) ++p;
      if (p < cmd.size()) gLangUsed = LangValidate(cmd, static_cast<int>(p));
    }
  }
  if (gLangUsed.empty()) gLangUsed = LangValidate(ReadInstallValue("Language"), 0);
  if (gLangUsed.empty()) gLangUsed = "PL";
  EMException::Language = AnsiSameText(gLangUsed, "PL") ? 0 : 1;
  // The platform's own dialogs and message box buttons follow the same choice.
  SetUiLanguage(gLangUsed);

  AnsiString path = ProgramFolder() + "QX" + gLangUsed + ".mlg";
  if (!FileExists(path)) {
    path = OkreslSciezkeDoSterownikow() + "MokWin" + gLangUsed + ".mlg";
    if (!FileExists(path)) {
      path = WczytajSciezkeDoBinariow() + "MokWin" + gLangUsed + ".mlg";
      // A missing file is not reported: nothing is logged and the shared database stays as it is.
      if (!FileExists(path)) return;
    }
  }

  auto db = std::make_unique<TMLgTools>(nullptr);
  db->SetFilePath(path);
  db->SetFileFormat(mlgffScrambled);
  AnsiString message;
  try {
    int code = 0;
    // The header must be taken along, because the checks below compare its language and product.
    if (!db->LoadStringsFromFile(true, true, &code)) {
      message = T("TLangSerLangUsestr", "Błąd odczytu pliku językowego") + "\"" + path + "\" - " +
                T("TLangSerLangUsestr_00001", "kod błędu: ") + std::to_string(code);
    } else if (!AnsiSameText(TrimBlanksAndControls(db->Language()), gLangUsed) ||
               !AnsiSameText(TrimBlanksAndControls(db->Product()),
                             TrimBlanksAndControls(T("UseifLgTnProductAnsiComp", "MokWin")))) {
      message = T("TLangSerLangUsestr_00002", "Błąd odczytu pliku językowego") + "\"" + path + "\" - " +
                T("TLangSerLangUsestr_00003", "niewłaściwy produkt lub język.");
    }
  } catch (...) {
    message = T("TLangSerLangUsestr_00004", "Wystąpił nieznany błąd przy próbie odczytu pliku językowego") + "\"" +
              path + "\"";
  }

  if (message.empty()) {
    // release() passes ownership to LgDB, and the object held there until now comes back and is
    // deleted.
    delete TMLgTools::LgDB.Exchange(db.release());
    return;
  }
  db.reset();
  AppendLogLine(ChangeFileExt(path, ".log"), message);
}

void TLangServices::LangFree() {
  if (!TMLgTools::LgDB) return;
  TMLgTools::LgDB.Free();
  gLangUsed.clear();
}
