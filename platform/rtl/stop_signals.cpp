#include "platform/rtl/stop_signals.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The handler only writes the signal's number to a pipe; a thread of our
// own reads it and calls the program back.
int g_pipe[2] = {-1, -1};
std::atomic<int> g_caught{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free counter");

std::mutex g_mutex;  // guards g_on_stop and its calls
std::function<void(const std::string&)> g_on_stop;

const char* SignalName(int sig) {
  switch (sig) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return "signal";
  }
}

void OnSignal(int sig) {
  if (g_caught.fetch_add(1) > 0) {
    // The second one: what the signal does when nobody catches it. It is
    // blocked while this handler runs and arrives as soon as it returns.
    signal(sig, SIG_DFL);
    raise(sig);
    return;
  }
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(sig);
  ssize_t written = write(g_pipe[1], &byte, 1);
  (void)written;
  errno = saved;
}

void Watch() {
  for (;;) {
    unsigned char byte = 0;
    const ssize_t n = read(g_pipe[0], &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n != 1) return;
    std::lock_guard<std::mutex> g(g_mutex);
    if (g_on_stop) g_on_stop(SignalName(byte));
  }
}

bool StartWatcher() {
  if (pipe2(g_pipe, O_CLOEXEC) != 0) return false;
  std::thread(Watch).detach();
  return true;
}

void SetHandlers(void (*handler)(int)) {
  struct sigaction a = {};
  a.sa_handler = handler;
  sigemptyset(&a.sa_mask);
  for (int s : kSignals) sigaddset(&a.sa_mask, s);
  a.sa_flags = SA_RESTART;
  for (int s : kSignals) sigaction(s, &a, nullptr);
}

}  // namespace

void CatchStopSignals(std::function<void(const std::string& signalName)> onStop) {
  static const bool watching = StartWatcher();
  if (!watching) return;  // no pipe: the signals keep ending the program at once
  {
    std::lock_guard<std::mutex> g(g_mutex);
    g_on_stop = std::move(onStop);
  }
  g_caught = 0;
  SetHandlers(OnSignal);
}

void ReleaseStopSignals() {
  SetHandlers(SIG_DFL);
  std::lock_guard<std::mutex> g(g_mutex);
  g_on_stop = nullptr;
}
