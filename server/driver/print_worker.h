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
#include "server/driver/kept_labels.h"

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
  // for other printers do not hold it back.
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
  // The file in which labels that no printer took are left at the end,
  // and from which they are taken at the start; empty: none.
  AnsiString kept_file;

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
    std::uint32_t left = 0;      // copies not stored because of it
  };
  // Stores `count` copies of one label for the printer, printing every
  // sheet that fills. A refusal (no label file, no printer, a page no
  // paper holds) ends them with the reason in `blad`. When the printer does
  // not take a sheet, its labels stay in the buffer for the caller to keep
  // and the rest of the copies are not stored.
  TStored StoreLabels(const AnsiString& printer, const AnsiString& labelFile,
                      const std::shared_ptr<const TLabelCopy>& values, std::uint32_t count);
  // The label file can be read and the printer exists; false with the
  // reason in `blad`.
  bool CheckJob(const AnsiString& printer, const AnsiString& labelFile);
  // Prints the buffer as one document; on a refusal that waiting cannot
  // change its labels go, otherwise a sheet not printed stays buffered.
  bool PrintSheet();
  // Moves the buffered labels in front of those kept for their printer.
  void KeepSheet();
  // Prints the labels kept for the printer, in order, and the last sheet
  // of them; false when the printer still does not take them.
  bool FlushKept(const AnsiString& printer);
  // Prints the labels kept for other printers than `skip`; with onlyReady
  // only for printers past their pause that say they take jobs now.
  void RetryKept(bool onlyReady, const AnsiString& skip);
  // Labels kept, held jobs per printer and the tray item, published.
  void PublishKept();
  // The file of kept labels follows them: written while labels are kept,
  // removed when none are.
  void SaveKept();
  void LoadKept();
  std::uint32_t KeptLabels() const;
  // "(1)"-style message of a printer that cannot be used, with the cause.
  AnsiString PrinterError(const AnsiString& message, const AnsiString& printer, TPrinterState state) const;
  void Discard();
  void SetLabelsCnt(std::uint16_t n);
  void SetBlad(const AnsiString& text);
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
  // What the file of kept labels holds now (its text's hash; 0: no file).
  std::size_t kept_file_hash_ = 0;
  // The title of the open document.
  AnsiString doc_title_;
  // By printer: the title of the sheet it did not take, with its number of
  // labels, so the same sheet goes again under the same title.
  struct TKeptTitle {
    AnsiString title;
    std::uint16_t labels = 0;
  };
  std::map<AnsiString, TKeptTitle> kept_titles_;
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
// True when the settings value of the server switches the footer on.
bool FooterSwitchedOn(const AnsiString& serviceName);

}  // namespace driver
