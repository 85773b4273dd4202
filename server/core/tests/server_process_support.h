#pragma once
// A print server program started as a shop starts it, with its standard
// error in a log file the test reads.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <cstdint>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

// A started server; killed when the test is done with it.
class Server {
 public:
  // Started in `folder` when one is given, else in the folder of its log
  // (what the server keeps in its working folder stays with the test).
  Server(const std::filesystem::path& program, std::vector<std::string> args, const std::filesystem::path& log,
         const std::filesystem::path& folder = {})
      : log_(log) {
    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> a;
    for (auto& s : argv) a.push_back(s.data());
    a.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    // A server keeps its jobs in its working folder: tests running side by
    // side never share one.
    const std::filesystem::path cwd = folder.empty() ? log.parent_path() : folder;
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    if (posix_spawn(&pid_, a[0], &fa, nullptr, a.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
  }
  ~Server() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // The exit code once it ended within the time; -1 when it still runs.
  int WaitExit(std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!exited_) {
      int status = 0;
      pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        exited_ = true;
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      if (std::chrono::steady_clock::now() >= end) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return code_;
  }
  pid_t Pid() const { return pid_; }
  std::string Log() const {
    std::ifstream f(log_);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // Waits until the standard error holds `text` (false after the limit or
  // when the program ended).
  bool WaitFor(const std::string& text, std::chrono::milliseconds limit = std::chrono::milliseconds(15000)) {
    return WaitForMore(text, 0, limit);
  }
  // How often the standard error holds `text` now.
  std::size_t Count(const std::string& text) const {
    const std::string log = Log();
    std::size_t n = 0;
    for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }
  // Waits until the standard error holds `text` more often than `seen`
  // times: what a step of the test causes, not what an earlier one did.
  bool WaitForMore(const std::string& text, std::size_t seen,
                   std::chrono::milliseconds limit = std::chrono::milliseconds(15000)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (Count(text) > seen) return true;
      if (WaitExit(std::chrono::milliseconds(0)) >= 0) return Count(text) > seen;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

 private:
  std::filesystem::path log_;
  pid_t pid_ = -1;
  bool exited_ = false;
  int code_ = -1;
};

// Holds a running program to the file descriptors it has open: its limit is
// lowered so that at most `spare` more can be opened (the kernel hands out
// the lowest free numbers, all below the limit), and given back when the
// squeeze is released or goes.
class TDescriptorSqueeze {
 public:
  explicit TDescriptorSqueeze(pid_t pid, int spare = 0) : pid_(pid) {
    std::set<long> open;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
      open.insert(std::stol(e.path().filename().string()));
    if (ec || prlimit(pid_, RLIMIT_NOFILE, nullptr, &old_) != 0) return;
    long limit = 0;
    for (int free = 0;; ++limit)
      if (!open.count(limit) && free++ == spare) break;
    rlimit squeezed = old_;
    squeezed.rlim_cur = static_cast<rlim_t>(limit);
    ok_ = prlimit(pid_, RLIMIT_NOFILE, &squeezed, nullptr) == 0;
  }
  ~TDescriptorSqueeze() { Release(); }
  TDescriptorSqueeze(const TDescriptorSqueeze&) = delete;
  TDescriptorSqueeze& operator=(const TDescriptorSqueeze&) = delete;
  bool Ok() const { return ok_; }
  void Release() {
    if (ok_) prlimit(pid_, RLIMIT_NOFILE, &old_, nullptr);
    ok_ = false;
  }

 private:
  pid_t pid_;
  rlimit old_{};
  bool ok_ = false;
};

// The port a server started with "-tcp" listens on, as its log names it (it
// takes the first free one from 55000); 0 when it never says.
inline std::uint16_t ListenerPort(Server& s) {
  if (!s.WaitFor("TCP listener on port ")) return 0;
  std::smatch m;
  std::string log = s.Log();
  if (!std::regex_search(log, m, std::regex("TCP listener on port ([0-9]+)"))) return 0;
  return static_cast<std::uint16_t>(std::stoi(m[1]));
}



// A program run under `prlimit`, with its limit of open files (soft and
// hard) set to `files`: the program and arguments to start instead.
inline const char* const kPrlimit = "/usr/bin/prlimit";
inline std::vector<std::string> UnderOpenFileLimit(int files, const std::filesystem::path& program,
                                                   std::vector<std::string> args) {
  std::vector<std::string> all{"--nofile=" + std::to_string(files) + ":" + std::to_string(files), program.string()};
  all.insert(all.end(), args.begin(), args.end());
  return all;
}
