#include "server/core/request_text.h"

#include <array>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/system/process.h"

namespace {

struct VersionSource {
  std::mutex m;
  std::function<bool(std::uint32_t&, std::uint32_t&)> source;
};

VersionSource& Version() {
  static VersionSource v;
  return v;
}

}  // namespace

namespace {

bool IsCodeStart(char c) { return c == '\\' || c == '<' || c == '%'; }

// Decodes the text where it stands. One pass, left to right. A doubled
// backslash, a letter code, the text "<DOUBLE_BACKSLASH>" and "%5Cn" never
// overlap one another, and what one of them turns into never forms another,
// so the pass gives what replacing them kind after kind gives: doubled
// backslashes first (a backslash left over from them is the last of its run),
// then the letter codes, then the stand-in text for the doubled backslash,
// then "%5Cn". Every replacement is shorter than what it replaces, so the
// written part never overtakes the part still to read.
void DecodeInPlace(AnsiString& text) {
  static constexpr std::string_view kPlaceholder = "<DOUBLE_BACKSLASH>";
  static constexpr std::string_view kNewLine = "%5Cn";
  // The Windows-1250 byte of each letter code (z is \xBF, x is \x9F), 0 for
  // letters that are no code.
  static constexpr auto kCodes = [] {
    std::array<char, 128> t{};
    const char* letters = "acelnoszxACELNOSZX";
    const char* bytes = "\xB9\xE6\xEA\xB3\xF1\xF3\x9C\xBF\x9F\xA5\xC6\xCA\xA3\xD1\xD3\x8C\xAF\x8F";
    for (int i = 0; letters[i]; ++i) t[static_cast<unsigned char>(letters[i])] = bytes[i];
    return t;
  }();
  const std::size_t n = text.size();
  char* const s = text.data();
  std::size_t i = 0;
  while (i < n && !IsCodeStart(s[i])) ++i;
  if (i == n) return;  // most values hold no code
  std::size_t w = i;
  while (i < n) {
    const char c = s[i];
    if (c == '\\' && i + 1 < n) {
      const char next = s[i + 1];
      if (next == '\\') {
        s[w++] = '\\';
        i += 2;
        continue;
      }
      const auto u = static_cast<unsigned char>(next);
      if (u < 128 && kCodes[u]) {
        s[w++] = kCodes[u];
        i += 2;
        continue;
      }
    } else if (c == '<' && std::string_view(s + i, n - i).substr(0, kPlaceholder.size()) == kPlaceholder) {
      s[w++] = '\\';
      i += kPlaceholder.size();
      continue;
    } else if (c == '%' && std::string_view(s + i, n - i).substr(0, kNewLine.size()) == kNewLine) {
      s[w++] = '\r';
      s[w++] = '\n';
      i += kNewLine.size();
      continue;
    }
    // The plain run up to the next possible code moves down in one piece.
    const std::size_t from = i++;
    while (i < n && !IsCodeStart(s[i])) ++i;
    std::memmove(s + w, s + from, i - from);
    w += i - from;
  }
  text.resize(w);
}

}  // namespace

AnsiString getText(AnsiString&& text) {
  DecodeInPlace(text);
  return std::move(text);
}

AnsiString getText(const AnsiString& text) {
  AnsiString out(text);
  DecodeInPlace(out);
  return out;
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
