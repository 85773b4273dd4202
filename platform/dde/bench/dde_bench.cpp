// Latency of a DDE poke + request round trip between two processes, against
// a bare Unix-socket echo round trip measured in the same run.
//
//   qx_dde_bench [rounds]      (default 10000)
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/dde/ddeml.h"
#include "platform/gui/application.h"

namespace {

using Clock = std::chrono::steady_clock;

// Assigned only in the forked server; main keeps its own local instance id.
DWORD g_inst = 0;
bool g_quit = false;
std::map<std::string, std::string> g_values;

// Handle text is at most 255 characters, so 300 bytes hold it with the terminator, and an unknown
// handle gives an empty string.
std::string Text(HSZ h) {
  char buf[300] = {};
  DdeQueryStringA(g_inst, h, buf, sizeof buf, CP_WINANSI);
  return buf;
}

HDDEDATA Serve(UINT type, UINT fmt, HCONV, HSZ, HSZ item, HDDEDATA data, ULONG_PTR, ULONG_PTR) {
  switch (type) {
    case XTYP_CONNECT:
      return reinterpret_cast<HDDEDATA>(1);
    case XTYP_POKE: {
      // A null buffer makes the first call return the length, here 28: 27 characters plus the
      // terminator main sends. The second call fills the string.
      std::string v(DdeGetData(data, nullptr, 0, 0), '\0');
      DdeGetData(data, reinterpret_cast<BYTE*>(v.data()), static_cast<DWORD>(v.size()), 0);
      g_values[Text(item)] = v;
      return reinterpret_cast<HDDEDATA>(static_cast<std::uintptr_t>(DDE_FACK));
    }
    case XTYP_REQUEST: {
      // An item never poked gets an empty entry here, so the answer is a zero-length handle rather
      // than a null that fails the request.
      const std::string& v = g_values[Text(item)];
      return DdeCreateDataHandle(g_inst, reinterpret_cast<const BYTE*>(v.data()), static_cast<DWORD>(v.size()), 0,
                                 item, fmt, 0);
    }
    case XTYP_EXECUTE:
      // Only sets a flag: the acknowledgement is posted before HandleMessage returns, and
      // RunServer leaves its loop after that.
      g_quit = true;
      return reinterpret_cast<HDDEDATA>(static_cast<std::uintptr_t>(DDE_FACK));
    default:
      return nullptr;
  }
}

[[noreturn]] void RunServer() {
  // Ends the server after five minutes even if no quit arrives, as when main returns early on an
  // error.
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::minutes(5));
    std::_Exit(2);
  }).detach();
  DdeInitializeA(&g_inst, Serve, CBF_SKIP_CONNECT_CONFIRMS, 0);
  HSZ name = DdeCreateStringHandleA(g_inst, "Bench", CP_WINANSI);
  if (!DdeNameService(g_inst, name, nullptr, DNS_REGISTER)) std::_Exit(1);
  while (!g_quit) Application->HandleMessage();
  DdeUninitialize(g_inst);
  std::_Exit(0);
}

[[noreturn]] void RunEcho(int fd) {
  char buf[256];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0 || write(fd, buf, static_cast<size_t>(n)) != n) std::_Exit(0);
  }
}

// Takes a copy because sorting reorders it. v must not be empty; with an even count the upper
// middle is used, index 5000 of 10000.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double Micros(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::micro>(b - a).count();
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is no number gives 0 and is raised to 1, so each sample list has at least one entry
  // for Median.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
  char tmpl[] = "/tmp/qx-dde-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  // Set before the forks so server and client derive the same socket path. mkdtemp creates the
  // folder with mode 0700, which SocketFolder insists on.
  setenv("QX_DDE_DIR", tmpl, 1);

  // Both peers are forked before this process starts any thread.
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return 1;
  const pid_t echo = fork();
  if (echo == 0) {
    close(pair[0]);
    RunEcho(pair[1]);
  }
  // Closed before the next fork, so the echo child alone holds this end and its death shows here
  // as end of stream.
  close(pair[1]);
  const pid_t server = fork();
  if (server == 0) RunServer();

  // The bare round trip: 32 bytes there and back.
  const std::string msg(32, 'x');
  char back[32];
  std::vector<double> bare;
  for (int i = 0; i < rounds + 500; ++i) {
    const auto t0 = Clock::now();
    if (write(pair[0], msg.data(), msg.size()) != 32) return 1;
    for (size_t got = 0; got < 32;) {
      const ssize_t n = read(pair[0], back + got, 32 - got);
      if (n <= 0) return 1;
      got += static_cast<size_t>(n);
    }
    if (i >= 500) bare.push_back(Micros(t0, Clock::now()));
  }
  close(pair[0]);

  DWORD inst = 0;
  DdeInitializeA(&inst, [](UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) -> HDDEDATA { return nullptr; },
                 APPCMD_CLIENTONLY, 0);
  // Matches the server's "Bench" because service names are compared in upper case.
  HSZ service = DdeCreateStringHandleA(inst, "bench", CP_WINANSI);
  HSZ topic = DdeCreateStringHandleA(inst, "ETYKIETY", CP_WINANSI);
  HSZ item = DdeCreateStringHandleA(inst, "nazwa", CP_WINANSI);
  HCONV conv = nullptr;
  // The server may not be listening yet; 250 tries with 20 ms pauses allow about 5 seconds.
  for (int i = 0; i < 250 && !conv; ++i) {
    conv = DdeConnect(inst, service, topic, nullptr);
    if (!conv) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!conv) {
    std::fprintf(stderr, "no conversation with the benchmark server\n");
    return 1;
  }
  const std::string value = "Etykieta testowa 0123456789";
  std::vector<double> pokes, requests, pairs;
  for (int i = 0; i < rounds + 500; ++i) {
    const auto t0 = Clock::now();
    if (!DdeClientTransaction(reinterpret_cast<const BYTE*>(value.c_str()), static_cast<DWORD>(value.size() + 1),
                              conv, item, CF_TEXT, XTYP_POKE, 5000, nullptr))
      return 1;
    const auto t1 = Clock::now();
    HDDEDATA d = DdeClientTransaction(nullptr, 0, conv, item, CF_TEXT, XTYP_REQUEST, 5000, nullptr);
    if (!d) return 1;
    DdeFreeDataHandle(d);
    const auto t2 = Clock::now();
    if (i >= 500) {
      pokes.push_back(Micros(t0, t1));
      requests.push_back(Micros(t1, t2));
      pairs.push_back(Micros(t0, t2));
    }
  }
  const std::string quit = "quit";
  DdeClientTransaction(reinterpret_cast<const BYTE*>(quit.c_str()), 5, conv, nullptr, CF_TEXT, XTYP_EXECUTE, 5000,
                       nullptr);
  DdeDisconnect(conv);
  DdeUninitialize(inst);
  waitpid(server, nullptr, 0);
  // The server inherited pair[0], so the echo child sees end of stream only after the server has
  // exited too.
  waitpid(echo, nullptr, 0);
  std::filesystem::remove_all(tmpl);

  // pr is the median of per-round sums and need not equal p + r. With b = 10 and pr = 30 the last
  // line shows 3.00 and 1.50.
  const double b = Median(bare), p = Median(pokes), r = Median(requests), pr = Median(pairs);
  std::printf("rounds: %d (after 500 warm-up rounds)\n", rounds);
  std::printf("bare Unix-socket echo round trip, median: %.1f us\n", b);
  std::printf("DDE poke, median: %.1f us (%.2f x bare)\n", p, p / b);
  std::printf("DDE request, median: %.1f us (%.2f x bare)\n", r, r / b);
  std::printf("DDE poke + request, median: %.1f us (%.2f x bare, %.2f x two bare round trips)\n", pr, pr / b,
              pr / (2 * b));
  return 0;
}
