/*
 * Keeps one list of timers for the main thread and fires them in order of virtual due time. A
 * VirtualClock must be installed before a timer is started, since the due time is counted from it.
 * Its Advance picks the earliest timer, moves the time there and runs the function, until nothing
 * is due in the span. Destroying the clock drops the timers left.
 */
#include "platform/gui/virtual_timers.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "platform/gui/test_support.h"
#include "platform/rtl/threads.h"

namespace qx::gui {
namespace {

struct VirtualTimer {
  const void* owner;
  std::uintptr_t id;
  std::uint64_t due;
  unsigned interval;
  bool single_shot;
  std::uint64_t order;  // timers due at the same moment fire in start order
  // Shared so that Advance can keep the function alive while it runs, even if it stops its own
  // timer.
  std::shared_ptr<std::function<void()>> fire;
};

struct Scheduler {
  std::vector<VirtualTimer> timers;
  std::uint64_t next_order = 0;
};

testing::VirtualClock* g_clock = nullptr;  // main thread only

Scheduler& Timers() {
  static Scheduler s;
  return s;
}

}  // namespace

bool VirtualTimeActive() { return g_clock != nullptr; }

void StartVirtualTimer(const void* owner, std::uintptr_t id, unsigned ms, bool single_shot,
                       std::function<void()> fire) {
  StopVirtualTimer(owner, id);
  Scheduler& s = Timers();
  // An interval of 0 would stay due at the same moment and keep Advance looping for ever.
  const unsigned interval = std::max(ms, 1u);
  s.timers.push_back({owner, id, g_clock->Now() + interval, interval, single_shot, s.next_order++,
                      std::make_shared<std::function<void()>>(std::move(fire))});
}

bool StopVirtualTimer(const void* owner, std::uintptr_t id) {
  auto& v = Timers().timers;
  auto it = std::find_if(v.begin(), v.end(), [&](const VirtualTimer& t) { return t.owner == owner && t.id == id; });
  if (it == v.end()) return false;
  v.erase(it);
  return true;
}

void StopVirtualTimers(const void* owner) {
  auto& v = Timers().timers;
  v.erase(std::remove_if(v.begin(), v.end(), [&](const VirtualTimer& t) { return t.owner == owner; }), v.end());
}

namespace testing {

VirtualClock::VirtualClock() : now_(GetTickCount64()) {
  g_clock = this;
  SetClockSource(this);
}

VirtualClock::~VirtualClock() {
  SetClockSource(nullptr);
  g_clock = nullptr;
  Timers().timers.clear();
}

void VirtualClock::SleepMs(std::uint32_t ms) { now_ += ms; }

void VirtualClock::Advance(std::uint32_t ms) {
  // Fixed before any handler runs, so a Sleep inside a handler uses up part of this span and does
  // not extend it.
  const std::uint64_t until = now_.load() + ms;
  auto& v = Timers().timers;
  for (;;) {
    // The earliest due timer; what a handler starts or stops counts at once.
    auto next = std::min_element(v.begin(), v.end(), [](const VirtualTimer& a, const VirtualTimer& b) {
      return a.due != b.due ? a.due < b.due : a.order < b.order;
    });
    if (next == v.end() || next->due > until) break;
    // A handler that slept may have passed this due time already; the clock must not go back.
    if (next->due > now_.load()) now_ = next->due;
    std::shared_ptr<std::function<void()>> fire = next->fire;
    if (next->single_shot) {
      v.erase(next);
    } else {
      // Counted from the due time and set before the handler runs, so late firing does not shift
      // later ticks.
      next->due += next->interval;
    }
    (*fire)();
  }
  if (until > now_.load()) now_ = until;
}

}  // namespace testing
}  // namespace qx::gui
