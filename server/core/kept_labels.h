#pragma once
// Labels the driver worker has taken and no printer has yet, and the text
// file that carries them over a stop or a crash of the server.
//
// The file is plain text, one item a line, so a person can see what waits:
//
//   QXSerwer etykiety oczekujace 1        the format and its version
//   P <printer>                           the labels below wait for it
//   L <count> <held> <label file>         <count> copies of one label
//   T <title>                             the copies went to the printer in a
//                                         document of this title whose
//                                         hand-over got no answer
//   V <index> <value>                     a variable (0..338) that is not empty
//   N <notes>                             the whole notes text, when not empty
//   E <number of L lines>                 the end of the list
//
// Changes made since the list was written follow the end, each written
// whole at once, so that one label taken costs a line or a few, not the
// whole file:
//
//   A <printer>                           an entry added after the printer's
//                                         entries: its L, T, V and N lines
//   D <printer> <count>                   the first <count> labels of the
//                                         printer's list were printed
//   J <number> <printer>                  a print job answered OK and not yet
//                                         taken by the worker: its L (count =
//                                         quantity, held mark 0), V and N lines
//   K <number>                            that job was taken, or it ended
//   S <file name>                         a file of the same server in the same
//                                         folder whose labels this one holds;
//                                         removed unread where it is found
//
// The print fronts add a J entry with one write before they answer OK, and
// the worker adds K with what became of the job in the same write, so a kill
// at any moment neither loses a job answered OK nor prints one twice.
//
// Texts are Windows-1250 bytes as the labels hold them. Every byte below
// 0x21, 0x7F and "%" are written as "%" and two hexadecimal digits, so a
// value with line breaks or blanks reads back byte for byte.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/rtl/text.h"
#include "server/core/mokvane_names.h"

// One label's own values, each cut to 1023 bytes, and its own whole notes
// text. Only the values that are not empty are held, by variable number in
// rising order, so a label costs what its values hold.
struct TLabelCopy {
  std::vector<std::pair<std::uint16_t, AnsiString>> Mokvane;
  AnsiString Mokvane_Notatki;
  // Adds a value after those held (`index` above theirs); an empty value
  // is not held.
  void Set(std::size_t index, AnsiString value) {
    if (!value.empty()) Mokvane.emplace_back(static_cast<std::uint16_t>(index), std::move(value));
  }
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
  // Not empty: these copies went to the printer in a document of this title
  // whose hand-over got no answer; the printer's jobs are looked through for
  // it before they go again. The entries of one such document are together,
  // in front of the printer's list.
  AnsiString title;
};

// The labels waiting, printer by printer.
using TKeptByPrinter = std::map<AnsiString, std::deque<TKeptLabels>>;

// A print job the server answered OK for and the worker has not taken.
struct TSpooledJob {
  AnsiString printer;
  TKeptLabels labels;  // the label file, the values, count = the quantity
};

// Everything a file of kept labels holds.
struct TSpoolContent {
  TKeptByPrinter kept;
  // Jobs not yet taken, by number: in the order they were answered OK.
  std::map<std::uint32_t, TSpooledJob> jobs;
  // Files whose labels this one holds already.
  std::vector<AnsiString> absorbed;
};

// Printers a server keeps labels for, and jobs not taken that a file may
// hold (a few runs' queues, each no longer than the worker's).
inline constexpr std::size_t KEPT_FILE_MAX_PRINTERS = 4096;
inline constexpr std::size_t KEPT_FILE_MAX_JOBS = 1024;

// What a file may hold at most; a file beyond it was not written by the
// server and is not read.
struct TSpoolBounds {
  std::size_t maxHeld = 0;      // held jobs of one printer
  std::size_t maxSheet = 0;     // entries of sheets of one printer
  std::size_t maxPrinters = 0;  // printers with labels
  std::size_t maxJobs = 0;      // jobs not taken
};

// The file's text for the labels.
std::string KeptLabelsText(const TKeptByPrinter& kept);
// The whole file: the labels, the files they hold, then the jobs not taken.
std::string SpoolText(const TSpoolContent& content);
// The lines of one job answered OK, of one taken, and of a file absorbed.
std::string SpooledJobText(std::uint32_t number, const TSpooledJob& job);
// The same lines straight from a job's values (index = variable number), as
// a front writes them before its answer.
std::string SpooledJobText(std::uint32_t number, const AnsiString& printer, const AnsiString& format,
                           std::uint32_t count, const AnsiString* values, std::size_t valueCount,
                           const AnsiString& notes);
std::string SpooledJobTaken(std::uint32_t number);
std::string AbsorbedFileText(const AnsiString& name);
// Reads a whole file, as ReadKeptLabelsText does, with its jobs and the
// files it absorbed.
bool ReadSpoolText(std::string_view text, TSpoolContent& content, std::string& why, const TSpoolBounds& bounds);
// The lines that add an entry after the printer's entries, and those that
// say the first `count` labels of the printer's list were printed.
std::string KeptLabelsAdded(const AnsiString& printer, const TKeptLabels& labels);
std::string KeptLabelsDone(const AnsiString& printer, std::uint32_t count);
// Reads the file's text. False, with the line and what is wrong in `why`,
// for anything but a whole file of this format, and for a file that holds
// for one printer more held jobs than `maxHeld` or more entries of sheets
// than `maxSheet` (the server never keeps as many: no more is read); `kept`
// is then unchanged.
bool ReadKeptLabelsText(std::string_view text, TKeptByPrinter& kept, std::string& why, std::size_t maxHeld,
                        std::size_t maxSheet);

// The file's name in the working folder for a server instance: its
// single-instance name, with every byte that is no letter, digit, "_" or
// "-" written as "%" and two hexadecimal digits, so that no two names share
// a file and none leaves the folder.
AnsiString KeptLabelsFileName(const AnsiString& instanceName);

