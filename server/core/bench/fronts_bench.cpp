// The request fronts' speed, run by hand:
//   build/server/core/qxs_fronts_bench
// On one loopback connection: info requests per second and the median time
// from a print request's line to its "OK", each beside a bare echo server
// (the same listener answering every line with itself) in the same run; the
// print job is written to a file of jobs before its "OK", as in a server. Then
// the parse and flattening of a print request with all 339 variables filled
// beside nlohmann::json::parse of the same text alone.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/tcp_server.h"
#include "server/core/dde_front.h"
#include "server/core/job_state.h"
#include "server/core/json_parser.h"
#include "server/core/tcp_front.h"
#include "platform/net/tests/line_client.h"

namespace {

using Clock = std::chrono::steady_clock;

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// Round trips of one line on one connection: per second and the median.
struct Trips {
  double perSecond = 0;
  double medianUs = 0;
};
Trips RoundTrips(std::uint16_t port, const std::string& line, int count, const std::string& expectPrefix) {
  LineClient c(port);
  std::vector<double> times;
  auto idle = [] {
    while (JobState().IsBusy() || JobState().PendingJobs()) std::this_thread::yield();
  };
  times.reserve(static_cast<std::size_t>(count));
  const auto start = Clock::now();
  Clock::duration waited{};
  for (int i = 0; i < count; ++i) {
    // A print request finds the worker idle, as a client that waited for
    // "zajety" to be empty would; the wait is not counted.
    const auto w0 = Clock::now();
    idle();
    waited += Clock::now() - w0;
    const auto t0 = Clock::now();
    std::string r = c.Ask(line);
    times.push_back(Micros(Clock::now() - t0));
    if (r.rfind(expectPrefix, 0) != 0) {
      std::fprintf(stderr, "unexpected reply: %.80s\n", r.c_str());
      return {};
    }
  }
  const double total = Micros(Clock::now() - start - waited);
  std::nth_element(times.begin(), times.begin() + count / 2, times.end());
  return {count / (total / 1e6), times[static_cast<std::size_t>(count / 2)]};
}

std::string PrintRequest() {
  std::string fields;
  for (int i = 0; i < MOKVANE_COUNT; ++i) {
    if (i) fields += ",";
    // About 15 KB in all, a few Polish letters and letter codes among them.
    fields += "\"" + std::string(MokvaneNames[static_cast<std::size_t>(i)]) + "\":\"Wartość " + std::to_string(i) +
              " Ma\\\\lgorzata 12,50 zł\"";
  }
  return R"({"params":{"drukarka":"PDF","format":"/etykiety/cena.qxs","ilosc":1},"fields":[{)" + fields + "}]}";
}

}  // namespace

int main() {
  JobState().SetSlotDefaults("PDF", "/etykiety/cena.qxs");
  // As in a server, a print job is in the file of jobs before its OK; the
  // file lives in a folder of the benchmark's own.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("qx-fronts-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  JobState().OpenSpool((folder / "oczekujace_QXS_GDI.txt").string(),
                       {16, 768, KEPT_FILE_MAX_PRINTERS, KEPT_FILE_MAX_JOBS});
  // A worker that takes every job at once, and writes the file anew once
  // it has grown, as a thermal server's does.
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    JobState().ServeJobs([&] { return stop.load(); },
                         [](const TJob& job) {
                           TJobSpool* spool = JobState().Spool();
                           spool->Append({}, job.spool_number);
                           if (spool->WantsRewrite()) spool->Rewrite({});
                         },
                         50);
  });

  TDDEFront dde(TFrontsPolicy::Driver(), nullptr);
  TTCPFront tcp(TFrontsPolicy::Driver(), dde, nullptr);
  tcp.Open(0);
  const std::uint16_t port = tcp.QXSerwerTCP().BoundPorts().at(0);

  TIdTCPServer echo;
  echo.OnConnect = [](TIdContext& c) { c.Connection().IOHandler().MaxLineLength = TCP_MAX_LINE_LENGTH; };
  echo.OnExecute = [](TIdContext& c) { c.Connection().IOHandler().WriteLn(c.Connection().IOHandler().ReadLn()); };
  echo.SetActive(true);
  const std::uint16_t echoPort = echo.BoundPorts().at(0);

  const std::string info = R"({"info":1})";
  const std::string print = PrintRequest();
  const int n = 20000;
  RoundTrips(port, info, 1000, "{\"info\"");  // warm-up
  Trips infoTrips = RoundTrips(port, info, n, "{\"info\"");
  Trips infoEcho = RoundTrips(echoPort, info, n, info);
  // The print round trips come in rounds between rounds of the parse
  // below; the best round of each counts, as for the parse.
  Trips printTrips, printEcho;
  printTrips.medianUs = printEcho.medianUs = 1e18;
  for (int k = 0; k < 5; ++k) {
    const Trips t = RoundTrips(port, print, 400, "{\"status\":\"OK\"}");
    const Trips e = RoundTrips(echoPort, print, 400, print.substr(0, 10));
    if (t.medianUs < printTrips.medianUs) printTrips = t;
    if (e.medianUs < printEcho.medianUs) printEcho = e;
  }
  std::printf("info requests on one connection: %.0f per second (bare echo: %.0f per second); median %.1f us (echo %.1f us)\n",
              infoTrips.perSecond, infoEcho.perSecond, infoTrips.medianUs, infoEcho.medianUs);
  std::printf("print request of %zu bytes to its OK: median %.1f us (bare echo of the line: %.1f us)\n", print.size(),
              printTrips.medianUs, printEcho.medianUs);

  // Parse and flattening against the general parser alone.
  const AnsiString ansi = Utf8ToAnsi(print);
  const int rounds = 1000;
  // The two are measured in turns and the best round of each counts, so a
  // busy machine spoils both alike.
  auto round = [&](auto&& fn) {
    const auto t0 = Clock::now();
    for (int i = 0; i < rounds; ++i) fn();
    return Micros(Clock::now() - t0) / rounds;
  };
  std::size_t sink = 0;
  double ours = 1e18, reference = 1e18;
  for (int k = 0; k < 15; ++k) {
    ours = std::min(ours, round([&] {
      JSONParser p;
      p.Init(ansi);
      sink += p.valueMap.size();
    }));
    reference = std::min(reference, round([&] { sink += nlohmann::json::parse(print).size(); }));
  }
  std::printf("parse and flattening of the print request: %.1f us; nlohmann::json::parse alone: %.1f us; ratio %.2f (%zu)\n",
              ours, reference, ours / reference, sink % 10);
  std::printf("print request to its OK against its parse and flattening: %.2fx (goal at most 2x)\n",
              printTrips.medianUs / ours);
  // The same request handled in process, without the socket and the
  // threads' wake-ups, which on an idle machine cost more than the work.
  double handled = 1e18;
  for (int k = 0; k < 5; ++k) {
    handled = std::min(handled, round([&] {
      while (JobState().IsBusy() || JobState().PendingJobs()) std::this_thread::yield();
      sink += tcp.HandleUtf8Line(print).text->size();
    }));
  }
  std::printf("the same print request handled in process, without the socket: %.1f us (%.2fx the parse)\n", handled,
              handled / ours);

  // One line of the longest length holding one long value.
  const AnsiString longLine = R"({"notatki":")" + std::string(TCP_MAX_LINE_LENGTH - 20, 'n') + R"("})";
  const auto t0 = Clock::now();
  JSONParser p;
  p.Init(longLine);
  std::printf("parse and flattening of a %zu-byte line: %.1f ms\n", longLine.size(), Micros(Clock::now() - t0) / 1000);

  tcp.Close();
  echo.SetActive(false);
  stop = true;
  worker.join();
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return 0;
}
