#pragma once
// The printers the program can print to: the CUPS printers and one built-in
// file printer, "PDF", which writes every document to its own PDF file in
// $QX_PRINT_DIR (default: "wydruki" in the current folder). A document is
// written under a temporary name and given its final name, never one of an
// existing file, when it ends; an aborted document leaves no file.
//
// The file printer draws at 300 dots per inch; "PDF 203" or "PDF 600x300"
// name the file printer at another horizontal and vertical resolution.
//
// Pages are drawn through the platform canvas: StartPage gives a page of the
// printable area, one logical unit per printer dot, origin at the corner of
// the printable area; nothing is drawn beyond it. The canvas hands its
// drawing to the printer as drawing commands (texts with their fonts,
// shapes, pictures at their placed size), so a page costs the same memory
// at any resolution.
//
// A CUPS printer gets the document as a PDF on a paper the printer has,
// chosen by TPrinterMedium's rules below; EndDoc succeeds only when CUPS
// has accepted the job.
//
// Every question to the CUPS scheduler (a printer's state, its papers, the
// hand-over of a job) waits at most CupsTimeLimitMs() for its answer: a
// scheduler that has stopped answering holds no caller longer. What it did
// not answer counts as not known.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/gui/gdi.h"
#include "platform/rtl/text.h"

// How long one question to the CUPS scheduler may wait for its answer; the
// environment variable may set another time (milliseconds, above 0), which
// tests use to keep a frozen scheduler short.
constexpr int CUPS_TIME_LIMIT_MS = 2000;
constexpr const char* CUPS_TIME_LIMIT_VARIABLE = "QX_CUPS_TIME_LIMIT_MS";
int CupsTimeLimitMs();
// How long the answer about a printer's state is used again for the same
// printer before the scheduler is asked anew. A job the scheduler has taken
// leaves the answer as it was; one it refused or did not answer changes it.
constexpr int PRINTER_STATE_REUSE_MS = 1000;
// Questions to the scheduler are asked on threads kept for them, at most
// this many at once. A thread a frozen scheduler holds is left to it and
// another takes the next question, so a frozen scheduler costs at most
// this many threads whatever number of questions it leaves unanswered.
constexpr int SCHEDULER_THREADS = 8;

// The paper a document asks for.
struct TPrinterPaper {
  int width_mm = 210;   // portrait width
  int height_mm = 297;  // portrait height
  bool landscape = false;
};

// The paper a CUPS printer prints a document on, and how it was found:
// - Listed: a paper the printer lists whose size is the asked one within
//   1 mm, as the page lies or across it (turned); the page is its
//   printable area (the printer's margins for it), from the area's corner.
// - Custom: the asked size as a custom size ("Custom.64x44mm"), where the
//   printer takes custom sizes; the page is the whole paper from its
//   corner, so a label on a paper of its own size is neither shifted nor
//   cut by margins.
// - Larger: neither is possible; the smallest listed paper whose printable
//   area holds the page, laid across the paper (turned) when only that way
//   it fits that paper. The page is drawn whole, from the printable area's corner.
// - None: no paper of the printer holds the page; such a document cannot
//   be started.
// The file printer's paper is always the asked one (Own).
enum class TPaperFit { Own, Listed, Custom, Larger, None };
struct TPrinterMedium {
  TPaperFit fit = TPaperFit::Own;
  AnsiString name;  // the "media" CUPS is asked for; empty for the file printer
  // Size of the paper as it lies in the printer, hundredths of a millimetre.
  int width = 0;
  int length = 0;
  bool turned = false;  // the page lies across the paper
};

class TPrintDocument {
 public:
  TPrintDocument(const TPrintDocument&) = delete;
  TPrintDocument& operator=(const TPrintDocument&) = delete;
  ~TPrintDocument();  // aborts a document still open

  // Logical pixels per inch of the device.
  int DpiX() const;
  int DpiY() const;
  // Size of the printable area in dots.
  int PageWidth() const;
  int PageHeight() const;
  // The paper the document goes out on.
  const TPrinterMedium& Medium() const;

  // Sends the next documents to a file instead (empty: back to the
  // printer): a PDF written under a temporary name beside it and renamed
  // onto the path when the document ends, replacing a file of that name.
  void SetOutputFile(const AnsiString& path);
  bool StartDoc(const AnsiString& title);
  // The page's canvas, valid until EndPage; null when no document is open
  // or the page cannot be made.
  HDC StartPage();
  bool EndPage();
  // Ends the document; the file printer's file gets its final name. A
  // CUPS job whose hand-over got no answer in time may still have reached
  // the scheduler: before a document of the same title is handed over
  // again, the scheduler's jobs are looked through, and a job of that
  // title there counts as this one taken, so a sheet is never printed
  // twice. Titles of CUPS documents should therefore name one sheet each
  // (UniqueJobTitle).
  bool EndDoc();
  // Drops the document: nothing is printed, no file stays behind.
  void Abort();
  bool DocOpen() const;
  // The file the file printer wrote with the last EndDoc; empty otherwise.
  AnsiString OutputFile() const;

  struct Impl;
  explicit TPrintDocument(std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> d_;
};

// Whether a printer can take a document now, and why not.
enum class TPrinterState {
  Ready,         // the printer exists and takes jobs
  NotFound,      // the print service answers, but has no printer of that name
  NoService,     // the print service (the CUPS scheduler) does not answer
  NotAccepting,  // the printer exists, but refuses new jobs
  NoAnswer,      // the print service did not answer in time: not known
};

// A job title of its own for one sheet: `base` with a mark no other sheet
// of any run of the program gets.
AnsiString UniqueJobTitle(const AnsiString& base);

// Whether the print service has a job of a title for a printer.
enum class TJobLookup {
  Found,     // it has one, finished or not
  NotFound,  // it answered and has none (the file printer never has one)
  NoAnswer,  // it did not answer in time: not known
};

class TPrinter {
 public:
  // Names of the printers: the CUPS printers, then "PDF".
  std::vector<AnsiString> Printers() const;
  bool Exists(const AnsiString& name) const;
  // Asks the print service about the printer. The file printer is always
  // ready; so is every printer of a test list. An answer is used again for
  // the same printer for PRINTER_STATE_REUSE_MS, so callers in a row (the
  // request fronts, then the print worker) cost the scheduler one question.
  TPrinterState State(const AnsiString& name) const;
  // Questions about printer states sent to the scheduler so far.
  std::uint64_t StateQuestions() const;
  // Looks the printer's jobs through for one of the title: a document whose
  // hand-over got no answer, even in an earlier run of the program, may
  // have reached the scheduler whole. Asked before such a document's labels
  // go again, so that none prints twice.
  TJobLookup LookForJob(const AnsiString& name, const AnsiString& title) const;
  // A device context of the printer for the paper; null when no printer has
  // that name or the print service does not describe it in time (`why`,
  // when given, then says which).
  std::unique_ptr<TPrintDocument> Open(const AnsiString& name, const TPrinterPaper& paper,
                                       TPrinterState* why = nullptr) const;

  // The current printer of the process, an index into Printers(): at first
  // the system's default printer, else the file printer; -1 when there is
  // none. An index outside the list is refused (false).
  int PrinterIndex() const;
  bool SetPrinterIndex(int index);

  // Tests put a list of printer names (file printer names such as
  // "PDF 600" open as such) in place of the installed ones, or none to
  // return to them. The current printer becomes the first of the list.
  void SetPrintersForTest(std::optional<std::vector<AnsiString>> names);

  // Documents opened from now on draw each page onto a bitmap of the
  // printable area and place it as one picture (the way pages were printed
  // before they went out as drawing commands); kept for comparisons.
  void SetBitmapPages(bool on);

 private:
  bool bitmapPages_ = false;
  std::optional<std::vector<AnsiString>> testNames_;
  mutable int index_ = -2;  // -2: not chosen yet
};

// The printer object of the process. Its first use in a process removes
// the documents that killed processes left half written
// (RemoveLeftoverDocuments).
TPrinter* Printer();

// The folder the file printer writes to.
AnsiString PrintFolder();

// A document is written under a temporary name, ".druk-<pid>-<n>.pdf.part",
// in the print folder or in the temporary folder (beside a file named by
// SetOutputFile too), and renamed or handed over when it is finished. A
// process killed while writing one leaves it behind. This removes such
// files of processes that are gone from the print folder and the
// temporary folder: only regular files of this user with exactly that
// name, never a link, never one of a process that is still running.
// Returns how many it removed.
int RemoveLeftoverDocuments();
