#pragma once
// The server's file of jobs and kept labels in its working folder: a print
// job is in it before the front answers OK, and stays in it until the worker
// has taken it (the driver build keeps the labels no printer has taken yet
// in it too), so a stop, a crash or a kill of the server loses no job
// answered OK: the next start of the same server in that folder takes them.
//
// The file holds one descriptor from the start, used for every addition and
// every flush, so a server short of descriptors still keeps its jobs. An
// addition is one write on the caller's thread; its way to the disk is a
// thread of its own (a power cut costs the last moment's lines). The file is
// written whole only when it is taken, when it has grown long and at a stop.
//
// A file this server cannot change is never written over or removed: its
// labels are not taken (that would print them at every start). The server's
// own jobs then go to a file of their own beside it, named after the first
// with the process number and time inside; the next start takes both, and so
// does this server as soon as it can change the first.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/rtl/text.h"
#include "platform/system/disk_flusher.h"
#include "server/core/kept_labels.h"

class TJobSpool {
 public:
  // A file is read only up to this length; a longer one was never written by
  // the server (it refuses jobs that would take it past a quarter of it).
  // (The additions after a whole write stay below its length, so the file
  // never passes twice what it holds.)
  static constexpr std::uint64_t MAX_FILE_BYTES = 128u * 1024u * 1024u;
  static constexpr std::uint64_t MAX_ACCEPT_BYTES = MAX_FILE_BYTES / 4;
  // Changes added after a whole write before the file is written whole again.
  static constexpr std::size_t CHANGES_BEFORE_REWRITE = 1000;

  TJobSpool(AnsiString path, TSpoolBounds bounds);
  ~TJobSpool();
  TJobSpool(const TJobSpool&) = delete;
  TJobSpool& operator=(const TJobSpool&) = delete;

  const AnsiString& Path() const { return path_; }

  // What taking the files of the folder came to.
  enum class TTake {
    Taken,         // this server keeps its jobs in the file now
    AlreadyTaken,  // nothing to do
    NotTaken,      // the file cannot be changed (or made); error number kept
  };
  // Takes the file, and the files of this server's jobs that other runs left
  // beside it: `merged` gets their kept labels and gives back all the kept
  // labels the file is to hold (the caller's own with them). Damaged files
  // are set aside first (SetAside tells which). On success the file is
  // written whole with the labels, this spool's jobs not taken and theirs,
  // the other files are removed, and `theirs` holds what was taken (its jobs
  // under the numbers they have now).
  TTake TakeOver(const std::function<TKeptByPrinter(const TKeptByPrinter& theirs)>& merged, TSpoolContent& theirs);
  bool Taken();
  // Whether a file of this server waited when it was last looked for.
  bool FileFound();
  // The Windows error number of the last failed write, and the file.
  std::uint32_t LastError(AnsiString* path = nullptr);
  // Files set aside as damaged since the last call, each with why.
  std::vector<std::pair<AnsiString, std::string>> TakeSetAside();

  // A front's print job: it is in the file when this returns true, under
  // its number. False, with the last error set, when it cannot be written.
  bool Accept(const TSpooledJob& job, std::uint32_t& number);
  // The same with the job's lines made by `lines` for its number.
  bool Accept(const std::function<std::string(std::uint32_t number)>& lines, std::uint32_t& number);
  // Changes to the kept labels, after "K" for the job `taken` (0: none),
  // in one write.
  bool Append(std::string_view lines, std::uint32_t taken = 0);
  // The file written whole: the kept labels and the jobs not taken, but
  // `taken`.
  bool Rewrite(const TKeptByPrinter& kept, std::uint32_t taken = 0);
  // True when enough has been added since the last whole write that the
  // next change should write it whole.
  bool WantsRewrite();
  // The end: the file written whole, or removed when it would hold nothing.
  bool Finish(const TKeptByPrinter& kept);
  // The jobs answered OK and not taken yet.
  std::size_t PendingJobs();
  // Waits until what was added is on the disk.
  void WaitOnDisk();
  // A flush that failed since the last call, with its file.
  std::uint32_t TakeFlushFailure(AnsiString* path);

 private:
  bool AppendLocked(std::string_view text);
  bool RewriteLocked(const TKeptByPrinter& kept, const AnsiString& path);
  AnsiString OwnFileName() const;
  bool Fail(const AnsiString& path);

  const AnsiString path_;
  const TSpoolBounds bounds_;
  std::mutex mutex_;
  // The file written to now: the first one once taken, else this server's own.
  std::shared_ptr<TAppendFile> file_;
  bool taken_ = false;
  bool found_ = false;
  AnsiString own_;  // this server's own file while the first is not taken
  // Jobs not yet taken, by number, as their lines.
  std::map<std::uint32_t, std::string> pending_;
  std::uint32_t next_ = 1;
  std::vector<AnsiString> absorbed_;
  std::size_t changes_ = 0;
  std::uint64_t whole_bytes_ = 0;
  std::uint64_t added_bytes_ = 0;
  std::uint32_t error_ = 0;
  AnsiString error_path_;
  std::vector<std::pair<AnsiString, std::string>> set_aside_;
  std::unique_ptr<TDiskFlusher> flusher_;
};
