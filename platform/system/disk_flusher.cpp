#include "platform/system/disk_flusher.h"

#include "platform/system/file_system.h"
#include "platform/system/last_error.h"

TDiskFlusher::TDiskFlusher() : thread_([this] { Run(); }) {}

TDiskFlusher::~TDiskFlusher() {
  {
    std::lock_guard<std::mutex> l(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void TDiskFlusher::Flush(std::shared_ptr<TAppendFile> file, bool withFolder) {
  if (!file) return;
  std::unique_lock<std::mutex> l(mutex_);
  // A request for another file than the one waiting flushes that one first,
  // here: both were asked for, and neither may be left out.
  if (pending_ && file_ != file) FlushWaiting(l);
  folder_ = (pending_ && folder_) || withFolder;
  file_ = std::move(file);
  pending_ = true;
  ++asked_;
  l.unlock();
  wake_.notify_one();
}

void TDiskFlusher::Wait() {
  std::unique_lock<std::mutex> l(mutex_);
  const std::uint64_t target = asked_;
  done_.wait(l, [&] { return flushed_ >= target; });
}

std::uint32_t TDiskFlusher::TakeFailure(AnsiString* path) {
  std::lock_guard<std::mutex> l(mutex_);
  const std::uint32_t failure = failure_;
  if (path) *path = failed_path_;
  failure_ = 0;
  failed_path_.clear();
  return failure;
}

void TDiskFlusher::FlushWaiting(std::unique_lock<std::mutex>& l) {
  const std::shared_ptr<TAppendFile> file = std::move(file_);
  const bool folder = folder_;
  pending_ = false;
  folder_ = false;
  l.unlock();
  const bool ok = file->Flush(folder);
  const std::uint32_t error = ok ? 0 : GetLastError();
  l.lock();
  if (error == 0) return;
  failure_ = error;
  failed_path_ = file->Path();
}

void TDiskFlusher::Run() {
  std::unique_lock<std::mutex> l(mutex_);
  for (;;) {
    wake_.wait(l, [&] { return pending_ || stop_; });
    if (!pending_) return;
    const std::uint64_t asked = asked_;
    FlushWaiting(l);
    flushed_ = asked;
    done_.notify_all();
    // A flush holds the file's writer back while it runs: the lines of the
    // next moment wait for one flush together.
    wake_.wait_for(l, FLUSH_PAUSE, [&] { return stop_; });
  }
}
