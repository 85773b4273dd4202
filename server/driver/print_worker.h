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
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

#include "platform/gui/menus.h"
#include "platform/print/printer.h"
#include "platform/gui/tray.h"
#include "platform/rtl/threads.h"
#include "server/core/front_policy.h"
#include "server/core/job_state.h"
#include "server/driver/elements.h"

class TCustomImageList;

namespace driver {

// One label waiting in the sheet buffer: its own values, each cut to 1023
// bytes, and its own whole notes text.
struct TLabelCopy {
  std::array<AnsiString, MOKVANE_COUNT> Mokvane;
  AnsiString Mokvane_Notatki;
};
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

  // Print jobs held back at most while labels wait for a printer that does
  // not take them; beyond it the fronts refuse print requests as busy.
  static constexpr std::uint16_t MAX_HELD_JOBS = 16;

  // Job code 1: buffers the job's quantity of copies of the current label
  // and prints each sheet as it fills. Labels kept from a sheet that could
  // not be printed are tried again first; while they cannot be printed, a
  // job whose copies cannot join them is held back, whole or in part, and
  // stored after them, so no copy of it is lost.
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

  // Buffered labels, as published to the job state.
  std::uint16_t labels_cnt = 0;
  // The printer the buffered labels were stored for; they print there and
  // nowhere else.
  AnsiString buffer_printer;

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
  std::array<std::unique_ptr<TLabelCopy>, MAX_LABELS> buffer;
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
  // Stores one job; the number of its copies that could not be stored
  // because the labels kept in the buffer still wait for their printer (0
  // when the job is done, stored or refused with the reason in `blad`).
  std::uint16_t StoreJob(const TJob& job);
  // Stores the held jobs in order, as far as the buffer lets them.
  void StoreHeld();
  void SetHeld();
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
  // Jobs, or what is left of them, waiting for the kept labels to print.
  std::deque<TJob> held_;
  // The title of the open document, and of the document whose labels were
  // kept when the printer did not take it, with their number.
  AnsiString doc_title_;
  AnsiString kept_title_;
  std::uint16_t kept_labels_ = 0;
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
