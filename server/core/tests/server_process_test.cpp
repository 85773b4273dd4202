// The real qxs_gdi program started as a shop would start it: identity from
// its name, one instance per identity, the fronts the settings ask for.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "server_process_support.h"
#include "server_test_support.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

class ServerProcess : public ServerRegistryTest {
 protected:
  void SetUp() override {
    ServerRegistryTest::SetUp();
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::filesystem::create_directories(dir_ / "dde");
    // The DDE library takes only a folder no other user can enter.
    std::filesystem::permissions(dir_ / "dde", std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    setenv("QX_DDE_DIR", (dir_ / "dde").c_str(), 1);
    std::filesystem::create_directories(dir_ / "bin");
  }
  // The program under another name: a link in the test's folder.
  std::filesystem::path As(const std::string& name) {
    std::filesystem::path link = dir_ / "bin" / name;
    if (!std::filesystem::is_symlink(link))
      std::filesystem::create_symlink(std::filesystem::path(QX_BINARY_DIR) / "bin" / "qxs_gdi", link);
    return link;
  }
  // The lines of a log the server itself wrote (Qt may add its own).
  static std::vector<std::string> ServerLines(const std::string& log, const std::string& identity) {
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
      if (line.rfind(identity + ": ", 0) == 0) lines.push_back(line);
    return lines;
  }
  std::unique_ptr<Server> Start(const std::filesystem::path& program, std::vector<std::string> args) {
    return std::make_unique<Server>(program, std::move(args), dir_ / ("log" + std::to_string(logs_++)));
  }
  int logs_ = 0;
};

TEST_F(ServerProcess, IdentityFromTheProgramName) {
  auto refused = Start(As("serwer"), {"-db="});
  EXPECT_EQ(refused->WaitExit(15000ms), 0);
  EXPECT_NE(refused->Log().find("SERWER: Nieprawidłowa nazwa aplikacji"), std::string::npos) << refused->Log();
  EXPECT_EQ(refused->Log().find("running"), std::string::npos);

  // Other accepted names start beside each other.
  auto gdi2 = Start(As("qxs_gdi_2"), {"-db="});
  auto sys1 = Start(As("QXS_SYS1"), {"-db="});
  auto gdi = Start(As("qxs_gdi"), {"-db="});
  EXPECT_TRUE(gdi2->WaitFor("QXS_GDI_2: running")) << gdi2->Log();
  EXPECT_TRUE(sys1->WaitFor("QXS_SYS1: running")) << sys1->Log();
  EXPECT_TRUE(gdi->WaitFor("QXS_GDI: running")) << gdi->Log();
}

TEST_F(ServerProcess, OneInstancePerIdentity) {
  auto first = Start(As("qxs_gdi"), {"-db="});
  ASSERT_TRUE(first->WaitFor("QXS_GDI: running")) << first->Log();
  // Whatever its other parameters, a second one ends at once, without a
  // message box, saying why in one line on standard error.
  auto second = Start(As("qxs_gdi"), {"-db=", "-lang:EN"});
  EXPECT_EQ(second->WaitExit(15000ms), 0);
  EXPECT_EQ(ServerLines(second->Log(), "QXS_GDI"),
            std::vector<std::string>{"QXS_GDI: a server named QXS_GDI has already been started; this one ends"})
      << second->Log();
  EXPECT_EQ(first->WaitExit(0ms), -1);
}

TEST_F(ServerProcess, TcpInstancesByConnectionName) {
  auto a = Start(As("qxs_gdi"), {"-tcp", "-db=sklep_a"});
  auto b = Start(As("qxs_gdi"), {"-tcp", "-db=sklep_b"});
  ASSERT_TRUE(a->WaitFor("starting as QXS_GDI_SKLEP_A")) << a->Log();
  ASSERT_TRUE(b->WaitFor("starting as QXS_GDI_SKLEP_B")) << b->Log();
  ASSERT_TRUE(a->WaitFor("running"));
  ASSERT_TRUE(b->WaitFor("running"));
  auto again = Start(As("qxs_gdi"), {"-tcp", "-DB=SKLEP_A"});
  EXPECT_EQ(again->WaitExit(15000ms), 0);
  EXPECT_EQ(ServerLines(again->Log(), "QXS_GDI"),
            std::vector<std::string>{
                "QXS_GDI: a server named QXS_GDI_SKLEP_A has already been started; this one ends"})
      << again->Log();
  // Without "-tcp" the identity alone is the lock: a plain start runs beside them.
  auto plain = Start(As("qxs_gdi"), {"-db=sklep_a"});
  EXPECT_TRUE(plain->WaitFor("QXS_GDI: running")) << plain->Log();
  // "-tcp" never registers the DDE service.
  EXPECT_EQ(a->Log().find("DDE service"), std::string::npos);
}

TEST_F(ServerProcess, SettingsValueAtStartUp) {
  WriteRegistry("HKEY_LOCAL_MACHINE", SettingsKey() + "\"QXS_GDI\"=\"FALSE:TRUE:7000:FALSE\"\r\n"
                                                      "\"QXS_GDI_2\"=\"TRUE:TRUE:abc\"\r\n\r\n");
  auto gdi = Start(As("qxs_gdi"), {"-db="});
  auto gdi2 = Start(As("qxs_gdi_2"), {"-db="});
  ASSERT_TRUE(gdi->WaitFor("running")) << gdi->Log();
  ASSERT_TRUE(gdi2->WaitFor("running")) << gdi2->Log();
  EXPECT_NE(gdi->Log().find("TCP listener on port 7000"), std::string::npos) << gdi->Log();
  EXPECT_EQ(gdi->Log().find("DDE service"), std::string::npos) << gdi->Log();
  EXPECT_NE(gdi2->Log().find("DDE service QXS_GDI_2 registered"), std::string::npos) << gdi2->Log();
  EXPECT_NE(gdi2->Log().find("TCP listener on port 9999"), std::string::npos) << gdi2->Log();
}

// A port no program listens on now. It is taken below the range the
// system hands out to clients' own ends, which the flood tests of other
// programs running beside this one use by the thousand.
std::uint16_t FreePort() {
  static std::mt19937 random(std::random_device{}());
  for (int attempt = 0; attempt < 200; ++attempt) {
    const auto port = static_cast<std::uint16_t>(std::uniform_int_distribution<int>(20000, 31999)(random));
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(port);
    const bool free = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    if (free) return port;
  }
  return 0;
}

// "-tcp" with the switch "port": a number from 1 to 65535 is the port; a
// number outside them gives 9999 and a warning; a value that is no number,
// or none, probes from 55000 as if no switch were given.
TEST_F(ServerProcess, ThePortSwitchValue) {
  const std::uint16_t free = FreePort();
  ASSERT_NE(free, 0);
  enum Served { kProbed, k9999, kGiven };
  struct Case {
    std::vector<std::string> port;
    Served served;
  } cases[] = {
      {{"-port", "abc"}, kProbed},     {{"-port"}, kProbed},          {{"-port", "12ab"}, kProbed},
      {{"-Port", "-app", "A"}, kProbed}, {{"-port", "70000"}, k9999},   {{"-port", "0"}, k9999},
      {{"-port", std::to_string(free)}, kGiven},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::vector<std::string> args{"-tcp", "-db=port" + std::to_string(n++)};
    args.insert(args.end(), c.port.begin(), c.port.end());
    const std::string what = args.back();
    auto s = Start(As("qxs_gdi"), args);
    if (c.served == k9999) {
      // 9999 may be held by another program here: then the refusal names it.
      bool told = false;
      for (auto end = std::chrono::steady_clock::now() + 15s; !told && std::chrono::steady_clock::now() < end;) {
        const std::string log = s->Log();
        told = log.find("TCP listener on port 9999") != std::string::npos ||
               log.find("Port 9999 jest zajęty") != std::string::npos;
        if (!told) std::this_thread::sleep_for(20ms);
      }
      EXPECT_TRUE(told) << what << ": " << s->Log();
      EXPECT_NE(s->Log().find("the TCP port \"" + what +
                              "\" of the start option \"port\" is not a port from 1 to 65535; port 9999 is used"),
                std::string::npos)
          << s->Log();
      continue;
    }
    const std::uint16_t port = ListenerPort(*s);
    if (c.served == kGiven) {
      EXPECT_EQ(port, free) << s->Log();
    } else {
      EXPECT_GE(port, 55000) << what << ": " << s->Log();
      EXPECT_LE(port, 55998) << what << ": " << s->Log();
    }
    EXPECT_EQ(s->Log().find("is not a port"), std::string::npos) << s->Log();
  }
}

// SIGTERM (a service manager's stop), SIGINT (Ctrl+C) and SIGHUP (a closed
// terminal) end every build as a client's "zamknij" does: the DDE service
// withdrawn, the listener closed, the worker stopped, exit code 0.
TEST_F(ServerProcess, EveryBuildEndsInOrderOnTheStopSignals) {
  struct Case {
    const char* program;
    std::string identity;
    int signal;
    const char* name;
  } cases[] = {
      {"qxs_gdi", "QXS_GDI", SIGTERM, "SIGTERM"}, {"qxs_dpl", "QXS_DPL", SIGINT, "SIGINT"},
      {"qxs_tspl", "QXS_TSPL", SIGHUP, "SIGHUP"}, {"qxs_zpl", "QXS_ZPL", SIGTERM, "SIGTERM"},
      {"qxs_epl", "QXS_EPL", SIGINT, "SIGINT"},   {"qxs_mpcl", "QXS_MPCL", SIGHUP, "SIGHUP"},
  };
  auto sockets = [this] {
    int count = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_ / "dde")) count += e.is_socket();
    return count;
  };
  for (const Case& c : cases) {
    const std::uint16_t port = FreePort();
    WriteRegistry("HKEY_LOCAL_MACHINE",
                  SettingsKey() + "\"" + c.identity + "\"=\"TRUE:TRUE:" + std::to_string(port) + ":FALSE\"\r\n\r\n");
    auto s = Start(std::filesystem::path(QX_BINARY_DIR) / "bin" / c.program, {"-db="});
    ASSERT_TRUE(s->WaitFor(c.identity + ": running")) << s->Log();
    ASSERT_NE(s->Log().find("DDE service " + c.identity + " registered"), std::string::npos) << s->Log();
    ASSERT_NE(s->Log().find("TCP listener on port " + std::to_string(port)), std::string::npos) << s->Log();
    EXPECT_EQ(sockets(), 1) << c.program;
    kill(s->Pid(), c.signal);
    EXPECT_EQ(s->WaitExit(20000ms), 0) << c.program << ": " << s->Log();
    const std::string log = s->Log();
    const std::size_t received = log.find(c.identity + ": " + c.name + " received; the server closes\n");
    EXPECT_NE(received, std::string::npos) << log;
    EXPECT_NE(log.find(c.identity + ": ended\n", received), std::string::npos) << log;
    EXPECT_EQ(sockets(), 0) << c.program;
  }
}

TEST_F(ServerProcess, SplashHoldsTheStartWithoutDb) {
  auto start = std::chrono::steady_clock::now();
  auto gdi = Start(As("qxs_gdi"), {});
  ASSERT_TRUE(gdi->WaitFor("running")) << gdi->Log();
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1800ms);
}

}  // namespace

// ---------------------------------------------------------------------------
// Restart: the old copy lets go of its lock first, and the new one gets the
// same start parameters.

#include "platform/system/last_error.h"
#include "platform/system/named_mutex.h"
#include "server/core/server_form.h"
#include "server/core/server_program.h"

namespace {

// Run by ServerProcess.RestartKeepsTheParameters as a child of its own: a
// server that asks for its restart as soon as its forms exist.
TEST(ServerRestartHelper, Run) {
  const char* link = std::getenv("QXS_RESTART_LINK");
  if (!link) GTEST_SKIP() << "helper of ServerProcess.RestartKeepsTheParameters";
  TServerProgram program;
  program.CreateForms = [] {
    Application->CreateForm(QXSerwer);
    RequestServerRestart();
    QXSerwer->EndProgram();
  };
  std::string arg0 = link;
  std::string a1 = "-db=", a2 = "-lang:PL";
  char* argv[] = {arg0.data(), a1.data(), a2.data(), nullptr};
  EXPECT_EQ(RunPrintServer(3, argv, program), 0);
}

// The processes whose program (first argument) is `path`, with their arguments.
std::vector<std::pair<pid_t, std::vector<std::string>>> ProcessesOf(const std::string& path) {
  std::vector<std::pair<pid_t, std::vector<std::string>>> found;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    std::string name = e.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream f(e.path() / "cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    for (std::size_t b = 0, z; b < all.size(); b = z + 1) {
      z = all.find('\0', b);
      if (z == std::string::npos) z = all.size();
      args.push_back(all.substr(b, z - b));
    }
    if (!args.empty() && args[0] == path) found.emplace_back(std::stoi(name), std::vector<std::string>(args.begin() + 1, args.end()));
  }
  return found;
}

TEST_F(ServerProcess, RestartKeepsTheParameters) {
  std::filesystem::path link = As("qxs_gdi");
  setenv("QXS_RESTART_LINK", link.c_str(), 1);
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  auto helper = Start(self, {"--gtest_filter=ServerRestartHelper.Run"});
  unsetenv("QXS_RESTART_LINK");
  ASSERT_EQ(helper->WaitExit(30000ms), 0) << helper->Log();
  EXPECT_NE(helper->Log().find("QXS_GDI: ended"), std::string::npos) << helper->Log();

  // The new copy holds the lock with the old one's parameters.
  std::vector<std::pair<pid_t, std::vector<std::string>>> copies;
  bool locked = false;
  for (auto end = std::chrono::steady_clock::now() + 15s; std::chrono::steady_clock::now() < end && !locked;) {
    copies = ProcessesOf(link.string());
    HANDLE h = CreateMutex("QXS_GDI");
    locked = h && GetLastError() == ERROR_ALREADY_EXISTS;
    if (h) CloseHandle(h);
    if (!locked) std::this_thread::sleep_for(50ms);
  }
  copies = ProcessesOf(link.string());
  for (auto& [pid, args] : copies) {
    kill(pid, SIGKILL);
  }
  EXPECT_TRUE(locked);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].second, (std::vector<std::string>{"-db=", "-lang:PL"}));
}

}  // namespace
