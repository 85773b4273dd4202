// The server's processor time per label at a till's pace, against gLabels'
// batch printing in the same run; run by hand:
//   build/server/driver/qxs_gdi_till_cpu_bench [labels] [rounds] [pace ms]
// A CUPS scheduler of the benchmark's own (as the tests start it) with one
// label printer queue. Each round, every server program named in
// QX_TILL_SERVER ("name=path" entries separated by ':'; build/bin/qxs_gdi
// when unset) is started as `qxs_gdi -tcp` in a working folder of its own
// and sent `labels` print requests (200 unless given) as a till sends them:
// one label a request, one label a page to the queue, each printed at the
// scheduler before the next, at most one request every `pace` ms (500
// unless given: the server answers busy until 350 ms after each label has
// gone out; a busy answer is asked again 50 ms later, as a till does).
// The whole process's processor time (user and system, every thread, the
// file of jobs' writes and flushes included) is read from
// /proc/<pid>/stat once the server has settled after its start and again
// once it has settled after the last label, and divided by the labels.
// Then gLabels (Debian glabels: glabels-3-batch) prints an equivalent label
// (50 x 30 mm on 64 x 44 mm paper: a text, an EAN-13 barcode, a line) one
// label a run, 25 runs or `labels` when fewer (QX_TILL_GLABELS_RUNS to
// change: each run spends about a second, mostly starting up), its
// processor time from the children's rusage; and once all `labels` as
// copies of one run.
// Without glabels-3-batch the comparison is left out with a message.
// Medians over the rounds, the programs taking turns within each round.
// Goal: the server's time per label at most gLabels' for one label a run.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/tests/line_client.h"
#include "platform/print/tests/cups_daemon.h"
#include "server/driver/bench/server_folder.h"
#include "server/core/tests/server_process_support.h"
#include "server/driver/tests/label_files.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// User and system time of a /proc stat line, in clock ticks; its start
// time (in ticks since boot) into `start` when given.
long long StatTicks(const std::filesystem::path& stat, long long* start = nullptr) {
  std::ifstream f(stat);
  std::string line;
  if (!std::getline(f, line)) return -1;
  const std::size_t open = line.find('('), close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return -1;
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  long long utime = 0, stime = 0;
  // After the name: state is field 3; utime and stime are fields 14 and 15,
  // the start time field 22.
  for (int i = 3; i <= 22 && rest >> field; ++i) {
    if (i == 14) utime = std::atoll(field.c_str());
    if (i == 15) stime = std::atoll(field.c_str());
    if (i == 22 && start) *start = std::atoll(field.c_str());
  }
  return utime + stime;
}

double TicksToMs(long long ticks) { return 1000.0 * static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK)); }

// The processor time of each thread of the process now, by its start time
// and thread id (the order the threads were started in: ids wrap).
std::map<std::pair<long long, long>, long long> ThreadTicks(pid_t pid) {
  std::map<std::pair<long long, long>, long long> v;
  std::error_code ec;
  for (auto& t : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    long long start = 0;
    const long long ticks = StatTicks(t.path() / "stat", &start);
    if (ticks >= 0) v[{start, std::atol(t.path().filename().c_str())}] = ticks;
  }
  return v;
}

// The process's time once it has stopped spending any for 750 ms (or after
// 15 s, when something of its own keeps it busy).
long long SettledTicks(pid_t pid) {
  const std::filesystem::path stat = "/proc/" + std::to_string(pid) + "/stat";
  long long last = StatTicks(stat);
  int still = 0;
  for (const auto until = Clock::now() + 15s; still < 3 && Clock::now() < until;) {
    std::this_thread::sleep_for(250ms);
    const long long now = StatTicks(stat);
    still = now == last ? still + 1 : 0;
    last = now;
  }
  return last;
}

// Counts the jobs the scheduler has put out whole, reading each file only
// until it is whole.
class TPrintedJobs {
 public:
  explicit TPrintedJobs(const qx::testing::TCupsDaemon& cups) : cups_(cups) {}
  std::size_t Count() {
    for (const auto& job : cups_.Jobs())
      if (!whole_.count(job) && qx::testing::TCupsDaemon::WholePdf(job)) whole_.insert(job);
    return whole_.size();
  }
  bool WaitFor(std::size_t n, std::chrono::milliseconds limit = 20s) {
    for (const auto until = Clock::now() + limit; Clock::now() < until; std::this_thread::sleep_for(5ms))
      if (Count() >= n) return true;
    return false;
  }

 private:
  const qx::testing::TCupsDaemon& cups_;
  std::set<std::filesystem::path> whole_;
};

struct TServerRun {
  double msPerLabel = -1;  // processor time
  double requestUs = 0;    // median print request to its "OK"
  int busyAnswers = 0;
  std::uintmax_t keptBytes = 0;
  std::vector<std::pair<std::string, double>> threads;  // ms per label by thread name
};

// One server program at a till's pace; msPerLabel stays negative when the
// labels did not all come out.
TServerRun RunServer(const std::filesystem::path& program, const std::filesystem::path& dir, const std::string& label,
                     int labels, std::chrono::milliseconds pace, TPrintedJobs& printed) {
  TServerRun run;
  std::filesystem::create_directories(dir);
  Server s(program, {"-tcp"}, dir / "log", dir);
  const std::uint16_t port = ListenerPort(s);
  if (!port) {
    std::fprintf(stderr, "%s did not start:\n%s\n", program.c_str(), s.Log().c_str());
    return run;
  }
  LineClient c(port);
  const long long before = SettledTicks(s.Pid());
  const auto threadsBefore = ThreadTicks(s.Pid());
  std::size_t expected = printed.Count();
  std::vector<double> requests;
  for (int i = 0; i < labels; ++i) {
    const auto t0 = Clock::now();
    const std::string line = R"({"params":{"ilosc":1,"drukarka":"etykiety","format":")" + label +
                             R"("},"fields":[{"nazwa":"Ser )" + std::to_string(i) +
                             R"("},{"kod_kresk":"A5901234123457"}]})";
    std::string reply = c.Ask(line);
    // A server still busy with the label before says so; the till asks again.
    for (int again = 0; reply == R"({"status":"ERR#00"})" && again < 400; ++again, ++run.busyAnswers) {
      std::this_thread::sleep_for(50ms);
      reply = c.Ask(line);
    }
    requests.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    if (reply != R"({"status":"OK"})") {
      std::fprintf(stderr, "label %d: %s\n%s\n", i, reply.c_str(), s.Log().c_str());
      return run;
    }
    if (!printed.WaitFor(++expected)) {
      std::fprintf(stderr, "label %d did not come out of the queue\n%s\n", i, s.Log().c_str());
      return run;
    }
    std::this_thread::sleep_until(t0 + pace);
  }
  const long long after = SettledTicks(s.Pid());
  const auto threadsAfter = ThreadTicks(s.Pid());
  std::error_code ec;
  run.keptBytes = std::filesystem::file_size(dir / "oczekujace_QXS_GDI.txt", ec);
  if (ec) run.keptBytes = 0;
  run.msPerLabel = TicksToMs(after - before) / labels;
  run.requestUs = Median(requests);
  // The threads share the program's name: they are told apart by the order
  // they were started in (the main thread first). What threads that ended
  // spent is what the process spent beyond the threads still there.
  std::map<std::string, long long> byName;
  long long listed = 0;
  std::size_t k = 0;
  for (const auto& [id, ticks] : threadsAfter) {
    const auto was = threadsBefore.find(id);
    const long long spent = ticks - (was == threadsBefore.end() ? 0 : was->second);
    char name[32];
    std::snprintf(name, sizeof name, id.second == s.Pid() ? "main" : "thread %02zu", k++);
    byName[name] += spent;
    listed += spent;
  }
  byName["threads that ended"] += (after - before) - listed;
  for (const auto& [name, ticks] : byName)
    if (ticks) run.threads.emplace_back(name, TicksToMs(ticks) / labels);
  std::string answer;
  for (int i = 0; i < 200 && answer != R"({"status":"OK"})"; ++i) {
    if (i) std::this_thread::sleep_for(50ms);
    answer = c.Ask(R"({"order":"zamknij"})");
  }
  if (s.WaitExit(20s) != 0) std::fprintf(stderr, "%s did not end by its order\n", program.c_str());
  return run;
}

// A gLabels label like the server's: 50 x 30 mm on 64 x 44 mm paper, the
// text, the EAN-13 barcode and a line along the bottom.
void WriteGlabelsLabel(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path) << R"(<?xml version="1.0"?>
<Glabels-document xmlns="http://glabels.org/xmlns/3.0/">
  <Template brand="QX" part="L64x44" size="Other" width="64mm" height="44mm" description="64 x 44 mm label paper">
    <Label-rectangle id="0" width="50mm" height="30mm" round="0mm" x_waste="0mm" y_waste="0mm">
      <Markup-margin size="0mm"/>
      <Layout nx="1" ny="1" x0="3mm" y0="3mm" dx="50mm" dy="30mm"/>
    </Label-rectangle>
  </Template>
  <Objects id="0" rotate="False">
    <Object-text x="2mm" y="1mm" w="46mm" h="6mm" justify="Left" valign="Top" auto_shrink="False" a0="1" a1="0" a2="0" a3="1" a4="0" a5="0">
      <Span font_family="Sans" font_size="10" font_weight="Normal" font_italic="False" color="0x000000ff" line_spacing="1">)"
                      << text << R"(</Span>
    </Object-text>
    <Object-barcode x="2mm" y="8mm" w="40mm" h="15mm" style="EAN-13" backend="gnu-barcode" text="True" checksum="True" color="0x000000ff" data="590123412345" a0="1" a1="0" a2="0" a3="1" a4="0" a5="0"/>
    <Object-line x="2mm" y="28mm" dx="46mm" dy="0mm" line_width="1mm" line_color="0x000000ff" a0="1" a1="0" a2="0" a3="1" a4="0" a5="0"/>
  </Objects>
</Glabels-document>
)";
}

constexpr const char* kGlabels = "/usr/bin/glabels-3-batch";

// Processor time of one glabels-3-batch run in ms (itself and what it
// started); negative when it failed or wrote no PDF.
double GlabelsRun(const std::filesystem::path& label, const std::filesystem::path& pdf, int copies) {
  std::error_code ec;
  std::filesystem::remove(pdf, ec);
  std::vector<std::string> args{kGlabels, "-o", pdf.string()};
  if (copies > 1) args.push_back("--copies=" + std::to_string(copies));
  args.push_back(label.string());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, kGlabels, &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (spawned != 0) return -1;
  int status = 0;
  rusage use{};
  if (wait4(pid, &status, 0, &use) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  if (!qx::testing::TCupsDaemon::WholePdf(pdf)) return -1;
  const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1000.0 + t.tv_usec / 1000.0; };
  return ms(use.ru_utime) + ms(use.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
  const int labels = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const std::chrono::milliseconds pace(argc > 3 ? std::max(0, std::atoi(argv[3])) : 500);
  const char* runsText = std::getenv("QX_TILL_GLABELS_RUNS");
  const int glabelsRuns = runsText && *runsText ? std::max(1, std::atoi(runsText)) : std::min(labels, 25);

  std::vector<std::pair<std::string, std::filesystem::path>> servers;
  const char* named = std::getenv("QX_TILL_SERVER");
  std::stringstream list(named && *named ? named : "");
  for (std::string entry; std::getline(list, entry, ':');) {
    if (entry.empty()) continue;
    const std::size_t eq = entry.find('=');
    servers.emplace_back(eq == std::string::npos ? entry : entry.substr(0, eq),
                         eq == std::string::npos ? entry : entry.substr(eq + 1));
  }
  if (servers.empty()) servers.emplace_back("qxs_gdi", std::filesystem::path(QX_BINARY_DIR) / "bin" / "qxs_gdi");

  const auto dir = driver::bench::ServerFolder("qx-till-cpu-bench", "TRUE:TRUE:9999:FALSE");
  // 50 x 30 mm on 64 x 44 mm paper, a sheet of one label, printed as soon
  // as it is stored: the name field, the barcode and a line below them.
  driver::testing::TLabelSpec layout = driver::testing::OnePerSheetLabel();
  layout.records = {driver::testing::FieldRec(1, 2, 1, 10), driver::testing::BarcodeRec(3, 2, 8, 15),
                    driver::testing::LineRec(2, 28, 48, 28, 10)};
  const std::string label = (dir / "cena.qxs").string();
  driver::testing::WriteLabel(label, layout);

  int code = 0;
  {
    qx::testing::TCupsDaemon cups;
    if (!cups.Ok() || !cups.AddQueue("etykiety")) {
      std::fprintf(stderr, "no scheduler of the benchmark's own: %s\n", cups.Why().c_str());
      return 1;
    }
    TPrintedJobs printed(cups);
    const bool haveGlabels = ::access(kGlabels, X_OK) == 0;
    if (!haveGlabels)
      std::printf("%s is not installed (Debian glabels): the comparison with gLabels is left out\n", kGlabels);

    std::map<std::string, std::vector<double>> perLabel, requestUs;
    std::map<std::string, std::map<std::string, std::vector<double>>> threads;
    std::vector<double> glabelsOne, glabelsBatch;
    for (int round = 0; round < rounds && code == 0; ++round) {
      // The programs take turns, starting with another one each round.
      for (std::size_t k = 0; k < servers.size() && code == 0; ++k) {
        const auto& [name, program] = servers[(k + static_cast<std::size_t>(round)) % servers.size()];
        const TServerRun run = RunServer(program, dir / ("run-" + std::to_string(round) + "-" + name), label, labels,
                                         pace, printed);
        if (run.msPerLabel < 0) {
          code = 1;
          break;
        }
        perLabel[name].push_back(run.msPerLabel);
        requestUs[name].push_back(run.requestUs);
        for (const auto& [thread, ms] : run.threads) threads[name][thread].push_back(ms);
        std::printf("round %d, %s: %.3f ms of processor time a label; print request to OK, median %.0f us; busy "
                    "answers %d; file of jobs %ju bytes\n",
                    round + 1, name.c_str(), run.msPerLabel, run.requestUs, run.busyAnswers, run.keptBytes);
        std::fflush(stdout);
      }
      if (!haveGlabels || code) continue;
      const std::filesystem::path glabel = dir / "etykieta.glabels", pdf = dir / "glabels.pdf";
      std::vector<double> one;
      for (int i = 0; i < glabelsRuns; ++i) {
        WriteGlabelsLabel(glabel, "Ser " + std::to_string(i));
        const double ms = GlabelsRun(glabel, pdf, 1);
        if (ms < 0) {
          std::fprintf(stderr, "%s failed on %s\n", kGlabels, glabel.c_str());
          code = 1;
          break;
        }
        one.push_back(ms);
      }
      if (code) break;
      double sum = 0;
      for (double ms : one) sum += ms;
      glabelsOne.push_back(sum / static_cast<double>(one.size()));
      const double batch = GlabelsRun(glabel, pdf, labels);
      if (batch >= 0) glabelsBatch.push_back(batch / labels);
      std::printf("round %d, gLabels: %.3f ms of processor time a label, one label a run (%d runs); %.3f ms a label "
                  "as %d copies of one run\n",
                  round + 1, glabelsOne.back(), glabelsRuns, batch / labels, labels);
      std::fflush(stdout);
    }
    if (code == 0) {
      std::printf("\n%d labels a program and round, one a request and a page, at most one every %lld ms; medians "
                  "of %d rounds:\n",
                  labels, static_cast<long long>(pace.count()), rounds);
      const double gl = Median(glabelsOne);
      for (const auto& [name, program] : servers) {
        const double ms = Median(perLabel[name]);
        std::printf("  %s (%s): %.3f ms a label; print request to OK %.0f us", name.c_str(), program.c_str(), ms,
                    Median(requestUs[name]));
        if (haveGlabels) std::printf("; %.3fx gLabels' one label a run: goal %s", ms / gl, ms <= gl ? "met" : "NOT met");
        std::printf("\n    by thread (ms a label):");
        for (const auto& [thread, v] : threads[name]) std::printf(" %s %.3f;", thread.c_str(), Median(v));
        std::printf("\n");
      }
      if (haveGlabels)
        std::printf("  gLabels: %.3f ms a label one label a run; %.3f ms a label as copies of one run\n", gl,
                    Median(glabelsBatch));
      std::printf("The print request's parse time: build/server/core/qxs_fronts_bench measures it beside the request "
                  "to OK.\n");
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return code;
}
