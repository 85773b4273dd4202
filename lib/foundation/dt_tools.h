#pragma once
// Date value helper: one date-and-time value converted to and from text in
// fourteen named forms, some following the user's regional settings, some
// fixed (database literals, compact time stamps, month-name dates).
#include "platform/rtl/date_time.h"
#include "platform/rtl/text.h"

enum TdtFormat {
  fmtDate = 0,
  fmt4YDate = 1,
  fmtTime = 2,
  fmtTimeHM = 3,
  fmtTimeHMS = 4,
  fmtTimeHMSms = 5,
  fmtDateTime = 6,
  fmt4YDateTime = 7,
  fmtASE11 = 8,
  fmtSQLAnyDate = 9,
  fmtSQLAnyDateTime = 10,
  fmtCompileDate = 11,
  fmtDateLN = 12,
  fmtDateTimeCompressed = 13,
};

class TdtTools {
 public:
  TdtTools();  // now
  explicit TdtTools(TDateTime value) : value_(value) {}

  TDateTime Value() const { return value_; }
  // Reads text in a form; raises Exception("[TdtTools] ...") (or the
  // run-time EConvertError for impossible times and dates where the form
  // says so) and keeps the old value on refusal.
  TdtTools& FromString(const AnsiString& text, int form);
  AnsiString ToString(int form) const;
  AnsiString ToDBField(int form) const;

  // The regional date order ("DMY", "YMD", ...) and separator; false (and
  // "YMD" with "-") when the short date format names fewer than three parts.
  static bool GetDateOrderAndSeparator(AnsiString& order, char& separator);
  // The regional pattern with a four-digit year, e.g. "DD.MM.YYYY".
  static AnsiString Short4YFormat();
  // The value's date in regional order with a four-digit year.
  static AnsiString DateToShort4YFormat(TDateTime value);

 private:
  static TDateTime ReadLocaleDate(const AnsiString& text, bool fourDigitYear);
  static TDateTime ReadTimeRule(const AnsiString& text);
  static TDateTime ReadDateAndTimeWords(const AnsiString& text, bool fourDigitYear);
  static TDateTime ReadCompileDate(const AnsiString& text);
  static TDateTime ReadDateLN(const AnsiString& text);
  static TDateTime ReadCompressed(const AnsiString& text);

  TDateTime value_;
};
