#include "lib/foundation/f_tools.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <system_error>

#include "lib/foundation/exception_language.h"
#include "lib/foundation/tx_tools.h"
#include "platform/rtl/conversions.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"

namespace {

constexpr long double kTolerance = 1e-10;

// Scale factors by digits -10..10; the negative side holds the doubles
// nearest to the decimal fractions, the positive side exact integers.
double ScaleFactor(int digits) {
  static const double kNegative[10] = {0.1, 0.01, 0.001, 0.0001, 0.00001, 1e-6, 1e-7, 1e-8, 1e-9, 1e-10};
  if (digits == 0) return 1.0;
  if (digits < 0) return kNegative[-digits - 1];
  long long f = 1;
  for (int i = 0; i < digits; ++i) f *= 10;
  return static_cast<double>(f);
}

template <class F>
F RoundImpl(F x, int digits, int mode) {
  if (x == 0) return F(0);
  // A value that is not a number or infinite has no decimals to round.
  if (!std::isfinite(x)) return x;
  const bool negative = x < 0;
  F magnitude = negative ? -x : x;
  if (negative) mode = -mode;
  if (digits < -10) digits = -10;
  if (digits > 10) digits = 10;
  const F f = static_cast<F>(ScaleFactor(digits));
  const F s = magnitude * f;
  // Past the range where the scaled value still has a fraction, the value
  // is already whole at this step; the scaled form may even be infinite.
  if (!std::isfinite(s)) return x;
  const F fl = std::floor(s);
  const F lo = fl / f;
  const F hi = (fl + 1) / f;
  const F tol = static_cast<F>(kTolerance);
  F r;
  if (magnitude - lo < tol) r = lo;
  else if (hi - magnitude < tol) r = hi;
  else if (mode < 0) r = lo;
  else if (mode > 0) r = hi;
  else r = (fl + F(0.5) - s < tol) ? hi : lo;
  if (r == 0) return F(0);
  return negative ? -r : r;
}

char DecimalSeparatorByte() { return static_cast<char>(GetDecimalSeparator() & 0xFF); }

[[noreturn]] void RaiseNumberError(bool negative) {
  const bool en = qx::ExceptionTextsInEnglish();
  if (negative)
    throw Exception(en ? A("[TfTools] The numeric value is less than zero")
                       : A("[TfTools] Wprowadzona wartość liczbowa jest ujemna"));
  throw Exception(en ? A("[TfTools] Numeric value entering error")
                     : A("[TfTools] Błąd wprowadzania wartości liczbowej"));
}

// Reads the leading number of a field's text: blanks, tabs and "+" before
// it, one "-", digits with one decimal point ("." "," or the locale's), and
// stops at anything else. The digits are converted in one correctly rounded
// step, so a text printed with enough digits gives back its number exactly.
template <class F>
F ScanDBField(const AnsiString& text) {
  const char sep = DecimalSeparatorByte();
  // The digits as the converter wants them: an optional "0" lead, the
  // integer digits, "." and the decimals.
  char small[64];
  std::string large;
  char* digits = small;
  std::size_t n = 0;
  std::size_t room = sizeof small;
  auto put = [&](char c) {
    if (n == room) {
      large.assign(digits, n);
      large.resize(room * 2);
      room = large.size();
      digits = large.data();
    }
    digits[n++] = c;
  };
  bool negative = false, started = false, point = false, wholeNonZero = false;
  put('0');
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      started = true;
      if (!point && c != '0') wholeNonZero = true;
      put(c);
    } else if (!started && c == '-' && !negative) {
      negative = true;
    } else if (!started && (c == ' ' || c == '\t' || c == '+')) {
    } else if ((c == ',' || c == '.' || c == sep) && !point) {
      point = true;
      started = true;
      put('.');
    } else {
      break;
    }
  }
  F value = 0;
  const auto r = std::from_chars(digits, digits + n, value, std::chars_format::fixed);
  if (r.ec == std::errc::result_out_of_range)
    value = wholeNonZero ? std::numeric_limits<F>::infinity() : F(0);
  else if (r.ec != std::errc())
    value = 0;
  return negative ? -value : value;
}

// Fixed notation with '.' for the point, whatever the C library's numeric
// locale (the toolkit takes the system's at start-up): FormatFixed puts the
// program's own separator in its place. std::to_chars gives the exact value
// rounded, ties to even, as printf's "%.*f" does in the C locale, without
// printf's cost, which a grid column of numbers pays for every cell.
template <class F>
void PrintFixed(char* buf, std::size_t size, int decimals, F value) {
  const std::to_chars_result r = std::to_chars(buf, buf + size - 1, value, std::chars_format::fixed, decimals);
  if (r.ec == std::errc()) {
    *r.ptr = 0;
    return;
  }
  std::snprintf(buf, size, "%.*Lf", decimals, static_cast<long double>(value));
}

// Fixed notation with exactly maxDec decimals, the point replaced by the
// locale separator and surplus trailing zeros removed. The whole text is
// kept: cutting a huge value's digits would print a different number.
AnsiString FormatFixed(const char* printed, int minDec) {
  AnsiString s(printed);
  const char sep = DecimalSeparatorByte();
  std::size_t pointPos = AnsiString::npos;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (s[i] == '.') {
      s[i] = sep;
      pointPos = i;
    }
  if (pointPos != AnsiString::npos) {
    while (s.size() > pointPos + 1 + static_cast<std::size_t>(minDec) && s.back() == '0') s.pop_back();
    if (s.size() == pointPos + 1) s.pop_back();
  }
  return s;
}

void ClampDecimals(int& minDec, int& maxDec) {
  auto clamp = [](int v) { return v < 0 ? 0 : (v > 12 ? 12 : v); };
  minDec = clamp(minDec);
  maxDec = clamp(maxDec);
  if (maxDec < minDec) minDec = maxDec;
}

AnsiString ReplaceSeparatorByPoint(const AnsiString& s) {
  return TxTools(s).Chars2Char(DecimalSeparatorByte(), '.');
}

}  // namespace

double VexRound(double value, int digits, int mode) { return RoundImpl<double>(value, digits, mode); }
long double VexRoundX(long double value, int digits, int mode) { return RoundImpl<long double>(value, digits, mode); }

TfTools& TfTools::FromString(const AnsiString& text, int decimals, bool allowNegative) {
  if (decimals < 0) decimals = 0;
  if (decimals > 12) decimals = 12;
  AnsiString t = TxTools(Trim(text)).AnyChar2Char(".,", DecimalSeparatorByte());
  double number;
  try {
    number = StrToFloat(t);
  } catch (...) {
    RaiseNumberError(false);
  }
  if (!std::isfinite(number)) RaiseNumberError(false);
  if (!allowNegative && number < 0) RaiseNumberError(true);
  value_ = VexRound(number, decimals, 0);
  return *this;
}

TfTools& TfTools::FromDBField(const AnsiString& text) {
  value_ = ScanDBField<double>(text);
  return *this;
}

AnsiString TfTools::ToString(int minDec, int maxDec) const {
  ClampDecimals(minDec, maxDec);
  // Large enough for any double in fixed notation (309 digits) plus decimals.
  char buf[400];
  PrintFixed(buf, sizeof buf, maxDec, value_);
  return FormatFixed(buf, minDec);
}

AnsiString TfTools::ToDBField(int minDec, int maxDec) const { return ReplaceSeparatorByPoint(ToString(minDec, maxDec)); }

TxfTools& TxfTools::FromString(const AnsiString& text, int decimals, bool allowNegative) {
  TfTools t(0.0);
  t.FromString(text, decimals, allowNegative);
  value_ = t.Value();
  return *this;
}

TxfTools& TxfTools::FromDBField(const AnsiString& text) {
  value_ = ScanDBField<long double>(text);
  return *this;
}

AnsiString TxfTools::ToString(int minDec, int maxDec) const {
  ClampDecimals(minDec, maxDec);
  // A long double may reach 4933 digits in fixed notation.
  char buf[5000];
  PrintFixed(buf, sizeof buf, maxDec, value_);
  return FormatFixed(buf, minDec);
}

AnsiString TxfTools::ToDBField(int minDec, int maxDec) const { return ReplaceSeparatorByPoint(ToString(minDec, maxDec)); }
