#include "server/core/request_text.h"

#include <mutex>
#include <string>
#include <string_view>

#include "platform/system/process.h"

namespace {

// Every occurrence, left to right, without overlap.
void ReplaceAll(AnsiString& s, std::string_view from, std::string_view to) {
  AnsiString out;
  std::size_t start = 0;
  for (std::size_t at; (at = s.find(from, start)) != AnsiString::npos; start = at + from.size()) {
    out.append(s, start, at - start);
    out.append(to);
  }
  if (start == 0) return;
  out.append(s, start, AnsiString::npos);
  s = std::move(out);
}

struct VersionSource {
  std::mutex m;
  std::function<bool(std::uint32_t&, std::uint32_t&)> source;
};

VersionSource& Version() {
  static VersionSource v;
  return v;
}

}  // namespace

AnsiString getText(const AnsiString& text) {
  static constexpr std::string_view kPlaceholder = "<DOUBLE_BACKSLASH>";
  // Letter codes in the order they are replaced, with their Windows-1250 bytes.
  static constexpr struct { char letter; char byte; } kCodes[] = {
      {'a', '\xB9'}, {'c', '\xE6'}, {'e', '\xEA'}, {'l', '\xB3'}, {'n', '\xF1'}, {'o', '\xF3'},
      {'s', '\x9C'}, {'z', '\xBF'}, {'x', '\x9F'}, {'A', '\xA5'}, {'C', '\xC6'}, {'E', '\xCA'},
      {'L', '\xA3'}, {'N', '\xD1'}, {'O', '\xD3'}, {'S', '\x8C'}, {'Z', '\xAF'}, {'X', '\x8F'},
  };
  AnsiString s = text;
  ReplaceAll(s, "\\\\", kPlaceholder);
  for (const auto& c : kCodes) {
    const char code[2] = {'\\', c.letter};
    ReplaceAll(s, std::string_view(code, 2), std::string_view(&c.byte, 1));
  }
  ReplaceAll(s, kPlaceholder, "\\");
  ReplaceAll(s, "%5Cn", "\r\n");
  return s;
}

AnsiString FormatFileVersion(std::uint32_t versionMS, std::uint32_t versionLS) {
  return std::to_string(versionMS >> 16) + "." + std::to_string(versionMS & 0xFFFF) + "." +
         std::to_string(versionLS >> 16) + "." + std::to_string(versionLS & 0xFFFF);
}

void SetProgramVersionSource(std::function<bool(std::uint32_t&, std::uint32_t&)> source) {
  std::lock_guard<std::mutex> g(Version().m);
  Version().source = std::move(source);
}

AnsiString GetVersion() {
  std::function<bool(std::uint32_t&, std::uint32_t&)> source;
  {
    std::lock_guard<std::mutex> g(Version().m);
    source = Version().source;
  }
  std::uint32_t ms = 0, ls = 0;
  try {
    if (!source) {
      TProgramVersion v;
      if (!GetProgramVersion(v)) return "xx.xx.xx.xx";
      ms = (std::uint32_t{v.major} << 16) | v.minor;
      ls = (std::uint32_t{v.release} << 16) | v.build;
      return FormatFileVersion(ms, ls);
    }
    if (source(ms, ls)) return FormatFileVersion(ms, ls);
  } catch (...) {
    // An unreadable version reads as none.
  }
  return "xx.xx.xx.xx";
}
