/*
 * Finds the server's default label file and printer by walking the registry slots until one names
 * this server. FindPrinterSlot asks ReadPrinterSlot for one slot after another and stops at the
 * first it takes, so a slot that is absent, foreign or broken only moves the search on. The owner
 * is checked before the other values are read, so bad data further on in another server's slot is
 * not reported.
 */
#include "server/core/printer_slots.h"

#include <string>

#include "server/core/server_identity.h"

AnsiString SerialPrinterText(const AnsiString& port, const AnsiString& baud, const AnsiString& parity,
                             const AnsiString& byteSize, const AnsiString& stopBits) {
  AnsiString stop = stopBits == "1.0" ? AnsiString("1") : stopBits == "2.0" ? AnsiString("2") : stopBits;
  return port + " baud=" + baud + " parity=" + parity.substr(0, 1) + " data=" + byteSize + " stop=" + stop;
}

namespace {

// A value as text; "" when missing; raises for another type.
AnsiString ReadText(TRegistry& reg, const AnsiString& name) {
  // Missing and wrong type part ways here: a missing value reads as "", while a number raises and
  // costs the whole slot.
  if (!reg.ValueExists(name)) return {};
  TRegDataType type = reg.GetDataType(name);
  if (type != rdString && type != rdExpandString)
    throw ERegistryException("Invalid data type for '" + name + "'");
  return reg.ReadString(name);
}

}  // namespace

std::optional<TPrinterSlot> ReadPrinterSlot(HKEY root, int slot, const AnsiString& identity) {
  AnsiString key = AnsiString(PRINTER_SLOT_KEY) + std::to_string(slot);
  try {
    TRegistry reg(KEY_READ);
    reg.SetRootKey(root);
    if (!reg.OpenKeyReadOnly(key)) return std::nullopt;
    if (!reg.ValueExists("Sterownik")) return std::nullopt;
    // Only the registry side is upper-cased, so `identity` must arrive in upper case to match.
    if (AnsiUpperCase(ReadText(reg, "Sterownik")) != identity) return std::nullopt;
    TPrinterSlot s;
    AnsiString folder = ReadText(reg, "Katalog");
    AnsiString format = ReadText(reg, "Format");
    if (folder.empty() && format.empty()) {
      ServerLog((root == HKEY_CURRENT_USER ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE") + key +
                ": the printer slot names no label file and is skipped");
      return std::nullopt;
    }
    s.label = folder + "\\" + format + ".qxs";
    AnsiString kind = ReadText(reg, "RodzajDrukarki");
    if (kind == "D") {
      s.printer = ReadText(reg, "Driver");
      s.hasPrinter = true;
    } else if (kind == "S") {
      s.printer = SerialPrinterText(ReadText(reg, "PortCOM"), ReadText(reg, "BaudRate"), ReadText(reg, "Parity"),
                                    ReadText(reg, "ByteSize"), ReadText(reg, "StopBits"));
      s.hasPrinter = true;
    } else if (kind == "R") {
      s.printer = ReadText(reg, "PortLPT");
      s.hasPrinter = true;
    }
    // Another kind leaves hasPrinter false, yet the slot still counts as taken and ends the
    // search.
    return s;
  } catch (const Exception& e) {
    ServerLog((root == HKEY_CURRENT_USER ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE") + key +
              ": the printer slot cannot be read (" + e.MessageA() + ") and is skipped");
    return std::nullopt;
  }
}

std::optional<TPrinterSlot> FindPrinterSlot(const AnsiString& identity) {
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
    for (int i = 0; i < PRINTER_SLOT_COUNT; ++i)
      if (auto s = ReadPrinterSlot(root, i, identity)) return s;
  return std::nullopt;
}
