// Print requests for a CUPS queue against the file printer, run by hand:
//   build/server/driver/qxs_gdi_request_bench
// A CUPS scheduler of the benchmark's own (as the tests start it) with one
// label printer queue; the TCP front with this build's check of the printer
// before a request is answered, on one loopback connection; a worker that
// takes every job at once. The median time from a print request's line to
// its "OK" for the queue and for "PDF", measured in turns, and the printer
// questions the scheduler got, and what a request costs that asks the
// scheduler itself. Goal: the queue at most 2x "PDF".
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/tests/line_client.h"
#include "platform/print/printer.h"
#include "platform/print/tests/cups_daemon.h"
#include "server/core/dde_front.h"
#include "server/core/tcp_front.h"
#include "server/driver/print_worker.h"

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// Microseconds of each request to its OK, the worker idle before each one
// (the wait is not counted).
std::vector<double> Requests(LineClient& c, const std::string& printer, int count) {
  const std::string line = R"({"params":{"drukarka":")" + printer +
                           R"(","format":"/etykiety/cena.qxs","ilosc":1},"fields":[{"nazwa":"Ser"},{"cena":"12,50"}]})";
  std::vector<double> times;
  for (int i = 0; i < count; ++i) {
    while (JobState().IsBusy() || JobState().PendingJobs()) std::this_thread::yield();
    const auto t0 = Clock::now();
    const std::string reply = c.Ask(line);
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    if (reply != R"({"status":"OK"})") {
      std::fprintf(stderr, "unexpected reply for %s: %s\n", printer.c_str(), reply.c_str());
      return {};
    }
  }
  return times;
}

}  // namespace

int main() {
  qx::testing::TCupsDaemon cups;
  if (!cups.Ok() || !cups.AddQueue("etykiety")) {
    std::fprintf(stderr, "no scheduler of the benchmark's own: %s\n", cups.Why().c_str());
    return 1;
  }
  JobState().SetSlotDefaults("PDF", "/etykiety/cena.qxs");
  std::atomic<bool> stop{false};
  std::thread worker([&] { JobState().ServeJobs([&] { return stop.load(); }, [](const TJob&) {}, 50); });

  TFrontsPolicy policy = TFrontsPolicy::Driver();
  policy.printRefusal = driver::PrintRequestRefusal;
  TDDEFront dde(policy, nullptr);
  TTCPFront tcp(policy, dde, nullptr);
  tcp.Open(0);
  LineClient c(tcp.QXSerwerTCP().BoundPorts().at(0));

  Requests(c, "PDF", 200);  // warm-up
  Requests(c, "etykiety", 200);
  std::vector<double> pdf, queue;
  const std::uint64_t questions0 = Printer()->StateQuestions();
  const auto start = Clock::now();
  // Spread over several seconds, so answers run out and are asked again.
  for (int round = 0; round < 12; ++round) {
    for (double t : Requests(c, "PDF", 300)) pdf.push_back(t);
    for (double t : Requests(c, "etykiety", 300)) queue.push_back(t);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const std::uint64_t questions = Printer()->StateQuestions() - questions0;
  if (pdf.empty() || queue.empty()) return 1;
  const double p = Median(pdf), q = Median(queue);
  auto mean = [](const std::vector<double>& v) {
    double sum = 0;
    for (double t : v) sum += t;
    return sum / static_cast<double>(v.size());
  };
  std::printf("print request to its OK, median of %zu: \"PDF\" %.1f us; CUPS queue %.1f us; ratio %.2fx (goal at most 2x)\n",
              pdf.size(), p, q, q / p);
  std::printf("the same, mean (the questions asked included): \"PDF\" %.1f us; CUPS queue %.1f us; ratio %.2fx\n",
              mean(pdf), mean(queue), mean(queue) / mean(pdf));
  std::printf("printer questions to the scheduler: %llu for %zu queue requests in %.1f s (one answer serves %d ms)\n",
              static_cast<unsigned long long>(questions), queue.size(), seconds, PRINTER_STATE_REUSE_MS);
  // A request that finds the answer run out asks the scheduler itself.
  std::vector<double> asking;
  for (int i = 0; i < 5; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(PRINTER_STATE_REUSE_MS + 50));
    for (double t : Requests(c, "etykiety", 1)) asking.push_back(t);
  }
  if (!asking.empty())
    std::printf("a CUPS queue request that asks the scheduler itself: median of %zu: %.1f us\n", asking.size(),
                Median(asking));
  stop = true;
  worker.join();
  tcp.Close();
  return 0;
}
