// Print requests as a shop sends them, run by hand:
//   build/server/driver/qxs_gdi_request_bench [rounds]
// A CUPS scheduler of the benchmark's own (as the tests start it) with two
// label printer queues; the TCP front with this build's check of the printer
// before a request is answered, on one loopback connection; the server's
// print worker, which prints every label before the next request comes.
// Each round, a print request for the queue and then one for "PDF", from
// its line to its "OK", each after the same steps: the worker idle, a
// pause past the time an answer about a printer serves (so that the
// queue's request asks the scheduler itself), and 20 ms before the request
// a bare printer-state question to the scheduler: libcups on the
// benchmark's thread, on a connection of its own, as any client program
// asks it; then the same question through the server's printer object, for
// another queue.
// Medians and fastest quarters side by side, measured in the same run.
// Goal: the queue's request at most the "PDF" request plus 1.5x the bare
// question.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <cups/cups.h>

#include "platform/gui/gui_app.h"
#include "platform/net/tests/line_client.h"
#include "platform/print/printer.h"
#include "platform/print/tests/cups_daemon.h"
#include "server/core/dde_front.h"
#include "server/core/tcp_front.h"
#include "server/driver/print_worker.h"
#include "server/driver/tests/label_files.h"

namespace {

using Clock = std::chrono::steady_clock;

// The value a `part` of the figures is at most (0.5: the median).
double Quantile(std::vector<double> v, double part) {
  const auto at = v.begin() + static_cast<std::ptrdiff_t>(static_cast<double>(v.size() - 1) * part + 0.5);
  std::nth_element(v.begin(), at, v.end());
  return *at;
}

// Waits until the worker has ended every job handed to it (its pause after
// a job included).
bool WorkerIdle() {
  for (const auto until = Clock::now() + std::chrono::seconds(20); Clock::now() < until;) {
    if (JobState().Get(&TJobValues::order) == JOB_NONE && !JobState().IsBusy()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Microseconds from a print request's line to its "OK"; negative when the
// reply is another.
double Request(LineClient& c, const std::string& printer, const std::string& label, int serial) {
  const std::string line = R"({"params":{"ilosc":1,"drukarka":")" + printer + R"(","format":")" + label +
                           R"("},"fields":[{"nazwa":"Ser )" + std::to_string(serial) + R"("}]})";
  const auto t0 = Clock::now();
  const std::string reply = c.Ask(line);
  const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
  if (reply != R"({"status":"OK"})") {
    std::fprintf(stderr, "unexpected reply for %s: %s\n", printer.c_str(), reply.c_str());
    return -1;
  }
  return us;
}

// Microseconds of one question whether the queue takes jobs, from the
// connection to its close; negative without an answer.
double BareQuestion(const std::string& server, const char* queue) {
  const auto t0 = Clock::now();
  http_t* http = httpConnect2(server.c_str(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 2000, nullptr);
  if (!http) return -1;
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s", queue);
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  static const char* const kAttributes[] = {"printer-is-accepting-jobs", "printer-state"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, kAttributes);
  ipp_t* response = cupsDoRequest(http, request, "/");
  const bool answered = response && ippFindAttribute(response, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
  ippDelete(response);
  httpClose(http);
  const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
  return answered ? us : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
  EnsureGuiApplication();
  qx::testing::TCupsDaemon cups;
  if (!cups.Ok() || !cups.AddQueue("etykiety") || !cups.AddQueue("druga")) {
    std::fprintf(stderr, "no scheduler of the benchmark's own: %s\n", cups.Why().c_str());
    return 1;
  }
  const std::string server = std::getenv("CUPS_SERVER");
  const auto dir = driver::testing::UniqueTempDir("qx-request-bench");
  setenv("QX_PRINT_DIR", (dir / "wydruki").c_str(), 1);
  // Every request is a sheet of its own.
  const std::string label = (dir / "cena.qxs").string();
  driver::testing::WriteLabel(label, driver::testing::OnePerSheetLabel());

  auto worker = std::make_unique<driver::TMain>(nullptr);
  worker->Start();
  TFrontsPolicy policy = TFrontsPolicy::Driver();
  policy.printRefusal = driver::PrintRequestRefusal;
  TDDEFront dde(policy, nullptr);
  TTCPFront tcp(policy, dde, nullptr);
  tcp.Open(0);
  LineClient c(tcp.QXSerwerTCP().BoundPorts().at(0));

  std::vector<double> queue, pdf, bare, own;
  const std::uint64_t questions0 = Printer()->StateQuestions();
  // Round 0 warms up: the label is read, fonts are loaded.
  for (int round = 0; round <= rounds; ++round) {
    // The queue's request, then the "PDF" one, each after the same steps.
    double b[2] = {-1, -1}, r[2] = {-1, -1};
    for (int which = 0; which < 2; ++which) {
      std::this_thread::sleep_for(std::chrono::milliseconds(PRINTER_STATE_REUSE_MS + 100));
      b[which] = BareQuestion(server, "etykiety");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      const auto t0 = Clock::now();
      if (Printer()->State("druga") != TPrinterState::Ready) break;
      own.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      r[which] = Request(c, which == 0 ? "etykiety" : "PDF", label, round);
      if (b[which] < 0 || r[which] < 0 || !WorkerIdle()) break;
    }
    if (b[0] < 0 || r[0] < 0 || b[1] < 0 || r[1] < 0) break;
    if (!cups.WaitForPrintedJobs(static_cast<std::size_t>(round) + 1)) {
      std::fprintf(stderr, "round %d: the queue's label was not printed\n", round);
      break;
    }
    if (round > 0) {
      queue.push_back(r[0]);
      pdf.push_back(r[1]);
      bare.push_back(b[0]);
      bare.push_back(b[1]);
    }
  }
  const std::uint64_t questions = Printer()->StateQuestions() - questions0 - own.size();
  const AnsiString blad = JobState().Get(&TJobValues::blad);
  const bool printed = cups.WaitForPrintedJobs(static_cast<std::size_t>(rounds) + 1);
  std::size_t pdfs = 0;
  std::error_code ec;
  for (auto& e : std::filesystem::directory_iterator(dir / "wydruki", ec))
    if (e.path().extension() == ".pdf") ++pdfs;
  worker->Terminate();
  worker->WaitFor();
  worker.reset();
  tcp.Close();
  std::filesystem::remove_all(dir, ec);
  if (queue.size() < static_cast<std::size_t>(rounds)) {
    std::fprintf(stderr, "the rounds did not run through; blad: \"%s\"\n", blad.c_str());
    return 1;
  }

  std::printf("%zu rounds, every label printed before the next request, the requests %d ms apart at least (an "
              "answer serves %d ms)\n",
              queue.size(), PRINTER_STATE_REUSE_MS + 100, PRINTER_STATE_REUSE_MS);
  // The reply to a "PDF" request may wait for the worker, which renders the
  // label meanwhile; the fastest quarter shows the requests it did not hold.
  for (double part : {0.5, 0.25}) {
    const double q = Quantile(queue, part), p = Quantile(pdf, part), b = Quantile(bare, part);
    const double limit = p + 1.5 * b;
    std::printf("print request to its OK, %s: CUPS queue %.1f us; \"PDF\" %.1f us; bare printer-state question %.1f "
                "us\n  goal: CUPS queue at most \"PDF\" + 1.5x bare question = %.1f us: %s (queue - \"PDF\" = %.2fx "
                "bare)\n",
                part == 0.5 ? "median" : "fastest quarter", q, p, b, limit, q <= limit ? "met" : "NOT met",
                (q - p) / b);
  }
  std::printf("the server's own printer-state question (TPrinter::State, another queue), median: %.1f us\n",
              Quantile(own, 0.5));
  std::printf("printer-state questions the server asked: %llu for %zu queue requests; printed: %s at the "
              "scheduler, %zu PDFs; blad: \"%s\"\n",
              static_cast<unsigned long long>(questions), queue.size() + 1, printed ? "every job" : "NOT every job",
              pdfs, blad.c_str());
  return 0;
}
