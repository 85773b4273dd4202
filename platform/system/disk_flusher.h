#pragma once
// Brings what a program has written to a file onto the disk on a thread of
// its own, so that the writer does not wait for the disk: a file that must
// survive a power cut, written a line at a time, costs its writer one
// request per line and the disk one flush per burst of lines.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/rtl/text.h"
#include "platform/system/file_system.h"

class TDiskFlusher {
 public:
  // After a flush the next one waits this long, so that a writer adding
  // lines without a break is held back by the disk a few times a second
  // at most; what was asked is on the disk within about this time.
  static constexpr std::chrono::milliseconds FLUSH_PAUSE{100};

  TDiskFlusher();
  // Flushes what was asked before, then ends its thread.
  ~TDiskFlusher();
  TDiskFlusher(const TDiskFlusher&) = delete;
  TDiskFlusher& operator=(const TDiskFlusher&) = delete;

  // Asks for the file's data on the disk, and with withFolder its name too
  // (a file just made); returns at once. Requests for one file before the
  // flush starts are served by that flush. The flush uses the file's own
  // descriptor, so it needs none that printing may be short of.
  void Flush(std::shared_ptr<TAppendFile> file, bool withFolder);
  // Waits until everything asked before the call is on the disk.
  void Wait();
  // The Windows error number of a flush that failed since the last call
  // (0: none), and the file it was for.
  std::uint32_t TakeFailure(AnsiString* path = nullptr);

 private:
  void Run();
  // Takes the waiting request and flushes its file with the mutex let go,
  // noting a failure.
  void FlushWaiting(std::unique_lock<std::mutex>& l);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::shared_ptr<TAppendFile> file_;
  bool pending_ = false;
  bool folder_ = false;
  bool stop_ = false;
  std::uint64_t asked_ = 0;
  std::uint64_t flushed_ = 0;
  std::uint32_t failure_ = 0;
  AnsiString failed_path_;
  std::thread thread_;
};
