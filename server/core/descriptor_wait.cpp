/*
 * Repeats a worker's step until it succeeds, fails for another cause than descriptors, is told to
 * stop or runs out of time, and after a late success puts back the job texts the waiting changed.
 */
#include "server/core/descriptor_wait.h"

#include "platform/rtl/threads.h"
#include "platform/system/descriptors.h"
#include "server/core/server_identity.h"

bool TDescriptorWait::Retry(const std::function<bool()>& step) const {
  const AnsiString before = state.Get(&TJobValues::blad);
  const AnsiString busy = state.Get(&TJobValues::zajety);
  const std::uint32_t start = GetTickCount();
  AnsiString failed;
  bool waited = false;
  for (;;) {
    ForgetLastFailure();
    if (step()) break;
    // Giving up leaves `blad` and `zajety` as they stand. The unsigned subtraction stays right
    // when the tick count wraps.
    if (!ShortOfDescriptors() || (stop && stop()) || GetTickCount() - start >= LIMIT_MS) return false;
    failed = state.Get(&TJobValues::blad);
    state.Set(&TJobValues::zajety, waiting);
    if (!waited) ServerLog(AnsiString("print worker: no file descriptor free; the job waits for one"));
    waited = true;
    Sleep(PAUSE_MS);
  }
  if (waited) {
    ServerLog(AnsiString("print worker: file descriptors free again; the job goes on"));
    // What the failed tries left behind goes; what the step itself set stays.
    auto l = state.Lock();
    if (l->blad == failed) l->blad = before;
    if (l->zajety == waiting) l->zajety = busy;
  }
  return true;
}
