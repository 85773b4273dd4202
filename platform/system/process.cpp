/*
 * Starts programs with posix_spawn, collects their exit status, splits Windows command lines and
 * reads version texts. WinExec cuts its command line with SplitCommandLine and hands the words to
 * StartProgram, which leaves the child either to a background thread or to the caller. In the
 * second case the pid in TProcessInfo is the claim on the child: a finished WaitForProgram or
 * DetachProgram uses it up and sets it to 0.
 */
#include "platform/system/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/system/file_system.h"
#include "platform/system/last_error.h"

extern char** environ;

#ifndef QX_VERSION
#define QX_VERSION "0.0.0"
#endif

namespace {

// An ended child stays a zombie until its parent waits for it, so a detached thread blocks in
// waitpid for this one pid. The loop repeats only when a signal interrupts the wait.
void ReapInBackground(int pid) {
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

// An exit with 3 gives 3; a child ended by SIGKILL, signal 9, gives 128 + 9 = 137.
std::uint32_t ExitCodeOf(int status) {
  if (WIFEXITED(status)) return static_cast<std::uint32_t>(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return 128u + static_cast<std::uint32_t>(WTERMSIG(status));
  return 0;
}

}  // namespace

bool StartProgram(const AnsiString& program, const std::vector<AnsiString>& args, TProcessInfo* info) {
  if (program.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  std::vector<std::string> argv;
  argv.push_back(ToKernelPath(program));
  for (const AnsiString& a : args) argv.push_back(AnsiToUtf8(a));
  std::vector<char*> ptrs;
  // The pointers are taken only once argv is complete: another push_back could move the strings
  // and leave them dangling.
  for (std::string& a : argv) ptrs.push_back(a.data());
  ptrs.push_back(nullptr);

  // The child starts with default signal handling and an empty signal mask,
  // whatever this process has set up.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  // Only a name without a slash is looked up in PATH; the converted path is tested, so backslashes
  // count too.
  const bool search = argv[0].find('/') == std::string::npos;
  int rc = search ? posix_spawnp(&pid, argv[0].c_str(), nullptr, &attr, ptrs.data(), environ)
                  : posix_spawn(&pid, argv[0].c_str(), nullptr, &attr, ptrs.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    SetLastError(rc == ENOENT && !search ? MissingPathError(program) : Win32ErrorFromErrno(rc));
    // A directory or a file without the execute bit cannot be run.
    if (rc == EISDIR) SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  if (info) {
    info->pid = pid;
  } else {
    ReapInBackground(pid);
  }
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool WaitForProgram(TProcessInfo& info, std::uint32_t timeoutMs, std::uint32_t* exitCode) {
  if (info.pid <= 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int delayMs = 1;
  for (;;) {
    int status = 0;
    // Waiting for ever blocks in waitpid; any other timeout polls, and r is 0 while the child
    // still runs.
    pid_t r = waitpid(info.pid, &status, timeoutMs == 0xFFFFFFFFu ? 0 : WNOHANG);
    if (r == info.pid) {
      if (exitCode) *exitCode = ExitCodeOf(status);
      // The system may give a collected pid to another process, so it is cleared; a second wait
      // then fails with ERROR_INVALID_HANDLE.
      info.pid = 0;
      return true;
    }
    if (r < 0 && errno != EINTR) {
      SetLastErrorFromErrno();
      return false;
    }
    if (r == 0) {
      // Checked after the poll, so a timeout of 0 still asks once. The pid is kept, and the caller
      // can wait again.
      if (std::chrono::steady_clock::now() >= deadline) {
        SetLastError(ERROR_TIMEOUT);
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
      // The pauses run 1, 2, 4, 8, 16, 32 and then 20 ms each, so short programs are noticed
      // quickly.
      delayMs = delayMs < 20 ? delayMs * 2 : 20;
    }
  }
}

void DetachProgram(TProcessInfo& info) {
  if (info.pid > 0) ReapInBackground(info.pid);
  info.pid = 0;
}

std::vector<AnsiString> SplitCommandLine(const AnsiString& commandLine) {
  std::vector<AnsiString> out;
  std::size_t i = 0, n = commandLine.size();
  for (;;) {
    while (i < n && (commandLine[i] == ' ' || commandLine[i] == '\t')) ++i;
    if (i >= n) break;
    AnsiString word;
    bool quoted = false;
    while (i < n) {
      char c = commandLine[i];
      if (!quoted && (c == ' ' || c == '\t')) break;
      if (c == '\\') {
        // Backslashes are special only before a quote. Three and a quote give one backslash and a
        // literal quote; four give two backslashes and leave the quote to the next round, where it
        // opens or closes quoting.
        std::size_t slashes = 0;
        while (i < n && commandLine[i] == '\\') {
          ++slashes;
          ++i;
        }
        if (i < n && commandLine[i] == '"') {
          word.append(slashes / 2, '\\');
          if (slashes % 2) {
            word += '"';
            ++i;
          }
        } else {
          word.append(slashes, '\\');
        }
        continue;
      }
      if (c == '"') {
        if (quoted && i + 1 < n && commandLine[i + 1] == '"') {
          word += '"';
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      word += c;
      ++i;
    }
    // Pushed even when empty, so a lone pair of quotes is kept as an empty argument.
    out.push_back(word);
  }
  return out;
}

std::uint32_t WinExec(const AnsiString& commandLine, std::uint32_t /*showCommand*/) {
  std::vector<AnsiString> words = SplitCommandLine(commandLine);
  if (words.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return ERROR_FILE_NOT_FOUND;
  }
  AnsiString program = words.front();
  words.erase(words.begin());
  if (!StartProgram(program, words)) return GetLastError();
  return 33;
}

bool ParseProgramVersion(const char* text, TProgramVersion& version) {
  version = TProgramVersion{};
  if (!text || !*text) return false;
  std::uint16_t parts[4] = {0, 0, 0, 0};
  const char* p = text;
  // 1.2 gives 1, 2, 0, 0. In 1..2 the second part has no digits, so end stays at p and the call
  // fails with version still all zeros.
  for (int i = 0; i < 4 && *p; ++i) {
    char* end = nullptr;
    unsigned long v = std::strtoul(p, &end, 10);
    if (end == p || v > 0xFFFF) return false;
    parts[i] = static_cast<std::uint16_t>(v);
    p = end;
    if (*p == '.') ++p;
  }
  version.major = parts[0];
  version.minor = parts[1];
  version.release = parts[2];
  version.build = parts[3];
  return true;
}

bool GetProgramVersion(TProgramVersion& version) { return ParseProgramVersion(QX_VERSION, version); }

AnsiString ProgramVersionText(const char* text) {
  TProgramVersion v;
  if (!ParseProgramVersion(text, v)) return "xx.xx.xx.xx";
  return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.release) +
         "." + std::to_string(v.build);
}

AnsiString GetProgramVersionText() { return ProgramVersionText(QX_VERSION); }
