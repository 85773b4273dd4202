#pragma once
// Labels the driver worker keeps for a printer that does not take jobs now,
// and the text file that carries them over a stop of the server.
//
// The file is plain text, one item a line, so a person can see what waits:
//
//   QXSerwer etykiety oczekujace 1        the format and its version
//   P <printer>                           the labels below wait for it
//   L <count> <held> <label file>         <count> copies of one label
//   V <index> <value>                     a variable (0..338) that is not empty
//   N <notes>                             the whole notes text, when not empty
//   E <number of L lines>                 the end; nothing may follow
//
// Texts are Windows-1250 bytes as the labels hold them. Every byte below
// 0x21, 0x7F and "%" are written as "%" and two hexadecimal digits, so a
// value with line breaks or blanks reads back byte for byte.
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/rtl/text.h"
#include "server/core/mokvane_names.h"

namespace driver {

// One label waiting in the sheet buffer: its own values, each cut to 1023
// bytes, and its own whole notes text.
struct TLabelCopy {
  std::array<AnsiString, MOKVANE_COUNT> Mokvane;
  AnsiString Mokvane_Notatki;
};

// Copies of one label kept for their printer, in the order they came.
struct TKeptLabels {
  AnsiString format;                          // the label file they are drawn with
  std::shared_ptr<const TLabelCopy> values;   // shared by the copies of one job
  std::uint32_t count = 0;
  // A print job that waits behind labels its printer did not take (these
  // count against the bound on waiting jobs); false for labels of a sheet
  // that was not printed.
  bool held = false;
};

// The labels waiting, printer by printer.
using TKeptByPrinter = std::map<AnsiString, std::deque<TKeptLabels>>;

// The file's text for the labels.
std::string KeptLabelsText(const TKeptByPrinter& kept);
// Reads the file's text. False, with the line and what is wrong in `why`,
// for anything but a whole file of this format; `kept` is then unchanged.
bool ReadKeptLabelsText(std::string_view text, TKeptByPrinter& kept, std::string& why);

// The file's name in the working folder for a server instance: its
// single-instance name, with every character that is no letter, digit,
// "_" or "-" written as "_".
AnsiString KeptLabelsFileName(const AnsiString& instanceName);

}  // namespace driver
