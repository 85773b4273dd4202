#pragma once
// The print worker of the thermal builds: one thread that takes each job
// from the job state and, for "maluj", sends the label in the build's
// printer language to a serial or parallel port at once. "zeruj" empties the
// job text; "drukuj" has nothing to do, as nothing is buffered.
//
// Every job arrives with its own copy of the label values, the printer (the
// port text) and the label file, taken when it was handed over. A job that
// fails leaves its reason in `blad`; the worker goes on with the next job.
//
// A build derives from TMain for its job text (BuildJobText) and, once it
// reads label files, its label reader (load_format). The frame of a job
// (port, label, print head, job text, send, port closed) is maluj.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/rtl/text.h"
#include "platform/rtl/threads.h"
#include "platform/system/handles.h"
#include "server/core/job_state.h"
#include "server/thermal/thermal_build.h"

class TQXSerwer;
struct DCB;
struct COMMTIMEOUTS;

namespace thermal {

// Printer dots per millimetre of every thermal printer served.
extern std::uint8_t dpm;

// Pauses of the worker; tests may shorten them.
struct TWorkerPauses {
  std::uint32_t afterJobText = 300;  // after every job text sent
  std::uint32_t afterMaluj = 250;    // after every job code 1
  std::uint32_t blink = 250;         // each of the four blinks after graphic data
};

class TMain : public TThread {
 public:
  // Graphic data goes out in pieces of this size, the tray icon blinking
  // between them.
  static constexpr std::uint32_t BIN_PIECE = 250;
  static constexpr int MAX_ELEMENTS = 100;

  // Made suspended; the creator starts it. The form (may be null) shows the
  // tray icon; the worker asks it for each change. Empties the job state's
  // `drukarka` and `format`.
  explicit TMain(TQXSerwer* form, const TThermalBuild& build = ThermalBuild(), TJobState& state = JobState());
  ~TMain() override;

  // Job code 1: the job frame (port, label file, print head, job text, send,
  // port closed).
  virtual void maluj();
  // True when the port that the job's printer text names is open in h_port.
  bool open_port();
  // Reads the job's label file when it changed; true when the label is there.
  // This build reads none: true.
  virtual bool load_format();
  // The build's job text for the loaded label and the job's values.
  virtual AnsiString BuildJobText();
  // Sends job_text to the port, with a copy in "etykieta.txt".
  bool drukuj();
  // Sends `length` bytes from bin_data in pieces, the tray icon blinking.
  bool drukuj_bin(std::uint32_t length);
  // Destroys the loaded elements.
  virtual void Clear();
  // Closes the port, when it is open, and forgets its text.
  void ClosePort();
  // The state after a job that broke off with an exception: no label
  // loaded (the next job reads it again), no graphic data, port closed.
  void Abandon();

  // The job being done (a copy taken when it was handed over).
  const TJob& Job() const { return job_; }
  void SetJobForTest(const TJob& job) { job_ = job; }

  TWorkerPauses pauses;
  AnsiString job_text;
  AnsiString port_name;    // the printer text h_port was opened for
  AnsiString format_name;  // label file whose elements are loaded; empty: read again
  std::int64_t format_time = 0;
  std::int64_t file_time = 0;
  std::uint32_t bin_len = 0;
  std::uint32_t job_len = 0;
  std::uint32_t written = 0;
  bool send_failed = false;
  int elements_cnt = 0;
  HANDLE h_port = nullptr;
  std::unique_ptr<DCB> dcb;
  std::unique_ptr<COMMTIMEOUTS> timeouts;
  struct TMmSize {
    std::int32_t x = 0;
    std::int32_t y = 0;
  };
  TMmSize label_size;
  std::array<std::uint8_t, MAX_ELEMENTS> kinds{};
  std::array<std::uint8_t, 16> page{};
  // Graphic data for drukuj_bin (not owned); null: nothing to send.
  const std::uint8_t* bin_data = nullptr;

 protected:
  void Execute() override;
  // Runs one job by its code.
  virtual void RunJob(const TJob& job);
  // Shows image `image` of the tray image list with the tip (the form
  // carries it to the main thread). Tests listen here.
  virtual void ShowTray(int image, const UnicodeString& tip);

  void SetBlad(const AnsiString& text);
  void SetZajety(const AnsiString& text);

  TQXSerwer* form_;
  const TThermalBuild& build_;
  TJobState& state_;
  TJob job_;

 private:
  void Blink(bool& on, const char* textId);
  void RestoreTray();
};

// A text of the thermal workers in the language of the program.
AnsiString WorkerText(const char* textId, const char* polishUtf8);

// The folder of this server's own files (the copy of the last job):
// $XDG_STATE_HOME, else ~/.local/state, then "Norvel" and the instance
// name (the single-instance lock's name), created when missing.
AnsiString ServerStateFolder();
// Writes the copy of a job, "etykieta.txt", into ServerStateFolder(); best
// effort, as the copy serves the user's eyes only.
bool WriteJobCopy(std::string_view data);

}  // namespace thermal
