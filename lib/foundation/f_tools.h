#pragma once
// Number value helpers: read numbers a user typed (either decimal separator)
// or a database field held, print them for the user or for a database, and
// round them. The rounding absorbs the representation error of binary
// fractions with an absolute tolerance of 1e-10.
#include "platform/rtl/text.h"

// Rounds to `digits` decimals (negative digits: tens, hundreds, ...), clamped
// to -10..10. mode 0: half away from zero; > 0 toward plus infinity; < 0
// toward minus infinity.
double VexRound(double value, int digits, int mode);
long double VexRoundX(long double value, int digits, int mode);

class TfTools {
 public:
  explicit TfTools(double value = 0.0) : value_(value) {}

  // Typed number text: "." and "," both read as the decimal separator.
  // Raises Exception("[TfTools] ...") on bad text or a refused negative
  // value and then keeps the old value.
  TfTools& FromString(const AnsiString& text, int decimals, bool allowNegative);
  // A lenient scan of a database field's text; never fails.
  TfTools& FromDBField(const AnsiString& text);

  double Value() const { return value_; }
  AnsiString ToString(int minDecimals, int maxDecimals) const;
  AnsiString ToDBField(int minDecimals, int maxDecimals) const;
  double Round(int decimals) const { return VexRound(value_, decimals, 0); }
  double RoundUp(int decimals) const { return VexRound(value_, decimals, 1); }
  double RoundDown(int decimals) const { return VexRound(value_, decimals, -1); }

 private:
  double value_;
};

class TxfTools {
 public:
  explicit TxfTools(long double value = 0.0L) : value_(value) {}

  TxfTools& FromString(const AnsiString& text, int decimals, bool allowNegative);
  TxfTools& FromDBField(const AnsiString& text);

  long double Value() const { return value_; }
  AnsiString ToString(int minDecimals, int maxDecimals) const;
  AnsiString ToDBField(int minDecimals, int maxDecimals) const;
  long double Round(int decimals) const { return VexRoundX(value_, decimals, 0); }

 private:
  long double value_;
};
