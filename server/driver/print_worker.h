#pragma once
// The print worker of the driver build: one thread that takes each job from
// the job state, keeps the loaded label and the labels waiting for their
// sheet, and draws them onto the printer page. It owns the server's tray
// icon while it runs.
//
// Every job arrives with its own copy of the label values, taken when it was
// handed over; the worker never reads the shared variable table while it
// renders. A job that fails, by a reported error or by an exception, ends
// with the reason in `blad`, and the worker goes on with the next job.
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>

#include "platform/gui/menus.h"
#include "platform/print/printer.h"
#include "platform/gui/tray.h"
#include "platform/rtl/threads.h"
#include "server/core/front_policy.h"
#include "server/core/job_state.h"
#include "server/driver/elements.h"
#include "server/core/kept_labels.h"

class TCustomImageList;

namespace driver {

// A job's values as a buffered label keeps them.
std::unique_ptr<TLabelCopy> CopyLabel(const TJob& job);

// What the worker needs of the main form for the tray icon.
struct TTrayHost {
  HWND window = nullptr;               // receives the tray callback message
  TCustomImageList* icons = nullptr;   // image 0 is the tray icon
  AnsiString service_name;             // the server identity, the icon's tip
};

class TMain : public TThread {
 public:
  static constexpr UINT TRAY_ICON_ID = 100;
  static constexpr UINT TRAY_CALLBACK_MESSAGE = 1025;
  static constexpr int MAX_LABELS = 256;
  static constexpr int MAX_ELEMENTS = 100;
  // Index of "Wydruk oczekujących" in the tray menu.
  static constexpr int PRINT_OUT_ITEM = 3;

  // Made suspended; the creator starts it. The menu is the main form's tray
  // menu (not owned; may be null). The worker must be deleted on the main
  // thread, after Terminate and WaitFor.
  explicit TMain(TPopupMenu* menu, TTrayHost tray = {}, TJobState& state = JobState());
  ~TMain() override;

  // Print jobs held back for one printer at most while labels wait for it
  // because it does not take them; beyond it the fronts refuse print
  // requests for that printer as busy.
  static constexpr std::uint16_t MAX_HELD_JOBS = 16;
  // A printer that did not take its labels is asked again, on another
  // printer's job, only after this pause: a print service that does not
  // answer costs the other printers' jobs one wait per pause, not one each.
  static constexpr int KEPT_RETRY_PAUSE_MS = 10000;

  // Job code 1: buffers the job's quantity of copies of the current label
  // and prints each sheet as it fills. Labels kept for the job's printer
  // from a sheet it did not take are tried again first; while that printer
  // still does not take them, the job is held back behind them, so no copy
  // of it is lost and the printer gets its labels in order. Labels kept
  // for other printers do not hold it back. The job's labels are in the
  // file of kept labels before anything of it prints.
  void store(const TJob& job);
  // Prints the buffered labels as one sheet; false when the sheet was not
  // printed (the reason is in `blad`).
  bool drukuj();
  // Reads the label file named by `format` into the elements and lays out
  // the sheet; false with the reason in `blad`, no element loaded.
  bool load_format();
  // The message and a line telling why the file call that has just failed
  // on `path` failed.
  static AnsiString GetBladOtwarciaPliku(const AnsiString& message, const AnsiString& path);
  // The cells, labels per sheet and footer position from label_size, page
  // and file_ver; layout_error tells why a layout has no cell at all.
  void ComputeSheetLayout();
  // Prepares the printer `printer_name` for the label's paper and sets dpm
  // and dpi; false with the reason in `blad`.
  bool open_port();
  // The footer line under the sheet's labels, when the settings ask for it.
  void malujInfo();
  // The paper the label's page block asks for.
  TPrinterPaper PaperOfPage() const;
  // Draws the label now in label_values into cell i of the page: every
  // element with pass 1, then every element with pass 0.
  void maluj(std::uint16_t cell);
  // Destroys the loaded elements.
  void Clear();
  // Waits until the lines added to the file of kept labels are on the disk.
  void WaitForKeptOnDisk();

  // Labels in the sheet buffer. The job state's count adds the labels kept
  // for printers that did not take them.
  std::uint16_t labels_cnt = 0;
  // The printer and the label file the buffered labels were stored for;
  // they print there and nowhere else.
  AnsiString buffer_printer;
  AnsiString buffer_format;
  // Set by open_port when the printer refused the label's page in a way
  // that waiting cannot change (no paper holds it): the labels go.
  bool lasting_refusal = false;

  TPopupMenu* menu;
  NOTIFYICONDATA tray_data;
  AnsiString printer_name;  // printer the print settings were prepared for
  AnsiString format;        // label file of the job being stored
  AnsiString format_name;   // label file whose elements are loaded; empty: read again
  AnsiString layout_error;  // why the loaded label's sheet has no cell
  std::int64_t format_time = 0;
  std::int64_t file_time = 0;
  int elements_cnt = 0;
  int labels_per_sheet = 0;
  bool format_changed = false;
  bool printer_changed = false;
  bool new_doc = false;
  bool end_doc = false;
  // The page being drawn; null while no print document is open.
  HDC dc = nullptr;
  // When set, every sheet is drawn onto this page and no printer is opened
  // (tests of the buffering that look at the page itself).
  HDC fixed_page = nullptr;
  std::array<std::shared_ptr<const TLabelCopy>, MAX_LABELS> buffer;
  struct TMmPoint {
    int x = 0;
    int y = 0;
  };
  TMmPoint label_size;
  std::array<TMmPoint, MAX_LABELS> cells{};
  TMmPoint footer_pos;
  std::array<std::unique_ptr<Bazowy>, MAX_ELEMENTS> elements;
  std::array<std::uint8_t, MAX_ELEMENTS> kinds{};
  std::array<std::uint8_t, 16> page{};

 protected:
  void Execute() override;

 private:
  void RunJob(const TJob& job);
  struct TStored {
    bool sheetNotTaken = false;  // a sheet of these labels was not printed
    bool notStored = false;      // none stored, for a cause that may pass
  };
  // Stores the copies of `labels` for the printer, taking them from its
  // count one by one, and prints every sheet that fills. When the label
  // file cannot be read, the printer is not there or the label has no
  // cell, none is stored (the reason is in `blad`). A page no paper holds
  // ends the copies. When the printer does not take a sheet, its labels
  // stay in the buffer for the caller to keep, the rest of the copies in
  // `labels`.
  TStored StoreLabels(const AnsiString& printer, TKeptLabels& labels);
  // The job becomes the worker's: its values are copied and its labels are
  // in the file of kept labels. False when its values find no memory.
  bool TakeJob(const TJob& job);
  // The rest of the job taken waits behind the labels kept for its printer.
  void HoldJob();
  // The label file can be read and the printer exists; false with the
  // reason in `blad`.
  bool CheckJob(const AnsiString& printer, const AnsiString& labelFile);
  // Prints the buffer as one document; on a refusal that waiting cannot
  // change its labels go, otherwise a sheet not printed stays buffered.
  bool PrintSheet();
  // Moves the labels of the open document and the buffered ones in front of
  // those kept for their printer.
  void KeepSheet();
  // For labels kept from a document whose hand-over got no answer: the
  // printer's jobs are looked through for its title. Found: they are
  // printed and go; not found: they print again. False while the print
  // service does not answer.
  bool SettleDoubt(const AnsiString& printer);
  // Prints the labels kept for the printer, in order, and the last sheet
  // of them; false when the printer still does not take them.
  bool FlushKept(const AnsiString& printer);
  // Prints the labels kept for other printers than `skip`; with onlyReady
  // only for printers past their pause that say they take jobs now.
  void RetryKept(bool onlyReady, const AnsiString& skip);
  // Labels kept, held jobs per printer and the tray item, published.
  void PublishKept();
  // Every label taken and not yet handed to a printer: those kept, those of
  // the open document and the buffer, and the rest of the job being stored.
  TKeptByPrinter Unprinted() const;
  // The job state's file follows the labels: the changes since it was
  // written are added to it (after "taken" for the job `taken`); `whole`, or
  // a file grown long, has it written anew. False, said in `blad`, when it
  // cannot be.
  bool SaveKept(bool whole = false, std::uint32_t taken = 0);
  // While the file is not the server's, takes it as soon as it can: its
  // labels join those kept.
  void RetakeKept();
  // That the file of kept labels could not be written, and why (the last
  // error).
  AnsiString KeptWriteTrouble(const AnsiString& file);
  std::uint32_t KeptLabels() const;
  // "(1)"-style message of a printer that cannot be used, with the cause.
  AnsiString PrinterError(const AnsiString& message, const AnsiString& printer, TPrinterState state) const;
  void Discard();
  void SetLabelsCnt(std::uint16_t n);
  void SetBlad(const AnsiString& text);
  // Says in `blad`, after what it holds, why the file of kept labels cannot
  // be written.
  void SayKeptTrouble(const AnsiString& trouble);
  void SetZajety(const AnsiString& text);
  // Enables or disables "Wydruk oczekujących" on the main thread.
  void SetPrintOutEnabled(bool enabled);
  void CloseDevice();
  void FreeSheet();
  // Runs a step of the job; one that fails for want of file descriptors is
  // tried again once some are free (TDescriptorWait).
  bool WhenDescriptorsFree(const std::function<bool()>& step);
  void AddTrayIcon();
  void RemoveTrayIcon();

  struct TMenuLink {
    TPopupMenu* menu = nullptr;
  };
  std::shared_ptr<TMenuLink> menu_link_;
  TTrayHost tray_;
  TJobState& state_;
  std::unique_ptr<TPrintDocument> device_;
  // Labels printers did not take, and the jobs held behind them, by printer.
  TKeptByPrinter kept_;
  // What the file of kept labels holds now.
  TKeptByPrinter on_disk_;
  // The copies of the job being stored that are neither in the buffer nor
  // kept yet, and their printer; taken_ while the job has been taken.
  TKeptLabels job_rest_;
  AnsiString job_printer_;
  bool taken_ = false;
  // The title and printer of the open document, and the labels of its pages
  // already drawn (those of the page being drawn are in the buffer).
  AnsiString doc_title_;
  AnsiString doc_printer_;
  std::deque<TKeptLabels> doc_labels_;
  // Set while the document is handed over and after a hand-over that got
  // no answer: its labels are kept under this title.
  AnsiString doubt_title_;
  // By printer with kept labels: when another printer's job may ask it again.
  std::map<AnsiString, std::chrono::steady_clock::time_point> retry_after_;
  HICON icon_ = nullptr;
};

// A text of the worker in the language of the program.
AnsiString WorkerText(const char* textId, const char* polishUtf8);
// The cause of a printer's state as one line for `blad`, naming the
// printer; empty for a ready printer.
AnsiString PrinterCause(const AnsiString& printer, TPrinterState state);
// Why a print request for the printer cannot be taken now, given the jobs
// the worker holds back: a printer that does not exist, or no room left to
// hold a job. The fronts of this build ask it before they answer.
TPrintRefusal PrintRequestRefusal(const AnsiString& printer, std::uint16_t heldJobs);
// What the file of kept labels may hold: no more than the worker ever keeps.
TSpoolBounds KeptFileBounds();
// True when the settings value of the server switches the footer on.
bool FooterSwitchedOn(const AnsiString& serviceName);

}  // namespace driver
