// The TCP front under a flood of requests from many connections, run by hand:
//   build/server/core/qxs_tcp_flood_bench [connections] [addresses] [files] [seconds] [line]
// Starts build/bin/qxs_gdi in "-tcp" mode under `prlimit` with `files` open
// files (1280 by default: 1,024 connections), then floods it from
// `addresses` loopback addresses (127.0.1.1 on) with `connections`
// connections in all, each always with one request on its way: a 60 KB line
// of 30,000 numbers ("numbers", the default) or two pipelined info requests
// ("info"). Meanwhile a till on 127.0.0.2 asks for the server's status on
// a new connection every 0.5 s, and a client on 127.0.0.3 does the same once
// a second. Prints the replies the flood got, the till's and the newcomers'
// answers within 10 s, and the server's peak resident memory.
#include <unistd.h>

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

namespace {

long PeakKiB(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(f, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

bool Answered(std::uint16_t port, const char* from) {
  LineClient c(port, from);
  return c.Ask(R"({"info":1})", 10000).rfind(R"({"info":[{)", 0) == 0;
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
    Server s(kPrlimit, UnderOpenFileLimit(files, std::filesystem::path(QX_BINARY_DIR) / "bin" / "qxs_gdi", {"-tcp", "-db="}),
             dir / "log");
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
      std::vector<std::unique_ptr<RequestFlood>> floods;
      std::vector<std::string> from;
      for (int a = 0; a < addresses; ++a) from.push_back("127.0.1." + std::to_string(1 + a));
      for (int a = 0; a < addresses; ++a)
        floods.push_back(std::make_unique<RequestFlood>(port, from[static_cast<std::size_t>(a)].c_str(),
                                                        connections / addresses + (a < connections % addresses),
                                                        line, depth));
      int till = 0, tillAsked = 0, newcomers = 0, newcomersAsked = 0;
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
      for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ++tillAsked;
        till += Answered(port, "127.0.0.2");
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
      std::printf("%d connections from %d address(es), %s, %d open files, %d s: %d replies to the flood, %d of its "
                  "connections closed\n",
                  connections, addresses, kind.c_str(), files, seconds, replies, reopened);
      std::printf("till on 127.0.0.2: %d of %d answered within 10 s; new connections from 127.0.0.3: %d of %d\n", till,
                  tillAsked, newcomers, newcomersAsked);
      std::printf("server's peak memory: %ld MiB (%ld MiB at the start)\n", PeakKiB(s.Pid()) / 1024, start / 1024);
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return code;
}
