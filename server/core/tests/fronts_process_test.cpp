// The request fronts of the real qxs_gdi from build/bin: a socket client and
// the DDE client component against the running program, and hostile load on
// loopback.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/dde/dde_frame.h"
#include "platform/dde/ddeml.h"
#include "platform/net/tests/line_client.h"
#include "server/core/dde_client.h"
#include "server/core/tcp_front.h"
#include "server/core/tests/sanitizer_build.h"
#include "server_process_support.h"
#include "server_test_support.h"

namespace {

using namespace std::chrono_literals;

class FrontsProcess : public ServerRegistryTest {
 protected:
  void SetUp() override {
    ServerRegistryTest::SetUp();
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::filesystem::create_directories(dir_ / "dde");
    // The DDE library takes only a folder no other user can enter.
    std::filesystem::permissions(dir_ / "dde", std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    setenv("QX_DDE_DIR", (dir_ / "dde").c_str(), 1);
    // What the program prints goes into the test's folder.
    setenv("QX_PRINT_DIR", (dir_ / "wydruki").c_str(), 1);
    label_ = (dir_ / "l.qxs").string();
    WriteLineLabel(label_);
  }
  // A 60 x 40 mm label on A4 with one line.
  static void WriteLineLabel(const std::string& path) {
    std::string b = "QXSerwer  ";
    b += char(61);
    b += std::string("\x3c\x00\x28\x00", 4);  // width 60, height 40
    b += std::string(2, '\0');                    // grid, flags
    b += std::string(16, '\0');                   // A4 portrait, no margins
    b += std::string("\x60\x00", 2);              // 96 pixels per inch
    b += std::string(56, '\0');
    b += char(1);                                 // one element
    b += char(4);                                 // a line
    b += std::string("\x00\x00\x00\x00\x0a\x00\x00\x00", 8);
    b += std::string("\x00\x01\x00", 3);          // solid, 0.1 mm, layer 0
    b += std::string(10, '\0');                   // black, reserved
    b += std::string("\x55\xaa", 2);
    std::ofstream(path, std::ios::binary) << b;
  }
  std::string label_;
  std::unique_ptr<Server> Start(std::vector<std::string> args) {
    return std::make_unique<Server>(std::filesystem::path(QX_BINARY_DIR) / "bin" / "qxs_gdi", std::move(args),
                                    dir_ / ("log" + std::to_string(logs_++)));
  }
  // Peak resident memory of the process in KiB, and the resident memory now.
  static long PeakKiB(pid_t pid) { return StatusKiB(pid, "VmHWM:"); }
  static long ResidentKiB(pid_t pid) { return StatusKiB(pid, "VmRSS:"); }
  static long StatusKiB(pid_t pid, const std::string& field) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line))
      if (line.rfind(field, 0) == 0) return std::stol(line.substr(field.size()));
    return -1;
  }
  // A server in "-tcp" mode run with its limit of open files set to `files`.
  std::unique_ptr<Server> StartUnderOpenFileLimit(int files, std::vector<std::string> args) {
    return std::make_unique<Server>(kPrlimit,
                                    UnderOpenFileLimit(files, std::filesystem::path(QX_BINARY_DIR) / "bin" / "qxs_gdi",
                                                       std::move(args)),
                                    dir_ / ("log" + std::to_string(logs_++)));
  }
  // A server in "-tcp" mode whose long lines must be complete within
  // `lineLimitMs`.
  std::unique_ptr<Server> StartWithLineLimit(int lineLimitMs) {
    setenv(TCP_LINE_TIME_LIMIT_VARIABLE, std::to_string(lineLimitMs).c_str(), 1);
    auto s = Start({"-tcp", "-db="});
    unsetenv(TCP_LINE_TIME_LIMIT_VARIABLE);
    return s;
  }
  int logs_ = 0;
};

TEST_F(FrontsProcess, TcpClientAgainstTheProgram) {
  auto s = Start({"-tcp", "-app", "KASA1", "-db=Sklep"});
  const std::uint16_t port = ListenerPort(*s);
  ASSERT_GE(port, 55000) << s->Log();
  ASSERT_LE(port, 55998);
  LineClient c(port);
  ASSERT_TRUE(c.ok());
  ASSERT_TRUE(c.Send("\n\r\n"));
  EXPECT_TRUE(c.Silent(100));
  EXPECT_EQ(c.Ask(R"({"order":"info"})"), R"({"status":"OK","app":"KASA1","baza":"Sklep"})");
  EXPECT_EQ(c.Ask(R"({"order":"MALUJ"})"), R"({"status":"ERR#03"})");
  EXPECT_EQ(c.Ask(R"({"params":{"ilosc":2},"fields":[{"nazwa":"Ser"}]})"), R"({"status":"ERR#05"})");
  EXPECT_EQ(c.Ask(R"({"params":{"ilosc":3,"drukarka":"PDF","format":")" + label_ + R"("},"fields":[{"nazwa":"Ser","y":1}]})"),
            R"({"status":"OK"})");
  ASSERT_TRUE(s->WaitFor("3 labels waiting")) << s->Log();
  auto info = nlohmann::json::parse(c.Ask(R"({"Info":1})"))["info"][0];
  EXPECT_EQ(info["iloscWBuforze"], "3");
  EXPECT_EQ(info["etykieta"], label_);
  EXPECT_EQ(info["nieobslugiwaneZmienne"], "y");
  // "zamknij" answers once the worker is no longer busy storing, then the
  // close prints the labels waiting and ends.
  std::string closed;
  for (int i = 0; i < 100 && closed != R"({"status":"OK"})"; ++i) {
    if (i) std::this_thread::sleep_for(50ms);
    closed = c.Ask(R"({"order":"zamknij"})");
  }
  EXPECT_EQ(closed, R"({"status":"OK"})");
  EXPECT_EQ(s->WaitExit(15000ms), 0) << s->Log();
  EXPECT_NE(s->Log().find("3 labels printed"), std::string::npos) << s->Log();
}

TEST_F(FrontsProcess, DdeClientAgainstTheProgram) {
  WriteRegistry("HKEY_LOCAL_MACHINE", SettingsKey() + "\"QXS_GDI\"=\"TRUE:FALSE\"\r\n\r\n");
  auto s = Start({"-db="});
  ASSERT_TRUE(s->WaitFor("DDE service QXS_GDI registered")) << s->Log();
  TMDDEClient c(nullptr);
  c.SetServiceName("qxs_gdi");
  c.SetTopicName("ETYKIETY");
  c.SetConnected(true);
  ASSERT_TRUE(c.GetConnected());
  EXPECT_EQ(c.Request("wersja"), "6.1");
  const AnsiString value = A(" Żółć \\ł\\ ");
  c.Poke(value, "nazwa");
  EXPECT_EQ(c.Request("nazwa"), value);
  auto code = [](auto f) {
    try {
      f();
    } catch (const EMDDEError& e) {
      return e.VexCode();
    }
    return AnsiString("none");
  };
  EXPECT_EQ(code([&] { c.Poke("x", "Nazwa"); }), "DDE/C/307/NOTPROCESSED/Nazwa");
  EXPECT_EQ(code([&] { c.Poke("1", "zajety"); }), "DDE/C/307/NOTPROCESSED/zajety");
  EXPECT_EQ(code([&] { c.Request("drukarka"); }), "DDE/C/305/NOTPROCESSED/drukarka");
  EXPECT_EQ(code([&] { c.Execute("MALUJ"); }), "DDE/C/306/NOTPROCESSED/MALUJ");
  c.Poke("70000", "ilosc");
  EXPECT_EQ(c.Request("ilosc"), "4464");
  c.Poke("2", "ilosc");
  c.Poke("PDF", "drukarka");
  c.Poke(AnsiString(label_), "format");
  c.Execute("maluj");
  auto end = std::chrono::steady_clock::now() + 5s;
  while (c.Request("zajety") != "" && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(c.Request("ile_w_buf"), "2");
  // "zamknij" prints the labels waiting before the server ends.
  c.Execute("zamknij");
  EXPECT_EQ(s->WaitExit(15000ms), 0) << s->Log();
  EXPECT_NE(s->Log().find("2 labels printed"), std::string::npos) << s->Log();
}

// A conversation on the service's socket without the DDE library: the
// connect and then `requests` requests for `item`, never read.
int AskAndStopReading(const std::string& service, const std::string& item, int requests) {
  using namespace qx::dde;
  const std::string path = ServiceSocketPath(SocketFolder(), service);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  Frame f;
  f.kind = FrameKind::Connect;
  f.seq = 1;
  f.topic = "ETYKIETY";
  f.item = service;
  std::string bytes = EncodeFrame(f);
  f.kind = FrameKind::Request;
  f.topic.clear();
  f.item = item;
  f.format = CF_TEXT;
  for (int i = 0; i < requests; ++i) {
    f.seq = static_cast<std::uint32_t>(2 + i);
    AppendFrame(bytes, f);
  }
  if (send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size())) {
    close(fd);
    return -1;
  }
  return fd;
}

// Bytes until the peer closes; nothing when it has not closed within the limit.
std::optional<std::size_t> BytesUntilClosed(int fd, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  std::size_t total = 0;
  char buf[65536];
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return total;
    total += static_cast<std::size_t>(n);
  }
  return std::nullopt;
}

// Clients that ask for a 1 MiB value again and again and stop reading hold
// neither the server nor its other clients: "wersja" is answered at once
// while they hang on and when they are dropped, after the stall limit, with
// no more than one answer sent their way.
TEST_F(FrontsProcess, StalledDdeClientsHoldNoOne) {
  WriteRegistry("HKEY_LOCAL_MACHINE", SettingsKey() + "\"QXS_GDI\"=\"TRUE:FALSE\"\r\n\r\n");
  auto s = Start({"-db="});
  ASSERT_TRUE(s->WaitFor("DDE service QXS_GDI registered")) << s->Log();
  TMDDEClient c(nullptr);
  c.SetServiceName("qxs_gdi");
  c.SetTopicName("ETYKIETY");
  c.SetConnected(true);
  ASSERT_TRUE(c.GetConnected());
  const AnsiString big(1 << 20, 'x');
  c.Poke(big, "nazwa");
  const int held = AskAndStopReading("QXS_GDI", "nazwa", 20);
  const int flood = AskAndStopReading("QXS_GDI", "nazwa", 200);
  ASSERT_GE(held, 0);
  ASSERT_GE(flood, 0);
  const auto asked = std::chrono::steady_clock::now();
  const auto limit = std::chrono::milliseconds(DDE_STALL_LIMIT_MS);
  for (int i = 0; std::chrono::steady_clock::now() < asked + limit + 500ms; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(c.Request("wersja"), "6.1");
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 100ms) << "request " << i;
    std::this_thread::sleep_for(400ms);
  }
  for (int fd : {held, flood}) {
    const std::optional<std::size_t> got = BytesUntilClosed(fd, 2000ms);
    ASSERT_TRUE(got.has_value());
    EXPECT_LT(*got, big.size() + 100);
    close(fd);
  }
  EXPECT_EQ(c.Request("nazwa"), big);
  c.Execute("zamknij");
  EXPECT_EQ(s->WaitExit(15000ms), 0) << s->Log();
}

// Hostile load, bounded and on loopback only: many idle connections,
// clients that vanish mid-line, invalid UTF-8, deep nesting and a stream of
// 20 MiB lines from several clients. An info request is answered throughout
// and the server's memory stays bounded.
TEST_F(FrontsProcess, HostileLoadOnLoopback) {
  // Each connection takes a descriptor on both sides.
  rlimit lim{};
  getrlimit(RLIMIT_NOFILE, &lim);
  lim.rlim_cur = std::min<rlim_t>(lim.rlim_max, 4096);
  setrlimit(RLIMIT_NOFILE, &lim);
  // Kept below the connection limit with room for the other clients here,
  // the 200 that vanish included while a busy machine still ends them: at
  // the limit a newcomer of an address holding every connection is closed
  // while the connections it cut are still ending.
  const int idle = static_cast<int>(std::min<rlim_t>(TCP_MAX_CONNECTIONS - 324, (lim.rlim_cur - 400) / 2));

  auto s = Start({"-tcp", "-db=obciazenie"});
  const std::uint16_t port = ListenerPort(*s);
  ASSERT_NE(port, 0) << s->Log();

  std::atomic<bool> done{false};
  std::atomic<int> infoAnswered{0}, infoFailed{0};
  std::atomic<long> worstMs{0};
  std::thread monitor([&] {
    while (!done) {
      auto t0 = std::chrono::steady_clock::now();
      LineClient m(port);
      std::string r = m.Ask(R"({"info":1})", 30000);
      long ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
      if (r.rfind(R"({"info")", 0) == 0) ++infoAnswered;
      else ++infoFailed;
      worstMs = std::max<long>(worstMs, ms);
      std::this_thread::sleep_for(50ms);
    }
  });

  std::vector<std::unique_ptr<LineClient>> held;
  for (int i = 0; i < idle; ++i) held.push_back(std::make_unique<LineClient>(port));
  EXPECT_TRUE(std::all_of(held.begin(), held.end(), [](auto& c) { return c->ok(); }));

  std::vector<std::thread> load;
  // Clients that vanish mid-line, and invalid UTF-8.
  load.emplace_back([&] {
    for (int i = 0; i < 200; ++i) {
      LineClient v(port);
      v.Send(R"({"params":{"drukarka":"PDF","format":"/l.qxs"},"fields":[{"nazwa":")" + std::string(i * 100, 'a'));
    }
    LineClient bad(port);
    for (int i = 0; i < 50; ++i)
      EXPECT_EQ(bad.Ask("{\"info\":\"\xc3\x28\xa0\xa1\xf0\x28\x8c\xbc\"}", 30000).rfind(R"({"info")", 0), 0u);
    EXPECT_EQ(bad.Ask("\xff\xfe\xfd", 30000), R"({"status":"ERR#01"})");
  });
  // Deep nesting.
  load.emplace_back([&] {
    LineClient d(port);
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    for (int i = 0; i < 10; ++i) EXPECT_EQ(d.Ask(deep, 30000), R"({"status":"ERR#01"})");
  });
  // 20 MiB lines from several clients: nested brackets, over-long lines and
  // print requests with a long note.
  const std::string bracketLine = std::string(TCP_MAX_LINE_LENGTH / 2, '[') + std::string(TCP_MAX_LINE_LENGTH / 2, ']');
  const std::string overLine(TCP_MAX_LINE_LENGTH + 5000, '{');
  const std::string noteLine = R"({"params":{"drukarka":"PDF","format":"/l.qxs"},"fields":[{"notatki":")" +
                               std::string(TCP_MAX_LINE_LENGTH - 100, 'n') + R"("}]})";
  // Kept to four lines from three clients, so that the test takes a few
  // seconds on two cores: reading a 20 MiB value takes the JSON reader
  // about a second.
  for (int k = 0; k < 3; ++k)
    load.emplace_back([&, k] {
      LineClient b(port);
      for (int i = 0; i < (k == 1 ? 2 : 1); ++i) {
        const std::string& line = k == 0 ? bracketLine : k == 1 ? overLine : noteLine;
        std::string r = b.Ask(line, 60000);
        if (k == 0) {
          EXPECT_EQ(r, R"({"status":"ERR#01"})");
        } else if (k == 1) {
          EXPECT_EQ(r, R"({"status":"ERR#06"})");
        } else {
          EXPECT_TRUE(r == R"({"status":"OK"})" || r == R"({"status":"ERR#00"})") << r;
        }
      }
    });
  for (auto& t : load) t.join();
  // The print worker ends the last stored job (it stays busy a moment after
  // a store) before the held connections ask.
  std::this_thread::sleep_for(1500ms);
  // Every held connection is still served.
  int answered = 0;
  for (int i = 0; i < idle; i += std::max(1, idle / 20))
    if (held[static_cast<std::size_t>(i)]->Ask(R"({"x":1})", 30000) == R"({"status":"ERR#02"})") ++answered;
  EXPECT_GE(answered, 20 * 9 / 10);
  done = true;
  monitor.join();
  EXPECT_GT(infoAnswered, 0);
  EXPECT_EQ(infoFailed, 0);
  const long peak = PeakKiB(s->Pid());
  std::cout << "hostile load: " << idle << " idle connections, peak memory " << peak / 1024 << " MiB, slowest info "
            << worstMs << " ms, " << infoAnswered << " info answers" << std::endl;
  RecordProperty("peak_memory_mib", static_cast<int>(peak / 1024));
  EXPECT_LT(peak, 1024L * 1024);  // under 1 GiB
  EXPECT_EQ(s->WaitExit(0ms), -1) << s->Log();
}

// Clients that begin a long line and stop halfway hold the memory slots of
// long lines only for the line time limit: then they are disconnected, and
// another client's long info request is answered.
TEST_F(FrontsProcess, SlowLongLinesGiveTheirSlotsUpAfterTheTimeLimit) {
  constexpr int kLimitMs = 1500;
  auto s = StartWithLineLimit(kLimitMs);
  const std::uint16_t port = ListenerPort(*s);
  ASSERT_NE(port, 0) << s->Log();
  struct Case {
    int holders;
    std::size_t held;   // bytes of an unfinished line each holder sends
    std::size_t probe;  // length of the other client's info request
  } cases[] = {{16, 70 * 1024, 100 * 1024}, {2, 1100 * 1024, 1500 * 1024}};
  for (const auto& k : cases) {
    std::vector<std::unique_ptr<LineClient>> holders;
    for (int i = 0; i < k.holders; ++i) {
      holders.push_back(std::make_unique<LineClient>(port));
      ASSERT_TRUE(holders.back()->Send(R"({"info":")" + std::string(k.held, 'h')));
    }
    std::this_thread::sleep_for(300ms);  // they have taken the slots
    LineClient probe(port);
    const auto t0 = std::chrono::steady_clock::now();
    const std::string reply = probe.Ask(R"({"info":1,"x":")" + std::string(k.probe, 'p') + R"("})", kLimitMs + 5000);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(reply.rfind(R"({"info":[{)", 0), 0u) << reply.substr(0, 80);
    EXPECT_LT(ms, kLimitMs + 1500);
    for (auto& h : holders) EXPECT_TRUE(h->SeesEnd(1000));
    std::cout << k.holders << " clients holding " << k.held / 1024 << " KiB of a line: a " << k.probe / 1024
              << " KiB info request answered after " << ms << " ms (line time limit " << kLimitMs << " ms)"
              << std::endl;
  }
  // A long line sent whole is not hurried.
  LineClient c(port);
  EXPECT_EQ(c.Ask(R"({"info":1,"x":")" + std::string(3 << 20, 'q') + R"("})", 10000).rfind(R"({"info":[{)", 0), 0u);
  EXPECT_EQ(s->WaitExit(0ms), -1) << s->Log();
}

// A request of a few KiB that arrives in two pieces is read at once, while
// as many clients as there are slots for long lines each hold a line of one
// byte: none of them holds a slot.
TEST_F(FrontsProcess, ARequestInTwoPiecesWaitsForNoLongLineSlot) {
  auto s = Start({"-tcp", "-db="});
  const std::uint16_t port = ListenerPort(*s);
  ASSERT_NE(port, 0) << s->Log();
  std::vector<std::unique_ptr<LineClient>> holders;
  for (int i = 0; i < TcpLineTiers().front().Slots; ++i) {
    holders.push_back(std::make_unique<LineClient>(port));
    ASSERT_TRUE(holders.back()->Send("{"));
  }
  std::this_thread::sleep_for(300ms);
  const std::string request = R"({"info":1,"x":")" + std::string(3 * 1024 - 20, 'p') + R"("})";
  LineClient c(port);
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(c.Send(request.substr(0, request.size() / 2)));
  std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(c.Send(request.substr(request.size() / 2) + "\n"));
  const std::string reply = c.ReadLine(5000);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_EQ(reply.rfind(R"({"info":[{)", 0), 0u) << reply.substr(0, 80);
  EXPECT_LT(ms, 2000);
  std::cout << holders.size() << " clients holding \"{\": a " << request.size()
            << "-byte request in two pieces 100 ms apart answered after " << ms << " ms" << std::endl;
  EXPECT_EQ(s->WaitExit(0ms), -1) << s->Log();
}

// A client that streams on past the maximum line length is closed once the
// line time limit, from the line's first byte, runs out.
TEST_F(FrontsProcess, TheRestOfAnOverLongLineMustComeWithinTheLineTimeLimit) {
  constexpr int kLimitMs = 1500;
  auto s = StartWithLineLimit(kLimitMs);
  const std::uint16_t port = ListenerPort(*s);
  ASSERT_NE(port, 0) << s->Log();
  LineClient c(port);
  const std::string chunk(1 << 20, '{');
  std::size_t sent = 0;
  const auto t0 = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - t0 < 10s && !c.SeesEnd(0) && c.Send(chunk)) {
    sent += chunk.size();
    // Past the maximum, at a pace that leaves the machine's cores to others.
    if (sent > TCP_MAX_LINE_LENGTH) std::this_thread::sleep_for(5ms);
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_GT(sent, TCP_MAX_LINE_LENGTH);
  // Closed near the limit (about 1.7 s here); a machine busy with other
  // tests may hold the streaming client back a while, never up to the 10 s
  // a line without a limit would stream on.
  EXPECT_LT(ms, kLimitMs + 3000);
  std::cout << "a line streamed on past the maximum: closed after " << ms << " ms and " << sent / (1 << 20)
            << " MiB (line time limit " << kLimitMs << " ms)" << std::endl;
  LineClient after(port);
  EXPECT_EQ(after.Ask(R"({"x":1})"), R"({"status":"ERR#02"})");
  EXPECT_EQ(s->WaitExit(0ms), -1) << s->Log();
}

// A line that never ends is closed once the line time limit from its first
// byte runs out, however short it is and however steadily its bytes come;
// a connection that sends nothing stays.
TEST_F(FrontsProcess, ALineThatNeverEndsIsClosedAfterTheLineTimeLimit) {
  constexpr int kLimitMs = 1500;
  auto s = StartWithLineLimit(kLimitMs);
  const std::uint16_t port = ListenerPort(*s);
  ASSERT_NE(port, 0) << s->Log();
  LineClient idle(port), trickle(port);
  ASSERT_TRUE(trickle.Send(R"({"info":")"));
  const auto t0 = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - t0 < 10s && !trickle.SeesEnd(100) && trickle.Send("x")) {
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_GE(ms, kLimitMs - 200);
  EXPECT_LT(ms, kLimitMs + 1500);
  std::cout << "one byte every 0.1 s without a line end: closed after " << ms << " ms (line time limit " << kLimitMs
            << " ms)" << std::endl;
  EXPECT_EQ(idle.Ask(R"({"x":1})"), R"({"status":"ERR#02"})");
  // A line in pieces that ends within the limit is answered.
  LineClient pieces(port);
  ASSERT_TRUE(pieces.Send(R"({"x":)"));
  std::this_thread::sleep_for(std::chrono::milliseconds(kLimitMs / 3));
  EXPECT_EQ(pieces.Ask("1}"), R"({"status":"ERR#02"})");
  EXPECT_EQ(s->WaitExit(0ms), -1) << s->Log();
}

// Lines of 60 KB holding 30,000 numbers each, one always on its way on
// every connection, from more connections than the server serves: from one
// address, and from 32 addresses of 8 connections each. The memory of the
// lines being parsed at once stays bounded, and a client on another
// address is answered throughout. The server runs with 512 open files,
// which leave room for 256 connections.
TEST_F(FrontsProcess, ParsingLinesOfManyValuesStaysWithinAMemoryBound) {
  if (kUnderAddressSanitizer)
    GTEST_SKIP() << "AddressSanitizer's allocator keeps freed memory in its quarantine, so the peak memory "
                    "says nothing about what the parses hold at once";
  constexpr int kFiles = 512;
  if (RaiseOpenFiles(4096) < 300 + 200) GTEST_SKIP() << "the hard limit of open files is too low";
  std::string numbers = "[";
  for (int i = 0; i < 30000; ++i) numbers += i ? ",1" : "1";
  numbers += "]";
  struct Case {
    int addresses;
    int perAddress;
  } cases[] = {{1, 300}, {32, 8}};
  for (const auto& k : cases) {
    auto s = StartUnderOpenFileLimit(kFiles, {"-tcp", "-db="});
    const std::uint16_t port = ListenerPort(*s);
    ASSERT_NE(port, 0) << s->Log();
    const long before = PeakKiB(s->Pid());
    std::vector<std::unique_ptr<RequestFlood>> floods;
    for (int a = 0; a < k.addresses; ++a)
      floods.push_back(std::make_unique<RequestFlood>(port, ("127.0.1." + std::to_string(1 + a)).c_str(),
                                                      k.perAddress, numbers, 1));
    int replies = 0, answered = 0;
    for (int i = 0; i < 8; ++i) {
      std::this_thread::sleep_for(500ms);
      LineClient c(port, "127.0.0.2");
      if (c.Ask(R"({"info":1})", 10000).rfind(R"({"info":[{)", 0) == 0) ++answered;
    }
    for (auto& f : floods) replies += f->Replies();
    floods.clear();
    const long peak = PeakKiB(s->Pid());
    std::cout << k.addresses << " address(es) x " << k.perAddress << " connections of 60 KB lines of 30,000 numbers: "
              << replies << " replies, peak memory " << peak / 1024 << " MiB (" << before / 1024
              << " MiB at the start), " << answered << " of 8 info requests from 127.0.0.2 answered" << std::endl;
    EXPECT_GT(replies, 0);
    EXPECT_EQ(answered, 8);
    EXPECT_LT(peak, before + 192 * 1024);
    EXPECT_EQ(s->WaitExit(0ms), -1) << s->Log();
  }
}

// A machine of the shop's own that floods the server with connections, keeps
// them fresh with empty lines and opens each again as soon as it is closed
// cuts no other machine's client off: neither a client that pauses between
// requests on one connection nor orders sent on fresh connections lose a
// reply. The server runs with 512 open files, which leave room for 256
// connections.
TEST_F(FrontsProcess, AConnectionFloodFromOneAddressCutsNoOtherMachineOff) {
  constexpr int kFiles = 512, kFlood = 560;
  if (RaiseOpenFiles(4096) < kFlood + 200) GTEST_SKIP() << "the hard limit of open files is too low";
  auto s = StartUnderOpenFileLimit(kFiles, {"-tcp", "-db="});
  const std::uint16_t port = ListenerPort(*s);
  ASSERT_NE(port, 0) << s->Log();
  EXPECT_NE(s->Log().find("up to " + std::to_string(kFiles - TCP_RESERVED_DESCRIPTORS) + " connections"),
            std::string::npos)
      << s->Log();
  LineFlood flood(port, "127.0.0.1", kFlood, 250ms);
  LineClient shop(port, "127.0.0.2");
  ASSERT_TRUE(shop.ok());
  int asked = 0, lost = 0;
  for (int i = 0; i < 6; ++i) {
    std::this_thread::sleep_for(500ms);
    ++asked;
    const std::string info = shop.Ask(R"({"info":1})");
    if (info.rfind(R"({"info":[{)", 0) != 0) ++lost;
    if (i % 2) continue;
    LineClient order(port, "127.0.0.2");
    ++asked;
    const std::string r = order.Ask(R"({"order":"drukuj"})");
    if (r != R"({"status":"OK"})" && r != R"({"status":"ERR#00"})") ++lost;
  }
  EXPECT_EQ(lost, 0);
  EXPECT_GT(flood.Reopened(), 0);
  std::cout << kFlood << " connections from 127.0.0.1 kept fresh (" << flood.Reopened()
            << " closed and opened again): " << lost << " of " << asked << " replies lost by 127.0.0.2" << std::endl;
  EXPECT_EQ(s->WaitExit(0ms), -1) << s->Log();
}

// With every connection taken by idle clients, a new client still gets its
// answer: the connection idle the longest is closed for it, never one that
// has just spoken. The server is started with the usual soft limit of 1024
// open files and makes room for its connections itself.
TEST_F(FrontsProcess, AtTheConnectionLimitNewClientsAreAnswered) {
  rlimit lim{};
  getrlimit(RLIMIT_NOFILE, &lim);
  const rlimit original = lim;
  constexpr int kIdle = TCP_MAX_CONNECTIONS + 6;
  if (lim.rlim_max < 2 * kIdle + 200) GTEST_SKIP() << "the hard limit of open files is too low";
  lim.rlim_cur = 1024;
  setrlimit(RLIMIT_NOFILE, &lim);
  auto s = Start({"-tcp", "-db="});
  lim.rlim_cur = std::min<rlim_t>(lim.rlim_max, 4096);
  setrlimit(RLIMIT_NOFILE, &lim);
  const std::uint16_t port = ListenerPort(*s);
  ASSERT_NE(port, 0) << s->Log();

  std::vector<std::unique_ptr<LineClient>> idle;
  for (int i = 0; i < kIdle; ++i) {
    idle.push_back(std::make_unique<LineClient>(port));
    ASSERT_TRUE(idle.back()->ok()) << i;
  }
  // Once the server has taken them all, the idlest have made room. The
  // port's queues take the clients in turn, so the idlest to the server
  // are not quite the first to connect.
  std::vector<bool> ended(idle.size(), false);
  int endedCount = 0;
  for (const auto deadline = std::chrono::steady_clock::now() + 15s;
       endedCount == 0 && std::chrono::steady_clock::now() < deadline;) {
    for (std::size_t i = 0; i < idle.size(); ++i)
      if (!ended[i] && idle[i]->SeesEnd(0)) {
        ended[i] = true;
        ++endedCount;
      }
    if (endedCount == 0) std::this_thread::sleep_for(100ms);
  }
  EXPECT_GT(endedCount, 0);
  // One that speaks now is the least idle of all.
  LineClient* speaker = nullptr;
  for (std::size_t i = idle.size(); i-- > 0 && !speaker;)
    if (!ended[i]) speaker = idle[i].get();
  ASSERT_NE(speaker, nullptr);
  EXPECT_EQ(speaker->Ask(R"({"x":1})"), R"({"status":"ERR#02"})");
  long worst = 0;
  for (int i = 0; i < 5; ++i) {
    LineClient c(port);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(c.Ask(R"({"order":"info"})", 5000), R"({"status":"OK","app":"MOK","baza":""})") << i;
    worst = std::max<long>(worst, std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - t0).count());
  }
  EXPECT_LT(worst, 2000);
  // The client that spoke is still served.
  EXPECT_EQ(speaker->Ask(R"({"x":1})"), R"({"status":"ERR#02"})");
  std::cout << kIdle << " idle connections: slowest of 5 new clients answered after " << worst << " ms" << std::endl;
  idle.clear();
  setrlimit(RLIMIT_NOFILE, &original);
  EXPECT_EQ(s->WaitExit(0ms), -1) << s->Log();
}

// A print request's texts that every info reply carries are bounded: an
// 8 MiB printer name, label path or unhandled name is cut, "ostrzezenie"
// says so, and the info reply stays small. Clients that ask for it and
// never read then hold little of the server's memory.
TEST_F(FrontsProcess, TheTextsEveryInfoReplyCarriesAreBounded) {
  if (kUnderAddressSanitizer)
    GTEST_SKIP() << "AddressSanitizer's allocator keeps freed memory in its quarantine, so the peak memory "
                    "says nothing about what the replies hold";
  constexpr int kSilent = 32;
  auto s = Start({"-tcp", "-db="});
  const std::uint16_t port = ListenerPort(*s);
  ASSERT_NE(port, 0) << s->Log();
  const std::string huge(8 << 20, 'x');
  struct Case {
    const char* what;
    std::string params, fields;
    const char* member;  // of the info object that holds the cut text
    std::size_t kept;
  } cases[] = {
      {"nieobslugiwaneZmienne", R"("drukarka":"PDF","format":")" + label_ + R"(")", R"({")" + huge + R"(":1,"y":2})",
       "nieobslugiwaneZmienne", TCP_MAX_UNHANDLED_NAME + 2},
      {"format", R"("drukarka":"PDF","format":"/)" + huge + R"(")", R"({"nazwa":"Ser"})", "etykieta", TCP_MAX_LABEL_PATH},
      {"drukarka", R"("drukarka":")" + huge + R"(","format":")" + label_ + R"(")", R"({"nazwa":"Ser"})", "drukarka",
       TCP_MAX_PRINTER_NAME},
  };
  LineClient c(port);
  const long before = PeakKiB(s->Pid());
  for (const auto& k : cases) {
    std::string r;
    for (int i = 0; i < 100 && r != R"({"status":"OK"})"; ++i) {
      if (i) std::this_thread::sleep_for(100ms);
      r = c.Ask(R"({"params":{)" + k.params + R"(},"fields":[)" + k.fields + "]}", 30000);
    }
    EXPECT_EQ(r, R"({"status":"OK"})") << k.what;
    const std::string reply = c.Ask(R"({"info":1})", 30000);
    EXPECT_LT(reply.size(), 16u * 1024) << k.what;
    auto info = nlohmann::json::parse(reply, nullptr, false);
    ASSERT_FALSE(info.is_discarded()) << reply.substr(0, 200);
    info = info["info"][0];
    EXPECT_EQ(info[k.member].get<std::string>().size(), k.kept) << k.what;
    EXPECT_NE(info["ostrzezenie"].get<std::string>().find(k.what), std::string::npos) << info["ostrzezenie"];
  }
  // Asked for the reply the case above left, and never read.
  std::vector<std::unique_ptr<LineClient>> silent;
  for (int i = 0; i < kSilent; ++i) {
    silent.push_back(std::make_unique<LineClient>(port));
    ASSERT_TRUE(silent.back()->Send(R"({"info":1})" "\n"));
  }
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(c.Ask(R"({"info":1})", 10000).rfind(R"({"info":[{)", 0), 0u);
  const long peak = PeakKiB(s->Pid());
  std::cout << kSilent << " clients that ask for the status and never read, after 8 MiB texts in print requests: peak "
            << peak / 1024 << " MiB (" << before / 1024 << " MiB before the requests)" << std::endl;
  EXPECT_LT(peak, before + 96 * 1024);
  EXPECT_EQ(s->WaitExit(0ms), -1) << s->Log();
}

// Rounds of over-long lines from four clients at once leave the server's
// resident memory near where it began.
TEST_F(FrontsProcess, MemoryGoesBackAfterLongLines) {
  if (kUnderAddressSanitizer)
    GTEST_SKIP() << "AddressSanitizer's allocator keeps freed memory in its quarantine, so the server's resident "
                    "memory cannot show what it gives back";
  auto s = Start({"-tcp", "-db="});
  const std::uint16_t port = ListenerPort(*s);
  ASSERT_NE(port, 0) << s->Log();
  {
    LineClient c(port);
    ASSERT_EQ(c.Ask(R"({"x":1})"), R"({"status":"ERR#02"})");
  }
  const long before = ResidentKiB(s->Pid());
  const std::string over(TCP_MAX_LINE_LENGTH + (8 << 20), '{');
  // The clients of the first round go once answered, those of the second
  // stay connected.
  std::vector<std::unique_ptr<LineClient>> staying;
  for (int round = 0; round < 2; ++round) {
    std::vector<std::thread> clients;
    for (int i = 0; i < 4; ++i) {
      staying.push_back(std::make_unique<LineClient>(port));
      clients.emplace_back([&, c = staying.back().get()] { EXPECT_EQ(c->Ask(over, 60000), R"({"status":"ERR#06"})"); });
    }
    for (auto& t : clients) t.join();
    if (round == 0) staying.clear();
  }
  std::this_thread::sleep_for(500ms);
  const long after = ResidentKiB(s->Pid());
  const long peak = PeakKiB(s->Pid());
  std::cout << "resident memory: " << before / 1024 << " MiB at the start, " << after / 1024
            << " MiB after 2 rounds of four " << over.size() / (1 << 20) << " MiB lines (peak " << peak / 1024
            << " MiB)" << std::endl;
  EXPECT_LT(after, before + 48 * 1024);
  EXPECT_EQ(s->WaitExit(0ms), -1) << s->Log();
}

}  // namespace
