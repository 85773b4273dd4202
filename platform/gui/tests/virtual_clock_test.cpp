// The virtual clock: tick count, Sleep and timers without real waits.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gui/application.h"
#include "platform/gui/controls.h"
#include "platform/gui/forms.h"
#include "platform/gui/test_support.h"
#include "platform/gui/tests/make_control.h"
#include "platform/rtl/threads.h"

using namespace qx::gui::testing;

namespace {

// Records when (in virtual milliseconds since `start`) it gets WM_TIMER.
class TimerLog : public TCustomControl {
 public:
  explicit TimerLog(TComponent* owner) : TCustomControl(owner) {}
  std::uint64_t start = 0;
  // Pairs of timer identifier and virtual milliseconds since start.
  std::vector<std::pair<std::uintptr_t, std::uint64_t>> ticks;
  void WndProc(TMessage& m) override {
    // Advance sets the clock to a timer's due time before firing it, so the tick count read here
    // is that due time.
    if (m.Msg == WM_TIMER) ticks.push_back({m.WParam, GetTickCount64() - start});
    TCustomControl::WndProc(m);
  }
};

TEST(VirtualClock, WindowTimersFireAtTheirDueTimesInOrder) {
  VirtualClock clock;
  TForm form(nullptr);
  form.SetBounds(0, 0, 200, 100);
  auto* log = Make<TimerLog>(&form, 0, 0, 50, 50);
  log->start = GetTickCount64();
  ASSERT_EQ(SetTimer(log->Handle(), 1, 60, nullptr), 1u);
  ASSERT_EQ(SetTimer(log->Handle(), 2, 100, nullptr), 2u);
  clock.Advance(59);
  EXPECT_TRUE(log->ticks.empty());
  clock.Advance(141);
  using Tick = std::pair<std::uintptr_t, std::uint64_t>;
  // The clock has moved 59 + 141 = 200 ms. The 60 ms timer is due at 60, 120 and 180, the 100 ms
  // timer at 100 and 200. A timer due exactly at the end of the advance still fires.
  EXPECT_EQ(log->ticks, (std::vector<Tick>{{1, 60}, {2, 100}, {1, 120}, {1, 180}, {2, 200}}));
  // Nothing arrives by itself: real time passing does not count.
  ProcessMessagesFor(20);
  EXPECT_EQ(log->ticks.size(), 5u);
  EXPECT_EQ(KillTimer(log->Handle(), 1), 1);
  EXPECT_EQ(KillTimer(log->Handle(), 1), 0);
  log->ticks.clear();
  clock.Advance(100);
  // The second timer, last fired at 200, is due again at 300, just where this advance ends. The
  // killed first timer would have added ticks at 240 and 300.
  EXPECT_EQ(log->ticks, (std::vector<Tick>{{2, 300}}));
}

TEST(VirtualClock, SleepReturnsAtOnceAndMovesTheTime) {
  VirtualClock clock;
  const std::uint64_t before = GetTickCount64();
  const auto real = std::chrono::steady_clock::now();
  Sleep(1000);
  EXPECT_EQ(GetTickCount64() - before, 1000u);
  // A real wait of 1000 ms would break this bound.
  EXPECT_LT(std::chrono::steady_clock::now() - real, std::chrono::milliseconds(500));
  EXPECT_EQ(clock.Now(), GetTickCount64());
}

TEST(VirtualClock, TTimerRunsOnIt) {
  VirtualClock clock;
  TTimer timer(nullptr);
  int fired = 0;
  timer.OnTimer.Code = [&](TObject*) { ++fired; };
  timer.SetInterval(250);
  clock.Advance(1000);
  // Due at 250, 500, 750 and 1000.
  EXPECT_EQ(fired, 4);
  timer.SetEnabled(false);
  clock.Advance(1000);
  EXPECT_EQ(fired, 4);
}

}  // namespace
