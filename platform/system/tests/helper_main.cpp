/*
 * Runs the test binary a second time as a child process that carries out one task. StartHelper
 * puts the marker argument first; in the child, the constructor of g_helperHook finds it during
 * static initialisation, calls RunHelper and exits with its result, so main is never reached.
 * Results and release signals travel as files: WriteText publishes one and WaitForFile polls for
 * it.
 */
#include "helper_main.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/system/file_system.h"
#include "platform/system/files.h"
#include "platform/system/named_mutex.h"

std::string SelfPath() {
  char buf[4096];
  // readlink returns a length and writes no terminating NUL, so the string is built from n; an
  // error gives an empty path.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  return std::string(buf, static_cast<std::size_t>(n));
}

bool StartHelper(const std::vector<AnsiString>& args, TProcessInfo* info) {
  std::vector<AnsiString> all{"--qx-helper"};
  all.insert(all.end(), args.begin(), args.end());
  return StartProgram(FromKernelPath(SelfPath()), all, info);
}

void WriteText(const std::string& path, const std::string& text) {
  // The text is written and closed under a side name, then renamed, so a poller finds either no
  // file or the whole text, not half of it.
  std::string tmp = path + ".part";
  {
    std::ofstream out(tmp, std::ios::binary);
    out << text;
  }
  std::rename(tmp.c_str(), path.c_str());
}

bool WaitForFile(const std::string& path, std::string& content, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // Existence is the only test, so an empty file counts. After a timeout content keeps its old
  // value.
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(path, std::ios::binary);
    if (in) {
      std::stringstream ss;
      ss << in.rdbuf();
      content = ss.str();
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

namespace {

// Tasks:
//   mutex NAME RESULT RELEASE      take the mutex, write the last error to
//                                  RESULT, hold it until RELEASE exists
//   open PATH ACCESS SHARE RESULT RELEASE
//                                  open a file likewise
//   args RESULT ARG...             write the arguments, one a line
//   exit CODE                      end with that exit code
int RunHelper(const std::vector<std::string>& a) {
  std::string content;
  if (a.size() >= 4 && a[0] == "mutex") {
    HANDLE h = CreateMutex(Utf8ToAnsi(a[1]));
    // A null handle is reported as 4294967295, which keeps it apart from 0 (created) and 183
    // (already existed).
    WriteText(a[2], std::to_string(h ? GetLastError() : 0xFFFFFFFFu));
    // The handle is not closed here: the hold lasts until the release file appears or 20 s pass,
    // and ends with the process.
    WaitForFile(a[3], content, 20000);
    return 0;
  }
  if (a.size() >= 6 && a[0] == "open") {
    HANDLE h = CreateFile(Utf8ToAnsi(a[1]), static_cast<DWORD>(std::stoul(a[2])),
                          static_cast<DWORD>(std::stoul(a[3])), OPEN_EXISTING);
    WriteText(a[4], std::to_string(h == INVALID_HANDLE_VALUE ? GetLastError() : 0));
    WaitForFile(a[5], content, 20000);
    return 0;
  }
  if (a.size() >= 2 && a[0] == "args") {
    std::string out;
    for (std::size_t i = 2; i < a.size(); ++i) out += a[i] + "\n";
    WriteText(a[1], out);
    return 0;
  }
  if (a.size() >= 2 && a[0] == "exit") return std::atoi(a[1].c_str());
  return 99;
}

struct HelperHook {
  HelperHook() {
    // A static constructor receives no argc or argv, so the arguments come from /proc, where each
    // one ends in a NUL and empty ones survive.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> argv;
    std::string arg;
    while (std::getline(in, arg, '\0')) argv.push_back(arg);
    if (argv.size() >= 2 && argv[1] == "--qx-helper") {
      std::fflush(nullptr);
      // _exit skips static destructors and stdio flushing, hence the fflush before it. Dropping
      // two entries makes the task name a[0].
      _exit(RunHelper(std::vector<std::string>(argv.begin() + 2, argv.end())));
    }
  }
} g_helperHook;

}  // namespace
