#pragma once
// A driverless (IPP Everywhere) label printer for tests: Debian's lprint
// serving one 4-inch, 203 dpi ZPL label printer whose device is a folder of
// the test's own (each job becomes a file there), in a network namespace
// the test makes, so nothing it listens on is seen outside. The namespace
// also has a /run of its own, where lprint keeps its control socket.
//
// A CUPS scheduler started with Launcher() runs in the same namespace and
// reaches the printer at Uri() on loopback; a queue made of it with
// "lpadmin -m everywhere" (TCupsDaemon::AddDriverlessQueue) is what a shop
// gets for such a printer. Making namespaces needs root (CI runs as root).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace qx::testing {

class TDriverlessPrinter {
 public:
  static constexpr int kPort = 8631;  // in the namespace of its own, always free
  static constexpr const char* kName = "etykieta";

  TDriverlessPrinter() {
    static int counter = 0;
    dir_ = std::filesystem::temp_directory_path() /
           ("qx_lprint_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    for (const char* sub : {"out", "spool"}) std::filesystem::create_directories(dir_ / sub);
    if (::access("/usr/bin/lprint", X_OK) != 0 || ::access("/usr/bin/unshare", X_OK) != 0 ||
        ::access("/usr/bin/nsenter", X_OK) != 0 || std::system("command -v ip >/dev/null 2>&1") != 0) {
      why_ = "lprint, unshare, nsenter or ip is not installed (Debian lprint, util-linux, iproute2)";
      return;
    }
    // The namespace lives as long as this process sleeps in it.
    holder_ = Spawn({"/usr/bin/unshare", "--net", "--mount", "--propagation", "private", "/bin/sleep", "900"}, false);
    for (int i = 0; i < 100 && holder_ > 0 && !InNamespace("true"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (holder_ <= 0 || !InNamespace("ip link set lo up && mount -t tmpfs qx-run /run")) {
      why_ = "no network namespace of the test's own (unshare --net needs root)";
      return;
    }
    const std::string d = dir_.string();
    lprint_ = Spawn(Launcher({"/usr/bin/lprint", "server", "-o", "server-port=" + std::to_string(kPort), "-o",
                              "spool-directory=" + d + "/spool", "-o", "log-file=" + d + "/log", "-o",
                              "log-level=info", "-o", "server-options=no-web-interface"}),
                    true);
    bool up = false;
    for (int i = 0; i < 200 && lprint_ > 0 && !up; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
      up = InNamespace("HOME='" + d + "' TMPDIR='" + d + "' lprint printers >/dev/null 2>&1");
    }
    if (!up || !InNamespace("HOME='" + d + "' TMPDIR='" + d + "' lprint add -d " + kName +
                            " -m zpl_4inch-203dpi-dt -v 'file://" + d + "/out' >>'" + d + "/commands' 2>&1")) {
      why_ = "lprint does not start or take its printer: see " + d + "/log";
      Stop();
      return;
    }
    ok_ = true;
  }
  ~TDriverlessPrinter() {
    Stop();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  TDriverlessPrinter(const TDriverlessPrinter&) = delete;
  TDriverlessPrinter& operator=(const TDriverlessPrinter&) = delete;

  bool Ok() const { return ok_; }
  const std::string& Why() const { return why_; }
  // The printer's address as a scheduler in the namespace reaches it.
  static std::string Uri() { return "ipp://127.0.0.1:" + std::to_string(kPort) + "/ipp/print/" + kName; }
  // The command line that runs `program` in the namespace, as its own
  // process (for TCupsDaemon).
  std::vector<std::string> Launcher(std::vector<std::string> program = {}) const {
    std::vector<std::string> v = {"/usr/bin/nsenter", "-t", std::to_string(holder_), "--net", "--mount", "--"};
    v.insert(v.end(), program.begin(), program.end());
    return v;
  }
  // Every job the printer got, one file each, as it would go to the device.
  std::vector<std::filesystem::path> Output() const {
    std::vector<std::filesystem::path> v;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(dir_ / "out", ec))
      if (e.path().extension() == ".prn" && e.path().filename() != "printer.prn") v.push_back(e.path());
    return v;
  }
  // Waits until n jobs have come out whole (a ZPL label ends with ^XZ).
  bool WaitForOutput(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(30)) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      std::size_t whole = 0;
      for (const auto& f : Output()) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(f, ec);
        whole += !ec && size > 0 && Tail(f).find("^XZ") != std::string::npos;
      }
      if (whole >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  static std::string Tail(const std::filesystem::path& f) {
    FILE* p = std::fopen(f.c_str(), "rb");
    if (!p) return {};
    std::fseek(p, -256, SEEK_END);
    char buf[257];
    const std::size_t n = std::fread(buf, 1, 256, p);
    std::fclose(p);
    return std::string(buf, n);
  }
  bool InNamespace(const std::string& shell) const {
    const std::string cmd = "timeout 30 /usr/bin/nsenter -t " + std::to_string(holder_) +
                            " --net --mount -- /bin/sh -c \"" + shell + "\" >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
  }
  // Starts a program; `ownFolder` runs it with HOME and TMPDIR in the
  // test's folder, where lprint keeps its state.
  pid_t Spawn(std::vector<std::string> args, bool ownFolder) const {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string s = *e;
      if (ownFolder && (s.rfind("HOME=", 0) == 0 || s.rfind("TMPDIR=", 0) == 0)) continue;
      env.push_back(s);
    }
    if (ownFolder) {
      env.push_back("HOME=" + dir_.string());
      env.push_back("TMPDIR=" + dir_.string());
    }
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, (dir_ / "server.out").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
  }
  static void End(pid_t& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100 && ::waitpid(pid, &status, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (::waitpid(pid, &status, WNOHANG) == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
    pid = -1;
  }
  void Stop() {
    End(lprint_);
    End(holder_);
  }

  std::filesystem::path dir_;
  pid_t holder_ = -1;
  pid_t lprint_ = -1;
  bool ok_ = false;
  std::string why_;
};

}  // namespace qx::testing
