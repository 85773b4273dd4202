#include "platform/db/db_client.h"

#include <cstdio>

#include "platform/rtl/conversions.h"

AnsiString NumberPlaceholders(const AnsiString& sql, int& count) {
  count = 0;
  AnsiString out;
  const std::size_t n = sql.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char c = sql[i];
    if (c == '\'' || c == '"') {
      // A quoted string or name; a doubled quote is two strings in a row.
      std::size_t j = sql.find(c, i + 1);
      if (j == AnsiString::npos) j = n - 1;
      out.append(sql, i, j - i + 1);
      i = j;
    } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
      std::size_t j = sql.find('\n', i);
      if (j == AnsiString::npos) j = n - 1;
      out.append(sql, i, j - i + 1);
      i = j;
    } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      std::size_t j = sql.find("*/", i + 2);
      j = j == AnsiString::npos ? n - 1 : j + 1;
      out.append(sql, i, j - i + 1);
      i = j;
    } else if (c == '?') {
      out += "$" + IntToStr(++count);
    } else {
      out += c;
    }
  }
  return out;
}

AnsiString DateTimeToIso(TDateTime value) {
  Word y, mo, d, h, mi, s, ms;
  DecodeDateTime(value, y, mo, d, h, mi, s, ms);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u.%03u", unsigned(y), unsigned(mo), unsigned(d),
                unsigned(h), unsigned(mi), unsigned(s), unsigned(ms));
  return buf;
}

namespace {

bool Digits(const std::string& t, std::size_t pos, std::size_t count, int& v) {
  if (pos + count > t.size()) return false;
  v = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    v = v * 10 + (t[i] - '0');
  }
  return true;
}

}  // namespace

bool IsoToDateTime(const std::string& text, TDateTime& value) {
  int y, mo, d, h = 0, mi = 0, s = 0, ms = 0;
  if (!Digits(text, 0, 4, y) || text.size() < 10 || text[4] != '-' || !Digits(text, 5, 2, mo) || text[7] != '-' ||
      !Digits(text, 8, 2, d))
    return false;
  std::size_t p = 10;
  if (p < text.size() && (text[p] == ' ' || text[p] == 'T')) {
    if (!Digits(text, p + 1, 2, h) || p + 3 >= text.size() || text[p + 3] != ':' || !Digits(text, p + 4, 2, mi))
      return false;
    p += 6;
    if (p < text.size() && text[p] == ':') {
      if (!Digits(text, p + 1, 2, s)) return false;
      p += 3;
      if (p < text.size() && text[p] == '.') {
        // Milliseconds, rounded from whatever precision the text has.
        double frac = 0, scale = 0.1;
        ++p;
        while (p < text.size() && text[p] >= '0' && text[p] <= '9') {
          frac += (text[p] - '0') * scale;
          scale /= 10;
          ++p;
        }
        ms = static_cast<int>(frac * 1000 + 0.5);
      }
    }
  }
  // A time zone after the time ("+00", "Z") is left aside.
  TDateTime v;
  if (!TryEncodeDate(y, mo, d, v)) return false;
  TDateTime t = 0;
  if (ms == 1000) {
    ms = 0;
    v += 1.0 / 86400;
  }
  if (!TryEncodeTime(h, mi, s, ms, t)) return false;
  value = v + (v >= 0 ? t : -t);
  return true;
}

void RaiseDbError(const AnsiString& what, const std::string& utf8Message) {
  std::string m = utf8Message;
  while (!m.empty() && (m.back() == '\n' || m.back() == '\r' || m.back() == ' ')) m.pop_back();
  throw EMDbClientError(what + ": " + Utf8ToAnsi(m));
}
