#include "platform/rtl/conversions.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/rtl/exceptions.h"

namespace {

// ------------------------------------------------------------ integers

template <class View>
bool ParseInteger(View s, std::int64_t minValue, std::int64_t maxValue, std::uint64_t hexMax,
                  std::int64_t& out) {
  std::size_t i = 0, n = s.size();
  while (i < n && s[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < n && s[i] == '$') {
    hex = true;
    ++i;
  } else if (i < n && (s[i] == 'x' || s[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < n && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (i >= n) return false;
  std::uint64_t v = 0;
  const std::uint64_t limit = hex ? hexMax : (negative ? static_cast<std::uint64_t>(-(minValue + 1)) + 1
                                                       : static_cast<std::uint64_t>(maxValue));
  for (; i < n; ++i) {
    auto c = static_cast<char32_t>(s[i]);
    unsigned d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    unsigned base = hex ? 16 : 10;
    if (v > (limit - d) / base) return false;
    v = v * base + d;
  }
  std::int64_t r;
  if (hex) {
    // Hexadecimal texts may use the whole unsigned range and wrap, as the
    // run-time library reads "$FFFFFFFF" as -1.
    if (hexMax == 0xFFFFFFFFull) r = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    else r = static_cast<std::int64_t>(v);
    if (negative) r = static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(r));
    if (hexMax == 0xFFFFFFFFull) r = static_cast<std::int32_t>(static_cast<std::uint32_t>(r));
  } else {
    r = negative ? static_cast<std::int64_t>(0 - v) : static_cast<std::int64_t>(v);
  }
  out = r;
  return true;
}

template <class View>
AnsiString Quoted(View s) {
  if constexpr (std::is_same_v<View, std::string_view>) return AnsiString(s);
  else return WideToAnsi(s);
}

template <class View>
[[noreturn]] void RaiseConvert(View s, const char* what) {
  throw EConvertError(AnsiToWide("'" + Quoted(s) + "' is not a valid " + what));
}

// ------------------------------------------------------------ floats

template <class View>
bool ParseFloat(View s, double& out, char16_t decimalSeparator) {
  std::size_t i = 0, n = s.size();
  auto blank = [&](std::size_t k) { return s[k] == ' ' || s[k] == '\t'; };
  auto ch = [&](std::size_t k) -> char16_t {
    if constexpr (std::is_same_v<View, std::string_view>) return AnsiCharToWide(s[k]);
    else return s[k];
  };
  while (i < n && blank(i)) ++i;
  std::string canon;
  if (i < n && (s[i] == '+' || s[i] == '-')) {
    if (s[i] == '-') canon += '-';
    ++i;
  }
  bool digits = false, point = false;
  for (; i < n; ++i) {
    char16_t c = ch(i);
    if (c >= u'0' && c <= u'9') {
      canon += static_cast<char>(c);
      digits = true;
    } else if (c == decimalSeparator && !point) {
      canon += '.';
      point = true;
    } else {
      break;
    }
  }
  if (!digits) return false;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    canon += 'e';
    if (i < n && (s[i] == '+' || s[i] == '-')) canon += static_cast<char>(s[i++]);
    bool expDigits = false;
    for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i) {
      canon += static_cast<char>(s[i]);
      expDigits = true;
    }
    if (!expDigits) return false;
  }
  while (i < n && blank(i)) ++i;
  if (i != n) return false;
  double v = 0;
  auto res = std::from_chars(canon.data(), canon.data() + canon.size(), v);
  if (res.ptr != canon.data() + canon.size()) return false;
  if (res.ec == std::errc::result_out_of_range) {
    // Too small underflows to zero; too large is refused.
    std::size_t e = canon.find('e');
    long long mantExp = 0;  // position of the first significant digit
    std::string mant = canon.substr(0, e);
    std::size_t dot = mant.find('.');
    std::string intPart = mant.substr(0, dot);
    bool bigInt = false;
    for (char c : intPart)
      if (c >= '1' && c <= '9') bigInt = true;
    mantExp = bigInt ? 1 : -1;
    long long ex = 0;
    if (e != std::string::npos) {
      std::string es = canon.substr(e + 1);
      bool neg = !es.empty() && es[0] == '-';
      if (!es.empty() && (es[0] == '-' || es[0] == '+')) es.erase(0, 1);
      for (char c : es) {
        if (ex < 100000000) ex = ex * 10 + (c - '0');
      }
      if (neg) ex = -ex;
    }
    if (ex < 0 || (ex == 0 && mantExp < 0)) {
      v = (canon[0] == '-') ? -0.0 : 0.0;
    } else {
      return false;
    }
  } else if (res.ec != std::errc()) {
    return false;
  }
  out = v;
  return true;
}

char ByteOf(char16_t c) {
  char b;
  return WideCharToAnsi(c, b) ? b : '?';
}

// Fifteen significant digits of |v| (v finite, non-zero): the digits without
// trailing zeros and the decimal exponent of the first one. Anything else
// gives the digit "0" with exponent 0.
void Digits15(double v, std::string& digits, int& exponent) {
  digits = "0";
  exponent = 0;
  if (!std::isfinite(v) || v == 0) return;
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 14);
  std::string_view s(buf, static_cast<std::size_t>(res.ptr - buf));
  std::size_t e = s.find('e');
  if (res.ec != std::errc() || e == std::string_view::npos) return;
  digits.clear();
  for (std::size_t i = 0; i < e; ++i)
    if (s[i] != '.') digits += s[i];
  std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), exponent);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
}

}  // namespace

// ---------------------------------------------------------------- integers

AnsiString IntToStr(int value) { return std::to_string(value); }
AnsiString IntToStr(long value) { return std::to_string(value); }
AnsiString IntToStr(long long value) { return std::to_string(value); }
AnsiString IntToStr(unsigned value) { return std::to_string(value); }
AnsiString IntToStr(unsigned long value) { return std::to_string(value); }
AnsiString IntToStr(unsigned long long value) { return std::to_string(value); }
UnicodeString IntToStrW(long long value) { return AnsiToWide(std::to_string(value)); }

AnsiString IntToHex(unsigned long long value, int digits) {
  static const char hex[] = "0123456789ABCDEF";
  AnsiString s;
  do {
    s.insert(s.begin(), hex[value & 15]);
    value >>= 4;
  } while (value);
  if (digits > 32) digits = 32;
  if (static_cast<int>(s.size()) < digits) s.insert(0, digits - s.size(), '0');
  return s;
}

bool TryStrToInt(std::string_view s, int& value) {
  std::int64_t v;
  if (!ParseInteger(s, INT32_MIN, INT32_MAX, 0xFFFFFFFFull, v)) return false;
  value = static_cast<int>(v);
  return true;
}
bool TryStrToInt(std::u16string_view s, int& value) {
  std::int64_t v;
  if (!ParseInteger(s, INT32_MIN, INT32_MAX, 0xFFFFFFFFull, v)) return false;
  value = static_cast<int>(v);
  return true;
}
bool TryStrToInt64(std::string_view s, std::int64_t& value) {
  return ParseInteger(s, INT64_MIN, INT64_MAX, UINT64_MAX, value);
}
bool TryStrToInt64(std::u16string_view s, std::int64_t& value) {
  return ParseInteger(s, INT64_MIN, INT64_MAX, UINT64_MAX, value);
}

int StrToInt(std::string_view s) {
  int v;
  if (!TryStrToInt(s, v)) RaiseConvert(s, "integer value");
  return v;
}
int StrToInt(std::u16string_view s) {
  int v;
  if (!TryStrToInt(s, v)) RaiseConvert(s, "integer value");
  return v;
}
std::int64_t StrToInt64(std::string_view s) {
  std::int64_t v;
  if (!TryStrToInt64(s, v)) RaiseConvert(s, "integer value");
  return v;
}
std::int64_t StrToInt64(std::u16string_view s) {
  std::int64_t v;
  if (!TryStrToInt64(s, v)) RaiseConvert(s, "integer value");
  return v;
}
int StrToIntDef(std::string_view s, int def) {
  int v;
  return TryStrToInt(s, v) ? v : def;
}
int StrToIntDef(std::u16string_view s, int def) {
  int v;
  return TryStrToInt(s, v) ? v : def;
}
std::int64_t StrToInt64Def(std::string_view s, std::int64_t def) {
  std::int64_t v;
  return TryStrToInt64(s, v) ? v : def;
}

// ---------------------------------------------------------------- floats

bool TryStrToFloat(std::string_view s, double& value, const TFormatSettings& fs) {
  return ParseFloat(s, value, fs.DecimalSeparator);
}
bool TryStrToFloat(std::string_view s, double& value) {
  return ParseFloat(s, value, GetDecimalSeparator());
}
bool TryStrToFloat(std::u16string_view s, double& value, const TFormatSettings& fs) {
  return ParseFloat(s, value, fs.DecimalSeparator);
}
bool TryStrToFloat(std::u16string_view s, double& value) {
  return ParseFloat(s, value, GetDecimalSeparator());
}

double StrToFloat(std::string_view s, const TFormatSettings& fs) {
  double v;
  if (!TryStrToFloat(s, v, fs)) RaiseConvert(s, "floating point value");
  return v;
}
double StrToFloat(std::string_view s) {
  double v;
  if (!TryStrToFloat(s, v)) RaiseConvert(s, "floating point value");
  return v;
}
double StrToFloat(std::u16string_view s, const TFormatSettings& fs) {
  double v;
  if (!TryStrToFloat(s, v, fs)) RaiseConvert(s, "floating point value");
  return v;
}
double StrToFloat(std::u16string_view s) {
  double v;
  if (!TryStrToFloat(s, v)) RaiseConvert(s, "floating point value");
  return v;
}
double StrToFloatDef(std::string_view s, double def) {
  double v;
  return TryStrToFloat(s, v) ? v : def;
}

AnsiString FloatToStr(double value) { return FloatToStr(value, GetFormatSettings()); }

AnsiString FloatToStr(double value, const TFormatSettings& fs) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  if (value == 0) return "0";
  std::string digits;
  int e;
  Digits15(value, digits, e);
  const char sep = ByteOf(fs.DecimalSeparator);
  AnsiString out = value < 0 ? "-" : "";
  if (e >= 15 || e < -4) {
    out += digits[0];
    if (digits.size() > 1) {
      out += sep;
      out += digits.substr(1);
    }
    out += 'E';
    out += std::to_string(e);
    return out;
  }
  if (e >= 0) {
    std::string intPart = digits.substr(0, std::min<std::size_t>(digits.size(), e + 1));
    intPart.append(e + 1 - intPart.size(), '0');
    out += intPart;
    if (digits.size() > static_cast<std::size_t>(e + 1)) {
      out += sep;
      out += digits.substr(e + 1);
    }
  } else {
    out += '0';
    out += sep;
    out.append(-e - 1, '0');
    out += digits;
  }
  return out;
}

// ---------------------------------------------------------------- FormatFloat

namespace {

// Splits the picture into its sections at ';' outside quotes.
std::vector<std::string> SplitSections(std::string_view format) {
  std::vector<std::string> out(1);
  char quote = 0;
  for (char c : format) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';') {
      out.emplace_back();
      continue;
    }
    out.back() += c;
  }
  return out;
}

// Significant digits with the decimal point after pointPos of them (before
// the first when pointPos <= 0, after zeros when negative), rounded half away
// from zero to `decimals` places: integer part (without leading zeros) and
// fraction part.
void RoundedDigits(const std::string& digits, int pointPos, int decimals, std::string& intPart,
                   std::string& fracPart) {
  std::string seq;
  if (pointPos > 0) {
    seq = digits;
    if (static_cast<int>(seq.size()) < pointPos + decimals + 1) seq.append(pointPos + decimals + 1 - seq.size(), '0');
  } else {
    seq.assign(-pointPos, '0');
    seq += digits;
    pointPos = 0;
    if (static_cast<int>(seq.size()) < decimals + 1) seq.append(decimals + 1 - seq.size(), '0');
  }
  // keep pointPos + decimals digits, rounding on the next one
  std::size_t keep = pointPos + decimals;
  bool roundUp = seq[keep] >= '5';
  std::string kept = seq.substr(0, keep);
  if (roundUp) {
    int k = static_cast<int>(kept.size()) - 1;
    while (k >= 0 && kept[k] == '9') kept[k--] = '0';
    if (k >= 0) {
      ++kept[k];
    } else {
      kept.insert(kept.begin(), '1');
      ++pointPos;
    }
  }
  intPart = kept.substr(0, pointPos);
  fracPart = kept.substr(pointPos);
  std::size_t nz = intPart.find_first_not_of('0');
  intPart = nz == std::string::npos ? std::string() : intPart.substr(nz);
}

// Decimal digits of |v| rounded half away from zero to `decimals` places,
// starting from its fifteen significant digits: integer and fraction parts.
void RoundedFixed(double v, int decimals, std::string& intPart, std::string& fracPart) {
  intPart.clear();
  fracPart.assign(decimals, '0');
  if (v == 0) return;
  std::string digits;
  int e;
  Digits15(v, digits, e);
  RoundedDigits(digits, e + 1, decimals, intPart, fracPart);
}

AnsiString ApplySection(std::string_view sec, double v, const TFormatSettings& fs, bool& allZero) {
  const char decSep = ByteOf(fs.DecimalSeparator);
  const char thouSep = ByteOf(fs.ThousandSeparator);
  // Survey the picture.
  // Both passes read the picture alike: the first "E+" or "E-" outside
  // quotes is the exponent, with the zeros right after it its digits; every
  // other "0" and "#", after the exponent too, is a digit placeholder.
  int intPlaces = 0, firstZeroInt = -1, fracPlaces = 0, lastZeroFrac = 0;
  bool point = false, thousands = false, sci = false, expPlus = false;
  int expDigits = 0;
  std::size_t expAt = std::string_view::npos;
  char quote = 0;
  for (std::size_t i = 0; i < sec.size(); ++i) {
    char c = sec[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '0' || c == '#') {
      if (point) {
        ++fracPlaces;
        if (c == '0') lastZeroFrac = fracPlaces;
      } else {
        if (c == '0' && firstZeroInt < 0) firstZeroInt = intPlaces;
        ++intPlaces;
      }
    } else if (c == '.') {
      point = true;
    } else if (c == ',') {
      thousands = true;
    } else if (!sci && (c == 'E' || c == 'e') && i + 1 < sec.size() && (sec[i + 1] == '+' || sec[i + 1] == '-')) {
      sci = true;
      expAt = i;
      expPlus = sec[i + 1] == '+';
      for (i += 1; i + 1 < sec.size() && sec[i + 1] == '0'; ++i) ++expDigits;
    }
  }
  if (expDigits > 4) expDigits = 4;
  int minInt = firstZeroInt < 0 ? 0 : intPlaces - firstZeroInt;
  // A scientific mantissa always has its digit before the point, even for 0.
  if (sci && minInt < 1) minInt = 1;

  std::string ip, fp;
  int exponent = 0;
  if (sci && v != 0) {
    std::string digits;
    int e;
    Digits15(v, digits, e);
    int lead = intPlaces > 0 ? intPlaces : 1;
    // The mantissa is taken from the digits themselves: dividing by a power
    // of ten could overflow or underflow for exponents near the limits.
    exponent = e - (lead - 1);
    RoundedDigits(digits, lead, fracPlaces, ip, fp);
    if (static_cast<int>(ip.size()) > lead) {  // rounding carried over
      ++exponent;
      RoundedDigits(digits, lead - 1, fracPlaces, ip, fp);
    }
  } else {
    RoundedFixed(std::fabs(v), fracPlaces, ip, fp);
  }
  while (static_cast<int>(fp.size()) > lastZeroFrac && !fp.empty() && fp.back() == '0') fp.pop_back();
  allZero = ip.find_first_not_of('0') == std::string::npos && fp.find_first_not_of('0') == std::string::npos;
  if (static_cast<int>(ip.size()) < minInt) ip.insert(0, minInt - ip.size(), '0');

  AnsiString out;
  int placeIndex = 0;  // integer placeholders passed
  std::size_t fracIndex = 0;
  bool inFrac = false, done = false;
  const int extra = static_cast<int>(ip.size()) - intPlaces;  // digits beyond the placeholders
  auto emitIntDigit = [&](int digitPos) {
    if (digitPos < 0 || digitPos >= static_cast<int>(ip.size())) return;
    out += ip[digitPos];
    int remaining = static_cast<int>(ip.size()) - 1 - digitPos;
    if (thousands && remaining > 0 && remaining % 3 == 0) out += thouSep;
  };
  quote = 0;
  for (std::size_t i = 0; i < sec.size(); ++i) {
    char c = sec[i];
    if (quote) {
      if (c == quote) quote = 0;
      else out += c;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
      continue;
    }
    if (done) continue;
    if ((c == '0' || c == '#') && !inFrac) {
      if (placeIndex == 0)
        for (int k = 0; k < extra; ++k) emitIntDigit(k);
      int digitPos = extra + placeIndex;
      if (digitPos >= 0) emitIntDigit(digitPos);
      ++placeIndex;
    } else if ((c == '0' || c == '#') && inFrac) {
      if (fracIndex < fp.size()) out += fp[fracIndex];
      ++fracIndex;
    } else if (c == '.' && !inFrac) {
      if (intPlaces == 0)
        for (int k = 0; k < extra; ++k) emitIntDigit(k);
      inFrac = true;
      if (!fp.empty()) out += decSep;
    } else if (c == ',') {
      // grouping, not a character of its own
    } else if (i == expAt) {
      if (!inFrac && intPlaces == 0)
        for (int k = 0; k < extra; ++k) emitIntDigit(k);
      out += c;
      if (exponent < 0) out += '-';
      else if (expPlus) out += '+';
      std::string es = std::to_string(std::abs(exponent));
      if (static_cast<int>(es.size()) < expDigits) es.insert(0, expDigits - es.size(), '0');
      out += es;
      i += 1;
      while (i + 1 < sec.size() && sec[i + 1] == '0') ++i;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

AnsiString FormatFloat(std::string_view format, double value) {
  return FormatFloat(format, value, GetFormatSettings());
}

AnsiString FormatFloat(std::string_view format, double value, const TFormatSettings& fs) {
  if (format.empty() || !std::isfinite(value)) return FloatToStr(value, fs);
  std::vector<std::string> sections = SplitSections(format);
  std::string sec = sections[0];
  bool sign = value < 0;
  if (value < 0 && sections.size() > 1 && !sections[1].empty()) {
    sec = sections[1];
    sign = false;
  } else if (value == 0 && sections.size() > 2 && !sections[2].empty()) {
    sec = sections[2];
  }
  bool allZero = false;
  AnsiString body = ApplySection(sec, value, fs, allZero);
  if (allZero && sections.size() > 2 && !sections[2].empty() && value != 0) {
    body = ApplySection(sections[2], 0.0, fs, allZero);
    sign = false;
  }
  return (sign && !allZero) ? "-" + body : body;
}

// ---------------------------------------------------------------- trimming

namespace {
template <class Ch>
std::basic_string<Ch> TrimImpl(std::basic_string_view<Ch> s, bool left, bool right) {
  std::size_t b = 0, e = s.size();
  if (left)
    while (b < e && static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<Ch>>(s[b])) <= 32) ++b;
  if (right)
    while (e > b && static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<Ch>>(s[e - 1])) <= 32) --e;
  return std::basic_string<Ch>(s.substr(b, e - b));
}
}  // namespace

AnsiString Trim(std::string_view s) { return TrimImpl(s, true, true); }
AnsiString TrimLeft(std::string_view s) { return TrimImpl(s, true, false); }
AnsiString TrimRight(std::string_view s) { return TrimImpl(s, false, true); }
UnicodeString Trim(std::u16string_view s) { return TrimImpl(s, true, true); }
UnicodeString TrimLeft(std::u16string_view s) { return TrimImpl(s, true, false); }
UnicodeString TrimRight(std::u16string_view s) { return TrimImpl(s, false, true); }
