/*
 * Converts between TDateTime values, which are day counts with the time of day as fraction, and
 * calendar fields or text. Decoding runs through ToTimeStamp, which splits a value into day and
 * milliseconds, and then DecodeDays; TryEncodeDate, TryEncodeTime and ComposeDateTime go the other
 * way. Formatter decodes a value once and walks a picture, while ScanDate and ScanTime move a
 * shared Scanner along the input, which the TryStrTo functions accept only when it is used up. Try
 * functions report failure as false and leave their output alone, Encode and StrTo functions throw
 * EConvertError, and Decode functions give zeros.
 */
#include "platform/rtl/date_time.h"

#include <time.h>

#include <chrono>
#include <cmath>
#include <string>

#include "platform/rtl/exceptions.h"

namespace {

// Row 0 is a common year, row 1 a leap year. Columns start at 0, so month m is found at m - 1.
const int kMonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                               {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

struct TimeStamp {
  long long date = 0;  // days since 1 January 0001 plus one
  long long time = 0;  // milliseconds since midnight
};

// Negating the in-range test also refuses NaN, for which both comparisons are false. On false, ts
// is left as it was. The range reaches one day past either limit, so DecodeDays still has to check
// the day count.
bool ToTimeStamp(TDateTime v, TimeStamp& ts) {
  if (!(v >= MinDateTime - 1 && v <= MaxDateTime + 1)) return false;
  // Rounding the whole value before splitting it lets the carry reach the day: a value a fraction
  // of a millisecond short of midnight becomes 0:00 of the next day, not a time of 24:00.
  long long ms = static_cast<long long>(std::nearbyint(v * MSecsPerDay));
  // The division truncates toward zero and the time is taken from the magnitude, so the fraction
  // of a negative value still counts forward from midnight: -1.25 is day -1 at 6:00, not day -2 at
  // 18:00. ComposeDateTime builds values by the same rule.
  ts.date = DateDelta + ms / MSecsPerDay;
  ts.time = (ms < 0 ? -ms : ms) % MSecsPerDay;
  return true;
}

// Calendar of a day count (1 = 1 January 0001).
bool DecodeDays(long long days, int& y, int& m, int& d) {
  if (days <= 0 || days > 3652059) return false;  // 31 December 9999
  // Lengths in days of 1, 4, 100 and 400 years: 365, 1461, 36524 and 146097. Each step below takes
  // out whole periods and carries the rest to the next shorter one.
  const long long D1 = 365, D4 = D1 * 4 + 1, D100 = D4 * 25 - 1, D400 = D100 * 4 + 1;
  long long t = days - 1;
  long long year = 1;
  year += (t / D400) * 400;
  t %= D400;
  long long i = t / D100, r = t % D100;
  // The last day of a 400-year cycle would open a fifth century, because that cycle is one day
  // longer than four centuries. Day 146097 has t = 146096, giving i = 4 and r = 0; this turns it
  // into i = 3, r = 36524, and the date comes out as 31 December 400.
  if (i == 4) {
    --i;
    r += D100;
  }
  year += i * 100;
  t = r;
  year += (t / D4) * 4;
  t %= D4;
  i = t / D1;
  r = t % D1;
  // The same correction for 31 December of a leap year, day 1460 of its four-year period counted
  // from 0, which would otherwise fall into a fifth year.
  if (i == 4) {
    --i;
    r += D1;
  }
  year += i;
  const int* table = kMonthDays[IsLeapYear(static_cast<int>(year)) ? 1 : 0];
  int month = 0;
  while (r >= table[month]) r -= table[month++];
  y = static_cast<int>(year);
  m = month + 1;
  d = static_cast<int>(r) + 1;
  return true;
}

// The width is a minimum: longer numbers are never cut, so 12 at width 1 stays "12", while 7 at
// width 3 becomes "007".
UnicodeString Pad(int v, int width) {
  std::string s = std::to_string(v);
  if (static_cast<int>(s.size()) < width) s.insert(0, width - s.size(), '0');
  return AnsiToWide(s);
}

// Folds ASCII letters only; accented letters keep their case, so they match only exactly.
char16_t Upper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

bool StartsWithNoCase(std::u16string_view s, std::size_t pos, std::u16string_view what) {
  // An empty text never matches. Without that, an empty TimeAMString in the settings would match
  // any input in ScanTime and turn every time into a morning one.
  if (what.empty() || pos + what.size() > s.size()) return false;
  for (std::size_t i = 0; i < what.size(); ++i)
    if (Upper(s[pos + i]) != Upper(what[i])) return false;
  return true;
}

// ----------------------------------------------------------- formatting

class Formatter {
 public:
  // Decodes the value once for all tokens. A date that can't be decoded leaves year and month at
  // 0, which the name tokens below test before they index the name arrays.
  Formatter(TDateTime v, const TFormatSettings& fs) : v_(v), fs_(fs) {
    Word y, mo, d, h, mi, s, ms;
    DecodeDateTime(v, y, mo, d, h, mi, s, ms);
    year_ = y, month_ = mo, day_ = d, hour_ = h, min_ = mi, sec_ = s, msec_ = ms;
  }

  // Appends the picture f to out_. Level 0 is the caller's picture and level 1 a format taken from
  // the settings; the cut at 2 ends the recursion when such a format itself contains "ddddd", "t"
  // or "c".
  void Append(std::u16string_view f, int level) {
    if (level >= 2) return;
    char16_t lastToken = 0;
    std::size_t i = 0;
    // Takes the rest of a run of one letter and returns its length, including the starter already
    // read. The comparison is case-sensitive, so "Mm" is two runs of one.
    auto count = [&](char16_t starter) {
      std::size_t n = 1;
      while (i < f.size() && f[i] == starter) {
        ++i;
        ++n;
      }
      return static_cast<int>(n);
    };
    while (i < f.size()) {
      char16_t starter = f[i++];
      char16_t token = Upper(starter);
      if (token >= u'A' && token <= u'Z') {
        // An "m" whose preceding letter token is "h" means minutes: "hh:mm" gives hours and
        // minutes, "dd.mm" day and month. lastToken then becomes N, so a later "m" is a month
        // again.
        if (token == u'M' && lastToken == u'H') token = u'N';
        lastToken = token;
      }
      switch (token) {
        case u'Y': {
          int n = count(starter);
          out_ += n <= 2 ? Pad(year_ % 100, 2) : Pad(year_, 4);
          break;
        }
        case u'M': {
          int n = count(starter);
          if (n <= 2) out_ += Pad(month_, n);
          else if (month_ >= 1) out_ += (n == 3 ? fs_.ShortMonthNames : fs_.LongMonthNames)[month_ - 1];
          break;
        }
        case u'D': {
          int n = count(starter);
          // DayOfWeek counts from 1 for Sunday, so the day name arrays must start with Sunday at
          // index 0.
          int dow = DayOfWeek(v_) - 1;
          switch (n) {
            case 1:
            case 2:
              out_ += Pad(day_, n);
              break;
            case 3:
              if (year_) out_ += fs_.ShortDayNames[dow];
              break;
            case 4:
              if (year_) out_ += fs_.LongDayNames[dow];
              break;
            case 5:
              Append(fs_.ShortDateFormat, level + 1);
              break;
            default:
              Append(fs_.LongDateFormat, level + 1);
              break;
          }
          break;
        }
        case u'H': {
          int n = count(starter);
          int h = hour_;
          // On a 12-hour clock hour 0 shows as 12 and 13 as 1; 12 itself stays.
          if (TwelveHour(f, i)) {
            if (h == 0) h = 12;
            else if (h > 12) h -= 12;
          }
          out_ += Pad(h, n > 2 ? 2 : n);
          break;
        }
        case u'N': {
          int n = count(starter);
          out_ += Pad(min_, n > 2 ? 2 : n);
          break;
        }
        case u'S': {
          int n = count(starter);
          out_ += Pad(sec_, n > 2 ? 2 : n);
          break;
        }
        case u'Z': {
          int n = count(starter);
          out_ += Pad(msec_, n > 3 ? 3 : n);
          break;
        }
        case u'T': {
          int n = count(starter);
          Append(n == 1 ? fs_.ShortTimeFormat : fs_.LongTimeFormat, level + 1);
          break;
        }
        case u'C': {
          count(starter);
          Append(fs_.ShortDateFormat, level + 1);
          // At exactly midnight "c" writes the date alone, without a time.
          if (hour_ || min_ || sec_ || msec_) {
            out_ += u' ';
            Append(fs_.LongTimeFormat, level + 1);
          }
          break;
        }
        case u'A': {
          // i is already past the "a", so the marker is matched from one position back.
          std::size_t p = i - 1;
          bool pm = hour_ >= 12;
          if (StartsWithNoCase(f, p, u"AM/PM")) {
            // The letters are copied from the picture itself and so keep its case: in "am/pm" the
            // afternoon half starts at offset 3. Only "ampm" uses the settings' texts.
            out_ += f.substr(p + (pm ? 3 : 0), 2);
            i = p + 5;
          } else if (StartsWithNoCase(f, p, u"A/P")) {
            out_ += f[p + (pm ? 2 : 0)];
            i = p + 3;
          } else if (StartsWithNoCase(f, p, u"AMPM")) {
            out_ += pm ? fs_.TimePMString : fs_.TimeAMString;
            i = p + 4;
          } else if (StartsWithNoCase(f, p, u"AAAA")) {
            count(starter);
            if (year_) out_ += fs_.LongDayNames[DayOfWeek(v_) - 1];
          } else if (StartsWithNoCase(f, p, u"AAA")) {
            count(starter);
            if (year_) out_ += fs_.ShortDayNames[DayOfWeek(v_) - 1];
          } else {
            out_ += starter;
          }
          break;
        }
        case u'/':
          out_ += fs_.DateSeparator;
          break;
        case u':':
          out_ += fs_.TimeSeparator;
          break;
        case u'\'':
        case u'"': {
          while (i < f.size() && f[i] != starter) out_ += f[i++];
          // Steps over the closing quote. An unclosed quote simply runs to the end of the picture.
          if (i < f.size()) ++i;
          break;
        }
        default:
          out_ += starter;
          break;
      }
    }
  }

  UnicodeString Result() const { return out_; }

 private:
  // True when an AM/PM marker follows (outside quotes) before the next hour.
  static bool TwelveHour(std::u16string_view f, std::size_t from) {
    // Each hour token looks ahead on its own: in "hh / h am/pm" the first hour stops at the second
    // "h" and stays on the 24-hour clock, and only the second finds the marker.
    char16_t quote = 0;
    for (std::size_t p = from; p < f.size(); ++p) {
      char16_t c = f[p];
      if (quote) {
        if (c == quote) quote = 0;
        continue;
      }
      if (c == u'\'' || c == u'"') quote = c;
      else if (Upper(c) == u'H') return false;
      else if (StartsWithNoCase(f, p, u"AM/PM") || StartsWithNoCase(f, p, u"A/P") || StartsWithNoCase(f, p, u"AMPM"))
        return true;
    }
    return false;
  }

  // Kept beside the decoded fields because the weekday is worked out from the full value.
  TDateTime v_;
  // Held by reference, so the settings must outlive the formatter.
  const TFormatSettings& fs_;
  int year_, month_, day_, hour_, min_, sec_, msec_;
  UnicodeString out_;
};

// ----------------------------------------------------------- reading

enum class DateOrder { MDY, DMY, YMD };

// The first year, month or day letter decides: "dd.mm.yyyy" gives DMY. A format with none of them
// counts as MDY.
DateOrder GetDateOrder(std::u16string_view fmt) {
  for (char16_t c : fmt) {
    switch (Upper(c)) {
      case u'E':
      case u'Y':
        return DateOrder::YMD;
      case u'M':
        return DateOrder::MDY;
      case u'D':
        return DateOrder::DMY;
      default:
        break;
    }
  }
  return DateOrder::MDY;
}

// A cursor over text it doesn't own; the string behind the view must live as long as the scanner.
// Only plain spaces count as blanks.
class Scanner {
 public:
  explicit Scanner(std::u16string_view s) : s_(s) {}
  void Blanks() {
    while (pos_ < s_.size() && s_[pos_] == u' ') ++pos_;
  }
  // Stops once the value reaches 1000, so it can't overflow: "20240115" gives 2024 and leaves
  // "0115" unread. The length includes leading zeros, by which ScanDate tells "24" from "0024".
  bool Number(int& value, int& length) {
    Blanks();
    std::size_t start = pos_;
    int n = 0;
    while (pos_ < s_.size() && s_[pos_] >= u'0' && s_[pos_] <= u'9' && n < 1000) n = n * 10 + (s_[pos_++] - u'0');
    if (pos_ == start) return false;
    value = n;
    length = static_cast<int>(pos_ - start);
    return true;
  }
  bool Char(char16_t c) {
    Blanks();
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  // Unlike Number and Char this doesn't skip blanks first, so callers run Blanks before it.
  bool String(std::u16string_view what) {
    if (StartsWithNoCase(s_, pos_, what)) {
      pos_ += what.size();
      return true;
    }
    return false;
  }
  bool AtEnd() const { return pos_ >= s_.size(); }

 private:
  std::u16string_view s_;
  std::size_t pos_ = 0;
};

int CurrentYear() {
  Word y, m, d;
  DecodeDate(Date(), y, m, d);
  return y;
}

// Leaves the scanner after any trailing blanks, so that the caller can test AtEnd or go on with
// ScanTime.
bool ScanDate(Scanner& sc, TDateTime& value, const TFormatSettings& fs) {
  int n1, n2, n3, l1, l2, l3;
  DateOrder order = GetDateOrder(fs.ShortDateFormat);
  if (!(sc.Number(n1, l1) && sc.Char(fs.DateSeparator) && sc.Number(n2, l2))) return false;
  int y, m, d;
  if (sc.Char(fs.DateSeparator)) {
    if (!sc.Number(n3, l3)) return false;
    int yearLen;
    switch (order) {
      case DateOrder::MDY:
        y = n3, yearLen = l3, m = n1, d = n2;
        break;
      case DateOrder::DMY:
        y = n3, yearLen = l3, m = n2, d = n1;
        break;
      default:
        y = n1, yearLen = l1, m = n2, d = n3;
        break;
    }
    // A year of one or two digits is put in the hundred years that start TwoDigitYearCenturyWindow
    // years ago. In 2024 with a window of 50, century is 1974: "80" becomes 1980, while "30" first
    // becomes 1930 and then moves on to 2030. With a window of 0 the current century is used as it
    // is.
    if (yearLen <= 2) {
      int century = CurrentYear() - fs.TwoDigitYearCenturyWindow;
      y += century / 100 * 100;
      if (fs.TwoDigitYearCenturyWindow > 0 && y < century) y += 100;
    }
  } else {
    // Two numbers are day and month of the current year; the YMD order reads them as month, day.
    y = CurrentYear();
    if (order == DateOrder::DMY) d = n1, m = n2;
    else m = n1, d = n2;
  }
  // A separator may trail a full date, as in "31.12.2024." where "." is the separator.
  sc.Char(fs.DateSeparator);
  sc.Blanks();
  return TryEncodeDate(y, m, d, value);
}

// The AM/PM marker may stand before or after the time, and minutes, seconds and milliseconds may
// be left out: "5 PM" is 17:00.
bool ScanTime(Scanner& sc, TDateTime& value, const TFormatSettings& fs) {
  sc.Blanks();
  int baseHour = -1;
  if (sc.String(fs.TimeAMString) || sc.String(u"AM")) baseHour = 0;
  else if (sc.String(fs.TimePMString) || sc.String(u"PM")) baseHour = 12;
  if (baseHour >= 0) sc.Blanks();
  int hour, min = 0, sec = 0, msec = 0, len;
  if (!sc.Number(hour, len)) return false;
  if (sc.Char(fs.TimeSeparator)) {
    if (!sc.Number(min, len)) return false;
    if (sc.Char(fs.TimeSeparator)) {
      if (!sc.Number(sec, len)) return false;
      // The digits here are a plain count of milliseconds, so 5 means 5 ms.
      if (sc.Char(fs.DecimalSeparator))
        if (!sc.Number(msec, len)) return false;
    }
  }
  if (baseHour < 0) {
    sc.Blanks();
    if (sc.String(fs.TimeAMString) || sc.String(u"AM")) baseHour = 0;
    else if (sc.String(fs.TimePMString) || sc.String(u"PM")) baseHour = 12;
  }
  if (baseHour >= 0) {
    // With a marker the hour must be 1 to 12. 12 counts as 0 before the base is added, so "12 AM"
    // is 0:00 and "12 PM" is 12:00.
    if (hour == 0 || hour > 12) return false;
    if (hour == 12) hour = 0;
    hour += baseHour;
  }
  sc.Blanks();
  return TryEncodeTime(hour, min, sec, msec, value);
}

[[noreturn]] void RaiseConvert(std::string_view s, const char* what) {
  throw EConvertError(AnsiToWide("'" + AnsiString(s) + "' is not a valid " + what));
}

}  // namespace

// ----------------------------------------------------------- calendar

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// Gives 0 for a month outside 1 to 12, which makes any day of such a month too large.
int DaysInAMonth(int year, int month) {
  if (month < 1 || month > 12) return 0;
  return kMonthDays[IsLeapYear(year) ? 1 : 0][month - 1];
}

int DaysInMonth(TDateTime value) {
  Word y, m, d;
  DecodeDate(value, y, m, d);
  return DaysInAMonth(y, m);
}

bool TryEncodeDate(int year, int month, int day, TDateTime& value) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInAMonth(year, month))
    return false;
  const int* table = kMonthDays[IsLeapYear(year) ? 1 : 0];
  long long days = day;
  for (int i = 0; i < month - 1; ++i) days += table[i];
  long long y = year - 1;
  // Days of the full years before this one, with their leap days, plus the day within the year. 30
  // December 1899 gives 1898 * 365 + 474 - 18 + 4 + 364 = 693594 before DateDelta is taken off.
  value = static_cast<double>(y * 365 + y / 4 - y / 100 + y / 400 + days - DateDelta);
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime v;
  if (!TryEncodeDate(year, month, day, v)) throw EConvertError(u"Invalid argument to date encode");
  return v;
}

// 24:00 and second 60 are refused. The result is a fraction of a day from 0 up to but not
// including 1: 6:00 gives 0.25.
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& value) {
  if (hour < 0 || hour >= 24 || min < 0 || min >= 60 || sec < 0 || sec >= 60 || msec < 0 || msec >= 1000)
    return false;
  value = (hour * 3600000.0 + min * 60000.0 + sec * 1000.0 + msec) / MSecsPerDay;
  return true;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
  TDateTime v;
  if (!TryEncodeTime(hour, min, sec, msec, v)) throw EConvertError(u"Invalid argument to time encode");
  return v;
}

// For days before day 0 the time is subtracted, as ToTimeStamp expects: day -1 at 6:00 is -1.25.
// The time must therefore be passed as a non-negative fraction, as TimeOf returns it.
TDateTime ComposeDateTime(TDateTime date, TDateTime time) {
  return date < 0 ? date - time : date + time;
}

bool TryEncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec, TDateTime& value) {
  TDateTime d, t;
  if (!TryEncodeDate(year, month, day, d) || !TryEncodeTime(hour, min, sec, msec, t)) return false;
  value = ComposeDateTime(d, t);
  return true;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec) {
  return ComposeDateTime(EncodeDate(year, month, day), EncodeTime(hour, min, sec, msec));
}

// Gives 0, 0, 0 for a value outside the calendar; a year of 0 is the sign that callers such as
// IncMonth test.
void DecodeDate(TDateTime value, Word& year, Word& month, Word& day) {
  TimeStamp ts;
  int y = 0, m = 0, d = 0;
  if (!ToTimeStamp(value, ts) || !DecodeDays(ts.date, y, m, d)) y = m = d = 0;
  year = static_cast<Word>(y);
  month = static_cast<Word>(m);
  day = static_cast<Word>(d);
}

void DecodeTime(TDateTime value, Word& hour, Word& min, Word& sec, Word& msec) {
  TimeStamp ts;
  if (!ToTimeStamp(value, ts)) ts.time = 0;
  hour = static_cast<Word>(ts.time / 3600000);
  min = static_cast<Word>(ts.time / 60000 % 60);
  sec = static_cast<Word>(ts.time / 1000 % 60);
  msec = static_cast<Word>(ts.time % 1000);
}

void DecodeDateTime(TDateTime value, Word& year, Word& month, Word& day, Word& hour, Word& min, Word& sec,
                    Word& msec) {
  DecodeDate(value, year, month, day);
  DecodeTime(value, hour, min, sec, msec);
}

// Returns 1 for Sunday to 7 for Saturday. The remainder is 0 on Sundays; a negative day count
// leaves a negative remainder in C++, hence the correction.
int DayOfWeek(TDateTime value) {
  TimeStamp ts;
  if (!ToTimeStamp(value, ts)) return 7;  // 30 December 1899 was a Saturday
  // Day 1 (1 January 0001) was a Monday.
  long long r = ts.date % 7;
  if (r < 0) r += 7;
  return static_cast<int>(r) + 1;
}

TDateTime DateOf(TDateTime value) {
  TimeStamp ts;
  if (!ToTimeStamp(value, ts)) return std::trunc(value);
  return static_cast<double>(ts.date - DateDelta);
}

TDateTime TimeOf(TDateTime value) {
  TimeStamp ts;
  if (!ToTimeStamp(value, ts)) return 0;
  return static_cast<double>(ts.time) / MSecsPerDay;
}

// Counts in months from year 0, so moving back over a year's end needs no special case: January
// 2024 minus 1 is 24287, which is 2023 * 12 + 11, December 2023. A value without a calendar date
// comes back unchanged.
TDateTime IncMonth(TDateTime value, int months) {
  Word y, m, d;
  DecodeDate(value, y, m, d);
  if (y == 0) return value;
  long long total = static_cast<long long>(y) * 12 + (m - 1) + months;
  int ny = static_cast<int>(total / 12), nm = static_cast<int>(total % 12) + 1;
  int nd = d;
  // The day is cut to the length of the new month: 31 January 2024 plus one month is 29 February.
  if (nd > DaysInAMonth(ny, nm)) nd = DaysInAMonth(ny, nm);
  TDateTime date;
  if (!TryEncodeDate(ny, nm, nd, date)) throw EConvertError(u"Invalid argument to date encode");
  return ComposeDateTime(date, TimeOf(value));
}

TDateTime Now() {
  using namespace std::chrono;
  auto now = system_clock::now();
  // The milliseconds come from the clock count, since time_t and tm hold whole seconds only.
  auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count();
  time_t secs = static_cast<time_t>(ms / 1000);
  struct tm t{};
  localtime_r(&secs, &t);
  TDateTime v;
  // A leap second, reported as 60, is taken as 59; TryEncodeTime would refuse it and the whole
  // result would fall to 0.
  if (!TryEncodeDateTime(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                         t.tm_sec > 59 ? 59 : t.tm_sec, static_cast<int>(ms % 1000), v))
    return 0;
  return v;
}

// Date and Time each read the clock anew, so a pair of calls can straddle midnight. Take both
// parts from one Now value when they must agree.
TDateTime Date() { return DateOf(Now()); }

TDateTime Time() { return TimeOf(Now()); }

// ----------------------------------------------------------- texts

UnicodeString FormatDateTime(std::u16string_view format, TDateTime value, const TFormatSettings& fs) {
  Formatter f(value, fs);
  f.Append(format.empty() ? std::u16string_view(u"c") : format, 0);
  return f.Result();
}

UnicodeString FormatDateTime(std::u16string_view format, TDateTime value) {
  return FormatDateTime(format, value, GetFormatSettings());
}

AnsiString FormatDateTime(std::string_view format, TDateTime value, const TFormatSettings& fs) {
  // The view points into AnsiToWide's temporary result, which lives until the end of this
  // statement.
  return WideToAnsi(FormatDateTime(std::u16string_view(AnsiToWide(format)), value, fs));
}

AnsiString FormatDateTime(std::string_view format, TDateTime value) {
  return FormatDateTime(format, value, GetFormatSettings());
}

// Five "d" stand for the settings' ShortDateFormat, as "tt" below does for LongTimeFormat.
AnsiString DateToStr(TDateTime value, const TFormatSettings& fs) { return FormatDateTime("ddddd", value, fs); }
AnsiString DateToStr(TDateTime value) { return DateToStr(value, GetFormatSettings()); }
AnsiString TimeToStr(TDateTime value, const TFormatSettings& fs) { return FormatDateTime("tt", value, fs); }
AnsiString TimeToStr(TDateTime value) { return TimeToStr(value, GetFormatSettings()); }
AnsiString DateTimeToStr(TDateTime value, const TFormatSettings& fs) { return FormatDateTime("c", value, fs); }
AnsiString DateTimeToStr(TDateTime value) { return DateTimeToStr(value, GetFormatSettings()); }

bool TryStrToDate(std::string_view s, TDateTime& value, const TFormatSettings& fs) {
  // The wide text needs a variable of its own because the scanner keeps only a view of it.
  UnicodeString w = AnsiToWide(s);
  Scanner sc(w);
  TDateTime v;
  if (!ScanDate(sc, v, fs) || !sc.AtEnd()) return false;
  value = v;
  return true;
}
bool TryStrToDate(std::string_view s, TDateTime& value) { return TryStrToDate(s, value, GetFormatSettings()); }

bool TryStrToTime(std::string_view s, TDateTime& value, const TFormatSettings& fs) {
  UnicodeString w = AnsiToWide(s);
  Scanner sc(w);
  TDateTime v;
  if (!ScanTime(sc, v, fs) || !sc.AtEnd()) return false;
  value = v;
  return true;
}
bool TryStrToTime(std::string_view s, TDateTime& value) { return TryStrToTime(s, value, GetFormatSettings()); }

// Accepts a date, a date followed by a time, or a time alone. The date reading goes first and wins
// where a text fits both, which can happen when both separators are the same character.
bool TryStrToDateTime(std::string_view s, TDateTime& value, const TFormatSettings& fs) {
  UnicodeString w = AnsiToWide(s);
  Scanner sc(w);
  TDateTime date, time = 0;
  if (ScanDate(sc, date, fs) && (sc.AtEnd() || (ScanTime(sc, time, fs) && sc.AtEnd()))) {
    value = ComposeDateTime(date, time);
    return true;
  }
  // Starts again from the beginning of the text, since the failed attempt has already moved the
  // scanner.
  return TryStrToTime(s, value, fs);
}
bool TryStrToDateTime(std::string_view s, TDateTime& value) {
  return TryStrToDateTime(s, value, GetFormatSettings());
}

TDateTime StrToDate(std::string_view s, const TFormatSettings& fs) {
  TDateTime v;
  if (!TryStrToDate(s, v, fs)) RaiseConvert(s, "date");
  return v;
}
TDateTime StrToDate(std::string_view s) { return StrToDate(s, GetFormatSettings()); }
TDateTime StrToTime(std::string_view s, const TFormatSettings& fs) {
  TDateTime v;
  if (!TryStrToTime(s, v, fs)) RaiseConvert(s, "time");
  return v;
}
TDateTime StrToTime(std::string_view s) { return StrToTime(s, GetFormatSettings()); }
TDateTime StrToDateTime(std::string_view s, const TFormatSettings& fs) {
  TDateTime v;
  if (!TryStrToDateTime(s, v, fs)) RaiseConvert(s, "date and time");
  return v;
}
TDateTime StrToDateTime(std::string_view s) { return StrToDateTime(s, GetFormatSettings()); }
