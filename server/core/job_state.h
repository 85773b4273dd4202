#pragma once
// The label variable table and the job state of a print server.
//
// The request fronts (DDE on the main thread, one thread per TCP connection),
// the tray and the print worker all meet in these values. One lock guards
// every one of them: no thread reads or writes a value without holding it.
//
// Handing a job to the worker copies what the job needs (the 339 variables,
// the notes copy, the printer, the label file and the quantity) into a queue
// of pending jobs under that lock and then signals the auto-reset event
// `go_order`. The worker takes jobs from the queue in the order they were
// handed over and renders from its copy, so a job accepted while the worker
// is busy, or handed over twice before the worker woke, is never lost, and a
// later hand-over cannot change the values of a job already accepted.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/rtl/text.h"
#include "platform/rtl/threads.h"
#include "server/core/job_spool.h"
#include "server/core/mokvane_names.h"

// Job codes of the print worker.
enum : std::uint8_t {
  JOB_NONE = 0,    // nothing pending
  JOB_MALUJ = 1,   // "maluj": render the current label
  JOB_DRUKUJ = 2,  // "drukuj": print the buffered labels
  JOB_ZERUJ = 3,   // "zeruj": discard the buffered labels
};

// The busy text the fronts set when they hand over an ordered job.
inline constexpr const char* BUSY_ORDER_TEXT = "...";

// Everything the fronts, the tray and the worker share. Only reachable
// through TJobState, which holds the lock while the values are touched.
struct TJobValues {
  // The label variables, index 0..338 (field id = index + 1).
  std::array<AnsiString, MOKVANE_COUNT> Mokvane;
  // Whole copy of the notes value ("notatki"); used by the driver build only.
  AnsiString Mokvane_Notatki;
  // Code of the newest job handed over and not yet finished; 0 when idle.
  std::uint8_t order = JOB_NONE;
  // Number of copies for job code 1; kept between jobs.
  std::uint16_t ilosc = 0;
  // Labels waiting in the worker's sheet buffer (the thermal builds call it
  // ile_w_buf and keep it 0). Written by the worker only.
  std::uint16_t labels_cnt = 0;
  // Print jobs the worker holds back, by printer, until the labels waiting
  // for that printer, which did not take them, are printed (driver build
  // only). Written by the worker only.
  std::map<AnsiString, std::uint16_t> held_jobs;
  AnsiString drukarka;     // printer of the current job
  AnsiString format;       // full path of the label file of the current job
  AnsiString blad;         // last error of the worker
  AnsiString ostrzezenie;  // warning text
  AnsiString zajety;       // busy text: not empty while a job waits or runs
  AnsiString nieobslugiwaneZmienne;  // unhandled names of the last TCP print request
  AnsiString printer;      // printer of the server's printer slot
  AnsiString label;        // label file of the server's printer slot
};

// One job as the worker receives it: the code and a copy of its inputs taken
// when it was handed over.
struct TJob {
  std::uint8_t code = JOB_NONE;
  // The variables and the notes copy; filled for job code 1 only.
  std::array<AnsiString, MOKVANE_COUNT> Mokvane;
  AnsiString Mokvane_Notatki;
  AnsiString drukarka;
  AnsiString format;
  std::uint16_t ilosc = 0;
  // The job's number in the file of jobs; 0: not in it.
  std::uint32_t spool_number = 0;
};

class TJobState {
 public:
  // The worker waits for a job in slices of this length so that it can see a
  // request to stop between two slices.
  static constexpr std::uint32_t WAIT_SLICE_MS = 600;
  // Jobs that may wait for the worker at once; a hand-over beyond this is
  // refused (the front answers busy), so a flood cannot exhaust memory.
  static constexpr std::size_t MAX_PENDING_JOBS = 64;

  TJobState() = default;
  TJobState(const TJobState&) = delete;
  TJobState& operator=(const TJobState&) = delete;

  // Holds the lock for as long as it lives and gives the values. The lock is
  // re-entrant, so a holder may call the other operations of this class.
  class TLocked {
   public:
    TLocked(const TLocked&) = delete;
    TLocked& operator=(const TLocked&) = delete;
    ~TLocked() { state_.lock_.Leave(); }
    TJobValues* operator->() const { return &state_.v_; }
    TJobValues& operator*() const { return state_.v_; }
    // Hands job `code` to the worker (see TJobState::HandOver).
    bool HandOver(std::uint8_t code, bool setBusy = false) { return state_.HandOver(code, setBusy); }

   private:
    friend class TJobState;
    explicit TLocked(TJobState& s) : state_(s) { state_.lock_.Enter(); }
    TJobState& state_;
  };
  TLocked Lock() { return TLocked(*this); }

  // One value read or written under the lock:
  //   state.Get(&TJobValues::blad); state.Set(&TJobValues::zajety, "");
  template <class T>
  T Get(T TJobValues::*member) {
    TLocked l(*this);
    return (*l).*member;
  }
  template <class T, class U>
  void Set(T TJobValues::*member, U&& value) {
    TLocked l(*this);
    (*l).*member = std::forward<U>(value);
  }

  // Variables by index 0..338; outside the table reads give "" and writes
  // are refused (false).
  AnsiString GetVariable(int index);
  bool SetVariable(int index, AnsiString value);

  // True when the busy text, trimmed of blanks and control characters at
  // both ends, is not empty.
  bool IsBusy();

  // Start-up: the printer slot's printer and label file become the defaults
  // and the current job's printer and label file.
  void SetSlotDefaults(const AnsiString& printer, const AnsiString& label);

  // Hands a job to the worker, in this order: (when setBusy) `zajety` :=
  // "...", `order` := code, the job's inputs are copied into the queue of
  // pending jobs, `go_order` is signalled. Returns false, and changes
  // nothing, only when MAX_PENDING_JOBS jobs are already waiting.
  bool HandOver(std::uint8_t code, bool setBusy = false);

  // The worker's side. Takes the oldest pending job; when there is none,
  // waits on `go_order` for up to timeoutMs and looks again. Returns nothing
  // when no job came within the wait.
  std::optional<TJob> WaitForJob(std::uint32_t timeoutMs = WAIT_SLICE_MS);
  // Ends the job taken last, whatever its outcome: `order` := 0 and `zajety`
  // := "" when no further job waits; otherwise `order` is the newest waiting
  // job's code and `zajety` "...", as the queued job is still to run.
  void EndJob();
  // The worker's loop: until stop() answers true (asked between two waiting
  // slices and after every job), takes each job, runs it and ends it. An
  // exception that escapes run() is written into `blad`; the job still ends.
  // `between`, when given, runs before each wait for a job.
  void ServeJobs(const std::function<bool()>& stop, const std::function<void(const TJob&)>& run,
                 std::uint32_t sliceMs = WAIT_SLICE_MS, const std::function<void()>& between = {});

  // Number of jobs handed over and not yet taken by the worker.
  std::size_t PendingJobs();

  // The file of jobs in the working folder (see TJobSpool): from now on a
  // print job is handed over only once it is in the file. The file and the
  // files other runs of the server left beside it are taken where they can
  // be changed: their jobs wait first in the queue, and their kept labels
  // are the worker's to take (TakeStartKept). Whatever went wrong is said in
  // `blad`.
  void OpenSpool(const AnsiString& path, TSpoolBounds bounds);
  TJobSpool* Spool() { return spool_.get(); }
  // No file from now on (a benchmark's turn without one).
  void DropSpool() { spool_.reset(); }
  // The kept labels the start took from the files.
  TKeptByPrinter TakeStartKept();
  // The worker's side, while the file is not taken: takes it now if it can
  // (see TJobSpool::TakeOver); their jobs are queued first, their kept
  // labels come back to be merged. Tried at most every few seconds.
  std::optional<TKeptByPrinter> RetakeSpool(
      const std::function<TKeptByPrinter(const TKeptByPrinter& theirs)>& merged);
  // The file closed at the end: written whole with the labels kept, or
  // removed when nothing waits. False when the labels could not be written.
  bool CloseSpool(const TKeptByPrinter& kept);

 private:
  // Says in `blad` what became of taking the file, after what it holds;
  // `again`: a trouble said before is not said anew.
  void SaySpool(TJobSpool::TTake take, bool again = false);
  AnsiString spool_trouble_;
  // Queues the jobs taken from a file before those waiting.
  void QueueFirst(const std::map<std::uint32_t, TSpooledJob>& jobs);
  std::unique_ptr<TJobSpool> spool_;
  TKeptByPrinter start_kept_;
  std::uint32_t retake_after_ = 0;

  mutable TCriticalSection lock_;
  TJobValues v_;
  std::deque<TJob> pending_;
  TEvent go_order{false, false};  // auto-reset, created non-signalled
};

// The print jobs held back for the printer.
std::uint16_t HeldJobsFor(const TJobValues& values, const AnsiString& printer);

// The process-wide label variable table and job state.
TJobState& JobState();

// The quantity of a job from its text: a signed 32-bit decimal integer
// (optional sign, digits, nothing else) keeps its low 16 bits (70000 gives
// 4464, -1 gives 65535); any other text, the empty one included, gives 0.
std::uint16_t QuantityFromText(std::string_view text);
