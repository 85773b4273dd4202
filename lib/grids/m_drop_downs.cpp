// The cell editor's drop-down list and month calendar.
#include <algorithm>
#include <cmath>
#include <memory>

#include "lib/errors/control_errors.h"
#include "lib/foundation/class_tools.h"
#include "lib/foundation/dt_tools.h"
#include "lib/foundation/tx_tools.h"
#include "lib/grids/m_inplace_edit.h"
#include "platform/rtl/threads.h"

namespace {
TMInplaceEdit* OwningEditor(TComponent* owner) {
  return IsNameOfObjectParentClass(owner, "TMInplaceEdit", true) ? static_cast<TMInplaceEdit*>(owner) : nullptr;
}
constexpr std::uint32_t kSearchPauseMs = 2000;
constexpr size_t kSearchMax = 32;
}  // namespace

// ---------------------------------------------------------------------------
// List

TMPopupListbox::TMPopupListbox(TComponent* owner) : TCustomListBox(owner) {
  SetVisible(false);
  SetTabStop(false);
  SetIntegralHeight(true);
  SetItemHeight(11);
}

void TMPopupListbox::CreateParams(TCreateParams& params) {
  TCustomListBox::CreateParams(params);
  params.ExStyle |= WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
  params.WindowClass.style |= CS_SAVEBITS;
}

// The list has no parent control: its window lives on the desktop.
void TMPopupListbox::CreateWnd() { TCustomListBox::CreateWnd(); }

void TMPopupListbox::KeyPress(char16_t& key) {
  const auto c = static_cast<unsigned char>(TxTools::ConvertWchartToChar(key));
  if (c == 8 || c == 27) {
    search_text_ = AnsiString();
  } else if (c >= 32) {
    // The tick is kept as a signed 32-bit value; the pause is measured by
    // unsigned subtraction so that it holds across the tick's wrap.
    const std::uint32_t now = GetTickCount();
    if (now - static_cast<std::uint32_t>(last_key_tick_) > kSearchPauseMs) search_text_ = AnsiString();
    last_key_tick_ = static_cast<std::int32_t>(now);
    if (search_text_.size() < kSearchMax) search_text_ += static_cast<char>(c);
    const UnicodeString wide = AnsiToWide(search_text_);
    Perform(LB_SELECTSTRING, 0xFFFF, reinterpret_cast<LPARAM>(wide.c_str()));
    key = 0;
  }
  TCustomListBox::KeyPress(key);
}

void TMPopupListbox::KeyDown(WORD& key, TShiftState shift) {
  const int n = Items()->Count();
  const int page = std::max(1, (Height() - 4) / std::max(1, ItemHeight()) - 1);
  const int i = ItemIndex();
  int to = -2;
  switch (key) {
    case VK_UP: to = i < 0 ? 0 : i - 1; break;
    case VK_DOWN: to = i + 1; break;
    case VK_PRIOR: to = i < 0 ? 0 : i - page; break;
    case VK_NEXT: to = i + page; break;
    case VK_HOME: to = 0; break;
    case VK_END: to = n - 1; break;
    default: break;
  }
  if (to != -2) {
    if (n > 0) SetItemIndex(std::clamp(to, 0, n - 1));
    key = 0;
  }
  TCustomListBox::KeyDown(key, shift);
}

void TMPopupListbox::MouseMove(TShiftState shift, int x, int y) {
  TCustomListBox::MouseMove(shift, x, y);
  const int i = ItemAtPos(TPoint{x, y}, true);
  if (i >= 0 && i != ItemIndex()) SetItemIndex(i);
}

void TMPopupListbox::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TCustomListBox::MouseUp(button, shift, x, y);
  int index = -1;
  if (button == mbRight) index = -1;
  else if (button == mbLeft) index = ItemAtPos(TPoint{x, y}, true);
  else return;
  if (index != -1) SetItemIndex(index);
  if (TMInplaceEdit* e = OwningEditor(Owner())) e->CloseUp(index != -1);
}

// ---------------------------------------------------------------------------
// Calendar

TMPopupCalendar::TMPopupCalendar(TComponent* owner) : TCommonCalendar(owner), hover_date_(std::floor(static_cast<double>(::Date()))) {
  SetVisible(false);
  SetBorderWidth(0);
  SetParentFont(true);
  SetParentShowHint(true);
  SetShowToday(false);
  SetShowTodayCircle(false);
  SetTabStop(false);
  SetWeekNumbers(false);
  SetAutoSize(false);
  SetAutoSize(true);
}

void TMPopupCalendar::CreateParams(TCreateParams& params) {
  // The plain window's parameters, not the calendar base's.
  TWinControl::CreateParams(params);
  params.Style |= GetCalStyles();
  params.ExStyle |= WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
  params.WindowClass.style = (params.WindowClass.style | CS_SAVEBITS) & ~(CS_HREDRAW | CS_VREDRAW);
}

void TMPopupCalendar::CreateWnd() { TCommonCalendar::CreateWnd(); }

bool TMPopupCalendar::CanAutoSize(int& new_width, int& new_height) {
  if (!HandleAllocated()) return false;
  TRect r;
  Perform(MCM_GETMINREQRECT, 0, reinterpret_cast<LPARAM>(&r));
  new_width = r.Width();
  new_height = r.Height();
  return true;
}

void TMPopupCalendar::ConstrainedResize(int& min_width, int& min_height, int& max_width, int& max_height) {
  TRect r(0, 0, 0, 0);
  if (HandleAllocated()) Perform(MCM_GETMINREQRECT, 0, reinterpret_cast<LPARAM>(&r));
  min_width = std::max(min_width, r.Width());
  min_height = std::max(min_height, r.Height());
  TCommonCalendar::ConstrainedResize(min_width, min_height, max_width, max_height);
}

void TMPopupCalendar::CheckValidDate(TDateTime value) {
  if (MaxDate() != 0 && value > MaxDate())
    EMException::Raise<EMCtrlsError>(502, TdtTools(MaxDate()).ToString(fmt4YDate));
  if (MinDate() != 0 && value < MinDate())
    EMException::Raise<EMCtrlsError>(501, TdtTools(MinDate()).ToString(fmt4YDate));
}

bool TMPopupCalendar::MsgSetCalColors(int index, TColor color) {
  if (!HandleAllocated()) return true;
  return Perform(MCM_SETCOLOR, static_cast<WPARAM>(index), static_cast<LPARAM>(ColorToRGB(color))) != -1;
}

TDateTime TMPopupCalendar::ClampToRange(TDateTime d) const {
  if (MinDate() != 0 && d < MinDate()) return MinDate();
  if (MaxDate() != 0 && d > MaxDate()) return MaxDate();
  return d;
}

bool TMPopupCalendar::MsgSetDateTime(const SYSTEMTIME& value) {
  if (!HandleAllocated()) return true;
  TDateTime d = 0;
  if (!SystemTimeToDate(value, d)) return true;
  SYSTEMTIME st = DateToSystemTime(ClampToRange(d));
  Perform(MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(&st));
  return true;
}

bool TMPopupCalendar::MsgSetRange(WPARAM flags, const SYSTEMTIME* range) {
  if (!HandleAllocated() || flags == 0) return true;
  return Perform(MCM_SETRANGE, flags, reinterpret_cast<LPARAM>(range)) != 0;
}

bool TMPopupCalendar::MsgSetRange(WPARAM flags, TDateTime min, TDateTime max) {
  return TCommonCalendar::MsgSetRange(flags, min, max);
}

bool TMPopupCalendar::IsBlankSysTime(const SYSTEMTIME* st) {
  const auto* b = reinterpret_cast<const unsigned char*>(st);
  for (size_t i = 0; i < sizeof(SYSTEMTIME); ++i)
    if (b[i]) return false;
  return true;
}

void TMPopupCalendar::DoGetBoldDays(int year, int month, TVexSetOfIntegers* days) {
  if (TMInplaceEdit* e = OwningEditor(Owner())) e->GetBoldDays(year, month, days);
}

void TMPopupCalendar::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CN_NOTIFY: CNNotify(m); return;
    case CM_FONTCHANGED: CMFontChanged(m); return;
    case WM_TIMER: WMTimer(m); return;
    default: TCommonCalendar::Dispatch(m);
  }
}

void TMPopupCalendar::CNNotify(TMessage& m) {
  const auto* h = reinterpret_cast<const NMHDR*>(m.LParam);
  if (!h) return;
  if (h->code == MCN_GETDAYSTATE) {
    auto* ds = reinterpret_cast<NMDAYSTATE*>(m.LParam);
    for (int i = 0; i < ds->cDayState; ++i) {
      ds->prgDayState[i] = 0;
      int month = ds->stStart.wMonth + i, year = ds->stStart.wYear;
      while (month > 12) {
        month -= 12;
        ++year;
      }
      auto set = std::make_unique<TVexSetOfIntegers>(100);
      DoGetBoldDays(year, month, set.get());
      int v = 0;
      for (bool more = set->GetFirst(v); more; more = set->GetNext(v))
        if (v > 0 && v < 32) ds->prgDayState[i] |= 1u << (v - 1);
    }
    return;
  }
  if (h->code == MCN_SELCHANGE || h->code == MCN_SELECT) {
    const auto* sc = reinterpret_cast<const NMSELCHANGE*>(m.LParam);
    TDateTime d = 0;
    if (!IsBlankSysTime(&sc->stSelStart) && SystemTimeToDate(sc->stSelStart, d)) SetDateDirect(d);
    if (MultiSelect() && !IsBlankSysTime(&sc->stSelEnd) && SystemTimeToDate(sc->stSelEnd, d)) SetEndDate(d);
  }
}

void TMPopupCalendar::CMFontChanged(TMessage&) {
  Invalidate();
  if (HandleAllocated()) {
    Perform(WM_SETFONT, 0, 0);
    Perform(WM_SIZE, 0, 0);
  }
  NotifyControls(CM_PARENTFONTCHANGED);
  AdjustSize();
}

void TMPopupCalendar::StopAutoScroll() {
  if (HandleAllocated()) KillTimer(Handle(), 1);
  press_x_ = -1;
  press_y_ = -1;
  scroll_date_ = 0;
}

UINT TMPopupCalendar::HitTestAt(int x, int y, SYSTEMTIME& st) {
  MCHITTESTINFO info;
  info.cbSize = 32;
  info.pt = TPoint{x, y};
  Perform(MCM_HITTEST, 0, reinterpret_cast<LPARAM>(&info));
  st = info.st;
  return info.uHit;
}

// Nothing starts the auto-scroll yet: the timer only answers while a press
// and a date are set.
void TMPopupCalendar::WMTimer(TMessage& m) {
  m.Result = 0;
  if (!(press_x_ >= 0 && press_y_ >= 0 && scroll_date_ != 0)) return;
  SYSTEMTIME st;
  const UINT hit = HitTestAt(press_x_, press_y_, st);
  if (hit != MCHT_CALENDARDATENEXT && hit != MCHT_CALENDARDATEPREV) {
    StopAutoScroll();
    return;
  }
  const int step = hit == MCHT_CALENDARDATENEXT ? 1 : -1;
  Word y = 0, mo = 0, dd = 0;
  DecodeDate(scroll_date_, y, mo, dd);
  TDateTime d = scroll_date_;
  Word m2 = mo;
  while (m2 == mo) {
    d = d + step;
    DecodeDate(d, y, m2, dd);
  }
  if ((MinDate() != 0 && d < MinDate()) || (MaxDate() != 0 && d > MaxDate())) {
    StopAutoScroll();
    return;
  }
  SetDate(d);
  scroll_date_ = d;
}

void TMPopupCalendar::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  StopAutoScroll();
  TCommonCalendar::MouseDown(button, shift, x, y);
}

void TMPopupCalendar::MouseMove(TShiftState shift, int x, int y) {
  hover_in_range_ = false;
  TCommonCalendar::MouseMove(shift, x, y);
  SYSTEMTIME st;
  const UINT hit = HitTestAt(x, y, st);
  if (press_x_ >= 0 || press_y_ >= 0) {
    const int dx = x - press_x_, dy = y - press_y_;
    if ((hit != MCHT_CALENDARDATENEXT && hit != MCHT_CALENDARDATEPREV) || dx * dx + dy * dy > 5) StopAutoScroll();
  }
  if (hit != MCHT_CALENDARDATE) return;
  TDateTime d = 0;
  if (!SystemTimeToDate(st, d)) return;
  hover_date_ = d;
  const TDateTime c = ClampToRange(d);
  SetDate(c);
  hover_in_range_ = c == d;
}

void TMPopupCalendar::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  StopAutoScroll();
  TCommonCalendar::MouseUp(button, shift, x, y);
  SYSTEMTIME st;
  const UINT hit = HitTestAt(x, y, st);
  TMInplaceEdit* e = OwningEditor(Owner());
  if (hit == MCHT_NOWHERE || button == mbRight) {
    if (e) e->CloseUp(false);
    return;
  }
  if (button != mbLeft || hit != MCHT_CALENDARDATE || !hover_in_range_) return;
  TDateTime d = 0;
  if (!SystemTimeToDate(st, d)) return;
  if (ClampToRange(d) != d || d != hover_date_) return;
  SetDate(d);
  if (e) e->CloseUp(true);
}
