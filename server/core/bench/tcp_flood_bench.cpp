// The TCP front under a flood of requests from many connections, run by hand:
//   build/server/core/qxs_tcp_flood_bench [connections] [addresses] [files] [seconds] [line]
// Starts build/bin/qxs_gdi (or the program $QX_FLOOD_BENCH_SERVER names) in
// "-tcp" mode under `prlimit` with `files` open files (1280 by default:
// 1,024 connections), then floods it from `addresses` loopback addresses
// (127.0.1.1 on, then 127.0.2.1 and so on) with `connections` connections
// in all, each connected without waiting, opened again as soon as the server
// closes or refuses it, and always with one request on its way: a 60 KB line of 30,000
// numbers ("numbers", the default) or two pipelined info requests ("info").
// Meanwhile a till on 127.0.0.2 sends a print request of a label of its own
// on a new connection every 0.5 s, and a client on 127.0.0.3 asks for the
// server's status once a second. Prints the replies the flood got, the
// till's answer times from its connect and lost replies (none within 10 s), the newcomers'
// answers within 10 s, which of the till's labels came out of the "PDF"
// printer (those answered OK and those not), and the server's peak resident
// memory.
//
// With "replies" as the line, nothing floods: one print request with an
// 8 MiB unhandled name and one with an 8 MiB label path are answered, then
// `connections` connections each ask for the status once and never read
// its reply while 8 more ask again and again; prints the peak memory.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/tests/line_client.h"
#include "server/core/tests/server_process_support.h"
#include "server/driver/tests/label_files.h"

namespace {

long PeakKiB(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(f, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

bool Answered(std::uint16_t port, const char* from) {
  LineClient c(port, from, 10000);
  return c.Ask(R"({"info":1})", 10000).rfind(R"({"info":[{)", 0) == 0;
}

std::string PrintLine(const std::string& name, const std::string& label) {
  return R"({"params":{"ilosc":1,"drukarka":"PDF","format":")" + label + R"("},"fields":[{"nazwa":")" + name +
         R"("}]})";
}

// The text of every PDF in the folder.
std::string PdfTexts(const std::filesystem::path& dir) {
  std::string all;
  std::error_code ec;
  for (auto& e : std::filesystem::directory_iterator(dir, ec)) {
    if (e.path().filename().string().rfind('.', 0) == 0) continue;
    const std::string cmd = "pdftotext '" + e.path().string() + "' - 2>/dev/null";
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
      char buf[4096];
      for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) all.append(buf, n);
      ::pclose(p);
    }
  }
  return all;
}

long Median(std::vector<long> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int connections = argc > 1 ? std::atoi(argv[1]) : 1100;
  const int addresses = std::max(1, argc > 2 ? std::atoi(argv[2]) : 1);
  const int files = argc > 3 ? std::atoi(argv[3]) : 1280;
  const int seconds = argc > 4 ? std::atoi(argv[4]) : 20;
  const std::string kind = argc > 5 ? argv[5] : "numbers";
  RaiseOpenFiles(static_cast<rlim_t>(connections) + 1000);

  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qxs-flood-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "reg");
  std::filesystem::create_directories(dir / "mutex");
  setenv("QX_REGISTRY_DIR", (dir / "reg").c_str(), 1);
  setenv("QX_MUTEX_DIR", (dir / "mutex").c_str(), 1);
  setenv("QX_PRINT_DIR", (dir / "wydruki").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int code = 0;
  {
    const char* other = std::getenv("QX_FLOOD_BENCH_SERVER");
    const std::filesystem::path program =
        other && *other ? std::filesystem::path(other) : std::filesystem::path(QX_BINARY_DIR) / "bin" / "qxs_gdi";
    const std::string label = (dir / "etykieta.qxs").string();
    driver::testing::WriteLabel(label, driver::testing::OnePerSheetLabel());
    Server s(kPrlimit, UnderOpenFileLimit(files, program, {"-tcp", "-db="}), dir / "log");
    const std::uint16_t port = ListenerPort(s);
    if (!port) {
      std::fprintf(stderr, "the server did not start:\n%s\n", s.Log().c_str());
      code = 1;
    } else {
      std::string line = R"({"info":1})";
      int depth = 2;
      if (kind == "numbers") {
        line = "[";
        for (int i = 0; i < 30000; ++i) line += i ? ",1" : "1";
        line += "]";
        depth = 1;
      }
      const long start = PeakKiB(s.Pid());
      if (kind == "replies") {
        LineClient c(port, "127.0.0.2");
        const std::string huge(8 << 20, 'x');
        std::printf("8 MiB unhandled name: %s\n",
                    c.Ask(R"({"params":{"drukarka":"PDF","format":")" + label + R"("},"fields":[{")" + huge +
                          R"(":1}]})", 60000).c_str());
        std::this_thread::sleep_for(std::chrono::seconds(2));
        std::printf("8 MiB label path: %s\n",
                    c.Ask(R"({"params":{"drukarka":"PDF","format":"/)" + huge + R"("},"fields":[{"y":1}]})", 60000)
                        .c_str());
        std::printf("info reply: %zu bytes\n", c.Ask(R"({"info":1})", 60000).size());
        std::vector<std::unique_ptr<LineClient>> silent;
        for (int i = 0; i < connections; ++i) {
          silent.push_back(std::make_unique<LineClient>(port, ("127.0.1." + std::to_string(1 + i % 250)).c_str()));
          silent.back()->Send("{\"info\":1}\n");
        }
        std::atomic<bool> stop{false};
        std::vector<std::thread> readers;
        for (int i = 0; i < 8; ++i)
          readers.emplace_back([&, i] {
            while (!stop) {
              LineClient r(port, ("127.0.4." + std::to_string(1 + i)).c_str());
              for (int k = 0; k < 20 && !stop; ++k) r.Ask(R"({"info":1})", 60000);
            }
          });
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        stop = true;
        for (auto& t : readers) t.join();
        std::printf("%d connections asking for the status and never reading, 8 readers, %d s\n", connections,
                    seconds);
        std::printf("server's peak memory: %ld MiB (%ld MiB at the start)\n", PeakKiB(s.Pid()) / 1024, start / 1024);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        return 0;
      }
      std::vector<std::unique_ptr<RequestFlood>> floods;
      std::vector<std::string> from;
      for (int a = 0; a < addresses; ++a)
        from.push_back("127.0." + std::to_string(1 + a / 250) + "." + std::to_string(1 + a % 250));
      for (int a = 0; a < addresses; ++a)
        floods.push_back(std::make_unique<RequestFlood>(port, from[static_cast<std::size_t>(a)].c_str(),
                                                        connections / addresses + (a < connections % addresses),
                                                        line, depth));
      std::vector<long> tillMs;
      std::vector<std::string> okNames, otherNames;
      int tillAsked = 0, tillLost = 0, newcomers = 0, newcomersAsked = 0;
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
      for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ++tillAsked;
        const std::string name = "Till" + std::to_string(10000 + i);
        {
          // The answer time counts from the connect: a till waits for the
          // server to take its connection too.
          const auto t0 = std::chrono::steady_clock::now();
          LineClient till(port, "127.0.0.2", 10000);
          const int left = 10000 - static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                        std::chrono::steady_clock::now() - t0)
                                                        .count());
          const std::string r = till.ok() && left > 0 ? till.Ask(PrintLine(name, label), left) : "<not connected>";
          const long ms =
              std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
          if (r.rfind("{\"status\"", 0) == 0) tillMs.push_back(ms);
          else ++tillLost;
          (r == R"({"status":"OK"})" ? okNames : otherNames).push_back(name);
        }
        if (i % 2) continue;
        ++newcomersAsked;
        newcomers += Answered(port, "127.0.0.3");
      }
      int replies = 0, reopened = 0;
      for (auto& f : floods) {
        replies += f->Replies();
        reopened += f->Reopened();
      }
      floods.clear();
      // The worker prints what it was given; a sheet waits for more labels.
      std::this_thread::sleep_for(std::chrono::seconds(3));
      {
        LineClient c(port, "127.0.0.2");
        for (int i = 0; i < 100 && c.Ask(R"({"order":"drukuj"})", 10000) != R"({"status":"OK"})"; ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      std::this_thread::sleep_for(std::chrono::seconds(3));
      const std::string printed = PdfTexts(dir / "wydruki");
      int okPrinted = 0, otherPrinted = 0;
      for (const auto& n : okNames) okPrinted += printed.find(n) != std::string::npos;
      for (const auto& n : otherNames) otherPrinted += printed.find(n) != std::string::npos;
      std::printf("%d connections from %d address(es), %s, %d open files, %d s: %d replies to the flood, %d of its "
                  "connections closed\n",
                  connections, addresses, kind.c_str(), files, seconds, replies, reopened);
      std::printf("till on 127.0.0.2: %zu of %d print requests answered within 10 s (%d lost), median %ld ms, "
                  "slowest %ld ms; %zu answered OK, %d of them printed; %zu not answered OK, %d of them printed\n",
                  tillMs.size(), tillAsked, tillLost, Median(tillMs),
                  tillMs.empty() ? -1L : *std::max_element(tillMs.begin(), tillMs.end()), okNames.size(), okPrinted,
                  otherNames.size(), otherPrinted);
      std::printf("new connections from 127.0.0.3: %d of %d answered within 10 s\n", newcomers, newcomersAsked);
      std::printf("server's peak memory: %ld MiB (%ld MiB at the start)\n", PeakKiB(s.Pid()) / 1024, start / 1024);
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return code;
}
