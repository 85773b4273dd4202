// A thermal server started as a shop would start it: a temporary registry
// with a printer slot on a pseudo-terminal, one instance per build.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/comm/pty_pair.h"
#include "thermal_test_support.h"

// Starts the thermal test server as separate processes and judges them by their exit codes, their
// logs and the bytes on a pseudo-terminal. Server spawns one process with its standard error in a
// log file, and WaitFor polls that log for a text such as "running". The fixture sets environment
// variables in the test itself, and each Server copies that environment when it is built, so
// registry, port mapping and variables must be ready before a Server is constructed. The instance
// tests start several servers in the same test folder and tell them apart by who keeps running.
extern char** environ;

namespace {

using namespace std::chrono_literals;

// Owns one server process: the destructor kills and reaps it unless WaitExit has already seen its
// end.
class Server {
 public:
  Server(std::vector<std::string> args, const std::filesystem::path& log,
         std::vector<std::pair<std::string, std::string>> env = {})
      : log_(log) {
    std::vector<std::string> argv{QXS_THERMAL_TEST};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> a;
    // These pointers lead into the strings of `argv`, which must not change until the spawn is
    // done; the list has to end with a null pointer.
    for (auto& s : argv) a.push_back(s.data());
    a.push_back(nullptr);
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) {
      std::string v = *e;
      // rfind with position 0 tests only the start of the entry. Variables with this prefix are
      // dropped, so a server sees just those its own test passes in `env`.
      if (v.rfind("QX_THERMAL_TEST_", 0) != 0) envText.push_back(v);
    }
    for (auto& [k, v] : env) envText.push_back(k + "=" + v);
    std::vector<char*> ep;
    for (auto& s : envText) ep.push_back(s.data());
    ep.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // File actions run in the order they were added, so the log is opened before the change of
    // folder and a relative path would still be found from the test's folder.
    posix_spawn_file_actions_addopen(&fa, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    // In the test's folder: the jobs a server keeps stay with the test.
    posix_spawn_file_actions_addchdir_np(&fa, log.parent_path().c_str());
    // posix_spawn returns an error number instead of setting errno. A pid_ of -1 makes the
    // destructor skip its kill, which with -1 would signal every process the user may reach.
    if (posix_spawn(&pid_, a[0], &fa, nullptr, a.data(), ep.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
  }
  ~Server() {
    // Once reaped, the process number can be given to a stranger, so nothing is sent after exited_
    // is set.
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // Gives the exit code, 128 plus the signal number for a killed process (SIGKILL, 9, gives 137),
  // or -1 when it still runs at the limit. A limit of 0 ms looks just once.
  int WaitExit(std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!exited_) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      if (std::chrono::steady_clock::now() >= end) return -1;
      std::this_thread::sleep_for(20ms);
    }
    return code_;
  }
  std::string Log() const {
    std::ifstream f(log_);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  bool WaitFor(const std::string& text, std::chrono::milliseconds limit = 20000ms) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (Log().find(text) != std::string::npos) return true;
      // The server may write the text and end between the two checks, so the log is read once more
      // after its end.
      if (WaitExit(0ms) >= 0) return Log().find(text) != std::string::npos;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
  int code_ = -1;
  std::filesystem::path log_;
};

class ThermalProcess : public ThermalTest {
 protected:
  void SetUp() override {
    ThermalTest::SetUp();
    std::filesystem::create_directories(dir_ / "dde");
    // The servers run their real DDE front, which takes only a folder no
    // other user can enter.
    std::filesystem::permissions(dir_ / "dde", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    setenv("QX_DDE_DIR", (dir_ / "dde").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  std::filesystem::path Log(const char* name) { return dir_ / name; }
};

TEST_F(ThermalProcess, AJobReachesThePrinterSlotOnAPseudoTerminal) {
  TPtyPair pty;
  ASSERT_TRUE(pty.Ok());
  WriteRegistry("HKEY_CURRENT_USER",
                "[HKEY_CURRENT_USER\\Software\\Norvel\\MokWin\\Etykiety\\Drukarka4]\r\n"
                "\"Sterownik\"=\"QXS_ZPL\"\r\n\"Katalog\"=\"C:\\\\et\"\r\n\"Format\"=\"a\"\r\n"
                "\"RodzajDrukarki\"=\"S\"\r\n\"PortCOM\"=\"COM3\"\r\n\"BaudRate\"=\"9600\"\r\n"
                "\"Parity\"=\"None\"\r\n\"ByteSize\"=\"8\"\r\n\"StopBits\"=\"1.0\"\r\n\r\n");
  pty.MapAs("COM3");
  Server s({"-db=shop"}, Log("a.log"), {{"QX_THERMAL_TEST_BUILD", "QXS_ZPL"}, {"QX_THERMAL_TEST_JOB", "abc"}});
  // The job handed over has the variable "abc" and quantity 2, printed with four digits as 0002:
  // 16 bytes with CR LF.
  const std::string expected = "TEST abc Q0002\r\n";
  EXPECT_EQ(pty.Read(expected.size(), 20000), expected) << s.Log();
  EXPECT_TRUE(s.WaitFor("running")) << s.Log();
  // The copy of the job lies in the instance's own folder.
  auto copy = dir_ / "state" / "Norvel" / "QXSerwer2_zebr" / "etykieta.txt";
  // The bytes can arrive before the copy is complete, so the file is polled for up to 100 x 20 ms
  // = 2 s.
  for (int i = 0; i < 100 && ReadFile(copy) != expected; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(ReadFile(copy), expected);
}

TEST_F(ThermalProcess, OneInstancePerBuildAndBuildsSideBySide) {
  Server first({"-db=x"}, Log("1.log"));
  ASSERT_TRUE(first.WaitFor("running")) << first.Log();
  // Another -db name does not make another instance here: without "-tcp" only the build counts, so
  // this one ends with code 0.
  Server second({"-db=y"}, Log("2.log"));
  EXPECT_EQ(second.WaitExit(15000ms), 0);
  EXPECT_EQ(second.Log().find("running"), std::string::npos) << second.Log();
  EXPECT_NE(second.Log().find("QXS_DPL: a server named QXS_DPL has already been started; this one ends"),
            std::string::npos)
      << second.Log();
  Server zebra({"-db=x"}, Log("3.log"), {{"QX_THERMAL_TEST_BUILD", "QXS_ZPL"}});
  EXPECT_TRUE(zebra.WaitFor("running")) << zebra.Log();
  // -1 means still running: neither the refused copy nor the other build has ended the first
  // server.
  EXPECT_EQ(first.WaitExit(0ms), -1);
}

TEST_F(ThermalProcess, TcpModeInstancesByConnectionName) {
  Server a({"-tcp", "-db=alfa"}, Log("a.log"));
  ASSERT_TRUE(a.WaitFor("running")) << a.Log();
  // With "-tcp" the connection name separates instances, so alfa and beta run side by side.
  Server b({"-tcp", "-db=beta"}, Log("b.log"));
  EXPECT_TRUE(b.WaitFor("running")) << b.Log();
  // The instance name is upper-cased: "ALFA" again is the same instance.
  Server c({"-tcp", "-db=ALFA"}, Log("c.log"));
  EXPECT_EQ(c.WaitExit(15000ms), 0);
  EXPECT_EQ(c.Log().find("running"), std::string::npos) << c.Log();
  // A server without "-tcp" is another instance again.
  Server d({"-db=alfa"}, Log("d.log"));
  EXPECT_TRUE(d.WaitFor("running")) << d.Log();
}

TEST_F(ThermalProcess, SavedSettingsRestartTheServerWithItsParameters) {
  const auto marker = dir_ / "restart";
  Server old({"-db=keep", "extra"}, Log("r.log"), {{"QX_THERMAL_TEST_RESTART", marker.string()}});
  // The old one saves, asks, ends; the new copy starts once the lock is free.
  EXPECT_EQ(old.WaitExit(20000ms), 0) << old.Log();
  const auto pidFile = marker.string() + ".pid";
  // The marker exists by the time the new copy starts, so that copy writes its process id here; up
  // to 20 s are allowed.
  for (int i = 0; i < 1000 && ReadFile(pidFile).empty(); ++i) std::this_thread::sleep_for(20ms);
  const std::string pidText = ReadFile(pidFile);
  ASSERT_FALSE(pidText.empty()) << old.Log();
  const pid_t pid = std::stoi(pidText);
  // The new copy is not a child of this test and no Server object owns it, so this guard kills it
  // however the test ends, also after a failed ASSERT.
  struct Kill {
    pid_t pid;
    ~Kill() { kill(pid, SIGKILL); }
  } killer{pid};
  // The new copy writes to the same standard error.
  for (int i = 0; i < 1000 && old.Log().find("running") == std::string::npos; ++i)
    std::this_thread::sleep_for(20ms);
  const std::string log = old.Log();
  ASSERT_NE(log.find("running"), std::string::npos) << log;
  std::size_t first = log.find("started with: -db=keep extra");
  ASSERT_NE(first, std::string::npos) << log;
  // The first match comes from the old server; searching from first + 1 finds the line of the new
  // copy, which must carry the same parameters.
  EXPECT_NE(log.find("started with: -db=keep extra", first + 1), std::string::npos) << log;
  // Signal 0 sends nothing and only tells whether the process exists.
  EXPECT_EQ(kill(pid, 0), 0);
  // The new copy holds the lock: one instance runs.
  Server again({"-db=keep"}, Log("again.log"));
  EXPECT_EQ(again.WaitExit(15000ms), 0);
  EXPECT_EQ(again.Log().find("running"), std::string::npos) << again.Log();
  // The registry started without a value, so the form saved its defaults: DDE on, TCP off, port
  // 9999.
  EXPECT_NE(ReadFile(dir_ / "reg" / "HKEY_LOCAL_MACHINE.reg").find("\"QXS_DPL\"=\"TRUE:FALSE:9999\""),
            std::string::npos);
}

}  // namespace
