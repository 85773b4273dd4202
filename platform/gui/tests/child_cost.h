#pragma once
// Work that must stay cheap, measured where a fault cannot hurt the test
// run: in a child process (the test program run again for the one test, as
// GoogleTest's thread-safe death tests run it), with its address space
// capped at 1 GiB above what it already holds, so that a fault asking for
// gigabytes fails there instead of taking the machine's memory.
//
//   GTEST_FLAG_SET(death_test_style, "threadsafe");
//   EXPECT_EXIT(cost::ExitWithCost(work, 1.0, 64), ::testing::ExitedWithCode(0), "");
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

namespace cost {

// Runs `work` and ends the process: with code 0 when the work found no
// fault (returned ""), took under `seconds` of processor time and raised
// the peak resident memory by under `megabytes`; otherwise with code 1 and
// the faults on standard error. Processor time, not time on the clock: on
// a busy machine the child waits for a core far longer than it works, and
// only the work tells a fault.
[[noreturn]] inline void ExitWithCost(const std::function<std::string()>& work, double seconds, long megabytes) {
  long pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  const rlim_t cap = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{1} << 30);
  const rlimit limit{cap, cap};
  setrlimit(RLIMIT_AS, &limit);
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  std::string fault = work();
  getrusage(RUSAGE_SELF, &after);
  auto cpu = [](const rusage& r) {
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
  };
  const double took = cpu(after) - cpu(before);
  const long grew = (after.ru_maxrss - before.ru_maxrss) / 1024;  // kB to MB
  if (took >= seconds) fault += " took " + std::to_string(took) + " s of processor time;";
  if (grew >= megabytes) fault += " peak memory grew by " + std::to_string(grew) + " MB;";
  std::fputs(fault.c_str(), stderr);
  std::fflush(stderr);
  std::_Exit(fault.empty() ? 0 : 1);
}

}  // namespace cost
