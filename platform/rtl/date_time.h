#pragma once
// Dates and times as the run-time library keeps them: TDateTime is a double
// counting days since 30 December 1899; its fraction is the time of day.
// Before that day the whole part counts back and the fraction still counts
// forward from midnight (-1.25 is 29 December 1899, 06:00).
//
// Texts facing the user follow the process-wide format settings; the
// functions taking a TFormatSettings use those instead. Failures raise
// EConvertError with the run-time library's messages.
#include <cstdint>
#include <string_view>

#include "platform/rtl/format_settings.h"
#include "platform/rtl/text.h"

using TDateTime = double;
using Word = std::uint16_t;

constexpr int HoursPerDay = 24;
constexpr int MinsPerDay = 24 * 60;
constexpr int SecsPerDay = MinsPerDay * 60;
constexpr int MSecsPerDay = SecsPerDay * 1000;
// Days from 1 January 0001 to 30 December 1899.
constexpr int DateDelta = 693594;
// 1 January 0001 and 31 December 9999, 23:59:59.999.
constexpr TDateTime MinDateTime = -693593.0;
constexpr TDateTime MaxDateTime = 2958465.99999999;

bool IsLeapYear(int year);
// Days of the month (28..31); 0 for a month outside 1..12.
int DaysInAMonth(int year, int month);
int DaysInMonth(TDateTime value);

// Years 1..9999, months 1..12, days of the month; false otherwise.
bool TryEncodeDate(int year, int month, int day, TDateTime& value);
// Raises EConvertError "Invalid argument to date encode".
TDateTime EncodeDate(int year, int month, int day);
// Hours 0..23, minutes and seconds 0..59, milliseconds 0..999.
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& value);
// Raises EConvertError "Invalid argument to time encode".
TDateTime EncodeTime(int hour, int min, int sec, int msec);
bool TryEncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec, TDateTime& value);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec);
// Joins a date (whole days) and a time of day (a fraction), also before 1899.
TDateTime ComposeDateTime(TDateTime date, TDateTime time);

// Values are rounded to the millisecond first, so 14:07:09.045 stored with
// a binary error decodes as 045 ms. A value outside MinDateTime..MaxDateTime
// (or not a number) decodes as all zeros.
void DecodeDate(TDateTime value, Word& year, Word& month, Word& day);
void DecodeTime(TDateTime value, Word& hour, Word& min, Word& sec, Word& msec);
void DecodeDateTime(TDateTime value, Word& year, Word& month, Word& day, Word& hour, Word& min, Word& sec,
                    Word& msec);
// 1 = Sunday .. 7 = Saturday.
int DayOfWeek(TDateTime value);

TDateTime DateOf(TDateTime value);
TDateTime TimeOf(TDateTime value);
// Adds whole months; a day beyond the target month's end becomes its last.
TDateTime IncMonth(TDateTime value, int months = 1);

// The local date and time of the machine's clock.
TDateTime Now();
TDateTime Date();
TDateTime Time();

// Formats with the run-time library's letters (case ignored):
//   c        short date, and long time unless the time is midnight
//   d dd     day;  ddd dddd  short/long day name;  ddddd dddddd  short/long date
//   m mm     month (minutes right after an h);  mmm mmmm  short/long month name
//   yy yyyy  year in two/four digits
//   h hh  n nn  s ss  z zzz   hour, minute, second, millisecond
//   t tt     short/long time;   am/pm a/p ampm  12-hour clock and its marker
//   /  :     the date and time separators of the settings
//   '...' "..."  literal text; anything else is copied
// An empty format is "c".
AnsiString FormatDateTime(std::string_view format, TDateTime value);
AnsiString FormatDateTime(std::string_view format, TDateTime value, const TFormatSettings& fs);
UnicodeString FormatDateTime(std::u16string_view format, TDateTime value);
UnicodeString FormatDateTime(std::u16string_view format, TDateTime value, const TFormatSettings& fs);

// Short date; long time; both (no time at midnight).
AnsiString DateToStr(TDateTime value);
AnsiString DateToStr(TDateTime value, const TFormatSettings& fs);
AnsiString TimeToStr(TDateTime value);
AnsiString TimeToStr(TDateTime value, const TFormatSettings& fs);
AnsiString DateTimeToStr(TDateTime value);
AnsiString DateTimeToStr(TDateTime value, const TFormatSettings& fs);

// Reading dates: two or three numbers separated by the date separator in the
// order of the short date format (day-month-year for "dd.MM.yyyy"); with two
// numbers the year is the current one; a year of one or two digits is
// placed by TwoDigitYearCenturyWindow. Blanks around the numbers are
// allowed, and a trailing separator.
// Reading times: hour, optionally ":" minute, ":" second and the decimal
// separator followed by milliseconds, with an optional AM/PM marker.
// Reading both: a date, then optionally a time.
bool TryStrToDate(std::string_view s, TDateTime& value);
bool TryStrToDate(std::string_view s, TDateTime& value, const TFormatSettings& fs);
bool TryStrToTime(std::string_view s, TDateTime& value);
bool TryStrToTime(std::string_view s, TDateTime& value, const TFormatSettings& fs);
bool TryStrToDateTime(std::string_view s, TDateTime& value);
bool TryStrToDateTime(std::string_view s, TDateTime& value, const TFormatSettings& fs);
// Raise EConvertError "'x' is not a valid date" / "... time" /
// "... date and time".
TDateTime StrToDate(std::string_view s);
TDateTime StrToDate(std::string_view s, const TFormatSettings& fs);
TDateTime StrToTime(std::string_view s);
TDateTime StrToTime(std::string_view s, const TFormatSettings& fs);
TDateTime StrToDateTime(std::string_view s);
TDateTime StrToDateTime(std::string_view s, const TFormatSettings& fs);
