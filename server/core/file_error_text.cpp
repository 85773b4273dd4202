/*
 * Turns a failed file call's error number into words for the user. Causes tied to the file get
 * fixed Polish lines, device and space causes get texts looked up through SpoolText with the
 * number behind them, and other numbers are shown bare after the message.
 */
#include "server/core/file_error_text.h"

#include <string>

#include "lib/lang/lg_tools.h"
#include "platform/system/last_error.h"

AnsiString FileErrorText(const AnsiString& message, const AnsiString& path, std::uint32_t code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND: return message + A("\nNie znaleziono pliku: ") + path;
    case ERROR_PATH_NOT_FOUND: return message + A("\nBłędna ścieżka do pliku: ") + path;
    case ERROR_ACCESS_DENIED: return message + A("\nBrak dostępu/uprawnienia do pliku: ") + path;
    case ERROR_SHARING_VIOLATION:
      return message + A("\nPlik: \"") + path + A("\" jest otwarty przez inny proces bez współdzielenia");
    case ERROR_DIRECTORY: return message + A("\nŚcieżka jest katalogiem, nie plikiem!");
    default: break;
  }
  // The causes a write meets are said in words in the program's language,
  // with their number for whoever looks further.
  const char* id = nullptr;
  const char* words = nullptr;
  switch (code) {
    case ERROR_DISK_FULL:
    // The comma joins two assignments into one statement; a new case must set both id and words,
    // as the return below uses the two.
    case ERROR_HANDLE_DISK_FULL: id = "TMainGetBladOtAnsiStri_00001", words = "Brak miejsca na dysku"; break;
    case ERROR_TOO_MANY_OPEN_FILES: id = "TMainGetBladOtAnsiStri_00002", words = "Zbyt wiele otwartych plików"; break;
    case ERROR_WRITE_PROTECT:
      id = "TMainGetBladOtAnsiStri_00003", words = "Nośnik jest zabezpieczony przed zapisem";
      break;
    case ERROR_NOT_READY: id = "TMainGetBladOtAnsiStri_00004", words = "Urządzenie nie jest gotowe"; break;
    case ERROR_WRITE_FAULT: id = "TMainGetBladOtAnsiStri_00005", words = "Błąd zapisu na urządzeniu"; break;
    case ERROR_FILE_TOO_LARGE:
      id = "TMainGetBladOtAnsiStri_00006", words = "Plik przekroczyłby największy dozwolony rozmiar";
      break;
    case ERROR_IO_DEVICE: id = "TMainGetBladOtAnsiStri_00007", words = "Błąd wejścia/wyjścia urządzenia"; break;
    // Returning here ensures that id and words are set whenever the code after the switch runs.
    default: return message + A("\nKod błędu: ") + AnsiString(std::to_string(code));
  }
  // ERROR_DISK_FULL (112) gives, with the Polish texts, "Brak miejsca na dysku (kod błędu: 112)"
  // on the line after the message.
  return message + "\n" + SpoolText(id, words) + " (" + SpoolText("TMainGetBladOtAnsiStri", "kod błędu") + ": " +
         std::to_string(code) + ")";
}

AnsiString SpoolText(const char* textId, const char* polishUtf8) {
  return WideToAnsi(TMLgTools::GetString("qxs_gdi_main", textId, 0, W(polishUtf8)));
}
