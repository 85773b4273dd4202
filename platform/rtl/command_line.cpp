#include "platform/rtl/command_line.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/rtl/file_paths.h"

namespace {

struct CommandLineState {
  std::mutex m;
  std::vector<AnsiString> params;  // 1..n at indices 0..n-1
  Utf8String argv0;
  Utf8String exe;  // resolved once
  bool exeResolved = false;
};

CommandLineState& State() {
  static CommandLineState s;
  return s;
}

Utf8String ResolveExe(const Utf8String& argv0) {
  std::vector<char> buf(4096);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) break;
    if (static_cast<std::size_t>(n) < buf.size()) return Utf8String(buf.data(), n);
    if (buf.size() >= (1u << 20)) break;
    buf.resize(buf.size() * 2);
  }
  if (!argv0.empty()) {
    if (char* real = realpath(argv0.c_str(), nullptr)) {
      Utf8String r(real);
      free(real);
      return r;
    }
  }
  return argv0;
}

const Utf8String& Exe(CommandLineState& s) {
  if (!s.exeResolved) {
    s.exe = ResolveExe(s.argv0);
    s.exeResolved = true;
  }
  return s.exe;
}

bool SameSwitch(std::string_view a, std::string_view b, bool ignoreCase) {
  return ignoreCase ? AnsiSameText(a, b) : a == b;
}

}  // namespace

void InitCommandLine(int argc, const char* const* argv) {
  CommandLineState& s = State();
  std::lock_guard<std::mutex> g(s.m);
  s.params.clear();
  if (!argv) argc = 0;
  if (argc > 0 && argv[0]) s.argv0 = argv[0];
  for (int i = 1; i < argc; ++i) s.params.push_back(argv[i] ? Utf8ToAnsi(argv[i]) : AnsiString());
}

int ParamCount() {
  CommandLineState& s = State();
  std::lock_guard<std::mutex> g(s.m);
  return static_cast<int>(s.params.size());
}

AnsiString ParamStr(int index) {
  if (index == 0) return ProgramFileName();
  CommandLineState& s = State();
  std::lock_guard<std::mutex> g(s.m);
  if (index < 1 || index > static_cast<int>(s.params.size())) return AnsiString();
  return s.params[index - 1];
}

AnsiString CmdLine() {
  AnsiString out;
  auto append = [&out](const AnsiString& p) {
    if (!out.empty()) out += ' ';
    if (p.empty() || p.find_first_of(" \t") != AnsiString::npos) out += '"' + p + '"';
    else out += p;
  };
  append(ProgramFileName());
  for (int i = 1, n = ParamCount(); i <= n; ++i) append(ParamStr(i));
  return out;
}

bool FindCmdLineSwitch(std::string_view sw, std::string_view chars, bool ignoreCase) {
  for (int i = 1, n = ParamCount(); i <= n; ++i) {
    AnsiString p = ParamStr(i);
    if (chars.empty()) {
      if (SameSwitch(p, sw, ignoreCase)) return true;
    } else if (!p.empty() && chars.find(p[0]) != std::string_view::npos &&
               SameSwitch(std::string_view(p).substr(1), sw, ignoreCase)) {
      return true;
    }
  }
  return false;
}

bool FindCmdLineSwitch(std::string_view sw, AnsiString& value, bool ignoreCase, TCmdLineSwitchTypes types) {
  const std::string_view chars = "-/";
  for (int i = 1, n = ParamCount(); i <= n; ++i) {
    AnsiString p = ParamStr(i);
    if (p.empty() || chars.find(p[0]) == std::string_view::npos) continue;
    std::string_view rest = std::string_view(p).substr(1);
    if (SameSwitch(rest, sw, ignoreCase)) {
      value.clear();
      if ((types & clstValueNextParam) && i < n) {
        AnsiString next = ParamStr(i + 1);
        if (next.empty() || chars.find(next[0]) == std::string_view::npos) value = next;
      }
      return true;
    }
    if ((types & clstValueAppended) && rest.size() > sw.size() && rest[sw.size()] == ':' &&
        SameSwitch(rest.substr(0, sw.size()), sw, ignoreCase)) {
      value = AnsiString(rest.substr(sw.size() + 1));
      return true;
    }
  }
  return false;
}

Utf8String ProgramFileNameUtf8() {
  CommandLineState& s = State();
  std::lock_guard<std::mutex> g(s.m);
  return Exe(s);
}

AnsiString ProgramFileName() { return Utf8ToAnsi(ProgramFileNameUtf8()); }

AnsiString ProgramFolder() { return ExtractFilePath(ProgramFileName()); }

int PositiveNumberFromEnvironment(const char* name, int fallback) {
  const char* text = getenv(name);
  if (!text || !*text) return fallback;
  int n = 0;
  const char* end = text + std::strlen(text);
  const auto r = std::from_chars(text, end, n);
  return r.ec == std::errc() && r.ptr == end && n > 0 ? n : fallback;
}
