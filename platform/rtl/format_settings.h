#pragma once
// The process-wide format settings: separators, date and time formats and
// the month and day names that number and date texts facing the user follow.
//
// The defaults are the values of a Polish Windows system: decimal comma,
// non-breaking space between thousands, day.month.year dates and a 24-hour
// clock. One object serves the whole process; readers take a copy (or one
// field) under a shared lock, so a test or a settings change on the main
// thread never tears a reader's view.
#include <array>

#include "platform/rtl/text.h"

struct TFormatSettings {
  char16_t DecimalSeparator = u',';
  char16_t ThousandSeparator = u'\u00A0';
  char16_t DateSeparator = u'.';
  char16_t TimeSeparator = u':';
  char16_t ListSeparator = u';';
  UnicodeString ShortDateFormat = u"dd.MM.yyyy";
  UnicodeString LongDateFormat = u"d MMMM yyyy";
  UnicodeString ShortTimeFormat = u"HH:mm";
  UnicodeString LongTimeFormat = u"HH:mm:ss";
  UnicodeString TimeAMString = u"AM";
  UnicodeString TimePMString = u"PM";
  UnicodeString CurrencyString = u"z\u0142";
  // A year of one or two digits read from text becomes the year of the
  // hundred years that start this many years before the current year
  // (0: the current century).
  int TwoDigitYearCenturyWindow = 50;
  // Months 1..12 at indices 0..11; days Sunday..Saturday at indices 0..6.
  std::array<UnicodeString, 12> ShortMonthNames;
  std::array<UnicodeString, 12> LongMonthNames;
  std::array<UnicodeString, 7> ShortDayNames;
  std::array<UnicodeString, 7> LongDayNames;

  TFormatSettings();  // the Polish system's values
  // Neutral settings: decimal point, no thousand separator, "yyyy-MM-dd".
  static TFormatSettings Invariant();
};

// A copy of the current process-wide settings.
TFormatSettings GetFormatSettings();
// Replaces the process-wide settings (tests, a change of regional settings).
void SetFormatSettings(const TFormatSettings& fs);
// Back to the Polish defaults.
void ResetFormatSettings();

// Single fields, read under the same lock, for callers that need only one.
char16_t GetDecimalSeparator();
char16_t GetDateSeparator();
char16_t GetTimeSeparator();
char16_t GetThousandSeparator();
UnicodeString GetShortDateFormat();
UnicodeString GetLongTimeFormat();

// Sets the settings for the lifetime of the object and restores the old ones
// at its end (for tests).
class TFormatSettingsOverride {
 public:
  explicit TFormatSettingsOverride(const TFormatSettings& fs) : saved_(GetFormatSettings()) {
    SetFormatSettings(fs);
  }
  ~TFormatSettingsOverride() { SetFormatSettings(saved_); }
  TFormatSettingsOverride(const TFormatSettingsOverride&) = delete;
  TFormatSettingsOverride& operator=(const TFormatSettingsOverride&) = delete;

 private:
  TFormatSettings saved_;
};
