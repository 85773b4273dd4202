// A shop's tills printing while the server is killed at random, run by hand:
//   build/server/driver/qxs_gdi_kill_storm_bench [kills] [tills] [queue]
// Starts build/bin/qxs_gdi (or the program $QX_STORM_SERVER names) as
// "qxs_gdi -tcp" in a temporary folder of its own (registry, DDE and print
// folders, a one-label-a-sheet label); with `queue` named, a CUPS scheduler
// of the benchmark's own (as the tests start it) with that queue too.
// `tills` threads (3 by default), each on a connection of its own, send one
// print request a label, each label with a text of its own ("T1-000123"),
// to "PDF", alternating with the queue when there is one. A busy answer
// ("ERR#00") is asked again; a request whose connection ends before its
// answer is not sent again (a till would, but then its label could not be
// counted fairly): it counts as unanswered, and may print once or not at
// all. Meanwhile the server is killed (SIGKILL) every 0.2 to 3 s at random
// ($QX_STORM_SEED, 1 by default), `kills` times (200 by default), and
// started again at once in the same folder; the tills connect again to the
// new one. At the end the last start prints everything it keeps and is
// stopped with {"order":"zamknij"}. Each text is counted in every PDF and
// in every job the scheduler printed (pdftotext).
// Prints: labels answered OK, those of them lost (printed 0 times) and
// printed twice or more, unanswered requests and how often their labels
// printed, the kills and the time taken, and the reply times of the print
// requests. A label may come out twice only from the one document being
// handed over at a kill: each twice-printed "PDF" label is checked against
// the kills between its copies (at most one such label per kill).
// The folder stays when a label was lost or printed twice beyond that: the
// server's log of every start (log<N>) and the file of kept labels as each
// kill left it (kept<N>.txt).
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/tests/line_client.h"
#include "platform/print/tests/cups_daemon.h"
#include "server/core/tests/server_process_support.h"
#include "server/driver/bench/server_folder.h"
#include "server/driver/tests/label_files.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

const char* const kKeptFile = "oczekujace_QXS_GDI.txt";

double Quantile(std::vector<double> v, double part) {
  if (v.empty()) return -1;
  const auto at = v.begin() + static_cast<std::ptrdiff_t>(static_cast<double>(v.size() - 1) * part + 0.5);
  std::nth_element(v.begin(), at, v.end());
  return *at;
}

std::string Run(const std::string& cmd) {
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// One copy of a label found in a document, with the time the document was
// written.
struct TCopy {
  fs::file_time_type written;
  bool pdf;
};

// Every till text in the documents, each copy with its document's time.
void CountTexts(const std::vector<fs::path>& docs, bool pdf, std::map<std::string, std::vector<TCopy>>& copies) {
  static const std::regex kText("T[0-9]+-[0-9]{6}");
  for (const auto& doc : docs) {
    const std::string text = Run("pdftotext '" + doc.string() + "' - 2>/dev/null");
    std::error_code ec;
    const auto written = fs::last_write_time(doc, ec);
    for (std::sregex_iterator m(text.begin(), text.end(), kText), end; m != end; ++m)
      copies[m->str()].push_back({written, pdf});
  }
}

std::vector<fs::path> Documents(const fs::path& dir) {
  std::vector<fs::path> v;
  std::error_code ec;
  // A document being written is a hidden temporary file until it is whole.
  for (auto& e : fs::directory_iterator(dir, ec))
    if (e.path().filename().string().rfind('.', 0) != 0) v.push_back(e.path());
  return v;
}

// The server, started again and again in one folder; tills connect to the
// port the running one named, none while it is down.
class TStorm {
 public:
  TStorm(fs::path program, fs::path dir) : program_(std::move(program)), dir_(std::move(dir)) {}
  bool Start() {
    std::lock_guard<std::mutex> l(lock_);
    server_ = std::make_unique<Server>(program_, std::vector<std::string>{"-tcp"},
                                       dir_ / ("log" + std::to_string(starts_)), dir_);
    const std::uint16_t port = ListenerPort(*server_);
    if (!port) return false;
    ++starts_;
    port_ = port;
    return true;
  }
  // Kills the running server and keeps the file of kept labels it left.
  void Kill(int n) {
    std::lock_guard<std::mutex> l(lock_);
    port_ = 0;
    ::kill(server_->Pid(), SIGKILL);
    server_->WaitExit(std::chrono::seconds(10));
    std::error_code ec;
    fs::copy_file(dir_ / kKeptFile, dir_ / ("kept" + std::to_string(n) + ".txt"), ec);
  }
  std::uint16_t Port() const { return port_; }
  // The start whose log is log<N>.
  int Generation() const { return starts_ - 1; }
  Server& Current() { return *server_; }

 private:
  fs::path program_;
  fs::path dir_;
  std::mutex lock_;
  std::unique_ptr<Server> server_;
  std::atomic<std::uint16_t> port_{0};
  std::atomic<int> starts_{0};
};

struct TTillResult {
  std::vector<std::string> ok;          // labels answered OK
  std::vector<int> okStart;             // the start of the server that answered each
  std::vector<std::string> unanswered;  // sent, and the connection ended first
  std::map<std::string, int> other;     // other answers, by answer
  std::vector<double> okMs, allMs;      // reply times
  int busy = 0;
  int connections = 0;
};

void Till(int number, TStorm& storm, const std::string& label, const std::string& queue, std::atomic<bool>& stop,
          TTillResult& r) {
  std::unique_ptr<LineClient> c;
  for (int n = 0; !stop; ++n) {
    char text[32];
    std::snprintf(text, sizeof text, "T%d-%06d", number, n);
    const std::string printer = !queue.empty() && n % 2 ? queue : "PDF";
    const std::string line = R"({"params":{"ilosc":1,"drukarka":")" + printer + R"(","format":")" + label +
                             R"("},"fields":[{"nazwa":")" + text + R"("}]})";
    for (;;) {
      // A connection the killed server left is seen closed before the
      // request goes: that request reaches no server and is not counted.
      if (c && c->SeesEnd(0)) c.reset();
      while (!stop && (!c || !c->ok())) {
        const std::uint16_t port = storm.Port();
        if (port) {
          c = std::make_unique<LineClient>(port);
          if (c->ok()) {
            ++r.connections;
            break;
          }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (stop) return;
      const int start = storm.Generation();
      const auto t0 = Clock::now();
      const std::string reply = c->Ask(line, 60000);
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      if (reply == "<closed>" || reply == "<timeout>") {
        r.unanswered.push_back(text);
        if (reply == "<timeout>") ++r.other["no answer within 60 s"];
        c.reset();
        break;
      }
      r.allMs.push_back(ms);
      if (reply == R"({"status":"ERR#00"})") {
        ++r.busy;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        continue;
      }
      if (reply == R"({"status":"OK"})") {
        r.ok.push_back(text);
        r.okStart.push_back(start);
        r.okMs.push_back(ms);
      } else {
        ++r.other[reply];
      }
      break;
    }
  }
}

// Waits until the server holds no label and its worker is idle, a few
// answers in a row; the answer it last gave.
std::string WaitUntilEverythingPrinted(std::uint16_t port) {
  LineClient c(port);
  std::string info;
  int quiet = 0;
  for (const auto until = Clock::now() + std::chrono::seconds(300); Clock::now() < until && quiet < 10;) {
    info = c.Ask(R"({"info":""})");
    const bool idle = info.find(R"("zajety":"")") != std::string::npos &&
                      info.find(R"("iloscWBuforze":"0")") != std::string::npos;
    quiet = idle ? quiet + 1 : 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return info;
}

}  // namespace

int main(int argc, char** argv) {
  const int kills = argc > 1 ? std::max(0, std::atoi(argv[1])) : 200;
  const int tills = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const std::string queue = argc > 3 ? argv[3] : "";
  const char* seedText = std::getenv("QX_STORM_SEED");
  const unsigned seed = seedText && *seedText ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 1;
  const char* other = std::getenv("QX_STORM_SERVER");
  const fs::path program = other && *other ? fs::path(other) : fs::path(QX_BINARY_DIR) / "bin" / "qxs_gdi";

  const fs::path dir = driver::bench::ServerFolder("qxs-kill-storm", "TRUE:TRUE");
  const std::string label = (dir / "cena.qxs").string();
  driver::testing::WriteLabel(label, driver::testing::OnePerSheetLabel());

  std::unique_ptr<qx::testing::TCupsDaemon> cups;
  if (!queue.empty()) {
    cups = std::make_unique<qx::testing::TCupsDaemon>();
    if (!cups->Ok() || !cups->AddQueue(queue)) {
      std::fprintf(stderr, "no scheduler of the benchmark's own: %s\n", cups->Why().c_str());
      return 1;
    }
  }

  TStorm storm(program, dir);
  if (!storm.Start()) {
    std::fprintf(stderr, "%s did not start:\n%s\n", program.c_str(), storm.Current().Log().c_str());
    return 1;
  }
  const auto t0 = Clock::now();
  std::atomic<bool> stop{false};
  std::vector<TTillResult> results(static_cast<std::size_t>(tills));
  std::vector<std::thread> threads;
  for (int i = 0; i < tills; ++i)
    threads.emplace_back(Till, i + 1, std::ref(storm), std::cref(label), std::cref(queue), std::ref(stop),
                         std::ref(results[static_cast<std::size_t>(i)]));

  std::mt19937 random(seed);
  std::uniform_int_distribution<int> pause(200, 3000);
  std::vector<fs::file_time_type> killedAt;
  int done = 0;
  for (; done < kills; ++done) {
    std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
    storm.Kill(done);
    killedAt.push_back(fs::file_time_type::clock::now());
    if (!storm.Start()) {
      std::fprintf(stderr, "start %d failed:\n%s\n", done + 1, storm.Current().Log().c_str());
      break;
    }
  }
  stop = true;
  for (auto& t : threads) t.join();
  const double stormSeconds = std::chrono::duration<double>(Clock::now() - t0).count();

  // The last start prints what it keeps, then stops.
  const std::string lastInfo = WaitUntilEverythingPrinted(storm.Port());
  std::string closing;
  {
    LineClient c(storm.Port());
    for (int i = 0; i < 200 && closing != R"({"status":"OK"})"; ++i) {
      if (i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      closing = c.Ask(R"({"order":"zamknij"})");
    }
  }
  const int exitCode = storm.Current().WaitExit(std::chrono::seconds(30));
  const bool keptLeft = fs::exists(dir / kKeptFile);
  std::map<std::string, std::vector<TCopy>> copies;
  CountTexts(Documents(dir / "wydruki"), true, copies);
  if (cups) {
    cups->WaitForJobs(std::chrono::seconds(120));
    CountTexts(cups->Jobs(), false, copies);
  }
  const double totalSeconds = std::chrono::duration<double>(Clock::now() - t0).count();

  // The tally.
  std::vector<double> okMs, allMs;
  std::size_t ok = 0, unanswered = 0, busy = 0, connections = 0;
  std::size_t unansweredPrinted[3] = {0, 0, 0};
  std::vector<std::pair<std::string, int>> lost, twice;
  std::map<std::string, int> others;
  std::size_t twiceBeyond = 0;
  std::map<std::size_t, int> twiceAtKill;
  for (const TTillResult& r : results) {
    okMs.insert(okMs.end(), r.okMs.begin(), r.okMs.end());
    allMs.insert(allMs.end(), r.allMs.begin(), r.allMs.end());
    ok += r.ok.size();
    unanswered += r.unanswered.size();
    busy += static_cast<std::size_t>(r.busy);
    connections += static_cast<std::size_t>(r.connections);
    for (const auto& [reply, n] : r.other) others[reply] += n;
    for (const auto& t : r.unanswered) ++unansweredPrinted[std::min<std::size_t>(copies[t].size(), 2)];
    for (std::size_t i = 0; i < r.ok.size(); ++i) {
      auto& c = copies[r.ok[i]];
      if (c.empty()) lost.emplace_back(r.ok[i], r.okStart[i]);
      if (c.size() < 2) continue;
      twice.emplace_back(r.ok[i], r.okStart[i]);
      // A second copy is allowed when a kill came between the first two
      // copies of a "PDF" label, once a kill.
      std::sort(c.begin(), c.end(), [](const TCopy& a, const TCopy& b) { return a.written < b.written; });
      const auto k = std::lower_bound(killedAt.begin(), killedAt.end(), c[0].written);
      const bool between = c.size() == 2 && c[0].pdf && c[1].pdf && k != killedAt.end() && *k <= c[1].written;
      if (!c[0].pdf || !c[1].pdf) continue;  // a queue's jobs print later than they are handed over
      if (!between || ++twiceAtKill[static_cast<std::size_t>(k - killedAt.begin())] > 1) ++twiceBeyond;
    }
  }
  const bool bad = !lost.empty() || twiceBeyond > 0;

  std::printf("server: %s; %d tills; printers: \"PDF\"%s; seed %u\n", program.c_str(), tills,
              queue.empty() ? "" : (" and CUPS queue \"" + queue + "\"").c_str(), seed);
  std::printf("kills: %d in %.1f s (with the final print and stop: %.1f s); till connections: %zu\n", done,
              stormSeconds, totalSeconds, connections);
  std::printf("labels answered OK: %zu\n", ok);
  std::printf("  lost (answered OK, printed 0 times): %zu\n", lost.size());
  std::printf("  printed twice or more (answered OK): %zu (%zu of them beyond one \"PDF\" document a kill)\n",
              twice.size(), twiceBeyond);
  std::printf("unanswered (connection ended before the answer, not sent again): %zu; printed 0 / 1 / 2+ times: "
              "%zu / %zu / %zu\n",
              unanswered, unansweredPrinted[0], unansweredPrinted[1], unansweredPrinted[2]);
  std::printf("busy answers asked again: %zu\n", busy);
  for (const auto& [reply, n] : others) std::printf("other answer %s: %d\n", reply.c_str(), n);
  std::printf("print request to its answer, OK answers (%zu): median %.2f ms, p90 %.2f ms, p99 %.2f ms, max %.2f ms\n",
              okMs.size(), Quantile(okMs, 0.5), Quantile(okMs, 0.9), Quantile(okMs, 0.99),
              okMs.empty() ? -1.0 : *std::max_element(okMs.begin(), okMs.end()));
  std::printf("print request to its answer, every answer (%zu): median %.2f ms, p90 %.2f ms, p99 %.2f ms, max %.2f "
              "ms\n",
              allMs.size(), Quantile(allMs, 0.5), Quantile(allMs, 0.9), Quantile(allMs, 0.99),
              allMs.empty() ? -1.0 : *std::max_element(allMs.begin(), allMs.end()));
  std::printf("last start: %s; zamknij: %s, exit code %d; %s %s\n", lastInfo.c_str(), closing.c_str(), exitCode,
              kKeptFile, keptLeft ? "left behind" : "removed");
  // The first few of each, with the start that answered them: its log and
  // the kept file the kill after it left.
  const std::size_t shown = 20;
  for (std::size_t i = 0; i < std::min(shown, lost.size()); ++i)
    std::printf("  lost: %s (answered by start %d)\n", lost[i].first.c_str(), lost[i].second);
  if (lost.size() > shown) std::printf("  ... and %zu more lost\n", lost.size() - shown);
  for (std::size_t i = 0; i < std::min(shown, twice.size()); ++i)
    std::printf("  twice: %s x%zu (answered by start %d)\n", twice[i].first.c_str(), copies[twice[i].first].size(),
                twice[i].second);
  if (twice.size() > shown) std::printf("  ... and %zu more printed twice\n", twice.size() - shown);
  std::error_code ec;
  if (bad) {
    std::printf("the folder stays for a look: %s (log<N>: start N; kept<N>.txt: the kept file after kill N)\n",
                dir.c_str());
  } else {
    fs::remove_all(dir, ec);
  }
  return bad ? 2 : 0;
}
