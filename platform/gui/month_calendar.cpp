#include "platform/gui/month_calendar.h"

#include <algorithm>
#include <cmath>

#include "platform/gui/control_private.h"
#include "platform/gui/std_private.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/conversions.h"
#include "platform/rtl/format_settings.h"

SYSTEMTIME DateToSystemTime(TDateTime date) {
  SYSTEMTIME st;
  Word y = 0, m = 0, d = 0;
  DecodeDate(date, y, m, d);
  st.wYear = y;
  st.wMonth = m;
  st.wDay = d;
  st.wDayOfWeek = static_cast<WORD>(DayOfWeek(date) - 1);
  return st;
}

bool SystemTimeToDate(const SYSTEMTIME& st, TDateTime& date) {
  return TryEncodeDate(st.wYear, st.wMonth, st.wDay, date);
}

namespace {
// Monday 0 .. Sunday 6.
int MondayIndex(TDateTime d) { return (DayOfWeek(d) + 5) % 7; }
TDateTime FirstOfMonth(TDateTime d) {
  Word y = 0, m = 0, dd = 0;
  DecodeDate(d, y, m, dd);
  return EncodeDate(y, m, 1);
}
int Month(TDateTime d) {
  Word y = 0, m = 0, dd = 0;
  DecodeDate(d, y, m, dd);
  return m;
}
int Day(TDateTime d) {
  Word y = 0, m = 0, dd = 0;
  DecodeDate(d, y, m, dd);
  return dd;
}
// The week of the year the day lies in, counted from the week holding the
// year's first Thursday.
int IsoWeek(TDateTime d) {
  TDateTime thursday = std::floor(static_cast<double>(d)) - MondayIndex(d) + 3;
  Word y = 0, m = 0, dd = 0;
  DecodeDate(thursday, y, m, dd);
  TDateTime jan1 = EncodeDate(y, 1, 1);
  return static_cast<int>((static_cast<double>(thursday) - static_cast<double>(jan1)) / 7) + 1;
}
TDateTime Whole(TDateTime d) { return std::floor(static_cast<double>(d)); }
}  // namespace

TCommonCalendar::TCommonCalendar(TComponent* owner) : TWinControl(owner) {
  colors_[MCSC_BACKGROUND] = clWindow;
  colors_[MCSC_TEXT] = clWindowText;
  colors_[MCSC_TITLEBK] = clActiveCaption;
  colors_[MCSC_TITLETEXT] = clWhite;
  colors_[MCSC_MONTHBK] = clWindow;
  colors_[MCSC_TRAILINGTEXT] = clGrayText;
  SetParentColor(false);
  SetColor(clWindow);
  date_ = Whole(::Date());
  cursel_ = date_;
  shown_ = FirstOfMonth(date_);
  SetBounds(0, 0, 191, 154);
}

TCommonCalendar::~TCommonCalendar() {
  Destroying();
  DestroyHandle();
}

TDateTime TCommonCalendar::Today() const { return today_ != 0 ? today_ : Whole(::Date()); }

DWORD TCommonCalendar::GetCalStyles() const {
  DWORD s = MCS_DAYSTATE;
  if (multi_select_) s |= MCS_MULTISELECT;
  if (!show_today_) s |= MCS_NOTODAY;
  if (!show_today_circle_) s |= MCS_NOTODAYCIRCLE;
  if (week_numbers_) s |= MCS_WEEKNUMBERS;
  return s;
}

void TCommonCalendar::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.Style |= GetCalStyles();
}

void TCommonCalendar::CreateWnd() {
  TWinControl::CreateWnd();
  // The window takes the control's state as its own.
  MsgSetRange(GDTR_MIN | GDTR_MAX, min_date_, max_date_);
  MsgSetDateTime(DateToSystemTime(date_));
  for (int i = 0; i < 6; ++i) MsgSetCalColors(i, colors_[i]);
  RequestDayStates();
  AdjustSize();
}

void TCommonCalendar::ShowingChanged() {
  TWinControl::ShowingChanged();
  if (Showing()) RequestDayStates();
}

void TCommonCalendar::CheckValidDate(TDateTime value) {
  if (max_date_ != 0 && Whole(value) > Whole(max_date_))
    throw ECommonCalendarError(AnsiString("Date exceeds maximum of ") + DateToStr(max_date_));
  if (min_date_ != 0 && Whole(value) < Whole(min_date_))
    throw ECommonCalendarError(AnsiString("Date is less than minimum of ") + DateToStr(min_date_));
}

void TCommonCalendar::SetDate(TDateTime v) {
  v = Whole(v);
  CheckValidDate(v);
  if (MsgSetDateTime(DateToSystemTime(v))) date_ = v;
}

void TCommonCalendar::SetMinDate(TDateTime v) {
  v = Whole(v);
  if (v != 0 && max_date_ != 0 && v > max_date_)
    throw ECommonCalendarError(AnsiString("Minimum date is above the maximum date"));
  if (MsgSetRange(GDTR_MIN | GDTR_MAX, v, max_date_)) min_date_ = v;
  if (min_date_ != 0 && date_ < min_date_) date_ = min_date_;
}

void TCommonCalendar::SetMaxDate(TDateTime v) {
  v = Whole(v);
  if (v != 0 && min_date_ != 0 && v < min_date_)
    throw ECommonCalendarError(AnsiString("Maximum date is below the minimum date"));
  if (MsgSetRange(GDTR_MIN | GDTR_MAX, min_date_, v)) max_date_ = v;
  if (max_date_ != 0 && date_ > max_date_) date_ = max_date_;
}

void TCommonCalendar::SetFirstDayOfWeek(int v) {
  first_day_ = std::clamp(v, 0, kCalLocaleDefault);
  Invalidate();
}
void TCommonCalendar::SetShowToday(bool v) {
  show_today_ = v;
  AdjustSize();
  Invalidate();
}
void TCommonCalendar::SetShowTodayCircle(bool v) {
  show_today_circle_ = v;
  Invalidate();
}
void TCommonCalendar::SetWeekNumbers(bool v) {
  week_numbers_ = v;
  AdjustSize();
  Invalidate();
}
void TCommonCalendar::SetMultiSelect(bool v) { multi_select_ = v; }
void TCommonCalendar::SetMaxSelectRange(int v) {
  max_select_range_ = std::max(1, v);
  if (HandleAllocated()) Perform(MCM_SETMAXSELCOUNT, static_cast<WPARAM>(max_select_range_), 0);
}
void TCommonCalendar::SetAutoSize(bool v) {
  if (v == auto_size_) return;
  auto_size_ = v;
  if (v) AdjustSize();
}

TColor TCommonCalendar::CalColor(int index) const { return index >= 0 && index < 6 ? colors_[index] : clNone; }
void TCommonCalendar::SetCalColor(int index, TColor c) {
  if (index < 0 || index >= 6) return;
  if (MsgSetCalColors(index, c)) colors_[index] = c;
  Invalidate();
}

bool TCommonCalendar::MsgSetCalColors(int index, TColor color) {
  if (!HandleAllocated()) return true;
  return Perform(MCM_SETCOLOR, static_cast<WPARAM>(index), static_cast<LPARAM>(ColorToRGB(color))) != -1;
}

bool TCommonCalendar::MsgSetDateTime(const SYSTEMTIME& value) {
  if (!HandleAllocated()) return true;
  SYSTEMTIME st = value;
  return Perform(MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(&st)) != 0;
}

bool TCommonCalendar::MsgSetRange(WPARAM flags, const SYSTEMTIME* range) {
  if (!HandleAllocated() || flags == 0) return true;
  return Perform(MCM_SETRANGE, flags, reinterpret_cast<LPARAM>(range)) != 0;
}

bool TCommonCalendar::MsgSetRange(WPARAM flags, TDateTime min, TDateTime max) {
  SYSTEMTIME r[2];
  WPARAM f = 0;
  if ((flags & GDTR_MIN) && min != 0) {
    r[0] = DateToSystemTime(min);
    f |= GDTR_MIN;
  }
  if ((flags & GDTR_MAX) && max != 0) {
    r[1] = DateToSystemTime(max);
    f |= GDTR_MAX;
  }
  // Bounds given as 0 are taken off the window.
  if (HandleAllocated() && f != flags) Perform(MCM_SETRANGE, 0, reinterpret_cast<LPARAM>(r));
  return MsgSetRange(f, r);
}

bool TCommonCalendar::CanAutoSize(int& new_width, int& new_height) {
  if (!HandleAllocated()) return false;
  TRect r;
  Perform(MCM_GETMINREQRECT, 0, reinterpret_cast<LPARAM>(&r));
  new_width = r.Width();
  new_height = r.Height();
  return true;
}

void TCommonCalendar::ConstrainedResize(int&, int&, int&, int&) {}

void TCommonCalendar::AdjustSize() {
  if (!auto_size_) return;
  SetBounds(Left(), Top(), Width(), Height());
}

void TCommonCalendar::SetBounds(int left, int top, int width, int height) {
  if (sizing_) {
    TWinControl::SetBounds(left, top, width, height);
    return;
  }
  sizing_ = true;
  struct Done {
    bool& f;
    ~Done() { f = false; }
  } done{sizing_};
  int w = width, h = height;
  if (auto_size_) CanAutoSize(w, h);
  int min_w = 0, min_h = 0, max_w = 0, max_h = 0;
  ConstrainedResize(min_w, min_h, max_w, max_h);
  if (min_w > 0) w = std::max(w, min_w);
  if (min_h > 0) h = std::max(h, min_h);
  if (max_w > 0) w = std::min(w, max_w);
  if (max_h > 0) h = std::min(h, max_h);
  TWinControl::SetBounds(left, top, w, h);
}

// ---------------------------------------------------------------------------
// The window

TCommonCalendar::Layout TCommonCalendar::ComputeLayout() {
  Layout l;
  TCanvas* c = qx::gui::MeasureCanvas(Font());
  const int th = std::max(1, c->TextHeight(UnicodeString(u"0")));
  int widest = c->TextWidth(UnicodeString(u"00"));
  const TFormatSettings fs = GetFormatSettings();
  for (const UnicodeString& n : fs.ShortDayNames) widest = std::max(widest, c->TextWidth(n.substr(0, 2)));
  l.cell_w = widest + 6;
  l.cell_h = th + 3;
  l.title_h = th + 8;
  l.week_w = (GetCalStyles() & MCS_WEEKNUMBERS) ? l.cell_w : 0;
  l.names_y = l.margin + l.title_h + 2;
  l.days_y = l.names_y + l.cell_h + 1;
  l.today_y = l.days_y + 6 * l.cell_h + 2;
  l.width = 2 * l.margin + l.week_w + 7 * l.cell_w;
  l.height = l.today_y + ((GetCalStyles() & MCS_NOTODAY) ? 0 : l.cell_h) + l.margin;
  return l;
}

TDateTime TCommonCalendar::FirstCell() const {
  const int fd = first_day_ == kCalLocaleDefault ? 0 : first_day_;
  int offset = (MondayIndex(shown_) - fd + 7) % 7;
  if (offset == 0) offset = 7;  // a whole week of the month before
  return shown_ - offset;
}

bool TCommonCalendar::InWindowRange(TDateTime day) const {
  return (range_min_ == 0 || day >= range_min_) && (range_max_ == 0 || day <= range_max_);
}

UINT TCommonCalendar::HitTest(TPoint p, SYSTEMTIME* st) {
  const Layout l = ComputeLayout();
  if (p.x < 0 || p.y < 0 || p.x >= Width() || p.y >= Height()) return MCHT_NOWHERE;
  if (p.x < l.margin || p.x >= l.width - l.margin) return MCHT_NOWHERE;
  if (p.y >= l.margin && p.y < l.margin + l.title_h) {
    if (p.x < l.margin + l.cell_w) return MCHT_TITLEBTNPREV;
    if (p.x >= l.width - l.margin - l.cell_w) return MCHT_TITLEBTNNEXT;
    return MCHT_TITLEBK;
  }
  if (p.y >= l.names_y && p.y < l.days_y) return p.x >= l.margin + l.week_w ? MCHT_CALENDARDAY : MCHT_CALENDARBK;
  if (p.y >= l.days_y && p.y < l.days_y + 6 * l.cell_h) {
    if (p.x < l.margin + l.week_w) return MCHT_CALENDARWEEKNUM;
    const int col = (p.x - l.margin - l.week_w) / l.cell_w;
    const int row = (p.y - l.days_y) / l.cell_h;
    const TDateTime day = FirstCell() + row * 7 + col;
    if (st) *st = DateToSystemTime(day);
    if (day < shown_) return MCHT_CALENDARDATEPREV;
    if (Month(day) != Month(shown_)) return MCHT_CALENDARDATENEXT;
    return MCHT_CALENDARDATE;
  }
  if (!(GetCalStyles() & MCS_NOTODAY) && p.y >= l.today_y && p.y < l.today_y + l.cell_h) {
    if (st) *st = DateToSystemTime(Today());
    return MCHT_TODAYLINK;
  }
  if (p.y >= l.margin && p.y < l.height - l.margin) return MCHT_CALENDARBK;
  return MCHT_NOWHERE;
}

void TCommonCalendar::ShowMonth(TDateTime any_day) {
  const TDateTime first = FirstOfMonth(any_day);
  if (first == shown_) return;
  shown_ = first;
  RequestDayStates();
  Invalidate();
}

void TCommonCalendar::RequestDayStates() {
  for (auto& s : day_states_) s = 0;
  if (!HandleAllocated() || !(GetCalStyles() & MCS_DAYSTATE)) return;
  NMDAYSTATE nm;
  nm.nmhdr.hwndFrom = Handle();
  nm.nmhdr.code = MCN_GETDAYSTATE;
  nm.stStart = DateToSystemTime(IncMonth(shown_, -1));
  nm.cDayState = 3;
  nm.prgDayState = day_states_;
  Perform(CN_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
  Invalidate();
}

void TCommonCalendar::Notify(UINT code, TDateTime day) {
  NMSELCHANGE nm;
  nm.nmhdr.hwndFrom = Handle();
  nm.nmhdr.code = code;
  nm.stSelStart = DateToSystemTime(day);
  nm.stSelEnd = nm.stSelStart;
  Perform(CN_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
}

void TCommonCalendar::WindowMouse(TMessage& m) {
  const TPoint p = LParamToPoint(m.LParam);
  SYSTEMTIME st;
  const UINT hit = HitTest(p, &st);
  qx::gui::ControlWatch watch(this);
  TDateTime day = 0;
  const bool on_day = (hit & MCHT_CALENDARDATE) == MCHT_CALENDARDATE && SystemTimeToDate(st, day);
  switch (m.Msg) {
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK:
      if (hit == MCHT_TITLEBTNPREV) {
        ShowMonth(IncMonth(shown_, -1));
      } else if (hit == MCHT_TITLEBTNNEXT) {
        ShowMonth(IncMonth(shown_, 1));
      } else if (on_day) {
        tracking_ = true;
        // A neighbour month's day brings its month in.
        if (hit != MCHT_CALENDARDATE) ShowMonth(day);
        if (InWindowRange(day)) {
          cursel_ = day;
          Invalidate();
          Notify(MCN_SELCHANGE, day);
        }
      } else if (hit == MCHT_TODAYLINK && InWindowRange(Today())) {
        cursel_ = Today();
        ShowMonth(cursel_);
        Invalidate();
        Notify(MCN_SELCHANGE, cursel_);
        if (watch.Alive()) Notify(MCN_SELECT, cursel_);
      }
      return;
    case WM_MOUSEMOVE:
      if (tracking_ && hit == MCHT_CALENDARDATE && InWindowRange(day) && day != cursel_) {
        cursel_ = day;
        Invalidate();
        Notify(MCN_SELCHANGE, day);
      }
      return;
    case WM_LBUTTONUP:
      if (tracking_) {
        tracking_ = false;
        if (hit == MCHT_CALENDARDATE && InWindowRange(day)) Notify(MCN_SELECT, cursel_);
      }
      return;
    default: return;
  }
}

void TCommonCalendar::DefaultHandler(TMessage& m) {
  switch (m.Msg) {
    case MCM_GETCURSEL:
      if (m.LParam) *reinterpret_cast<SYSTEMTIME*>(m.LParam) = DateToSystemTime(cursel_);
      m.Result = 1;
      return;
    case MCM_SETCURSEL: {
      TDateTime d = 0;
      if (!m.LParam || !SystemTimeToDate(*reinterpret_cast<const SYSTEMTIME*>(m.LParam), d) || !InWindowRange(d)) {
        m.Result = 0;
        return;
      }
      cursel_ = d;
      ShowMonth(d);
      Invalidate();
      m.Result = 1;
      return;
    }
    case MCM_SETMAXSELCOUNT: m.Result = 1; return;
    case MCM_GETMINREQRECT: {
      const Layout l = ComputeLayout();
      if (m.LParam) *reinterpret_cast<TRect*>(m.LParam) = TRect(0, 0, l.width, l.height);
      m.Result = 1;
      return;
    }
    case MCM_SETCOLOR: {
      const int i = static_cast<int>(m.WParam);
      if (i < 0 || i >= 6) {
        m.Result = -1;
        return;
      }
      m.Result = static_cast<LRESULT>(colors_[i]);
      colors_[i] = static_cast<TColor>(m.LParam);
      Invalidate();
      return;
    }
    case MCM_GETCOLOR: {
      const int i = static_cast<int>(m.WParam);
      m.Result = i >= 0 && i < 6 ? static_cast<LRESULT>(colors_[i]) : -1;
      return;
    }
    case MCM_SETTODAY:
      if (m.LParam) SystemTimeToDate(*reinterpret_cast<const SYSTEMTIME*>(m.LParam), today_);
      else today_ = 0;
      Invalidate();
      return;
    case MCM_GETTODAY:
      if (m.LParam) *reinterpret_cast<SYSTEMTIME*>(m.LParam) = DateToSystemTime(Today());
      m.Result = 1;
      return;
    case MCM_HITTEST: {
      auto* info = reinterpret_cast<MCHITTESTINFO*>(m.LParam);
      if (!info || info->cbSize < 32) {
        m.Result = -1;
        return;
      }
      info->st = SYSTEMTIME();
      info->uHit = HitTest(info->pt, &info->st);
      m.Result = static_cast<LRESULT>(info->uHit);
      return;
    }
    case MCM_SETFIRSTDAYOFWEEK: SetFirstDayOfWeek(static_cast<int>(m.LParam)); return;
    case MCM_GETFIRSTDAYOFWEEK: m.Result = first_day_ == kCalLocaleDefault ? 0 : first_day_; return;
    case MCM_SETRANGE: {
      const auto* r = reinterpret_cast<const SYSTEMTIME*>(m.LParam);
      TDateTime lo = 0, hi = 0;
      if ((m.WParam & GDTR_MIN) && r && !SystemTimeToDate(r[0], lo)) lo = 0;
      if ((m.WParam & GDTR_MAX) && r && !SystemTimeToDate(r[1], hi)) hi = 0;
      range_min_ = lo;
      range_max_ = hi;
      if (range_min_ != 0 && cursel_ < range_min_) cursel_ = range_min_;
      if (range_max_ != 0 && cursel_ > range_max_) cursel_ = range_max_;
      Invalidate();
      m.Result = 1;
      return;
    }
    case MCM_GETRANGE: {
      auto* r = reinterpret_cast<SYSTEMTIME*>(m.LParam);
      DWORD f = 0;
      if (r && range_min_ != 0) {
        r[0] = DateToSystemTime(range_min_);
        f |= GDTR_MIN;
      }
      if (r && range_max_ != 0) {
        r[1] = DateToSystemTime(range_max_);
        f |= GDTR_MAX;
      }
      m.Result = static_cast<LRESULT>(f);
      return;
    }
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: case WM_LBUTTONUP: case WM_MOUSEMOVE:
      WindowMouse(m);
      return;
    case WM_CANCELMODE: case WM_CAPTURECHANGED:
      tracking_ = false;
      break;
    default: break;
  }
  TWinControl::DefaultHandler(m);
}

void TCommonCalendar::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CN_NOTIFY: {
      const auto* h = reinterpret_cast<const NMHDR*>(m.LParam);
      if (h && (h->code == MCN_SELCHANGE || h->code == MCN_SELECT)) {
        const auto* sc = reinterpret_cast<const NMSELCHANGE*>(m.LParam);
        TDateTime d = 0;
        if (SystemTimeToDate(sc->stSelStart, d)) date_ = d;
      }
      return;
    }
    case CM_COLORCHANGED:
      colors_[MCSC_MONTHBK] = Color();
      colors_[MCSC_BACKGROUND] = Color();
      break;
    case CM_FONTCHANGED:
      TWinControl::Dispatch(m);
      AdjustSize();
      Invalidate();
      return;
    default: break;
  }
  TWinControl::Dispatch(m);
}

void TCommonCalendar::PaintWindow(HDC dc) {
  TCanvas* c = dc;
  const Layout l = ComputeLayout();
  const DWORD style = GetCalStyles();
  const TFormatSettings fs = GetFormatSettings();
  c->Font()->Assign(*Font());
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(colors_[MCSC_BACKGROUND]);
  c->FillRect(TRect(0, 0, Width(), Height()));
  c->Brush()->SetColor(colors_[MCSC_MONTHBK]);
  c->FillRect(TRect(l.margin, l.names_y, l.width - l.margin, l.days_y + 6 * l.cell_h));

  // Title: the month and year between the two arrow buttons.
  const TRect title(l.margin, l.margin, l.width - l.margin, l.margin + l.title_h);
  c->Brush()->SetColor(colors_[MCSC_TITLEBK]);
  c->FillRect(title);
  c->Font()->SetColor(colors_[MCSC_TITLETEXT]);
  c->Font()->SetStyle(TFontStyles() << fsBold);
  Word y = 0, mo = 0, dd = 0;
  DecodeDate(shown_, y, mo, dd);
  const UnicodeString caption = fs.LongMonthNames[mo - 1] + u" " + AnsiToWide(IntToStr(y));
  c->Brush()->SetStyle(bsClear);
  c->TextOut(title.Left + (title.Width() - c->TextWidth(caption)) / 2,
             title.Top + (title.Height() - c->TextHeight(caption)) / 2, caption);
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(colors_[MCSC_TITLETEXT]);
  c->Pen()->SetColor(colors_[MCSC_TITLETEXT]);
  const int cy = title.Top + title.Height() / 2, a = std::max(2, l.title_h / 4);
  const int lx = title.Left + l.cell_w / 2 - a / 2, rx = title.Right - l.cell_w / 2 + a / 2;
  c->Polygon(std::vector<TPoint>{{lx, cy}, {lx + a, cy - a}, {lx + a, cy + a}});
  c->Polygon(std::vector<TPoint>{{rx, cy}, {rx - a, cy - a}, {rx - a, cy + a}});

  // Day names and the line under them.
  c->Font()->SetStyle(TFontStyles());
  c->Font()->SetColor(colors_[MCSC_TITLEBK]);
  c->Brush()->SetStyle(bsClear);
  const int fd = first_day_ == kCalLocaleDefault ? 0 : first_day_;
  const int x0 = l.margin + l.week_w;
  for (int i = 0; i < 7; ++i) {
    // ShortDayNames runs from Sunday.
    const UnicodeString n = fs.ShortDayNames[(fd + i + 1) % 7].substr(0, 2);
    c->TextOut(x0 + i * l.cell_w + (l.cell_w - c->TextWidth(n)) / 2, l.names_y, n);
  }
  c->Pen()->SetColor(colors_[MCSC_TRAILINGTEXT]);
  c->MoveTo(x0, l.days_y - 1);
  c->LineTo(l.width - l.margin, l.days_y - 1);
  if (l.week_w) {
    c->MoveTo(x0 - 1, l.days_y);
    c->LineTo(x0 - 1, l.days_y + 6 * l.cell_h);
  }

  // The six weeks.
  const TDateTime first = FirstCell();
  const TDateTime today = Today();
  for (int row = 0; row < 6; ++row) {
    const int ry = l.days_y + row * l.cell_h;
    if (l.week_w) {
      c->Brush()->SetStyle(bsClear);
      c->Font()->SetStyle(TFontStyles());
      c->Font()->SetColor(colors_[MCSC_TITLEBK]);
      const UnicodeString wn = AnsiToWide(IntToStr(IsoWeek(first + row * 7)));
      c->TextOut(l.margin + (l.week_w - c->TextWidth(wn)) / 2, ry + 1, wn);
    }
    for (int col = 0; col < 7; ++col) {
      const TDateTime day = first + row * 7 + col;
      const TRect cell(x0 + col * l.cell_w, ry, x0 + (col + 1) * l.cell_w, ry + l.cell_h);
      const int which = day < shown_ ? 0 : Month(day) == Month(shown_) ? 1 : 2;
      const bool bold = (day_states_[which] >> (Day(day) - 1)) & 1u;
      const bool selected = which == 1 && day == cursel_;
      c->Font()->SetStyle(bold ? (TFontStyles() << fsBold) : TFontStyles());
      TColor text = which == 1 ? colors_[MCSC_TEXT] : colors_[MCSC_TRAILINGTEXT];
      if (selected) {
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(colors_[MCSC_TITLEBK]);
        c->FillRect(TRect(cell.Left + 1, cell.Top, cell.Right - 1, cell.Bottom));
        text = colors_[MCSC_TITLETEXT];
      }
      if (day == today && !(style & MCS_NOTODAYCIRCLE)) {
        c->Brush()->SetStyle(bsClear);
        c->Pen()->SetColor(clRed);
        c->Rectangle(cell.Left, cell.Top, cell.Right, cell.Bottom);
      }
      c->Brush()->SetStyle(bsClear);
      c->Font()->SetColor(text);
      const UnicodeString s = AnsiToWide(IntToStr(Day(day)));
      c->TextOut(cell.Right - 3 - c->TextWidth(s), cell.Top + 1, s);
    }
  }

  // The today line.
  if (!(style & MCS_NOTODAY)) {
    const int ty = l.today_y;
    c->Brush()->SetStyle(bsClear);
    c->Pen()->SetColor(clRed);
    if (!(style & MCS_NOTODAYCIRCLE)) c->Rectangle(x0 + 2, ty + 1, x0 + 2 + l.cell_w, ty + l.cell_h - 1);
    c->Font()->SetStyle(TFontStyles() << fsBold);
    c->Font()->SetColor(colors_[MCSC_TEXT]);
    c->TextOut(x0 + l.cell_w + 6, ty + 1, UnicodeString(u"Today: ") + AnsiToWide(DateToStr(today)));
  }
  c->Font()->SetStyle(TFontStyles());
  c->Brush()->SetStyle(bsSolid);
}
