#pragma once
// Threads, a re-entrant critical section, events and the tick count.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/rtl/object.h"

// Re-entrant lock, as a Windows critical section is.
class TCriticalSection : public TObject {
  QX_CLASS(TCriticalSection, TObject)
 public:
  void Enter() { m_.lock(); }
  void Leave() { m_.unlock(); }
  void Acquire() { Enter(); }
  void Release() { Leave(); }
  bool TryEnter() { return m_.try_lock(); }
  // For std::lock_guard and friends.
  void lock() { Enter(); }
  void unlock() { Leave(); }

 private:
  std::recursive_mutex m_;
};

enum class TWaitResult { wrSignaled, wrTimeout, wrAbandoned, wrError };
constexpr std::uint32_t INFINITE = 0xFFFFFFFFu;

// An event: manual-reset stays set until reset; auto-reset wakes one waiter
// and clears itself.
class TEvent : public TObject {
  QX_CLASS(TEvent, TObject)
 public:
  explicit TEvent(bool manualReset = false, bool initialState = false)
      : manual_(manualReset), set_(initialState) {}
  void SetEvent();
  void ResetEvent();
  TWaitResult WaitFor(std::uint32_t timeoutMs = INFINITE);
  bool IsSet() const;

 private:
  bool manual_;
  bool set_;
  mutable std::mutex m_;
  std::condition_variable cv_;
};

// Milliseconds since an arbitrary start, wrapping at 2^32 like GetTickCount.
std::uint32_t GetTickCount();
std::uint64_t GetTickCount64();
std::uint32_t GetCurrentThreadId();
void Sleep(std::uint32_t ms);

// Where GetTickCount and Sleep take their time from. Tests install a
// virtual source so that waits cost no real time; null restores the
// system's monotonic clock. The source must outlive its installation.
class TClockSource {
 public:
  virtual ~TClockSource() = default;
  virtual std::uint64_t NowMs() = 0;
  virtual void SleepMs(std::uint32_t ms) = 0;
};
void SetClockSource(TClockSource* source);
TClockSource* GetClockSource();

// A thread object: Execute runs on the new thread once Start is called;
// Terminate only sets the flag that Execute is expected to watch.
class TThread : public TObject {
  QX_CLASS(TThread, TObject)
 public:
  TThread() = default;
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;
  // The derived class must have stopped its thread (WaitFor) before its own
  // members go; the base waits here as a last resort.
  ~TThread() override;

  void Start();
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }
  // Waits for Execute to return; returns ReturnValue.
  int WaitFor();
  bool Finished() const { return finished_; }
  bool Started() const { return started_; }
  int ReturnValue = 0;

 protected:
  virtual void Execute() = 0;

 private:
  std::thread thread_;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};
  bool started_ = false;
};
