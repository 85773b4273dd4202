/*
 * Holds one settings object for the whole process behind a reader-writer lock. Getters share the
 * lock and return copies, while SetFormatSettings takes it alone and replaces the object as a
 * whole. Two separate getter calls may see a change between them, so code that needs several
 * fields to agree should take one GetFormatSettings copy.
 */
#include "platform/rtl/format_settings.h"

#include <mutex>
#include <shared_mutex>

namespace {

// A static inside the function is built on first use, so the settings also work when called while
// other files' globals are being initialised.
std::shared_mutex& SettingsLock() {
  static std::shared_mutex m;
  return m;
}

// Callers must hold SettingsLock() for as long as they use the reference.
TFormatSettings& Settings() {
  static TFormatSettings s;
  return s;
}

}  // namespace

// The name tables pass through Utf8ToWide, so their literals must reach the program as UTF-8.
TFormatSettings::TFormatSettings() {
  static const char* const shortMonths[12] = {"sty", "lut", "mar", "kwi", "maj", "cze",
                                              "lip", "sie", "wrz", "paź", "lis", "gru"};
  static const char* const longMonths[12] = {"styczeń",  "luty",     "marzec",   "kwiecień",
                                             "maj",      "czerwiec", "lipiec",   "sierpień",
                                             "wrzesień", "październik", "listopad", "grudzień"};
  // Sunday comes first, so DayOfWeek() minus 1 is the index: Monday is 2 and sits at 1.
  static const char* const shortDays[7] = {"niedz.", "pon.", "wt.", "śr.", "czw.", "pt.", "sob."};
  static const char* const longDays[7] = {"niedziela", "poniedziałek", "wtorek", "środa",
                                          "czwartek",  "piątek",       "sobota"};
  for (int i = 0; i < 12; ++i) {
    ShortMonthNames[i] = Utf8ToWide(shortMonths[i]);
    LongMonthNames[i] = Utf8ToWide(longMonths[i]);
  }
  for (int i = 0; i < 7; ++i) {
    ShortDayNames[i] = Utf8ToWide(shortDays[i]);
    LongDayNames[i] = Utf8ToWide(longDays[i]);
  }
}

TFormatSettings TFormatSettings::Invariant() {
  static const char16_t* const shortMonths[12] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                                  u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
  static const char16_t* const longMonths[12] = {
      u"January", u"February", u"March",     u"April",   u"May",      u"June",
      u"July",    u"August",   u"September", u"October", u"November", u"December"};
  static const char16_t* const shortDays[7] = {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
  static const char16_t* const longDays[7] = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                              u"Thursday", u"Friday", u"Saturday"};
  // Starts from the Polish values, and what is not overwritten below stays, such as the ':'
  // between time parts and the 50-year window.
  TFormatSettings fs;
  fs.DecimalSeparator = u'.';
  fs.ThousandSeparator = u',';
  fs.DateSeparator = u'-';
  fs.ListSeparator = u',';
  fs.ShortDateFormat = u"yyyy-MM-dd";
  fs.LongDateFormat = u"dddd, MMMM d, yyyy";
  fs.CurrencyString = u"\u00A4";
  for (int i = 0; i < 12; ++i) {
    fs.ShortMonthNames[i] = shortMonths[i];
    fs.LongMonthNames[i] = longMonths[i];
  }
  for (int i = 0; i < 7; ++i) {
    fs.ShortDayNames[i] = shortDays[i];
    fs.LongDayNames[i] = longDays[i];
  }
  return fs;
}

TFormatSettings GetFormatSettings() {
  std::shared_lock l(SettingsLock());
  // The returned copy is finished before the lock is released, since locals are destroyed after
  // it.
  return Settings();
}

void SetFormatSettings(const TFormatSettings& fs) {
  TFormatSettings copy = fs;  // copy outside the lock
  std::unique_lock l(SettingsLock());
  Settings() = std::move(copy);
}

void ResetFormatSettings() { SetFormatSettings(TFormatSettings()); }

char16_t GetDecimalSeparator() {
  std::shared_lock l(SettingsLock());
  return Settings().DecimalSeparator;
}
char16_t GetDateSeparator() {
  std::shared_lock l(SettingsLock());
  return Settings().DateSeparator;
}
char16_t GetTimeSeparator() {
  std::shared_lock l(SettingsLock());
  return Settings().TimeSeparator;
}
char16_t GetThousandSeparator() {
  std::shared_lock l(SettingsLock());
  return Settings().ThousandSeparator;
}
UnicodeString GetShortDateFormat() {
  std::shared_lock l(SettingsLock());
  return Settings().ShortDateFormat;
}
UnicodeString GetLongTimeFormat() {
  std::shared_lock l(SettingsLock());
  return Settings().LongTimeFormat;
}
