#pragma once
// A month calendar drawn by the library itself, answering the month
// calendar messages and sending its notifications as the system's control
// does (the subset the library uses): one month with its neighbours'
// trailing days, a title with the two arrow buttons, the day names, week
// numbers, bold days per month, today's circle and the today line, a date
// range and a single selected day.
//
// TCommonCalendar is the control over it: Date, the range, the marks and
// the colours as properties; each is also sent to the window as its
// message, and the window's notifications come back to the control as
// CN_NOTIFY (the control's own window is the calendar).
#include <cstdint>

#include "platform/gui/controls.h"
#include "platform/rtl/date_time.h"

struct SYSTEMTIME {
  WORD wYear = 0;
  WORD wMonth = 0;
  WORD wDayOfWeek = 0;
  WORD wDay = 0;
  WORD wHour = 0;
  WORD wMinute = 0;
  WORD wSecond = 0;
  WORD wMilliseconds = 0;
};
static_assert(sizeof(SYSTEMTIME) == 16);

struct NMHDR {
  HWND hwndFrom = nullptr;
  std::uintptr_t idFrom = 0;
  UINT code = 0;
};
using MONTHDAYSTATE = DWORD;
struct NMDAYSTATE {
  NMHDR nmhdr;
  SYSTEMTIME stStart;
  int cDayState = 0;
  MONTHDAYSTATE* prgDayState = nullptr;
};
struct NMSELCHANGE {
  NMHDR nmhdr;
  SYSTEMTIME stSelStart;
  SYSTEMTIME stSelEnd;
};
struct MCHITTESTINFO {
  UINT cbSize = 32;
  TPoint pt;
  UINT uHit = 0;
  SYSTEMTIME st;
};

constexpr UINT MCM_FIRST = 0x1000;
constexpr UINT MCM_GETCURSEL = MCM_FIRST + 1;
constexpr UINT MCM_SETCURSEL = MCM_FIRST + 2;
constexpr UINT MCM_SETMAXSELCOUNT = MCM_FIRST + 4;
constexpr UINT MCM_GETMINREQRECT = MCM_FIRST + 9;
constexpr UINT MCM_SETCOLOR = MCM_FIRST + 10;
constexpr UINT MCM_GETCOLOR = MCM_FIRST + 11;
constexpr UINT MCM_SETTODAY = MCM_FIRST + 12;
constexpr UINT MCM_GETTODAY = MCM_FIRST + 13;
constexpr UINT MCM_HITTEST = MCM_FIRST + 14;
constexpr UINT MCM_SETFIRSTDAYOFWEEK = MCM_FIRST + 15;
constexpr UINT MCM_GETFIRSTDAYOFWEEK = MCM_FIRST + 16;
constexpr UINT MCM_GETRANGE = MCM_FIRST + 17;
constexpr UINT MCM_SETRANGE = MCM_FIRST + 18;

constexpr UINT MCN_FIRST = 0u - 750u;
constexpr UINT MCN_SELCHANGE = MCN_FIRST + 1;
constexpr UINT MCN_GETDAYSTATE = MCN_FIRST + 3;
constexpr UINT MCN_SELECT = MCN_FIRST + 4;

constexpr UINT MCHT_NOWHERE = 0x00000000;
constexpr UINT MCHT_TITLE = 0x00010000;
constexpr UINT MCHT_CALENDAR = 0x00020000;
constexpr UINT MCHT_TODAYLINK = 0x00030000;
constexpr UINT MCHT_NEXT = 0x01000000;
constexpr UINT MCHT_PREV = 0x02000000;
constexpr UINT MCHT_TITLEBK = MCHT_TITLE;
constexpr UINT MCHT_TITLEBTNNEXT = MCHT_TITLE | MCHT_NEXT | 0x0003;
constexpr UINT MCHT_TITLEBTNPREV = MCHT_TITLE | MCHT_PREV | 0x0003;
constexpr UINT MCHT_CALENDARBK = MCHT_CALENDAR;
constexpr UINT MCHT_CALENDARDATE = MCHT_CALENDAR | 0x0001;
constexpr UINT MCHT_CALENDARDATENEXT = MCHT_CALENDARDATE | MCHT_NEXT;
constexpr UINT MCHT_CALENDARDATEPREV = MCHT_CALENDARDATE | MCHT_PREV;
constexpr UINT MCHT_CALENDARDAY = MCHT_CALENDAR | 0x0002;
constexpr UINT MCHT_CALENDARWEEKNUM = MCHT_CALENDAR | 0x0003;

constexpr DWORD MCS_DAYSTATE = 0x0001;
constexpr DWORD MCS_MULTISELECT = 0x0002;
constexpr DWORD MCS_WEEKNUMBERS = 0x0004;
constexpr DWORD MCS_NOTODAYCIRCLE = 0x0008;
constexpr DWORD MCS_NOTODAY = 0x0010;

constexpr int MCSC_BACKGROUND = 0;
constexpr int MCSC_TEXT = 1;
constexpr int MCSC_TITLEBK = 2;
constexpr int MCSC_TITLETEXT = 3;
constexpr int MCSC_MONTHBK = 4;
constexpr int MCSC_TRAILINGTEXT = 5;

constexpr WPARAM GDTR_MIN = 0x0001;
constexpr WPARAM GDTR_MAX = 0x0002;

// Raised by TCommonCalendar for a date outside its range.
class ECommonCalendarError : public Exception {
  QX_CLASS(ECommonCalendarError, Exception)
 public:
  using Exception::Exception;
};

// A day as a system time (no time of day), and back; false for an
// impossible date.
SYSTEMTIME DateToSystemTime(TDateTime date);
bool SystemTimeToDate(const SYSTEMTIME& st, TDateTime& date);

// First day of the week: Monday 0 .. Sunday 6, 7 the locale's (Monday).
constexpr int kCalLocaleDefault = 7;

class TCommonCalendar : public TWinControl {
  QX_PERSISTENT(TCommonCalendar, TWinControl)
 public:
  explicit TCommonCalendar(TComponent* owner);
  ~TCommonCalendar() override;

  TDateTime Date() const { return date_; }
  void SetDate(TDateTime v);
  TDateTime EndDate() const { return end_date_; }
  void SetEndDate(TDateTime v) { end_date_ = v; }
  TDateTime MinDate() const { return min_date_; }
  TDateTime MaxDate() const { return max_date_; }
  // 0 is no bound; a minimum above a set maximum (or the reverse) raises.
  void SetMinDate(TDateTime v);
  void SetMaxDate(TDateTime v);
  int FirstDayOfWeek() const { return first_day_; }
  void SetFirstDayOfWeek(int v);
  bool ShowToday() const { return show_today_; }
  void SetShowToday(bool v);
  bool ShowTodayCircle() const { return show_today_circle_; }
  void SetShowTodayCircle(bool v);
  bool WeekNumbers() const { return week_numbers_; }
  void SetWeekNumbers(bool v);
  bool MultiSelect() const { return multi_select_; }
  void SetMultiSelect(bool v);
  int MaxSelectRange() const { return max_select_range_; }
  void SetMaxSelectRange(int v);
  bool AutoSize() const { return auto_size_; }
  void SetAutoSize(bool v);
  // Colours by MCSC_ index.
  TColor CalColor(int index) const;
  void SetCalColor(int index, TColor c);
  // The day the calendar treats as today (0: the system's date).
  void SetToday(TDateTime v) { today_ = v; }
  TDateTime Today() const;
  // The month shown (its first day).
  TDateTime DisplayedMonth() const { return shown_; }

  void SetBounds(int left, int top, int width, int height) override;
  void Dispatch(TMessage& m) override;
  void DefaultHandler(TMessage& m) override;

 protected:
  virtual bool CanAutoSize(int& new_width, int& new_height);
  virtual void ConstrainedResize(int& min_width, int& min_height, int& max_width, int& max_height);
  // Raises for a date outside the range (the base: ECommonCalendarError).
  virtual void CheckValidDate(TDateTime value);
  virtual HWND GetCalendarHandle() { return Handle(); }
  virtual bool MsgSetCalColors(int index, TColor color);
  virtual bool MsgSetDateTime(const SYSTEMTIME& value);
  virtual bool MsgSetRange(WPARAM flags, const SYSTEMTIME* range);
  virtual bool MsgSetRange(WPARAM flags, TDateTime min, TDateTime max);
  DWORD GetCalStyles() const;
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void PaintWindow(HDC dc) override;
  // Each showing asks for the bold days again.
  void ShowingChanged() override;
  // The base's date, set without checks (the window's selection).
  void SetDateDirect(TDateTime v) { date_ = v; }
  void AdjustSize();

 private:
  // The window's side: what it shows and selects, kept apart from the
  // control's properties as the system control keeps its own.
  struct Layout {
    int margin = 2, cell_w = 0, cell_h = 0, title_h = 0, week_w = 0, names_y = 0, days_y = 0, today_y = 0;
    int width = 0, height = 0;
  };
  Layout ComputeLayout();
  TDateTime FirstCell() const;
  UINT HitTest(TPoint p, SYSTEMTIME* st);
  void ShowMonth(TDateTime any_day);
  void RequestDayStates();
  void Notify(UINT code, TDateTime day);
  bool InWindowRange(TDateTime day) const;
  void WindowMouse(TMessage& m);
  TDateTime cursel_ = 0, range_min_ = 0, range_max_ = 0;
  MONTHDAYSTATE day_states_[3] = {0, 0, 0};
  bool tracking_ = false;
  TDateTime date_ = 0, end_date_ = 0, min_date_ = 0, max_date_ = 0, today_ = 0;
  TDateTime shown_ = 0;
  int first_day_ = kCalLocaleDefault;
  bool show_today_ = true, show_today_circle_ = true, week_numbers_ = false, multi_select_ = false;
  bool auto_size_ = false;
  int max_select_range_ = 7;
  TColor colors_[6];
  bool sizing_ = false;
};
