#include "platform/rtl/text.h"

#include <cstdint>
#include <cstring>

#include <array>

#include "platform/rtl/codepage_tables.h"

using namespace qx::rtl::tables;

namespace {

struct ReverseTable {
  std::array<unsigned char, 0x10000> byte{};
  std::array<bool, 0x10000> has{};
  explicit ReverseTable(const char16_t* forward) {
    for (int b = 255; b >= 0; --b) {
      byte[forward[b]] = static_cast<unsigned char>(b);
      has[forward[b]] = true;
    }
  }
};

const ReverseTable& Reverse1250() {
  static const ReverseTable t(kCp1250ToUnicode);
  return t;
}
const ReverseTable& Reverse852() {
  static const ReverseTable t(kCp852ToUnicode);
  return t;
}
const ReverseTable& ReverseMazovia() {
  static const ReverseTable t(kMazoviaToUnicode);
  return t;
}

void AppendUtf8(Utf8String& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

char16_t AnsiCharToWide(char c) { return kCp1250ToUnicode[static_cast<unsigned char>(c)]; }

bool WideCharToAnsi(char16_t w, char& out) {
  const auto& r = Reverse1250();
  if (!r.has[w]) return false;
  out = static_cast<char>(r.byte[w]);
  return true;
}

UnicodeString AnsiToWide(std::string_view ansi) {
  UnicodeString out;
  out.reserve(ansi.size());
  for (char c : ansi) out += AnsiCharToWide(c);
  return out;
}

AnsiString WideToAnsi(std::u16string_view wide) {
  AnsiString out;
  out.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    char c;
    char16_t w = wide[i];
    // A surrogate pair is one character that no 8-bit code page holds.
    if (w >= 0xD800 && w <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) ++i;
    out += WideCharToAnsi(w, c) && !(w >= 0xD800 && w <= 0xDFFF) ? c : '?';
  }
  return out;
}

namespace {

// Reads the UTF-8 sequence at s[i]: its code point and length. A sequence
// that is cut short, badly formed, overlong, a surrogate or past U+10FFFF
// gives U+FFFD and a length of one, so reading goes on at the next byte.
char32_t DecodeUtf8(std::string_view s, std::size_t i, int& len) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  char32_t cp;
  if (c < 0x80) { len = 1; return c; }
  if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; len = 2; }
  else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; len = 3; }
  else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; len = 4; }
  else { len = 1; return 0xFFFD; }
  if (i + len > s.size()) { len = 1; return 0xFFFD; }
  for (int k = 1; k < len; ++k) {
    unsigned char cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) { len = 1; return 0xFFFD; }
    cp = (cp << 6) | (cc & 0x3F);
  }
  static const char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { len = 1; return 0xFFFD; }
  return cp;
}

}  // namespace

UnicodeString Utf8ToWide(std::string_view s) {
  UnicodeString out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    int len;
    char32_t cp = DecodeUtf8(s, i, len);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
    i += static_cast<std::size_t>(len);
  }
  return out;
}

Utf8String WideToUtf8(std::u16string_view w) {
  Utf8String out;
  out.reserve(w.size());
  for (std::size_t i = 0; i < w.size(); ++i) {
    char32_t cp = w[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < w.size() && w[i + 1] >= 0xDC00 && w[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (w[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

namespace {

// Converts text that is mostly ASCII: runs of ASCII bytes, the same in both
// encodings, are copied as they are, and only the runs between them take
// the way through UTF-16. An ASCII byte always stands for itself, so the
// result is the same as converting the whole text at once.
template <class Convert>
std::string ConvertAroundAscii(std::string_view in, Convert convert) {
  std::string out;
  out.reserve(in.size());
  const auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
  std::size_t i = 0;
  while (i < in.size()) {
    std::size_t j = i;
    // Eight bytes at a time while none has its high bit set.
    for (std::uint64_t w; j + 8 <= in.size(); j += 8) {
      std::memcpy(&w, in.data() + j, 8);
      if (w & 0x8080808080808080ull) break;
    }
    while (j < in.size() && ascii(in[j])) ++j;
    out.append(in.data() + i, j - i);
    if (j == in.size()) break;
    std::size_t k = j;
    while (k < in.size() && !ascii(in[k])) ++k;
    convert(in.substr(j, k - j), out);
    i = k;
  }
  return out;
}

}  // namespace

// The runs are converted character by character straight into the result:
// the same characters as the way through UTF-16, without its strings.
Utf8String AnsiToUtf8(std::string_view ansi) {
  return ConvertAroundAscii(ansi, [](std::string_view run, std::string& out) {
    for (char c : run) AppendUtf8(out, AnsiCharToWide(c));
  });
}
AnsiString Utf8ToAnsi(std::string_view utf8) {
  return ConvertAroundAscii(utf8, [](std::string_view run, std::string& out) {
    for (std::size_t i = 0; i < run.size();) {
      int len;
      const char32_t cp = DecodeUtf8(run, i, len);
      char c;
      // Nothing beyond the 16-bit plane is in an 8-bit code page.
      out += cp < 0x10000 && WideCharToAnsi(static_cast<char16_t>(cp), c) ? c : '?';
      i += static_cast<std::size_t>(len);
    }
  });
}

namespace {

// Windows-1250 text into another 8-bit code page, byte by byte; '?' where
// that page has no such letter.
AnsiString AnsiInto(std::string_view ansi, const ReverseTable& into) {
  AnsiString out;
  out.reserve(ansi.size());
  for (char c : ansi) {
    char16_t w = AnsiCharToWide(c);
    out += into.has[w] ? static_cast<char>(into.byte[w]) : '?';
  }
  return out;
}

// Text of another 8-bit code page back into Windows-1250.
AnsiString AnsiFrom(std::string_view text, const char16_t* page) {
  AnsiString out;
  out.reserve(text.size());
  for (char c : text) {
    char a;
    out += WideCharToAnsi(page[static_cast<unsigned char>(c)], a) ? a : '?';
  }
  return out;
}

}  // namespace

AnsiString CharToOem(std::string_view ansi) { return AnsiInto(ansi, Reverse852()); }
AnsiString OemToChar(std::string_view oem) { return AnsiFrom(oem, kCp852ToUnicode); }
AnsiString AnsiToMazovia(std::string_view ansi) { return AnsiInto(ansi, ReverseMazovia()); }
AnsiString MazoviaToAnsi(std::string_view mazovia) { return AnsiFrom(mazovia, kMazoviaToUnicode); }

AnsiString AnsiToGeneralAscii(std::string_view ansi, bool overstrike) {
  AnsiString out;
  out.reserve(ansi.size());
  for (char c : ansi) {
    const OverstrikeLetter* hit = nullptr;
    for (const OverstrikeLetter& l : kGeneralAsciiOverstrikes) {
      if (l.ansi == static_cast<unsigned char>(c)) hit = &l;
    }
    if (!hit) {
      out += c;
      continue;
    }
    out += hit->base;
    if (overstrike) {
      out += '\b';
      out += hit->mark;
    }
  }
  return out;
}

char AnsiUpperChar(char c) { return static_cast<char>(kCp1250Upper[static_cast<unsigned char>(c)]); }
char AnsiLowerChar(char c) { return static_cast<char>(kCp1250Lower[static_cast<unsigned char>(c)]); }

AnsiString AnsiUpperCase(std::string_view s) {
  AnsiString out(s);
  for (char& c : out) c = AnsiUpperChar(c);
  return out;
}

AnsiString AnsiLowerCase(std::string_view s) {
  AnsiString out(s);
  for (char& c : out) c = AnsiLowerChar(c);
  return out;
}

int AnsiCompareText(std::string_view a, std::string_view b) {
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    int x = static_cast<unsigned char>(AnsiUpperChar(a[i]));
    int y = static_cast<unsigned char>(AnsiUpperChar(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool AnsiSameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && AnsiCompareText(a, b) == 0;
}

AnsiString UpperCase(std::string_view s) {
  AnsiString out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

AnsiString LowerCase(std::string_view s) {
  AnsiString out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && UpperCase(a) == UpperCase(b);
}

namespace {
UnicodeString WideCase(std::u16string_view s, char (*f)(char)) {
  UnicodeString out(s);
  for (char16_t& w : out) {
    char a;
    if (WideCharToAnsi(w, a)) w = AnsiCharToWide(f(a));
  }
  return out;
}
}  // namespace

UnicodeString WideUpperCase(std::u16string_view s) { return WideCase(s, AnsiUpperChar); }
UnicodeString WideLowerCase(std::u16string_view s) { return WideCase(s, AnsiLowerChar); }
