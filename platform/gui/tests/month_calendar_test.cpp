// The month calendar: its size, hit test with the neighbour months'
// days, clicks and their notifications, the range, the first day of the
// week and the day states it asks for.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/gui/forms.h"
#include "platform/gui/month_calendar.h"
#include "platform/gui/test_support.h"

using namespace qx::gui::testing;

namespace {

class Recording : public TCommonCalendar {
 public:
  using TCommonCalendar::TCommonCalendar;
  std::vector<UINT> codes;
  std::vector<int> requested;  // year * 100 + month of each day-state request
  MONTHDAYSTATE answer = 0;  // for the month shown
  void Dispatch(TMessage& m) override {
    if (m.Msg == CN_NOTIFY) {
      const auto* h = reinterpret_cast<const NMHDR*>(m.LParam);
      codes.push_back(h->code);
      if (h->code == MCN_GETDAYSTATE) {
        auto* ds = reinterpret_cast<NMDAYSTATE*>(m.LParam);
        for (int i = 0; i < ds->cDayState; ++i) ds->prgDayState[i] = i == 1 ? answer : 0;
        requested.push_back(ds->stStart.wYear * 100 + ds->stStart.wMonth);
        return;
      }
    }
    TCommonCalendar::Dispatch(m);
  }
};

class CalendarTest : public ::testing::Test {
 protected:
  CalendarTest() : form(new TForm(nullptr)) {
    form->SetBounds(0, 0, 400, 300);
    cal = new Recording(form.get());
    cal->SetParent(form.get());
    cal->SetFirstDayOfWeek(0);
    cal->SetDate(EncodeDate(2024, 5, 15));
    cal->SetAutoSize(true);
    form->Show();
  }
  // The point of a day (month m of 2024) and the hit there.
  TPoint At(int month, int day, UINT* hit = nullptr) {
    for (int y = 0; y < cal->Height(); ++y)
      for (int x = 0; x < cal->Width(); ++x) {
        MCHITTESTINFO info;
        info.pt = TPoint{x, y};
        const UINT h = static_cast<UINT>(cal->Perform(MCM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
        if ((h & MCHT_CALENDARDATE) == MCHT_CALENDARDATE && info.st.wMonth == month && info.st.wDay == day) {
          if (hit) *hit = h;
          return TPoint{x + 2, y + 2};
        }
      }
    return TPoint{-1, -1};
  }
  std::unique_ptr<TForm> form;
  Recording* cal;
};

TEST_F(CalendarTest, SizeHitsAndTrailingDays) {
  TRect min;
  cal->Perform(MCM_GETMINREQRECT, 0, reinterpret_cast<LPARAM>(&min));
  EXPECT_EQ(cal->Width(), min.Width());
  EXPECT_EQ(cal->Height(), min.Height());
  // May 2024 begins on a Wednesday: Monday 29 and Tuesday 30 April lead.
  UINT hit = 0;
  ASSERT_GE(At(4, 29, &hit).x, 0);
  EXPECT_EQ(hit, MCHT_CALENDARDATEPREV);
  ASSERT_GE(At(6, 1, &hit).x, 0);
  EXPECT_EQ(hit, MCHT_CALENDARDATENEXT);
  EXPECT_LT(At(4, 28).x, 0);
  MCHITTESTINFO info;
  info.pt = TPoint{cal->Width() + 5, 5};
  EXPECT_EQ(cal->Perform(MCM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)), static_cast<LRESULT>(MCHT_NOWHERE));
  info.cbSize = 8;  // too small a structure
  EXPECT_EQ(cal->Perform(MCM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)), -1);
  // Sunday first: 28 April leads now.
  cal->SetFirstDayOfWeek(6);
  EXPECT_GE(At(4, 28).x, 0);
  // Week numbers make it wider.
  const int w = cal->Width();
  cal->SetWeekNumbers(true);
  EXPECT_GT(cal->Width(), w);
}

TEST_F(CalendarTest, ClicksNotifyAndTrailingDaysMoveTheMonth) {
  cal->codes.clear();
  const TPoint d20 = At(5, 20);
  SimulateClick(cal, d20);
  EXPECT_EQ(cal->codes, (std::vector<UINT>{MCN_SELCHANGE, MCN_SELECT}));
  EXPECT_EQ(static_cast<double>(cal->Date()), static_cast<double>(EncodeDate(2024, 5, 20)));
  cal->requested.clear();
  SimulateClick(cal, At(6, 1));
  EXPECT_EQ(static_cast<double>(cal->DisplayedMonth()), static_cast<double>(EncodeDate(2024, 6, 1)));
  EXPECT_EQ(cal->requested, (std::vector<int>{202405}));  // May, June, July
  // Outside the range nothing is selected; dates beyond it are refused.
  cal->SetMaxDate(EncodeDate(2024, 6, 10));
  cal->codes.clear();
  SimulateClick(cal, At(6, 20));
  EXPECT_TRUE(cal->codes.empty());
  EXPECT_THROW(cal->SetDate(EncodeDate(2024, 6, 11)), ECommonCalendarError);
  EXPECT_THROW(cal->SetMinDate(EncodeDate(2024, 7, 1)), ECommonCalendarError);
}

TEST_F(CalendarTest, BoldDaysAndColours) {
  cal->answer = 1u << 6;  // the 7th
  cal->SetToday(EncodeDate(2024, 5, 22));
  cal->SetShowToday(true);
  cal->SetCalColor(MCSC_TEXT, clNavy);
  EXPECT_EQ(cal->Perform(MCM_GETCOLOR, MCSC_TEXT, 0), static_cast<LRESULT>(clNavy));
  EXPECT_EQ(cal->Perform(MCM_SETCOLOR, 9, 0), -1);
  cal->SetMaxDate(0);
  cal->SetDate(EncodeDate(2024, 6, 3));  // a new month asks again
  cal->Invalidate();
  Snapshot s = Grab(cal);
  ASSERT_GT(s.Width, 0);
  auto ink = [&](TPoint p) {
    int n = 0;
    for (int y = p.y - 6; y < p.y + 8; ++y)
      for (int x = p.x - 10; x < p.x + 10; ++x)
        if (x >= 0 && y >= 0 && x < s.Width && y < s.Height && s.Pixel(x, y) != ColorToRGB(clWindow)) ++n;
    return n;
  };
  // The same digit, bold in June and plain in July's trailing days.
  EXPECT_GT(ink(At(6, 7)), ink(At(7, 7)));
  EXPECT_TRUE(SaveControlToPng(cal, AnsiString((std::string(QX_BINARY_DIR) + "/platform/gui/month_calendar.png").c_str())));
}

}  // namespace
