/*
 * Queues the first stop signal onto the main thread through Application; without an Application,
 * the signal's callback does not run.
 */
#include "platform/gui/session_end.h"

#include "platform/gui/application.h"
#include "platform/rtl/stop_signals.h"

void CatchEndOfSession(std::function<void(const std::string& signalName)> onEnd) {
  if (!onEnd) {
    ReleaseStopSignals();
    return;
  }
  CatchStopSignals([onEnd = std::move(onEnd)](const std::string& name) {
    if (Application) Application->QueueOnMainThread([onEnd, name] { onEnd(name); });
  });
}
