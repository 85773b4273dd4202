#include "platform/rtl/threads.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

void TEvent::SetEvent() {
  {
    std::lock_guard<std::mutex> g(m_);
    set_ = true;
  }
  if (manual_) cv_.notify_all();
  else cv_.notify_one();
}

void TEvent::ResetEvent() {
  std::lock_guard<std::mutex> g(m_);
  set_ = false;
}

bool TEvent::IsSet() const {
  std::lock_guard<std::mutex> g(m_);
  return set_;
}

TWaitResult TEvent::WaitFor(std::uint32_t timeoutMs) {
  std::unique_lock<std::mutex> l(m_);
  auto ready = [this] { return set_; };
  if (timeoutMs == INFINITE) {
    cv_.wait(l, ready);
  } else if (!cv_.wait_for(l, std::chrono::milliseconds(timeoutMs), ready)) {
    return TWaitResult::wrTimeout;
  }
  if (!manual_) set_ = false;
  return TWaitResult::wrSignaled;
}

namespace {
std::atomic<TClockSource*> g_clock_source{nullptr};
}  // namespace

void SetClockSource(TClockSource* source) { g_clock_source.store(source); }
TClockSource* GetClockSource() { return g_clock_source.load(); }

std::uint64_t GetTickCount64() {
  if (TClockSource* c = g_clock_source.load()) return c->NowMs();
  using namespace std::chrono;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::uint32_t GetTickCount() { return static_cast<std::uint32_t>(GetTickCount64()); }

// The kernel's number for the thread, as ps -L, /proc and debuggers show it;
// unique among the threads alive at one time.
std::uint32_t GetCurrentThreadId() { return static_cast<std::uint32_t>(syscall(SYS_gettid)); }

void Sleep(std::uint32_t ms) {
  if (TClockSource* c = g_clock_source.load()) {
    c->SleepMs(ms);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

TThread::~TThread() {
  if (thread_.joinable()) {
    Terminate();
    thread_.join();
  }
}

void TThread::Start() {
  if (started_) return;
  started_ = true;
  thread_ = std::thread([this] {
    try {
      Execute();
    } catch (...) {
      // An exception must not leave the thread; Execute reports its own errors.
    }
    finished_ = true;
  });
}

int TThread::WaitFor() {
  if (thread_.joinable()) thread_.join();
  return ReturnValue;
}
