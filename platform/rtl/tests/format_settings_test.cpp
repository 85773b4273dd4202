#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/rtl/format_settings.h"

TEST(FormatSettings, PolishDefaults) {
  TFormatSettings fs;
  EXPECT_EQ(fs.DecimalSeparator, u',');
  EXPECT_EQ(fs.ThousandSeparator, u'\u00A0');
  EXPECT_EQ(fs.DateSeparator, u'.');
  EXPECT_EQ(fs.TimeSeparator, u':');
  EXPECT_EQ(fs.ShortDateFormat, u"dd.MM.yyyy");
  EXPECT_EQ(fs.LongTimeFormat, u"HH:mm:ss");
  EXPECT_EQ(fs.ShortTimeFormat, u"HH:mm");
  EXPECT_EQ(fs.TwoDigitYearCenturyWindow, 50);
  EXPECT_EQ(WideToUtf8(fs.LongMonthNames[9]), "październik");
  EXPECT_EQ(WideToUtf8(fs.ShortDayNames[0]), "niedz.");
  // The thousand separator is a single byte in Windows-1250.
  EXPECT_EQ(WideToAnsi(UnicodeString(1, fs.ThousandSeparator)), "\xA0");
}

TEST(FormatSettings, ProcessWideSetAndRestore) {
  EXPECT_EQ(GetDecimalSeparator(), u',');
  {
    TFormatSettingsOverride o(TFormatSettings::Invariant());
    EXPECT_EQ(GetDecimalSeparator(), u'.');
    EXPECT_EQ(GetDateSeparator(), u'-');
    EXPECT_EQ(GetShortDateFormat(), u"yyyy-MM-dd");
    EXPECT_EQ(GetFormatSettings().LongMonthNames[0], u"January");
  }
  EXPECT_EQ(GetDecimalSeparator(), u',');
  TFormatSettings fs;
  fs.DecimalSeparator = u'.';
  SetFormatSettings(fs);
  EXPECT_EQ(GetDecimalSeparator(), u'.');
  ResetFormatSettings();
  EXPECT_EQ(GetDecimalSeparator(), u',');
}

TEST(FormatSettings, ReadersNeverSeeATornCopy) {
  TFormatSettings a;  // ',' with "dd.MM.yyyy"
  TFormatSettings b = TFormatSettings::Invariant();  // '.' with "yyyy-MM-dd"
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t)
    readers.emplace_back([&] {
      while (!stop) {
        TFormatSettings fs = GetFormatSettings();
        bool polish = fs.DecimalSeparator == u',';
        if (polish != (fs.ShortDateFormat == u"dd.MM.yyyy")) ++torn;
      }
    });
  for (int i = 0; i < 300; ++i) SetFormatSettings(i % 2 ? a : b);
  stop = true;
  for (auto& th : readers) th.join();
  ResetFormatSettings();
  EXPECT_EQ(torn, 0);
}
