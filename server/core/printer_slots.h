#pragma once
// The printer slots that the shop's back-office system keeps in the
// registry: keys \Software\Norvel\MokWin\Etykiety\Drukarka0 to Drukarka18
// under HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE. A slot belongs to the
// server whose identity its "Sterownik" names (letter case ignored) and
// gives the server's default label file and default printer.
#include <optional>

#include "platform/registry/registry.h"
#include "platform/rtl/text.h"

inline constexpr const char* PRINTER_SLOT_KEY = "\\Software\\Norvel\\MokWin\\Etykiety\\Drukarka";
inline constexpr int PRINTER_SLOT_COUNT = 19;

struct TPrinterSlot {
  AnsiString label;    // "Katalog" + "\" + "Format" + ".qxs"
  bool hasPrinter = false;  // the kind was "D", "S" or "R"
  AnsiString printer;  // by kind: the driver, the serial port text, the LPT port
};

// The printer text of a serial slot: "COM2 baud=9600 parity=N data=8 stop=1"
// (stop bits "1.0" and "2.0" shortened to "1" and "2", others unchanged;
// only the first character of the parity).
AnsiString SerialPrinterText(const AnsiString& port, const AnsiString& baud, const AnsiString& parity,
                             const AnsiString& byteSize, const AnsiString& stopBits);

// Reads one slot. It is taken only when it belongs to `identity`, every
// value it needs was read as a text, and its folder or format is not empty
// (a slot with neither names no label file). A failure while reading is
// written to standard error and leaves the slot untaken.
std::optional<TPrinterSlot> ReadPrinterSlot(HKEY root, int slot, const AnsiString& identity);

// The search: slots 0..18 of the current user, then (only when none was
// taken) slots 0..18 of the machine; the first slot taken wins.
std::optional<TPrinterSlot> FindPrinterSlot(const AnsiString& identity);
