// Saving and loading the database in the form its FileFormat names.
#include "lib/errors/general_errors.h"
#include "lib/lang/lg_tools.h"
#include "platform/rtl/file_paths.h"
#include "platform/system/file_system.h"

void TMLgTools::SaveStringsToFile() {
  if (!BackupExtension().empty() && FileExists(FilePath())) {
    // The backup is made before anything is written, so a failed copy raises while the language
    // file is still untouched. With the extension "bak", "QXEN.mlg" is copied to "QXEN.bak".
    if (!CopyFile(FilePath(), ChangeFileExt(FilePath(), "." + BackupExtension()), false))
      EMWin32LastError::Generate("CopyFile");
  }
  switch (FileFormat()) {
    case mlgffScrambled:
      SaveStringsToScrambledFile(ScrambleKey);
      break;
    case mlgffOpenTextPL:
      SaveStringsToOpenTextFile(true);
      break;
    default:
      SaveStringsToOpenTextFile(false);
      break;
  }
}

bool TMLgTools::LoadStringsFromFile(bool clear, bool takeHeader, int* errorCode) {
  if (errorCode) *errorCode = 0;
  if (clear) ClearStrings();
  if (takeHeader) {
    // The properties must be emptied first, because TakeHeaderLine fills only empty ones and old
    // values would outlive the load.
    SetProduct(AnsiString());
    SetVersion(AnsiString());
    SetLanguage(AnsiString());
  }
  if (FileFormat() == mlgffScrambled) {
    const int code = LoadStringsFromScrambledFile(ScrambleKey, takeHeader);
    if (errorCode) *errorCode = code;
    return code == 0;
  }
  // For open text errorCode stays 0 even on failure; only the result tells.
  return LoadStringsFromOpenTextFile(takeHeader);
}
