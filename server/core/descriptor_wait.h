#pragma once
// A print worker's step that may fail only because the process has no file
// descriptor to spare at that moment (connections, label files, pictures,
// fonts and the printer output share one table): instead of dropping a job
// that was answered OK, the step is tried again once descriptors are free.
#include <cstdint>
#include <functional>

#include "platform/rtl/text.h"
#include "server/core/job_state.h"

struct TDescriptorWait {
  // Pause between two tries, and the longest wait for one step.
  static constexpr std::uint32_t PAUSE_MS = 150;
  static constexpr std::uint32_t LIMIT_MS = 60000;

  TJobState& state;
  // The busy text shown while the step waits.
  AnsiString waiting;
  // Asked between two tries: true ends the wait (the worker is stopping).
  std::function<bool()> stop;

  // Runs step; while it fails for want of descriptors, shows `waiting` as
  // the busy text, pauses and tries again, for at most LIMIT_MS. The result
  // is the last try's. When a later try succeeds, the error text the failed
  // tries left is taken back, so `blad` reads as it did before the step.
  bool Retry(const std::function<bool()>& step) const;
};
