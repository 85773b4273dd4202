#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"

namespace {

struct Ymd {
  int y, m, d;
};

Ymd Decoded(TDateTime v) {
  Word y, m, d;
  DecodeDate(v, y, m, d);
  return {y, m, d};
}

std::string Hmsz(TDateTime v) {
  Word h, n, s, z;
  DecodeTime(v, h, n, s, z);
  char buf[32];
  snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", h, n, s, z);
  return buf;
}

const TDateTime kSample = EncodeDateTime(2023, 1, 5, 14, 7, 9, 45);

}  // namespace

TEST(DateTime, LeapYearsAndMonthEnds) {
  const struct {
    int year;
    bool leap;
  } years[] = {{1600, true}, {1900, false}, {2000, true}, {2004, true}, {2023, false},
               {2024, true}, {2100, false}, {2400, true}, {1, false},   {4, true}};
  for (const auto& c : years) EXPECT_EQ(IsLeapYear(c.year), c.leap) << c.year;

  const struct {
    int year, month, days;
  } months[] = {{2023, 1, 31}, {2023, 2, 28}, {2024, 2, 29}, {1900, 2, 28}, {2000, 2, 29}, {2023, 4, 30},
                {2023, 6, 30}, {2023, 7, 31}, {2023, 9, 30}, {2023, 11, 30}, {2023, 12, 31}, {2023, 0, 0},
                {2023, 13, 0}};
  for (const auto& c : months) {
    EXPECT_EQ(DaysInAMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
    if (c.days) {
      EXPECT_EQ(DaysInMonth(EncodeDate(c.year, c.month, 1)), c.days);
      TDateTime v;
      EXPECT_TRUE(TryEncodeDate(c.year, c.month, c.days, v));
      EXPECT_FALSE(TryEncodeDate(c.year, c.month, c.days + 1, v));
    }
  }
}

TEST(DateTime, KnownDayNumbers) {
  const struct {
    int y, m, d;
    double value;
    int dayOfWeek;
  } cases[] = {
      {1899, 12, 30, 0, 7},       {1899, 12, 31, 1, 1},   {1900, 1, 1, 2, 2},
      {1899, 12, 29, -1, 6},      {2023, 1, 5, 44931, 5}, {2000, 2, 29, 36585, 3},
      {9999, 12, 31, 2958465, 6}, {1, 1, 1, -693593, 2},  {1970, 1, 1, 25569, 5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.value) << c.y << "-" << c.m << "-" << c.d;
    Ymd back = Decoded(c.value);
    EXPECT_EQ(back.y, c.y);
    EXPECT_EQ(back.m, c.m);
    EXPECT_EQ(back.d, c.d);
    // before 1899 the time of day is subtracted from the day number
    EXPECT_EQ(DayOfWeek(c.value + (c.value < 0 ? -0.75 : 0.75)), c.dayOfWeek) << c.value;
  }
}

TEST(DateTime, EveryDayRoundTrips) {
  TDateTime v;
  ASSERT_TRUE(TryEncodeDate(1, 1, 1, v));
  int expectedDow = 2;  // 1 January 0001 was a Monday
  for (double day = v; day <= 2958465; day += 1) {
    Ymd d = Decoded(day);
    TDateTime again;
    ASSERT_TRUE(TryEncodeDate(d.y, d.m, d.d, again)) << day;
    ASSERT_EQ(again, day);
    ASSERT_EQ(DayOfWeek(day), expectedDow) << day;
    expectedDow = expectedDow % 7 + 1;
  }
}

TEST(DateTime, RefusedEncodings) {
  const struct {
    int y, m, d;
  } dates[] = {{2023, 2, 29}, {2023, 4, 31}, {2023, 0, 1}, {2023, 13, 1}, {2023, 1, 0}, {0, 1, 1}, {10000, 1, 1}};
  for (const auto& c : dates) {
    TDateTime v = 123;
    EXPECT_FALSE(TryEncodeDate(c.y, c.m, c.d, v));
    EXPECT_EQ(v, 123);
    try {
      EncodeDate(c.y, c.m, c.d);
      ADD_FAILURE() << c.y << "-" << c.m << "-" << c.d;
    } catch (const EConvertError& e) {
      EXPECT_EQ(WideToUtf8(e.Message()), "Invalid argument to date encode");
    }
  }
  const struct {
    int h, n, s, z;
  } times[] = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}, {-1, 0, 0, 0}};
  for (const auto& c : times) {
    EXPECT_THROW(EncodeTime(c.h, c.n, c.s, c.z), EConvertError);
    try {
      EncodeTime(c.h, c.n, c.s, c.z);
    } catch (const EConvertError& e) {
      EXPECT_EQ(WideToUtf8(e.Message()), "Invalid argument to time encode");
    }
  }
}

TEST(DateTime, TimesRoundTripToTheMillisecond) {
  for (int h : {0, 1, 12, 14, 23})
    for (int n : {0, 7, 59})
      for (int s : {0, 9, 59})
        for (int z = 0; z < 1000; z += 7) {
          TDateTime v = EncodeDateTime(2023, 1, 5, h, n, s, z);
          Word hh, nn, ss, zz;
          DecodeTime(v, hh, nn, ss, zz);
          ASSERT_EQ(hh, h);
          ASSERT_EQ(nn, n);
          ASSERT_EQ(ss, s);
          ASSERT_EQ(zz, z);
          Ymd d = Decoded(v);
          ASSERT_EQ(d.d, 5);
        }
  EXPECT_EQ(Hmsz(EncodeTime(23, 59, 59, 999)), "23:59:59.999");
  EXPECT_EQ(Hmsz(kSample), "14:07:09.045");
}

TEST(DateTime, ValuesBefore1899KeepTheTimeForward) {
  // -1.25: the day before 30 December 1899, at 06:00.
  Ymd d = Decoded(-1.25);
  EXPECT_EQ(d.y, 1899);
  EXPECT_EQ(d.m, 12);
  EXPECT_EQ(d.d, 29);
  EXPECT_EQ(Hmsz(-1.25), "06:00:00.000");
  EXPECT_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
  EXPECT_EQ(ComposeDateTime(-1, 0.25), -1.25);
}

// Dates and times on either side of 30 December 1899 survive encoding,
// decoding, formatting and reading alike.
TEST(DateTime, DateAndTimeEitherSideOf1899RoundTrip) {
  struct Case { int y, m, d, h, n, s, z; };
  const Case cases[] = {
      {1800, 1, 1, 6, 30, 0, 0},   {1899, 12, 28, 0, 0, 0, 1}, {1899, 12, 29, 12, 0, 0, 0},
      {1899, 12, 29, 23, 59, 59, 999}, {1899, 12, 30, 6, 0, 0, 0}, {1899, 12, 31, 18, 15, 30, 250},
      {1900, 1, 1, 0, 0, 1, 0},    {1, 1, 1, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const TDateTime v = EncodeDateTime(c.y, c.m, c.d, c.h, c.n, c.s, c.z);
    EXPECT_EQ(ComposeDateTime(EncodeDate(c.y, c.m, c.d), EncodeTime(c.h, c.n, c.s, c.z)), v);
    Word y, m, d, h, n, s, z;
    DecodeDateTime(v, y, m, d, h, n, s, z);
    EXPECT_EQ((std::vector<int>{y, m, d, h, n, s, z}), (std::vector<int>{c.y, c.m, c.d, c.h, c.n, c.s, c.z}));
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d%03d", c.y, c.m, c.d, c.h, c.n, c.s, c.z);
    EXPECT_EQ(FormatDateTime("yyyymmddhhnnsszzz", v), text);
    if (c.y < 1000) continue;
    const TDateTime noMs = EncodeDateTime(c.y, c.m, c.d, c.h, c.n, c.s, 0);
    EXPECT_EQ(StrToDateTime(DateTimeToStr(noMs)), noMs) << text;
  }
}

TEST(DateTime, OutOfRangeValuesDecodeAsZero) {
  for (double v : {1e300, -1e300, std::nan(""), 3e6, -7e5}) {
    Ymd d = Decoded(v);
    EXPECT_EQ(d.y, 0) << v;
    EXPECT_EQ(Hmsz(v), "00:00:00.000");
  }
}

TEST(DateTime, DateOfTimeOfAndIncMonth) {
  EXPECT_EQ(DateOf(kSample), 44931);
  EXPECT_EQ(Hmsz(TimeOf(kSample)), "14:07:09.045");
  const struct {
    Ymd from;
    int months;
    Ymd to;
  } cases[] = {{{2024, 1, 31}, 1, {2024, 2, 29}},  {{2023, 3, 31}, -1, {2023, 2, 28}},
               {{2023, 5, 15}, 12, {2024, 5, 15}}, {{2023, 1, 15}, -13, {2021, 12, 15}},
               {{2023, 12, 31}, 1, {2024, 1, 31}}};
  for (const auto& c : cases) {
    TDateTime v = IncMonth(EncodeDate(c.from.y, c.from.m, c.from.d) + 0.5, c.months);
    Ymd r = Decoded(v);
    EXPECT_EQ(r.y, c.to.y);
    EXPECT_EQ(r.m, c.to.m);
    EXPECT_EQ(r.d, c.to.d);
    EXPECT_EQ(Hmsz(v), "12:00:00.000");
  }
}

TEST(DateTime, NowIsLocalAndConsistent) {
  TDateTime before = Now();
  TDateTime d = Date(), t = Time();
  TDateTime after = Now();
  EXPECT_GE(d, EncodeDate(2020, 1, 1));
  EXPECT_LT(d, EncodeDate(2200, 1, 1));
  EXPECT_EQ(d, std::floor(d));
  EXPECT_GE(t, 0);
  EXPECT_LT(t, 1);
  EXPECT_LE(before, after);
  EXPECT_LT(after - before, 1.0 / 24);
}

TEST(DateTime, FormatDateTimeLetters) {
  TFormatSettings pl;  // Polish defaults
  const struct {
    const char* format;
    const char* text;
  } cases[] = {
      {"yyyy'/'mm'/'dd hh':'nn':'ss", "2023/01/05 14:07:09"},
      {"yyyy/mm/dd", "2023.01.05"},  // "/" is the date separator
      {"yyyy-mm-dd hh:nn:ss.zzz", "2023-01-05 14:07:09.045"},
      {"c", "05.01.2023 14:07:09"},
      {"", "05.01.2023 14:07:09"},
      {"ddddd", "05.01.2023"},
      {"dddddd", "5 styczeń 2023"},
      {"d m yy", "5 1 23"},
      {"y", "23"},
      {"dddd, d mmmm yyyy", "czwartek, 5 styczeń 2023"},
      {"ddd mmm", "czw. sty"},
      {"HH:mm:ss", "14:07:09"},  // m after h is the minute
      {"hh:mm mm", "14:07 01"},
      {"h:n:s z", "14:7:9 45"},
      {"zz", "45"},
      {"t", "14:07"},
      {"tt", "14:07:09"},
      {"h:nn am/pm", "2:07 pm"},
      {"h:nn AM/PM", "2:07 PM"},
      {"h a/p", "2 p"},
      {"hh ampm", "02 PM"},
      {"\"dd\" dd", "dd 05"},
      {"'unclosed", "unclosed"},
      {"x#", "x#"},
  };
  for (const auto& c : cases) EXPECT_EQ(AnsiToUtf8(FormatDateTime(A(c.format), kSample, pl)), c.text) << c.format;
  EXPECT_EQ(FormatDateTime(u"hh:nn", EncodeTime(0, 5, 0, 0), pl), u"00:05");
  EXPECT_EQ(FormatDateTime("h am/pm", EncodeTime(0, 5, 0, 0), pl), "12 am");
  EXPECT_EQ(FormatDateTime("h am/pm", EncodeTime(12, 5, 0, 0), pl), "12 pm");
}

TEST(DateTime, StandardTextsFollowTheSettings) {
  EXPECT_EQ(DateToStr(kSample), "05.01.2023");
  EXPECT_EQ(TimeToStr(kSample), "14:07:09");
  EXPECT_EQ(DateTimeToStr(kSample), "05.01.2023 14:07:09");
  EXPECT_EQ(DateTimeToStr(EncodeDate(2023, 1, 5)), "05.01.2023");  // no time at midnight
  TFormatSettingsOverride o(TFormatSettings::Invariant());
  EXPECT_EQ(DateToStr(kSample), "2023-01-05");
  EXPECT_EQ(FormatDateTime("dddd mmmm", kSample), "Thursday January");
}

TEST(DateTime, ReadingDates) {
  const int thisYear = Decoded(Date()).y;
  const struct {
    const char* text;
    bool ok;
    Ymd ymd;
  } polish[] = {
      {"05.01.2023", true, {2023, 1, 5}},
      {"5.1.2023", true, {2023, 1, 5}},
      {" 5 . 1 . 2023 ", true, {2023, 1, 5}},
      {"05.01.2023.", true, {2023, 1, 5}},
      {"05.01.23", true, {2023, 1, 5}},
      {"29.02.2024", true, {2024, 2, 29}},
      {"29.02.2023", false, {}},
      {"31.04.2023", false, {}},
      {"2023-01-05", false, {}},
      {"05.01.2023x", false, {}},
      {"05.01.20234", false, {}},
      {"05..2023", false, {}},
      {"", false, {}},
      {"05", false, {}},
  };
  for (const auto& c : polish) {
    TDateTime v = -5;
    EXPECT_EQ(TryStrToDate(c.text, v), c.ok) << c.text;
    if (c.ok) {
      Ymd r = Decoded(v);
      EXPECT_EQ(r.y, c.ymd.y) << c.text;
      EXPECT_EQ(r.m, c.ymd.m) << c.text;
      EXPECT_EQ(r.d, c.ymd.d) << c.text;
    } else {
      EXPECT_EQ(v, -5) << c.text;
    }
  }
  // Two numbers: day and month of the current year.
  EXPECT_EQ(StrToDate("5.1"), EncodeDate(thisYear, 1, 5));
  try {
    StrToDate("2023-01-05");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(WideToUtf8(e.Message()), "'2023-01-05' is not a valid date");
  }
  TFormatSettings ymd = TFormatSettings::Invariant();
  EXPECT_EQ(StrToDate("2023-01-05", ymd), EncodeDate(2023, 1, 5));
  TFormatSettings us = TFormatSettings::Invariant();
  us.ShortDateFormat = u"M/d/yyyy";
  us.DateSeparator = u'/';
  EXPECT_EQ(StrToDate("1/5/2023", us), EncodeDate(2023, 1, 5));
}

TEST(DateTime, TwoDigitYearsFollowTheWindow) {
  const int thisYear = Decoded(Date()).y;
  TFormatSettings fs;
  for (int yy : {0, 1, 23, 49, 50, 75, 99}) {
    TDateTime v;
    std::string text = "1.1." + std::to_string(yy);
    ASSERT_TRUE(TryStrToDate(text, v, fs));
    int y = Decoded(v).y;
    EXPECT_EQ(y % 100, yy);
    EXPECT_GE(y, thisYear - 50) << text;
    EXPECT_LT(y, thisYear + 50) << text;
  }
  fs.TwoDigitYearCenturyWindow = 0;
  EXPECT_EQ(Decoded(StrToDate("1.1.99", fs)).y, thisYear / 100 * 100 + 99);
  // Three or four digits are taken as they are.
  EXPECT_EQ(Decoded(StrToDate("1.1.099", fs)).y, 99);
}

TEST(DateTime, ReadingTimes) {
  const struct {
    const char* text;
    bool ok;
    const char* hmsz;
  } cases[] = {
      {"14:07:09", true, "14:07:09.000"},
      {"14:07", true, "14:07:00.000"},
      {"14", true, "14:00:00.000"},
      {" 7 : 5 ", true, "07:05:00.000"},
      {"14:07:09,045", true, "14:07:09.045"},
      {"14:07:09.045", false, ""},
      {"2:07 PM", true, "14:07:00.000"},
      {"pm 2:07", true, "14:07:00.000"},
      {"12:00 am", true, "00:00:00.000"},
      {"13:00 PM", false, ""},
      {"25:00", false, ""},
      {"14:60", false, ""},
      {"14:", false, ""},
      {"", false, ""},
      {"x", false, ""},
  };
  for (const auto& c : cases) {
    TDateTime v = -5;
    EXPECT_EQ(TryStrToTime(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(Hmsz(v), c.hmsz) << c.text;
    }
  }
  EXPECT_THROW(StrToTime("25:00"), EConvertError);
}

TEST(DateTime, ReadingDateAndTime) {
  EXPECT_EQ(StrToDateTime("05.01.2023 14:07:09"), EncodeDateTime(2023, 1, 5, 14, 7, 9, 0));
  EXPECT_EQ(StrToDateTime("05.01.2023"), EncodeDate(2023, 1, 5));
  EXPECT_EQ(StrToDateTime("14:07"), EncodeTime(14, 7, 0, 0));
  TDateTime v;
  EXPECT_FALSE(TryStrToDateTime("05.01.2023 x", v));
  EXPECT_FALSE(TryStrToDateTime("05.01.2023 25:00", v));
  try {
    StrToDateTime("jutro");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(WideToUtf8(e.Message()), "'jutro' is not a valid date and time");
  }
  // What DateTimeToStr writes reads back.
  EXPECT_EQ(StrToDateTime(DateTimeToStr(EncodeDateTime(2024, 2, 29, 23, 59, 58, 0))),
            EncodeDateTime(2024, 2, 29, 23, 59, 58, 0));
}
