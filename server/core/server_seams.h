#pragma once
// What a print server build plugs into the shell: its print worker and its
// request fronts (the DDE service and the TCP listener).
#include <functional>
#include <memory>

#include "platform/rtl/text.h"
#include "platform/rtl/threads.h"

class TQXSerwer;

// The request fronts. The shell opens them last at start-up (DDE before
// TCP) and closes them first at the end, before the worker stops, so no job
// arrives that nobody would print. Every operation runs on the main thread.
class TRequestFronts {
 public:
  virtual ~TRequestFronts() = default;
  // Registers the DDE service under the name; raises when it cannot.
  virtual void OpenDDE(const AnsiString& serviceName) = 0;
  // Opens the TCP listener on the port; raises when it cannot (port in use).
  virtual void OpenTCP(int port) = 0;
  // "-tcp" mode: opens the listener on the port the start parameters give,
  // or the first free one, and settles TStartParam's TCP values. False when
  // no port opened; the front has then said why.
  virtual bool PrzydzielPortTCP() = 0;
  // Unregisters the service and closes the listener with its connections;
  // both do nothing when the front is not open.
  virtual void CloseDDE() = 0;
  virtual void CloseTCP() = 0;
};

// The print worker: a thread serving the job state. The shell creates it
// (not started), sets the slot defaults, starts it, and at the end asks it to
// stop (Terminate) and waits for it once the jobs handed over are done. The
// worker never touches the tray or the menu itself: it asks the main form
// (TQXSerwer::PostPrintOutEnabled, TQXSerwer::PostTrayIcon).
using TWorkerFactory = std::function<std::unique_ptr<TThread>(TQXSerwer& form)>;
using TFrontsFactory = std::function<std::unique_ptr<TRequestFronts>(TQXSerwer& form)>;
