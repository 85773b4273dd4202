#include "platform/dde/ddeml.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <poll.h>
#include <csignal>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/dde/dde_frame.h"

namespace fs = std::filesystem;
using namespace qx::dde;
using namespace std::chrono_literals;

namespace {

// What the test server does and saw. Its callback runs on the main thread.
struct ServerState {
  std::map<std::string, std::string> values;
  std::vector<UINT> types;
  std::thread::id callbackThread;
  int slowMs = 0;  // a request of "slow" takes this long
  DWORD inst = 0;
};
ServerState* g_server = nullptr;

std::string Str(DWORD inst, HSZ h) {
  char buf[300] = {};
  DdeQueryStringA(inst, h, buf, sizeof buf, CP_WINANSI);
  return buf;
}

HDDEDATA ServerCallback(UINT type, UINT fmt, HCONV, HSZ h1, HSZ h2, HDDEDATA data, ULONG_PTR, ULONG_PTR) {
  ServerState& s = *g_server;
  s.types.push_back(type);
  s.callbackThread = std::this_thread::get_id();
  switch (type) {
    case XTYP_CONNECT:
      return Str(s.inst, h1) == "T" ? reinterpret_cast<HDDEDATA>(1) : nullptr;
    case XTYP_ADVSTART:
      return reinterpret_cast<HDDEDATA>(1);
    case XTYP_REQUEST:
    case XTYP_ADVREQ: {
      const std::string item = Str(s.inst, h2);
      if (item == "slow") std::this_thread::sleep_for(std::chrono::milliseconds(s.slowMs));
      auto it = s.values.find(item);
      if (it == s.values.end()) return nullptr;
      return DdeCreateDataHandle(s.inst, reinterpret_cast<const BYTE*>(it->second.data()),
                                 static_cast<DWORD>(it->second.size()), 0, h2, fmt, 0);
    }
    case XTYP_POKE: {
      std::string v(DdeGetData(data, nullptr, 0, 0), '\0');
      DdeGetData(data, reinterpret_cast<BYTE*>(v.data()), static_cast<DWORD>(v.size()), 0);
      s.values[Str(s.inst, h2)] = v;
      return reinterpret_cast<HDDEDATA>(static_cast<std::uintptr_t>(DDE_FACK));
    }
    default:
      return nullptr;
  }
}

HDDEDATA ClientCallback(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) { return nullptr; }

void Pump(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < end)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

class DdeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qx-dde-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    setenv("QX_DDE_DIR", dir_.c_str(), 1);
    g_server = &server_;
  }
  void TearDown() override {
    qx::dde::testing::SetStallLimit(0);
    if (server_.inst) DdeUninitialize(server_.inst);
    g_server = nullptr;
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
  }

  // A server on this thread offering `name`.
  void StartServer(const char* name) {
    ASSERT_EQ(DdeInitializeA(&server_.inst, ServerCallback, 0, 0), DMLERR_NO_ERROR);
    HSZ h = DdeCreateStringHandleA(server_.inst, name, CP_WINANSI);
    ASSERT_NE(DdeNameService(server_.inst, h, nullptr, DNS_REGISTER), nullptr);
    DdeFreeStringHandle(server_.inst, h);
  }

  std::string dir_;
  ServerState server_;
};

// A client of its own (an instance of the calling thread).
struct Client {
  DWORD inst = 0;
  HCONV conv = nullptr;
  Client() { EXPECT_EQ(DdeInitializeA(&inst, ClientCallback, APPCMD_CLIENTONLY, 0), DMLERR_NO_ERROR); }
  ~Client() { DdeUninitialize(inst); }
  bool Connect(const char* service, const char* topic = "T") {
    HSZ s = DdeCreateStringHandleA(inst, service, CP_WINANSI);
    HSZ t = DdeCreateStringHandleA(inst, topic, CP_WINANSI);
    conv = DdeConnect(inst, s, t, nullptr);
    DdeFreeStringHandle(inst, s);
    DdeFreeStringHandle(inst, t);
    return conv != nullptr;
  }
  bool Poke(const char* item, const std::string& value, DWORD timeout = 3000) {
    HSZ i = DdeCreateStringHandleA(inst, item, CP_WINANSI);
    HDDEDATA r = DdeClientTransaction(reinterpret_cast<const BYTE*>(value.data()), static_cast<DWORD>(value.size()),
                                      conv, i, CF_TEXT, XTYP_POKE, timeout, nullptr);
    DdeFreeStringHandle(inst, i);
    return r != nullptr;
  }
  // The value, or "<error hex>" when the request failed.
  std::string Request(const char* item, DWORD timeout = 3000) {
    HSZ i = DdeCreateStringHandleA(inst, item, CP_WINANSI);
    HDDEDATA d = DdeClientTransaction(nullptr, 0, conv, i, CF_TEXT, XTYP_REQUEST, timeout, nullptr);
    DdeFreeStringHandle(inst, i);
    if (!d) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "<error %x>", DdeGetLastError(inst));
      return buf;
    }
    std::string v(DdeGetData(d, nullptr, 0, 0), '\0');
    DdeGetData(d, reinterpret_cast<BYTE*>(v.data()), static_cast<DWORD>(v.size()), 0);
    DdeFreeDataHandle(d);
    return v;
  }
};

// A raw connection that has been through the connect handshake.
int RawConnect(const std::string& path, const std::string& service) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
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
  f.topic = "T";
  f.item = service;
  const std::string b = EncodeFrame(f);
  if (write(fd, b.data(), b.size()) != static_cast<ssize_t>(b.size())) {
    close(fd);
    return -1;
  }
  return fd;
}

// Sends `count` requests for `item` on a raw conversation (sequence numbers
// from 2 on).
bool SendRequests(int fd, const char* item, int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    Frame f;
    f.kind = FrameKind::Request;
    f.seq = static_cast<std::uint32_t>(2 + i);
    f.item = item;
    f.format = CF_TEXT;
    AppendFrame(bytes, f);
  }
  return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

struct Received {
  bool closed = false;  // the peer closed
  std::size_t bytes = 0;
  std::vector<Frame> frames;  // after the connect reply
};

// What raw conversations receive until each peer closes or `limit` passes,
// all read at once while the main loop serves.
std::vector<Received> ReadUntilClosed(const std::vector<int>& fds, std::chrono::milliseconds limit) {
  std::vector<Received> got(fds.size());
  std::atomic<std::size_t> finished{0};
  std::vector<std::thread> readers;
  for (std::size_t k = 0; k < fds.size(); ++k)
    readers.emplace_back([&, k] {
      FrameReader reader;
      const auto end = std::chrono::steady_clock::now() + limit;
      char buf[65536];
      while (std::chrono::steady_clock::now() < end) {
        pollfd p{fds[k], POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        const ssize_t n = recv(fds[k], buf, sizeof buf, 0);
        if (n <= 0) {
          got[k].closed = true;
          break;
        }
        got[k].bytes += static_cast<std::size_t>(n);
        reader.Feed(buf, static_cast<std::size_t>(n));
      }
      Frame f;
      for (bool first = true; reader.Next(f) == FrameReader::Result::Got; first = false)
        if (!first) got[k].frames.push_back(f);
      ++finished;
    });
  Pump([&] { return finished == fds.size(); }, limit + 1000ms);
  for (auto& t : readers) t.join();
  return got;
}

// Reads until the peer closes: true when it did within the limit.
bool ClosedByPeer(int fd, std::chrono::milliseconds limit) { return ReadUntilClosed({fd}, limit)[0].closed; }

}  // namespace

TEST(DdeFrameTest, RoundTripAndDamagedStreams) {
  Frame f;
  f.kind = FrameKind::Poke;
  f.seq = 7;
  f.item = "nazwa";
  f.data = std::string("a\0b", 3);
  const std::string bytes = EncodeFrame(f);
  FrameReader r;
  Frame g;
  r.Feed(bytes.data(), bytes.size() - 1);
  EXPECT_EQ(r.Next(g), FrameReader::Result::NeedMore);
  r.Feed(bytes.data() + bytes.size() - 1, 1);
  ASSERT_EQ(r.Next(g), FrameReader::Result::Got);
  EXPECT_EQ(g.kind, FrameKind::Poke);
  EXPECT_EQ(g.seq, 7u);
  EXPECT_EQ(g.item, "nazwa");
  EXPECT_EQ(g.data, std::string("a\0b", 3));

  auto with = [&](std::size_t at, std::uint32_t v) {
    std::string b = bytes;
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return b;
  };
  const struct {
    const char* what;
    std::string bytes;
  } damaged[] = {
      {"huge stated length", with(0, 0xFFFFFFF0u)},
      {"length below the fixed part", with(0, 3)},
      {"topic length beyond the frame", with(20, 1000)},
      {"item longer than a name may be", with(24, 300)},
      {"unknown kind", std::string(bytes).replace(4, 1, 1, '\x7f')},
  };
  for (const auto& d : damaged) {
    FrameReader rr;
    rr.Feed(d.bytes.data(), d.bytes.size());
    EXPECT_EQ(rr.Next(g), FrameReader::Result::Bad) << d.what;
  }
}

TEST_F(DdeTest, FolderIsMadePrivateAndUnsafeFoldersAreRefused) {
  unsetenv("QX_DDE_DIR");
  setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
  const std::string folder = SocketFolder();
  ASSERT_EQ(folder, dir_ + "/qx-dde");
  struct stat st{};
  ASSERT_EQ(lstat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  StartServer("Svc");
  ASSERT_EQ(lstat(ServiceSocketPath(folder, "Svc").c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A folder open to others, or a link standing for the folder, is not used.
  const std::string open = dir_ + "/open", link = dir_ + "/link";
  mkdir(open.c_str(), 0700);
  chmod(open.c_str(), 0755);
  mkdir((dir_ + "/real").c_str(), 0700);
  symlink((dir_ + "/real").c_str(), link.c_str());
  for (const std::string& bad : {open, link}) {
    setenv("QX_DDE_DIR", bad.c_str(), 1);
    EXPECT_EQ(SocketFolder(), "") << bad;
  }
  Client c;
  EXPECT_FALSE(c.Connect("Svc"));  // no safe folder, no conversation
  EXPECT_EQ(DdeGetLastError(c.inst), DMLERR_NO_CONV_ESTABLISHED);
}

TEST_F(DdeTest, ServiceMatchIgnoresCaseAndUnknownServicesGiveNoConversation) {
  StartServer("QxS_Test");
  server_.values["wersja"] = "6.1";
  Client c;
  ASSERT_TRUE(c.Connect("qxs_TEST"));
  EXPECT_EQ(c.Request("wersja"), std::string("6.1"));
  EXPECT_EQ(server_.callbackThread, std::this_thread::get_id());

  Client other;
  EXPECT_FALSE(other.Connect("nobody"));
  EXPECT_EQ(DdeGetLastError(other.inst), DMLERR_NO_CONV_ESTABLISHED);
  EXPECT_FALSE(other.Connect("QXS_TEST", "wrong topic"));
}

TEST_F(DdeTest, StaleSocketIsReplacedLiveOneKeptAndLinksNeverFollowed) {
  const std::string path = ServiceSocketPath(dir_, "Svc");
  {  // a killed server's socket
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    close(fd);
  }
  StartServer("Svc");
  Client c;
  EXPECT_TRUE(c.Connect("SVC"));

  // A second server cannot take a live name.
  DWORD second = 0;
  ASSERT_EQ(DdeInitializeA(&second, ServerCallback, 0, 0), DMLERR_NO_ERROR);
  HSZ h = DdeCreateStringHandleA(second, "svc", CP_WINANSI);
  EXPECT_EQ(DdeNameService(second, h, nullptr, DNS_REGISTER), nullptr);
  EXPECT_EQ(DdeGetLastError(second), DMLERR_DLL_USAGE);

  // A link where a service's socket belongs: a client does not go through
  // it, and a server registering the name replaces the link, not its target.
  const std::string target = dir_ + "/target";
  { FILE* f = fopen(target.c_str(), "w"); fputs("keep", f); fclose(f); }
  const std::string otherPath = ServiceSocketPath(dir_, "Other");
  ASSERT_EQ(symlink(path.c_str(), otherPath.c_str()), 0);
  Client viaLink;
  EXPECT_FALSE(viaLink.Connect("Other"));
  unlink(otherPath.c_str());
  ASSERT_EQ(symlink(target.c_str(), otherPath.c_str()), 0);
  HSZ o = DdeCreateStringHandleA(second, "Other", CP_WINANSI);
  EXPECT_NE(DdeNameService(second, o, nullptr, DNS_REGISTER), nullptr);
  struct stat st{};
  ASSERT_EQ(lstat(otherPath.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(std::filesystem::file_size(target), 4u);
  DdeUninitialize(second);
}

TEST_F(DdeTest, CallbacksRunOnTheServerThreadAndSlowServersDoNotHoldOthers) {
  StartServer("Svc");
  server_.slowMs = 400;
  server_.values["slow"] = "late";
  // A server that accepts the conversation and then never answers.
  const std::string mutePath = ServiceSocketPath(dir_, "Mute");
  const int muteFd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, mutePath.c_str(), sizeof a.sun_path - 1);
  ASSERT_EQ(bind(muteFd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  listen(muteFd, 4);
  std::thread mute([&] {
    pollfd p{muteFd, POLLIN, 0};
    if (poll(&p, 1, 3000) <= 0) return;
    const int fd = accept(muteFd, nullptr, nullptr);
    char buf[256];
    (void)!read(fd, buf, sizeof buf);
    Frame r;
    r.kind = FrameKind::ConnectReply;
    r.seq = 1;
    r.value = 1;
    r.topic = "T";
    const std::string b = EncodeFrame(r);
    (void)!write(fd, b.data(), b.size());
    std::this_thread::sleep_for(2500ms);
    close(fd);
  });

  std::atomic<int> stage{0};
  std::string muteResult, slowResult, after;
  std::chrono::steady_clock::time_point muteDone, fastDone;
  std::thread waiting([&] {
    Client c;
    if (c.Connect("Mute")) muteResult = c.Request("x", 1500);
    muteDone = std::chrono::steady_clock::now();
    ++stage;
  });
  std::thread fast([&] {
    Client c;
    if (c.Connect("svc")) {
      c.Poke("a", "1");
      fastDone = std::chrono::steady_clock::now();
      slowResult = c.Request("slow", 100);  // the server takes 400 ms
      after = c.Request("a");               // the late answer is dropped
    }
    ++stage;
  });
  Pump([&] { return stage == 2; }, 8000ms);
  waiting.join();
  fast.join();
  mute.join();
  close(muteFd);
  EXPECT_EQ(muteResult, "<error 4002>");  // DMLERR_DATAACKTIMEOUT
  EXPECT_LT(fastDone, muteDone);
  EXPECT_EQ(slowResult, "<error 4002>");
  EXPECT_EQ(after, "1");
  EXPECT_EQ(server_.callbackThread, std::this_thread::get_id());
}

// Clients that ask and stop reading never hold the server: each costs one
// answer, which waits in its own queue, and others are answered at once. A
// client is dropped once its queue passes the bound (advises posted faster
// than it reads) or it has taken nothing for the stall limit. A client that
// reads late, or ends its side after asking, still gets every answer whole
// and in order.
TEST_F(DdeTest, ClientsThatStopReadingNeverHoldTheServer) {
  StartServer("Svc");
  const std::string big(1 << 20, 'x');
  server_.values["big"] = big;
  server_.values["a"] = "ok";
  const std::string path = ServiceSocketPath(dir_, "Svc");
  auto served = [&](UINT type) { return std::count(server_.types.begin(), server_.types.end(), type); };

  // 20 and 200 requests for 1 MiB, never read.
  const int held = RawConnect(path, "Svc");
  const int flood = RawConnect(path, "Svc");
  ASSERT_GE(held, 0);
  ASSERT_GE(flood, 0);
  ASSERT_TRUE(SendRequests(held, "big", 20));
  ASSERT_TRUE(SendRequests(flood, "big", 200));
  std::atomic<bool> done{false};
  std::vector<long long> ms;
  std::thread other([&] {
    Client c;
    if (c.Connect("Svc")) {
      for (int i = 0; i < 10; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = c.Request("a") == "ok";
        const auto took = std::chrono::steady_clock::now() - t0;
        ms.push_back(ok ? std::chrono::duration_cast<std::chrono::milliseconds>(took).count() : -1);
        std::this_thread::sleep_for(20ms);
      }
    }
    done = true;
  });
  Pump([&] { return done.load(); }, 10000ms);
  other.join();
  ASSERT_EQ(ms.size(), 10u);
  // A server held by the clients that do not read would answer only when
  // the stall limit drops them; a busy machine's delays stay far below it.
  for (long long m : ms) {
    EXPECT_GE(m, 0);
    EXPECT_LT(m, DDE_STALL_LIMIT_MS / 5);
  }
  EXPECT_EQ(served(XTYP_REQUEST), 10 + 1 + 1);
  close(flood);
  close(held);

  // Advises of 1 MiB posted to a client that does not read: dropped once
  // its queue passes the bound. The stall limit is put out of reach, so
  // nothing else can drop it, however long a busy machine takes.
  qx::dde::testing::SetStallLimit(600000);
  const int watcher = RawConnect(path, "Svc");
  ASSERT_GE(watcher, 0);
  Frame start;
  start.kind = FrameKind::AdviseStart;
  start.seq = 2;
  start.item = "big";
  start.format = CF_TEXT;
  const std::string startBytes = EncodeFrame(start);
  ASSERT_EQ(send(watcher, startBytes.data(), startBytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(startBytes.size()));
  Pump([&] { return served(XTYP_ADVSTART) == 1; });
  HSZ topic = DdeCreateStringHandleA(server_.inst, "T", CP_WINANSI);
  HSZ item = DdeCreateStringHandleA(server_.inst, "big", CP_WINANSI);
  for (int i = 0; i < 70; ++i) EXPECT_TRUE(DdePostAdvise(server_.inst, topic, item));
  DdeFreeStringHandle(server_.inst, item);
  DdeFreeStringHandle(server_.inst, topic);
  EXPECT_EQ(served(XTYP_ADVREQ), 65);  // 65 MiB queued passes the bound
  const Received watched = ReadUntilClosed({watcher}, 30000ms)[0];
  EXPECT_TRUE(watched.closed);
  EXPECT_LT(watched.bytes, 65u * big.size());
  close(watcher);

  qx::dde::testing::SetStallLimit(500);
  // Late readers: one reads after a pause under the limit, one has ended its
  // side right after asking. Both get five whole answers in order.
  const int late = RawConnect(path, "Svc");
  const int ended = RawConnect(path, "Svc");
  // One that never reads loses its conversation after the limit: a reader
  // then finds only what the socket had taken, and the end.
  const int stalled = RawConnect(path, "Svc");
  ASSERT_TRUE(SendRequests(late, "big", 5));
  ASSERT_TRUE(SendRequests(ended, "big", 5));
  shutdown(ended, SHUT_WR);
  ASSERT_TRUE(SendRequests(stalled, "big", 5));
  Pump([] { return false; }, 250ms);
  const std::vector<Received> readers = ReadUntilClosed({late, ended}, 1500ms);
  for (std::size_t k = 0; k < readers.size(); ++k) {
    const Received& r = readers[k];
    EXPECT_EQ(r.closed, k == 1);
    ASSERT_EQ(r.frames.size(), 5u) << k;
    for (std::size_t i = 0; i < r.frames.size(); ++i) {
      EXPECT_EQ(r.frames[i].kind, FrameKind::Reply);
      EXPECT_EQ(r.frames[i].seq, 2 + i);
      EXPECT_TRUE(r.frames[i].data == big) << "answer " << i << " of reader " << k;
    }
  }
  const Received cut = ReadUntilClosed({stalled}, 2000ms)[0];
  EXPECT_TRUE(cut.closed);
  EXPECT_LT(cut.bytes, big.size());
  for (int fd : {late, ended, stalled}) close(fd);
  Client c;
  ASSERT_TRUE(c.Connect("Svc"));
  EXPECT_EQ(c.Request("a"), "ok");
}

TEST_F(DdeTest, DamagedFramesEndOnlyTheirConversation) {
  StartServer("Svc");
  server_.values["a"] = "ok";
  const std::string path = ServiceSocketPath(dir_, "Svc");
  Frame good;
  good.kind = FrameKind::Request;
  good.seq = 2;
  good.item = "a";
  const std::string req = EncodeFrame(good);
  auto word = [](std::string b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return b;
  };
  const struct {
    const char* what;
    std::string bytes;
    bool closeAfter;
  } cases[] = {
      {"cut short", req.substr(0, 10), true},
      {"field length beyond the data", word(req, 24, 5000), false},
      {"huge stated length", word(req, 0, 0x7FFFFFFFu), false},
  };
  Client c;
  ASSERT_TRUE(c.Connect("Svc"));
  for (const auto& k : cases) {
    const int fd = RawConnect(path, "Svc");
    ASSERT_GE(fd, 0) << k.what;
    ASSERT_EQ(write(fd, k.bytes.data(), k.bytes.size()), static_cast<ssize_t>(k.bytes.size()));
    if (k.closeAfter) shutdown(fd, SHUT_WR);
    EXPECT_TRUE(ClosedByPeer(fd, 3000ms)) << k.what;
    close(fd);
    EXPECT_EQ(c.Request("a"), "ok") << k.what;
  }
}

TEST_F(DdeTest, AnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "switching to another user id needs root";
  StartServer("Svc");
  const std::string path = ServiceSocketPath(dir_, "Svc");
  // Open the way on purpose: only the peer check stands between.
  chmod(dir_.c_str(), 0755);
  chmod(path.c_str(), 0666);
  server_.types.clear();
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    signal(SIGPIPE, SIG_IGN);  // the server may close before the frame is written
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) _exit(2);
    Frame f;
    f.kind = FrameKind::Connect;
    f.seq = 1;
    f.topic = "T";
    f.item = "Svc";
    const std::string b = EncodeFrame(f);
    (void)!send(fd, b.data(), b.size(), MSG_NOSIGNAL);
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 3000) <= 0) _exit(4);
    char buf[64];
    _exit(read(fd, buf, sizeof buf) <= 0 ? 0 : 1);  // 0: closed without an answer
  }
  int status = -1;
  Pump([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 6000ms);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(server_.types.empty());  // the callback never heard of it
}
