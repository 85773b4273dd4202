// The stop signals sent to the test's own process (in a child of the death
// test, so the runner itself keeps its signals).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "platform/rtl/stop_signals.h"

namespace {

using namespace std::chrono_literals;

// The name of the signal the catcher handed over, "" when none came in 5 s.
std::string Caught(std::future<std::string>& f) {
  return f.wait_for(5s) == std::future_status::ready ? f.get() : std::string();
}

TEST(StopSignals, TheFirstIsHandedOverAndTheSecondEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int first : {SIGTERM, SIGINT, SIGHUP}) {
    EXPECT_EXIT(
        {
          std::promise<std::string> got;
          auto f = got.get_future();
          CatchStopSignals([&got](const std::string& name) { got.set_value(name); });
          raise(first);
          const std::string name = Caught(f);
          if (name != (first == SIGTERM ? "SIGTERM" : first == SIGINT ? "SIGINT" : "SIGHUP")) _exit(10);
          raise(SIGTERM);
          std::this_thread::sleep_for(1s);
          _exit(11);
        },
        ::testing::KilledBySignal(SIGTERM), "")
        << first;
  }
}

TEST(StopSignals, ReleasedTheyEndTheProcessAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        CatchStopSignals([](const std::string&) { _exit(10); });
        ReleaseStopSignals();
        raise(SIGINT);
        std::this_thread::sleep_for(1s);
        _exit(11);
      },
      ::testing::KilledBySignal(SIGINT), "");
}

}  // namespace
